/*
 * Runs an installed office suite to convert documents, watching it from a local event loop. Watch
 * objects form a stack for each thread: each constructor makes itself the current one and
 * remembers the outer one, each destructor restores the outer one, and stillWanted asks only the
 * innermost. runOffice starts the suite in a session of its own, then runs the event loop with a
 * 100 ms tick. The loop gathers the merged output and ends on exit, time-out or cancel. It then
 * kills the whole process group and removes the profile folder. convertToDocx copies the input
 * under a fixed name, runs a conversion into an output folder, and turns each outcome into a
 * FormatError or the output's path.
 */
#include "DocConverter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace DocConverter {

namespace {

// Kept for each thread, so a Watch on one thread never cancels a conversion running on another.
thread_local Watch *currentWatch = nullptr;
// Atomic so that a test can set it on one thread while a conversion reads it on another.
std::atomic<int> testTimeLimitMs{0};

constexpr int TickMs = 100;
// Only the last 4096 bytes of output are kept.
constexpr qsizetype OutputKept = 4096;

} // namespace

// Watches must end in the reverse order of their creation, as scoped objects do. Otherwise
// currentWatch would point at a Watch that is already gone.
Watch::Watch(std::function<bool()> check) : m_stillWanted(std::move(check)), m_outer(currentWatch)
{
    currentWatch = this;
}

Watch::~Watch()
{
    currentWatch = m_outer;
}

bool Watch::stillWanted()
{
    // With no Watch, or one holding an empty function, the conversion goes on. Outer Watches are
    // not consulted.
    return !currentWatch || !currentWatch->m_stillWanted || currentWatch->m_stillWanted();
}

int timeLimit(int normalMs)
{
    const int test = testTimeLimitMs.load();
    // A positive test limit wins. Zero or a negative value gives the normal limit.
    return test > 0 ? test : normalMs;
}

void setTimeLimitForTesting(int ms)
{
    testTimeLimitMs.store(ms);
}

QString converterProgram()
{
    // "soffice" is tried before "libreoffice", and the first one found on PATH is used.
    for (const QString &name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

OfficeRun runOffice(const QString &program, const QStringList &arguments, const QString &profileDir, int timeLimitMs,
    const QProcessEnvironment &environment)
{
    OfficeRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    // A session of its own makes the suite a process group of its own, which is killed whole.
    process.setChildProcessModifier([] { ::setsid(); });
    // UserInstallation takes a file URL, not a plain path.
    const QStringList own{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
        QStringLiteral("--headless"), QStringLiteral("--norestore")};
    process.start(program, own + arguments);
    const auto removeProfile = [&profileDir] {
        if (!profileDir.isEmpty())
            QDir(profileDir).removeRecursively();
    };
    // On failure the outcome stays NotStarted, its default, and the profile is still removed.
    if (!process.waitForStarted(10000)) {
        removeProfile();
        return run;
    }
    const pid_t group = pid_t(process.processId());

    QEventLoop loop;
    QTimer tick;
    tick.setInterval(TickMs);
    QElapsedTimer clock;
    clock.start();
    // Assumed until the tick finds a time-out or a cancel.
    run.outcome = OfficeRun::Outcome::Finished;
    QObject::connect(&process, &QProcess::readyRead, &loop, [&] {
        // For example, 3000 bytes already kept plus 2000 new ones make 5000, so only the last 4096
        // are kept.
        run.output += process.readAll();
        if (run.output.size() > OutputKept)
            run.output = run.output.right(OutputKept);
    });
    QObject::connect(&process, &QProcess::finished, &loop, [&loop] { loop.quit(); });
    // Checked every 100 ms, so a run may go up to one tick past its limit. The limit is tested
    // first, so a run that is both late and cancelled counts as TimedOut.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (clock.elapsed() >= timeLimitMs) {
            run.outcome = OfficeRun::Outcome::TimedOut;
            loop.quit();
        } else if (!Watch::stillWanted()) {
            run.outcome = OfficeRun::Outcome::Cancelled;
            loop.quit();
        }
    });
    tick.start();
    // The loop is entered only while the process runs, because only its exit or the tick ends the
    // loop.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    tick.stop();

    // Whatever the launcher started goes with it. A group that still has a member keeps its
    // number, so this reaches nothing but the suite's own processes.
    ::kill(-group, SIGKILL);
    // Waits up to five seconds for the killed process to be reaped before its last output and exit
    // state are read.
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(5000);
    run.output += process.readAll();
    // Exit status and code are read only for a finished run. A timed-out or cancelled run keeps
    // crashed false and exitCode -1.
    if (run.outcome == OfficeRun::Outcome::Finished) {
        run.crashed = process.exitStatus() != QProcess::NormalExit;
        run.exitCode = process.exitCode();
    }
    removeProfile();
    return run;
}

QString convertToDocx(const QString &docFile, const QTemporaryDir &workDir, FormatError &error)
{
    const QString program = converterProgram();
    if (program.isEmpty()) {
        error = FormatError::make(FormatError::Kind::MissingTool, docFile,
            QStringLiteral("Reading a Word 97-2003 document (.doc) needs LibreOffice, which is not "
                           "installed. Install LibreOffice, or open the document in a word processor "
                           "and save it as a Word document (.docx)."));
        return {};
    }
    const QDir dir(workDir.path());
    // The source is copied under a plain name: the converter names its output after its input,
    // and a name of the user's could hold characters it treats as options or paths.
    const QString input = dir.filePath(QStringLiteral("source.doc"));
    if (!QFile::copy(docFile, input)) {
        error
            = FormatError::make(FormatError::Kind::CannotOpen, docFile, QStringLiteral("The document cannot be read."));
        return {};
    }
    const QString outDir = dir.filePath(QStringLiteral("out"));
    dir.mkpath(outDir);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Files the suite writes under HOME go into the work folder, which is removed along with it.
    environment.insert(QStringLiteral("HOME"), workDir.path());
    const int limit = timeLimit(TimeLimitMs);
    const OfficeRun run = runOffice(program,
        {QStringLiteral("--convert-to"), QStringLiteral("docx"), QStringLiteral("--outdir"), outDir, input},
        dir.filePath(QStringLiteral("profile")), limit, environment);
    switch (run.outcome) {
    case OfficeRun::Outcome::NotStarted:
        error = FormatError::make(FormatError::Kind::MissingTool, docFile,
            QStringLiteral("LibreOffice could not be started to read the document."));
        return {};
    case OfficeRun::Outcome::TimedOut:
        // The seconds are rounded down, with a floor of one: 60000 ms shows 60, and 500 ms shows
        // 1.
        error = FormatError::make(FormatError::Kind::Malformed, docFile,
            QStringLiteral("LibreOffice did not finish converting the document within %1 seconds.")
                .arg(qMax(1, limit / 1000)));
        return {};
    case OfficeRun::Outcome::Cancelled:
        error
            = FormatError::make(FormatError::Kind::Cancelled, docFile, QStringLiteral("The conversion was cancelled."));
        return {};
    case OfficeRun::Outcome::Finished:
        break;
    }
    // The converter names its output after the input, so source.doc becomes source.docx.
    const QString output = QDir(outDir).filePath(QStringLiteral("source.docx"));
    // The exit code is not consulted. A crash or a missing output file is what counts as failure.
    if (run.crashed || !QFileInfo(output).isFile()) {
        error = FormatError::make(FormatError::Kind::Malformed, docFile,
            QStringLiteral("LibreOffice could not read the document; it may be damaged or not a Word document."));
        return {};
    }
    return output;
}

} // namespace DocConverter
