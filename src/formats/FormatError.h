#pragma once

#include <QString>

// What went wrong while reading or writing a file of another program. Tests compare the kind;
// the user reads the message, which names the file.
struct FormatError
{
    enum class Kind {
        None,
        CannotOpen, // missing, unreadable, not writable
        Empty, // nothing to read
        Malformed, // not this format, or damaged
        Truncated, // ends in the middle of a record
        Unsupported, // a version or feature this reader does not handle
        MissingTool, // an outside program the format needs is not installed
        WriteFailed, // the target refused data in the middle
        TooLarge, // over a size limit
        Connection, // a database connection failed; the message is the driver's
        Cancelled, // the user stopped it (an outside program's conversion)
    };

    Kind kind = Kind::None;
    QString message;

    explicit operator bool() const { return kind != Kind::None; }

    // "<file>: <what>", the form every message takes.
    static FormatError make(Kind kind, const QString &fileName, const QString &what);
};
