/*
 * Runs one of several test classes linked into a single program. Each test file's macro calls add
 * during static initialization, filling a map keyed by file name. main picks the entry named by
 * the first argument, or the only entry, drops that name from the arguments, creates the
 * application object the entry asks for and calls its runner.
 */
#include "harness/TestMain.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TestFile
{
    TestPrograms::Application application;
    TestPrograms::RunTests run;
};

// Filled while the program's static objects are made, before main.
std::map<std::string, TestFile> &testFiles()
{
    // A function-local static is built on first use, so add works from any file's static
    // initializers whatever their order.
    static std::map<std::string, TestFile> files;
    return files;
}

// Keeps the part after the last slash, up to the first dot: "tests/formats/tst_xmlwriter.cpp"
// gives "tst_xmlwriter".
std::string baseName(const char *path)
{
    std::string name(path);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

int usage(const char *program)
{
    std::fprintf(stderr, "Usage: %s TEST [QTest options]\nTests in this program:\n", program);
    for (const auto &[name, file] : testFiles())
        std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
}

} // namespace

bool TestPrograms::add(const char *sourceFile, Application application, RunTests run)
{
    return testFiles().emplace(baseName(sourceFile), TestFile{application, run}).second;
}

int main(int argc, char *argv[])
{
    // A program of one file runs it without being told which; otherwise the first argument chooses.
    auto chosen = testFiles().end();
    // "prog tst_install -v2" runs tst_install with "prog -v2"; with only one file, an unknown
    // first argument stays for QTest.
    int first = 1;
    if (argc > 1)
        chosen = testFiles().find(argv[1]);
    if (chosen != testFiles().end())
        first = 2;
    else if (testFiles().size() == 1)
        chosen = testFiles().begin();
    else
        return usage(argv[0]);

    // QTest reads its options after the program's name: the test's name is taken out.
    std::vector<char *> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + first, argv + argc);
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;

    std::unique_ptr<QCoreApplication> application;
    switch (chosen->second.application) {
    case TestPrograms::Application::Widgets:
        // QApplication may remove the Qt options it knows from count and the array, so the runner
        // gets what remains.
        application = std::make_unique<QApplication>(count, arguments.data());
        break;
    case TestPrograms::Application::Core:
        application = std::make_unique<QCoreApplication>(count, arguments.data());
        break;
    case TestPrograms::Application::None:
        break;
    }
    if (application)
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    return chosen->second.run(count, arguments.data());
}
