#include "app/transfer/WizardLook.h"

#include "app/transfer/WizardHelp.h"

#include <QLabel>
#include <QWizard>
#include <QWizardPage>

// The pictures are compiled into the program's library; a static library's resources must be
// registered by hand before first use.
static void registerPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(pellwick);
        return true;
    }();
    Q_UNUSED(registered);
}

QPixmap WizardLook::banner()
{
    registerPictures();
    return QPixmap(QStringLiteral(":/wizard/banner.png"));
}

void WizardLook::apply(QWizard *wizard, int helpTopic)
{
    // The modern style puts each page's title and subtitle in a white panel across the top, in
    // place of a list of steps. The banner is a side widget rather than the style's watermark,
    // because the style shows its watermark only on pages without a description.
    wizard->setWizardStyle(QWizard::ModernStyle);
    auto *side = new QLabel(wizard);
    side->setObjectName(QStringLiteral("wizardBanner"));
    side->setPixmap(banner());
    side->setFixedSize(BannerSize);
    side->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    wizard->setSideWidget(side);

    wizard->setOption(QWizard::HaveHelpButton, true);
    // Every button of a wizard page is reached with Alt and a letter of its own; the wizard's
    // own buttons keep theirs (Back, Next, Finish, Help) and Cancel gets one.
    wizard->setButtonText(QWizard::CancelButton, QStringLiteral("&Cancel"));
    wizard->setOption(QWizard::NoBackButtonOnStartPage, true);
    QObject::connect(
        wizard, &QWizard::helpRequested, wizard, [wizard, helpTopic] { WizardHelp::show(wizard, helpTopic); });
}

void WizardLook::fitPages(QWizard *wizard, const QSize &least)
{
    QSize largest;
    for (int id : wizard->pageIds())
        largest = largest.expandedTo(wizard->page(id)->minimumSizeHint());
    for (int id : wizard->pageIds())
        wizard->page(id)->setMinimumSize(largest);
    wizard->resize(least.expandedTo(wizard->minimumSizeHint()));
}

void WizardLook::describe(QWizardPage *page, const QString &title, const QString &description)
{
    page->setTitle(title);
    page->setSubTitle(description);
}
