/*
 * placeBeside picks a rectangle beside the wizard's frame within the screen's available area. show
 * finds the wizard's help window among its direct children, or makes one, and opens the topic.
 * Only a new or hidden window is placed with placeBeside; then it is shown, restored and raised.
 */
#include "app/transfer/WizardHelp.h"

#include "widgets/HelpWindow.h"

#include <QScreen>
#include <QWizard>

#include <algorithm>

QRect WizardHelp::placeBeside(const QRect &owner, const QSize &wanted, const QRect &screen)
{
    QSize size = wanted.boundedTo(screen.size());
    // QRect::right() is left + width - 1, so owner.right() + 1 is the first pixel past the owner.
    // For example, with screen 0..1919, owner 600..1399 and a width of 600: roomRight 520 fails,
    // roomLeft 600 fits, so left = 0.
    const int roomRight = screen.right() - owner.right();
    const int roomLeft = owner.left() - screen.left();
    const bool rightIsLarger = roomRight >= roomLeft;
    const int largerRoom = rightIsLarger ? roomRight : roomLeft;
    int left = 0;
    if (roomRight >= size.width()) {
        left = owner.right() + 1;
    } else if (roomLeft >= size.width()) {
        left = owner.left() - size.width();
    } else if (largerRoom >= UsableWidth) {
        // Narrower, but beside the wizard: the pages wrap their text.
        size.setWidth(largerRoom);
        left = rightIsLarger ? owner.right() + 1 : screen.left();
    } else {
        // Full width, flush against the screen edge of the larger side, overlapping the owner.
        left = rightIsLarger ? screen.right() + 1 - size.width() : screen.left();
    }
    // The window is no taller than the screen, so the upper bound is never below the lower one.
    const int top = std::clamp(owner.top(), screen.top(), screen.bottom() + 1 - size.height());
    return QRect(QPoint(left, top), size);
}

HelpWindow *WizardHelp::show(QWizard *wizard, int topic)
{
    auto *window = wizard->findChild<HelpWindow *>(QString(), Qt::FindDirectChildrenOnly);
    const bool made = !window;
    if (made) {
        window = new HelpWindow(HelpWindow::findHelpDir(HelpWindow::helpDirCandidates()), wizard);
        window->setObjectName(QStringLiteral("wizardHelp"));
        // Closing destroys the window, and the next Help makes a new one.
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Closing the help never ends the application.
        window->setAttribute(Qt::WA_QuitOnClose, false);
    }
    window->openTopic(topic);
    const QScreen *screen = wizard->screen();
    // A visible window keeps the place the user gave it.
    if (screen && (made || !window->isVisible())) {
        // The help's frame is taken to be as thick as the wizard's.
        const QSize frame = wizard->frameGeometry().size() - wizard->geometry().size();
        const QRect place = placeBeside(wizard->frameGeometry(), window->size() + frame, screen->availableGeometry());
        // resize takes the size without the frame.
        window->resize(place.size() - frame);
        window->move(place.topLeft());
    }
    window->show();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    return window;
}
