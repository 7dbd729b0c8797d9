/*
 * Runs the program's own command line in a QCoreApplication of its own. isForCommandLine first
 * decides, from the raw arguments, whether this path is taken instead of the window. run then
 * parses the options and answers --help or --version. Every usage mistake gets a one-line message
 * and the exit status Failure. Anything else becomes HeadlessCheckOptions (register folder, quiet,
 * report file), and runHeadlessCheck's result is the program's exit status.
 */
#include "app/CommandLine.h"

#include "app/HeadlessCheck.h"
#include "core/check/CheckRunSettings.h"
#include "core/register/DataFolder.h"
#include "core/register/SiteSchema.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#ifndef PELLWICK_VERSION
// Without a version from the build, --version prints "pellwick unknown".
#define PELLWICK_VERSION "unknown"
#endif

namespace CommandLine {

namespace {

// The names carry no dashes: the parser accepts "h" as -h and the longer names as --check and so
// on. isForCommandLine spells the same options out with dashes, so a new option has to be added
// there as well.
const QStringList CheckNames{QStringLiteral("check")};
const QStringList RegisterNames{QStringLiteral("register")};
const QStringList QuietNames{QStringLiteral("quiet")};
const QStringList ReportNames{QStringLiteral("report")};
const QStringList DesktopNames{QStringLiteral("desktop")};
const QStringList HelpNames{QStringLiteral("h"), QStringLiteral("help")};
const QStringList VersionNames{QStringLiteral("version")};

// Compared with the lowercased suffix, so "Run.HTML" is accepted and a name with no suffix is
// refused.
const QStringList ReportSuffixes{QStringLiteral("html"), QStringLiteral("csv"), QStringLiteral("json")};

void print(std::FILE *out, const QString &text)
{
    // Converted to the locale's encoding for the terminal, and flushed so that each message
    // appears at once and in the order it was written.
    std::fputs(text.toLocal8Bit().constData(), out);
    std::fflush(out);
}

int usageError(const QString &problem)
{
    // Every usage error ends with status Failure (2), as the help text promises.
    print(stderr, QStringLiteral("pellwick: %1\nTry 'pellwick --help' for more information.\n").arg(problem));
    return Failure;
}

} // namespace

bool isForCommandLine(const QStringList &arguments)
{
    // Starts at 1 to skip the program's name, and stops at "--", after which nothing counts as an
    // option.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        // --desktop is not among these, so "pellwick --desktop" alone still opens the window. The
        // prefix test also catches the "--report=FILE" form.
        for (const QString &name : {QStringLiteral("--check"), QStringLiteral("--register"), QStringLiteral("--quiet"),
                 QStringLiteral("--report"), QStringLiteral("--help"), QStringLiteral("--version")}) {
            if (argument == name || argument.startsWith(name + QLatin1Char('=')))
                return true;
        }
        if (argument == QLatin1String("-h"))
            return true;
    }
    return false;
}

QString activationSocketPath(const QString &lockFilePath)
{
    // The socket goes in the lock's folder: a lock "/tmp/x/lock" gives
    // "/tmp/x/Pellwick.Mutex.socket".
    return QFileInfo(lockFilePath).absolutePath() + QStringLiteral("/Pellwick.Mutex.socket");
}

QString helpText()
{
    // %1 is the register's fixed file name, %2 the data folder and %3 the settings file, both
    // folders with native separators.
    return QStringLiteral("Usage: pellwick [--desktop]\n"
                          "       pellwick --check [--desktop | --register FILE] [--quiet] [--report FILE]\n"
                          "\n"
                          "Without --check, Pellwick opens its window over the register %1 in the current folder.\n"
                          "\n"
                          "  --check          check every site of the register, in name order, as Run All does,\n"
                          "                   without a window, and store the results; then end with the exit\n"
                          "                   status below\n"
                          "  --desktop        use the register in the data folder instead of the current folder,\n"
                          "                   as the desktop's menu entry does; the data folder is\n"
                          "                   %2\n"
                          "  --register FILE  with --check: the register to check, a file named %1\n"
                          "  --quiet          with --check: no progress and no summary; only the sites whose link\n"
                          "                   wants attention, and errors\n"
                          "  --report FILE    with --check: write a report of the run to FILE, as a web page\n"
                          "                   (.html), a table (.csv) or data for other programs (.json)\n"
                          "  -h, --help       show this help and end\n"
                          "      --version    show the version and end\n"
                          "\n"
                          "A check takes the same lock as the window (in $XDG_RUNTIME_DIR): while a window is open\n"
                          "it checks nothing, and a window started during a check does not open. It fetches as\n"
                          "many pages at once as the window does (TransfersAtOnce in the settings file\n"
                          "%3). SIGINT and SIGTERM stop the check as Abort does: the pages under way\n"
                          "are given up, what is stored stays.\n"
                          "\n"
                          "Progress goes to standard error: a bar on a terminal, otherwise a line each tenth of\n"
                          "the sites.\n"
                          "\n"
                          "Exit status of --check:\n"
                          "  0  every checked site's link was found (and counts, where that is judged)\n"
                          "  1  a link is missing or does not count, or a partner page could not be fetched\n"
                          "  2  a usage error, no register, a register in use by a window or damaged, a check\n"
                          "     stopped by a signal, or another failure\n")
        .arg(SiteSchema::FileName, QDir::toNativeSeparators(DataFolder::desktopDataFolder()),
            QDir::toNativeSeparators(CheckRunSettings::filePath()));
}

int run(int argc, char *argv[])
{
    // The application object has to exist before arguments() and parsing. It lives until run
    // returns, through the event loop that runHeadlessCheck starts.
    QCoreApplication application(argc, argv);
    // The settings file is found under the program's name.
    QCoreApplication::setApplicationName(QStringLiteral("Pellwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLWICK_VERSION));

    QCommandLineParser parser;
    const QCommandLineOption check(CheckNames);
    const QCommandLineOption registerFile(RegisterNames, QString(), QStringLiteral("FILE"));
    const QCommandLineOption quiet(QuietNames);
    const QCommandLineOption report(ReportNames, QString(), QStringLiteral("FILE"));
    const QCommandLineOption desktop(DesktopNames);
    const QCommandLineOption help(HelpNames);
    const QCommandLineOption version(VersionNames);
    parser.addOptions({check, registerFile, quiet, report, desktop, help, version});
    // parse rather than process: an unknown option or a missing value ends through usageError with
    // status Failure, and help and version are answered by this code's own text.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    // Help is tested before version and before --check, so "--check --help" prints the help,
    // checks nothing and returns 0.
    if (parser.isSet(help)) {
        print(stdout, helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("pellwick %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (!parser.isSet(check)) {
        // The options that only make sense with --check are named first, so the message says which
        // one was misplaced.
        for (const QCommandLineOption &option : {registerFile, quiet, report}) {
            if (parser.isSet(option))
                return usageError(QStringLiteral("--%1 works only with --check").arg(option.names().constFirst()));
        }
        return usageError(QStringLiteral("nothing to do"));
    }

    HeadlessCheckOptions options;
    options.quiet = parser.isSet(quiet);
    // Where the register is comes from --register, else --desktop, else the current folder. Giving
    // both of the first two is an error, not a choice.
    if (parser.isSet(registerFile)) {
        if (parser.isSet(desktop))
            return usageError(QStringLiteral("--register and --desktop both say where the register is; give one"));
        const QString file = parser.value(registerFile);
        if (file.isEmpty())
            return usageError(QStringLiteral("--register needs a file name"));
        // The register's file name is fixed: the window finds it by that name, and so would the
        // next check. Another name is refused, not quietly replaced by the one beside it.
        if (QFileInfo(file).fileName() != SiteSchema::FileName)
            return usageError(QStringLiteral("the register's file is named %1, not '%2'")
                                  .arg(SiteSchema::FileName, QFileInfo(file).fileName()));
        options.registerFolder = QFileInfo(file).absolutePath();
    } else if (parser.isSet(desktop)) {
        options.registerFolder = DataFolder::desktopDataFolder();
    } else {
        options.registerFolder = QDir::currentPath();
    }
    if (parser.isSet(report)) {
        const QString file = parser.value(report);
        if (file.isEmpty())
            return usageError(QStringLiteral("--report needs a file name"));
        // Only the last suffix counts: "out.tar.html" is taken as a web page.
        if (!ReportSuffixes.contains(QFileInfo(file).suffix().toLower()))
            return usageError(QStringLiteral("the report's file name must end in .html, .csv or .json"));
        // Made absolute now, so a relative name is taken from the folder the command was started
        // in.
        options.reportFile = QFileInfo(file).absoluteFilePath();
    }
    // The check's own status (AllFound, LinksWanting or Failure) becomes the program's exit
    // status.
    return runHeadlessCheck(options);
}

} // namespace CommandLine
