#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Switches a window's Close command off for as long as the guard lives: a request to close that
// comes from the window system (the title bar's close button, the window manager's shortcut) is
// refused, so the user cannot close the window. The program's own close() still closes it, and so
// does a session that ends, which closes windows the same way; whoever closes it that way must
// make sure that nothing is lost.
class CloseGuard : public QObject
{
    Q_OBJECT

public:
    explicit CloseGuard(QWidget *window);
    ~CloseGuard() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
};
