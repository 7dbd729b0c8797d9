#pragma once

#include <QString>

#include <exception>
#include <string>

// A failure of a platform operation. Its message is meant for the user: it is shown as it is
// by the application's error box.
class PlatformError : public std::exception
{
public:
    explicit PlatformError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) { }
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// Ends the current command without any further message: the handler that throws it has
// already told the user what was wrong (or there is nothing to tell).
class SilentAbort
{ };
