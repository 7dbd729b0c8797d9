#pragma once

// Several test files share one program, so that the build links a program per area and kind of
// test instead of one per file. Each file ends with one of these in place of QTEST_MAIN and its
// kin; the program's own main runs the file named by its first argument (ctest passes it), with
// the application object and setup QTEST_MAIN, QTEST_GUILESS_MAIN or QTEST_APPLESS_MAIN would give.

#include <QTest>

namespace TestPrograms {

enum class Application { Widgets, Core, None };

using RunTests = int (*)(int argc, char **argv);

// Records a test file under the name of its source file without the suffix ("tst_pdfwriter").
bool add(const char *sourceFile, Application application, RunTests run);

} // namespace TestPrograms

#define PELLWICK_TEST_PROGRAM_ENTRY(TestObject, application)                                                           \
    namespace {                                                                                                        \
    int runTests##TestObject(int argc, char **argv)                                                                    \
    {                                                                                                                  \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }                                                                                                                  \
    const bool testsRecorded##TestObject = TestPrograms::add(__FILE__, application, runTests##TestObject);             \
    }

#define PELLWICK_TEST_MAIN(TestObject) PELLWICK_TEST_PROGRAM_ENTRY(TestObject, TestPrograms::Application::Widgets)
#define PELLWICK_TEST_GUILESS_MAIN(TestObject) PELLWICK_TEST_PROGRAM_ENTRY(TestObject, TestPrograms::Application::Core)
#define PELLWICK_TEST_APPLESS_MAIN(TestObject) PELLWICK_TEST_PROGRAM_ENTRY(TestObject, TestPrograms::Application::None)
