#pragma once

#include <QString>
#include <QThread>

#include <functional>

// Opens one web page or "mailto:" address with the desktop's default program on a short-lived
// thread of its own, so that the window never waits for the desktop. While the opener is being
// started the application shows the arrow with a small hourglass; afterwards the default cursor.
// When the desktop cannot open the target, `onFailure` is called on the main thread with the
// target and the reason, so that the user hears of it.
//
// The thread starts as soon as it is made and frees itself when it has finished; nothing calls
// it or waits for it afterwards. Made on the main thread.
class DesktopOpenThread final : public QThread
{
    Q_OBJECT

public:
    using FailureHandler = std::function<void(const QString &target, const QString &reason)>;

    explicit DesktopOpenThread(const QString &target, FailureHandler onFailure = {});
    ~DesktopOpenThread() override;

    QString target() const { return m_target; }

protected:
    // The cursor, the desktop's opener, the cursor again; a failure is handed to the main thread.
    void run() override;

private:
    static void setScreenCursor(Qt::CursorShape shape);

    const QString m_target;
    const FailureHandler m_onFailure;
};
