/*
 * Installs the built program into a temporary staging tree with cmake and checks that tree. The
 * checks cover the exact file list, the desktop and metadata checkers, the user units under
 * systemd-analyze, and where the installed program keeps its register. They also confirm that F1
 * finds the installed help under a virtual X server. As root the test also builds the Debian
 * package, installs it, starts it and removes it. initTestCase must succeed first, because every
 * other test reads the staged prefix it records; a missing tool turns a test into a skip.
 */
#include "harness/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Pellwick as a desktop program: what `cmake --install` lays out, that the desktop's own checkers
// accept it, that the installed copy starts and finds its help, and that the Debian package
// installs, starts and goes away cleanly.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedTreeHoldsExactlyTheProgramItsHelpAndDesktopFiles();
    void desktopCheckersAcceptTheEntryAndMetadata_data();
    void desktopCheckersAcceptTheEntryAndMetadata();
    void userUnitsPassSystemdVerify();
    void desktopStartKeepsTheRegisterInTheDataFolder();
    void installedProgramFindsItsHelp();
    void debianPackageInstallsStartsAndUninstalls();

private:
    static QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
        int *exitCode = nullptr, int timeoutMs = 120000);
    // Starts `binary` in `workDir` and waits until the register appears in `registerDir`.
    static bool startsAndOpensRegister(const QString &binary, const QStringList &arguments, const QString &workDir,
        const QString &registerDir, const QProcessEnvironment &env);
    // Owns the staging tree for the whole test object; the tree is removed together with the
    // object.
    QTemporaryDir m_root;
    // The staged /usr inside m_root, set by initTestCase.
    QString m_prefixDir;
};

namespace {
// Base name of the desktop entry, metainfo file and icons that the checks expect.
const QString AppId = QStringLiteral("example.harrowby.Pellwick");
}

// Waits up to timeoutMs, two minutes by default, then kills the process and waits for it to end.
// exitCode gets -1 when the process crashed or was killed, and its exit code otherwise. Output is
// read after the end, with standard error merged into it.
QString TestInstall::run(
    const QString &program, const QStringList &arguments, const QProcessEnvironment &env, int *exitCode, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAll());
}

bool TestInstall::startsAndOpensRegister(const QString &binary, const QStringList &arguments, const QString &workDir,
    const QString &registerDir, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    process.start(binary, arguments);
    if (!process.waitForStarted(10000))
        return false;
    const QString registerFile = QDir(registerDir).filePath(QStringLiteral("LinkCheck.db"));
    bool opened = false;
    // Polls every 100 ms for up to 30 s, at most 300 looks, and stops early if the program exits;
    // the answer is only whether the register file appeared, however the program ended.
    for (int waited = 0; waited < 30000 && !opened && process.state() == QProcess::Running; waited += 100) {
        QTest::qWait(100);
        opened = QFileInfo::exists(registerFile);
    }
    // Terminate asks the program to close; if it has not closed within 10 s it is killed, so no
    // instance outlives the check.
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return opened;
}

void TestInstall::initTestCase()
{
    QVERIFY(m_root.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DESTDIR puts the install below the temporary root while the prefix stays /usr, so files land
    // in root/usr as they would in a package.
    env.insert(QStringLiteral("DESTDIR"), m_root.filePath(QStringLiteral("root")));
    int code = 0;
    const QString output = run(QStringLiteral("cmake"),
        {QStringLiteral("--install"), QStringLiteral(PELLWICK_BUILD_DIR), QStringLiteral("--prefix"),
            QStringLiteral("/usr")},
        env, &code);
    // A failure here fails initTestCase, and QTest then runs none of the other tests.
    QVERIFY2(code == 0, qPrintable(output));
    m_prefixDir = m_root.filePath(QStringLiteral("root/usr"));
}

void TestInstall::installedTreeHoldsExactlyTheProgramItsHelpAndDesktopFiles()
{
    QStringList expected{QStringLiteral("bin/pellwick"), QStringLiteral("share/doc/pellwick/copyright"),
        QStringLiteral("share/applications/%1.desktop").arg(AppId), QStringLiteral("share/man/man1/pellwick.1"),
        QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId),
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(AppId),
        QStringLiteral("lib/systemd/user/pellwick-check.service"),
        QStringLiteral("lib/systemd/user/pellwick-check.timer")};
    // One PNG per size: 48 gives "share/icons/hicolor/48x48/apps/" followed by AppId and ".png".
    for (const int size : {16, 32, 48, 64, 128, 256})
        expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
    const QDir helpSource(QStringLiteral(PELLWICK_SOURCE_DIR "/resources/help"));
    // Every file under the source help folder is expected at the same relative path below
    // share/pellwick/help.
    QDirIterator help(helpSource.path(), QDir::Files, QDirIterator::Subdirectories);
    while (help.hasNext())
        expected << QStringLiteral("share/pellwick/help/") + helpSource.relativeFilePath(help.next());

    QStringList installed;
    const QDir prefix(m_prefixDir);
    // Hidden files are listed too, so a stray dot-file also breaks the comparison.
    QDirIterator files(prefix.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        installed << prefix.relativeFilePath(files.next());
    // Sorting both lists makes the comparison independent of directory walk order; any extra or
    // missing file still fails it.
    expected.sort();
    installed.sort();
    QCOMPARE(installed, expected);
    QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("bin/pellwick"))).isExecutable());
}

void TestInstall::desktopCheckersAcceptTheEntryAndMetadata_data()
{
    QTest::addColumn<QString>("checker");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("desktop entry") << QStringLiteral("desktop-file-validate") << QStringList()
                                   << QStringLiteral("share/applications/%1.desktop").arg(AppId);
    QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                              << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net")}
                              << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId);
}

void TestInstall::desktopCheckersAcceptTheEntryAndMetadata()
{
    QFETCH(QString, checker);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    // A checker that is not on the PATH skips its row instead of failing it.
    if (QStandardPaths::findExecutable(checker).isEmpty())
        QSKIP(qPrintable(checker + QStringLiteral(" is not installed (Debian: desktop-file-utils, appstream)")));
    int code = 0;
    const QString output
        = run(checker, arguments << QDir(m_prefixDir).filePath(file), QProcessEnvironment::systemEnvironment(), &code);
    QVERIFY2(code == 0, qPrintable(output));
}

// The daily check's user units: the service runs the program where it was installed (the prefix
// given to the install, not the one the build was configured with), and systemd accepts both
// units as user units. The installed tree above holds no link that would enable them.
void TestInstall::userUnitsPassSystemdVerify()
{
    const QDir units(QDir(m_prefixDir).filePath(QStringLiteral("lib/systemd/user")));
    QFile service(units.filePath(QStringLiteral("pellwick-check.service")));
    QVERIFY(service.open(QIODevice::ReadOnly));
    const QString serviceText = QString::fromUtf8(service.readAll());
    // The line must name /usr/bin, the install prefix, and not the staging folder; %h is systemd's
    // home directory of the user.
    const QString execStart = QStringLiteral(
        "ExecStart=/usr/bin/pellwick --check --desktop --quiet --report %h/.local/share/pellwick/check-report.html\n");
    QVERIFY2(serviceText.contains(execStart), qPrintable(serviceText));
    QVERIFY(!serviceText.contains(u'@'));

    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        QSKIP("systemd-analyze is not installed (Debian: systemd)");
    // systemd looks for the program the service starts: here it lies under the staging folder.
    QTemporaryDir checked;
    QVERIFY(checked.isValid());
    QString staged = serviceText;
    // The trailing space matches only the program path before its arguments; the rest of the text
    // stays as installed.
    staged.replace(QStringLiteral("ExecStart=/usr/bin/pellwick "),
        QStringLiteral("ExecStart=") + QDir(m_prefixDir).filePath(QStringLiteral("bin/pellwick")) + u' ');
    QFile stagedService(QDir(checked.path()).filePath(QStringLiteral("pellwick-check.service")));
    QVERIFY(stagedService.open(QIODevice::WriteOnly));
    stagedService.write(staged.toUtf8());
    stagedService.close();
    // A timer starts the service of the same base name by default, so both files go into the same
    // folder for the check.
    QVERIFY(QFile::copy(units.filePath(QStringLiteral("pellwick-check.timer")),
        QDir(checked.path()).filePath(QStringLiteral("pellwick-check.timer"))));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A user manager of its own for the check; the man page is in the staging folder, not where
    // man looks.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), checked.path());
    int code = 0;
    const QString output = run(QStringLiteral("systemd-analyze"),
        {QStringLiteral("--user"), QStringLiteral("verify"), QStringLiteral("--man=no"),
            QDir(checked.path()).filePath(QStringLiteral("pellwick-check.service")),
            QDir(checked.path()).filePath(QStringLiteral("pellwick-check.timer"))},
        env, &code);
    // Unknown keys and bad values are only warned about: any word from it is a fault.
    QVERIFY2(code == 0 && output.trimmed().isEmpty(), qPrintable(output));
}

void TestInstall::desktopStartKeepsTheRegisterInTheDataFolder()
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen lets the program start without any display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With XDG_DATA_HOME inside the temporary home, a desktop start must put the register in
    // data/pellwick there.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    const QString binary = QDir(m_prefixDir).filePath(QStringLiteral("bin/pellwick"));
    const QString dataFolder = home.filePath(QStringLiteral("data/pellwick"));
    QVERIFY(startsAndOpensRegister(binary, {QStringLiteral("--desktop")}, home.path(), dataFolder, env));
    // The working folder, which is the same temporary home, must get no register of its own.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("LinkCheck.db"))));

    // Started from a terminal, the program keeps its register where it was started.
    QTemporaryDir terminal;
    // The same environment without --desktop, so here the working folder and the register folder
    // are the same.
    QVERIFY(startsAndOpensRegister(binary, {}, terminal.path(), terminal.path(), env));
}

void TestInstall::installedProgramFindsItsHelp()
{
    for (const QString &tool : {QStringLiteral("Xvfb"), QStringLiteral("xdotool")})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed (Debian: xvfb, xdotool)")));
    QTemporaryDir work;
    // A display number between 600 and 899 taken from the process id, so parallel runs seldom
    // collide: pid 1234 gives ":634".
    const QString display = QStringLiteral(":%1").arg(600 + QCoreApplication::applicationPid() % 300);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
        {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(xvfb.waitForStarted());
    // The guard stops Xvfb on every way out, including a failed QVERIFY that returns early.
    auto stopXvfb = qScopeGuard([&xvfb] {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    });
    // A fixed second for the server to accept clients before anything connects.
    QTest::qWait(1000);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.path());
    // Unset so that the installed program has to find its help by its own rules.
    env.remove(QStringLiteral("PELLWICK_HELP_DIR"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work.path());
    program.start(QDir(m_prefixDir).filePath(QStringLiteral("bin/pellwick")), QStringList());
    QVERIFY(program.waitForStarted());
    auto stopProgram = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    });

    // Returns the first window id whose title matches the pattern, or an empty string when none
    // does.
    const auto windowNamed = [&env](const QString &pattern) {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), pattern}, env)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .value(0)
            .trimmed();
    };
    QString mainWindow;
    // The assignment is repeated on each try, for up to 30 s, until a window title matches
    // exactly.
    QTRY_VERIFY_WITH_TIMEOUT(!(mainWindow = windowNamed(QStringLiteral("^Pellwick 1\\.86$"))).isEmpty(), 30000);
    // The start may tell of a missing Internet connection first (the logo cannot be fetched
    // here); that box is answered before F1 goes to the main window.
    QString helpWindow;
    // Each of up to 30 rounds, about a second apart, answers a Warning box with Return if one is
    // shown and otherwise sends F1 to the main window. It then looks for the help window.
    for (int attempt = 0; attempt < 30 && helpWindow.isEmpty(); ++attempt) {
        const QString box = windowNamed(QStringLiteral("^Warning$"));
        const QString target = box.isEmpty() ? mainWindow : box;
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), target}, env);
        run(QStringLiteral("xdotool"),
            {QStringLiteral("key"), box.isEmpty() ? QStringLiteral("F1") : QStringLiteral("Return")}, env);
        QTest::qWait(1000);
        helpWindow = windowNamed(QStringLiteral("Pellwick Help$"));
    }
    QVERIFY2(!helpWindow.isEmpty(), "F1 opened no help window");
    const QString title = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), helpWindow}, env).trimmed();
    // The help window's title must start with neither of the two failure texts.
    QVERIFY2(!title.startsWith(QStringLiteral("Help is not available")), qPrintable(title));
    QVERIFY2(!title.startsWith(QStringLiteral("Page not found")), qPrintable(title));
}

void TestInstall::debianPackageInstallsStartsAndUninstalls()
{
    // geteuid is 0 only for root, which apt-get install needs.
    if (geteuid() != 0)
        QSKIP("installing a package needs root");
    for (const QString &tool : {QStringLiteral("cpack"), QStringLiteral("dpkg-shlibdeps"), QStringLiteral("apt-get")})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed (Debian: cmake, dpkg-dev, apt)")));
    // This test would replace an existing installed copy and then remove it, so it skips instead.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/pellwick")))
        QSKIP("a Pellwick is already installed on this machine; the test would replace it");

    QTemporaryDir packages;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    int code = 0;
    // Packaging gets 280 s instead of the default two minutes.
    QString output = run(QStringLiteral("cpack"),
        {QStringLiteral("--config"), QStringLiteral(PELLWICK_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
            packages.path()},
        env, &code, 280000);
    QVERIFY2(code == 0, qPrintable(output));
    const QStringList debs = QDir(packages.path()).entryList({QStringLiteral("pellwick_*.deb")});
    QCOMPARE(debs.size(), 1);
    const QString deb = QDir(packages.path()).filePath(debs.first());

    // dpkg-deb -f prints the Depends field, which must name both the Qt widgets and the curl
    // libraries.
    const QString fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}, env);
    QVERIFY2(fields.contains(QStringLiteral("libqt6widgets6")), qPrintable(fields));
    QVERIFY2(fields.contains(QStringLiteral("libcurl")), qPrintable(fields));
    // -c lists the package contents with paths starting at "./".
    const QString contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}, env);
    QVERIFY2(contents.contains(QStringLiteral("./usr/share/doc/pellwick/copyright")), qPrintable(contents));
    QVERIFY2(contents.contains(QStringLiteral("./usr/lib/systemd/user/pellwick-check.service")), qPrintable(contents));
    QVERIFY2(contents.contains(QStringLiteral("./usr/lib/systemd/user/pellwick-check.timer")), qPrintable(contents));

    output = run(QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("-y"), deb}, env, &code, 280000);
    // The guard is registered right after the install attempt, so the package is removed even when
    // a check below fails.
    auto removePackage = qScopeGuard([&env] {
        run(QStringLiteral("apt-get"), {QStringLiteral("remove"), QStringLiteral("-y"), QStringLiteral("pellwick")},
            env);
    });
    QVERIFY2(code == 0, qPrintable(output));
    QVERIFY(QFileInfo(QStringLiteral("/usr/bin/pellwick")).isExecutable());
    QVERIFY(QFileInfo::exists(QStringLiteral("/usr/share/pellwick/help/index.html")));
    // The packaged program carries no debug information.
    const QString sections
        = run(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("/usr/bin/pellwick")}, env);
    // .text shows that readelf read the file, so a missing .debug_info below does not just come
    // from a failed run.
    QVERIFY2(sections.contains(QStringLiteral(".text")), qPrintable(sections));
    QVERIFY2(!sections.contains(QStringLiteral(".debug_info")), "the packaged program is not stripped");

    QTemporaryDir home;
    QProcessEnvironment runEnv = env;
    runEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    runEnv.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    runEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QVERIFY(startsAndOpensRegister(QStringLiteral("/usr/bin/pellwick"), {QStringLiteral("--desktop")}, home.path(),
        home.filePath(QStringLiteral("data/pellwick")), runEnv));

    // The guard is dismissed so that removal runs once, here, where its exit code and leftovers
    // are checked.
    removePackage.dismiss();
    output = run(QStringLiteral("apt-get"),
        {QStringLiteral("remove"), QStringLiteral("-y"), QStringLiteral("pellwick")}, env, &code, 280000);
    QVERIFY2(code == 0, qPrintable(output));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/bin/pellwick")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/share/applications/%1.desktop").arg(AppId)));
    // Removal must also take away the whole help folder tree under /usr/share.
    QVERIFY(!QDir(QStringLiteral("/usr/share/pellwick")).exists());
}

// Registered with a QCoreApplication and no widgets; the program under test runs as a separate
// process.
PELLWICK_TEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
