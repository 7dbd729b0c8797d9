#pragma once

#include "FormatError.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class QTemporaryDir;

// Word 97-2003 documents (.doc) are read by having an installed office suite convert them to
// .docx first (no library on these systems reads their tables), and written by having it convert
// a .docx. The suite runs headless, in a profile of its own (so that a running instance or a
// damaged user profile does not interfere), with a time limit, in a process group of its own:
// its launcher starts the program that does the work, and a time-out or a cancel must end both.
namespace DocConverter {

inline constexpr int TimeLimitMs = 60000;

// The converter program found on PATH ("soffice" or "libreoffice"); empty when none is installed.
QString converterProgram();

// While a Watch lives, conversions on its thread call `check` about ten times a second;
// false cancels the conversion. The thread's events keep flowing during a conversion either way,
// so a window stays painted and a Cancel button can be pressed.
class Watch
{
public:
    explicit Watch(std::function<bool()> check);
    ~Watch();
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    static bool stillWanted();

private:
    std::function<bool()> m_stillWanted;
    Watch *m_outer = nullptr;
};

struct OfficeRun
{
    enum class Outcome { Finished, NotStarted, TimedOut, Cancelled };
    Outcome outcome = Outcome::NotStarted;
    bool crashed = false;
    int exitCode = -1;
    QByteArray output; // the last few kilobytes it printed
};

// Runs the office program `program` headless with `arguments` after its own (a private profile in
// `profileDir`, no restore of an earlier session), in a new process group, for at most
// `timeLimitMs`. When it ends, in any way, every process left in the group is killed, and the
// profile folder is removed.
OfficeRun runOffice(const QString &program, const QStringList &arguments, const QString &profileDir, int timeLimitMs,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The limit a conversion gets: `normalMs`, or the shorter one a test set.
int timeLimit(int normalMs);
// For tests: every conversion gets this limit (0: its normal one).
void setTimeLimitForTesting(int ms);

// Converts `docFile` into `workDir`; the .docx file's path, or empty with `error` set
// (MissingTool when no converter is installed, Cancelled when a Watch cancelled it).
QString convertToDocx(const QString &docFile, const QTemporaryDir &workDir, FormatError &error);

} // namespace DocConverter
