#pragma once

#include <QRect>
#include <QSize>

class HelpWindow;
class QWizard;

// The Help of a wizard. The wizard is modal, so a help window of the application's own would be
// blocked behind it until the wizard closed; the wizard's help is a window of the wizard itself,
// usable beside it, and placed beside it on its screen.
namespace WizardHelp {

// The narrowest the help is made to stand beside the wizard rather than over it.
inline constexpr int UsableWidth = 420;

// Where a window of `wanted` size (frame included) goes beside `owner` (the wizard's frame) on
// `screen` (the screen's available area): to the right of the owner where it fits, else to its
// left, else narrowed to the side with more room when that leaves it UsableWidth, else at its full
// width on that side, overlapping the owner as little as it must. It is made no larger than the
// screen and lies wholly on it; its top is the owner's, moved up as far as the screen asks.
QRect placeBeside(const QRect &owner, const QSize &wanted, const QRect &screen);

// Opens `topic` in the wizard's help window (made on the first Help, kept while it is open),
// placed beside the wizard, shown and raised.
HelpWindow *show(QWizard *wizard, int topic);

} // namespace WizardHelp
