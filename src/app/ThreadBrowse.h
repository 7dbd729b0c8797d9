#pragma once

#include <QString>
#include <QThread>

// Opens one web page or "mailto:" address with the desktop's default program on a short-lived
// thread of its own, so that the window never waits for the desktop. While the opener is being
// started the application shows the arrow with a small hourglass; afterwards the default cursor.
//
// The thread starts as soon as it is made and frees itself when it has finished; nothing calls
// it or waits for it afterwards. Made on the main thread.
class ThreadBrowse final : public QThread
{
    Q_OBJECT

public:
    explicit ThreadBrowse(const QString &target);
    ~ThreadBrowse() override;

    QString target() const { return m_target; }

protected:
    void run() override; // the thread's body: the shell call and the cursor around it

private:
    static void setScreenCursor(Qt::CursorShape shape);

    const QString m_target;
};
