/*
 * Presents the update found by the check: its size, its change log and a link for a manual
 * download. The constructor only builds empty widgets; initializePage() fills them from the
 * manager when the wizard enters the page.
 */
#include "Interface/Online/UpdaterWizardAvailablePage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Interface/Online/UpdaterWizard.h"
#include "InterfaceCore/UpdateManager.h"

UpdaterWizardAvailablePage::UpdaterWizardAvailablePage(UpdateManager& manager, const QString& downloadPage,
                                                       QWidget* parent)
    : StyledWizardPage(parent), mManager(manager), mDownloadPage(downloadPage)
{
    setStyledTitle(QCoreApplication::translate("QCoreApplication", "Update Available"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QCoreApplication::translate("QCoreApplication", "Changelog: "), this));
    mChangelog = new QTextEdit(this);
    mChangelog->setReadOnly(true);
    layout->addWidget(mChangelog);
    mLink = new QLabel(this);
    mLink->setTextFormat(Qt::RichText);
    mLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Clicks on the link go to the system's handler without any slot here.
    mLink->setOpenExternalLinks(true);
    mLink->setWordWrap(true);
    layout->addWidget(mLink);
}

// Divides by 1024 twice, so these are binary megabytes: 1572864 bytes give "1.5" and 5000000 give
// "4.76837". The 'g' format drops trailing zeros.
QString UpdaterWizardAvailablePage::megabytes(int bytes)
{
    return QString::number(static_cast<float>(bytes) / 1024.0f / 1024.0f, 'g', 6);
}

// The size and change log are read here, not in the constructor, because the wizard creates all
// its pages before the version check has run.
void UpdaterWizardAvailablePage::initializePage()
{
    setStyledSubTitle(QCoreApplication::translate("QCoreApplication", "There are updates for your software") + " (" +
                      megabytes(mManager.updateSize()) + " MB)");
    mChangelog->setText(QString::fromUtf8(mManager.changelog()));
    // The address is the product's setting: shown as text, never as markup.
    const QString address = mDownloadPage.toHtmlEscaped();
    // The marker %1 occurs twice, as link target and as visible text, and one arg() call replaces
    // both.
    mLink->setText(QCoreApplication::translate("QCoreApplication",
                                               "You can download it manually at the following address:<br /><br /><a "
                                               "href='%1' style='color:#f00'>%1</a><br /><br />or press the next "
                                               "button to start the automatic upgrade.")
                       .arg(address));
}

// Without this override the wizard would go to the next higher id, which is 2, NotAvailablePage.
int UpdaterWizardAvailablePage::nextId() const { return UpdaterWizard::DownloadPage; }
