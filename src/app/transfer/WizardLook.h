#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QWizard;
class QWizardPage;

// The look the import and export wizards share: a description panel across the top of every
// page (the page's title and what to do on it), the program's banner down the left side, and a
// Help button that opens the program's help on the wizard's own page.
namespace WizardLook {

// Help topics of the wizards (see resources/help/topics.txt).
inline constexpr int ImportHelpTopic = 130;
inline constexpr int ExportHelpTopic = 140;

inline constexpr QSize BannerSize{95, 205};
// The side banner: the program's name and mark on a dark blue ground.
QPixmap banner();

// Gives `wizard` the shared look; Help opens `helpTopic`. Call before adding the pages.
void apply(QWizard *wizard, int helpTopic);

// Gives every page of `wizard` the least size its largest page needs, and the wizard a size that
// holds it and `least`: the wizard then keeps its size from page to page instead of growing when
// a wider page comes. Call after adding the pages.
void fitPages(QWizard *wizard, const QSize &least);

// The text of a page's description panel: its title in bold, below it what the page is for.
void describe(QWizardPage *page, const QString &title, const QString &description);

} // namespace WizardLook
