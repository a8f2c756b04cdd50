/*
 * Shows the cloud service's site, with the address checked once at construction and kept in mSite.
 * An empty mSite disables the browser button and puts a notice in place of the view. With an
 * address, the embedded web view loads it, or a label names it when web views are unavailable.
 * Constructor and destructor bracket the pause in 3-D rendering.
 */
#include "Interface/Online/AubrelDialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/WebViews.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceView.h"

namespace {

// An empty URL stands for every refusal: no settings, no such key, a malformed address, another
// scheme or no host. Callers therefore need only test isEmpty().
QUrl httpsSite(const VeskCore::Settings* settings)
{
    if (!settings || !settings->contains("Aubrel", "SiteUrl"))
        return QUrl();
    const QUrl url(QString::fromStdString(settings->getString("Aubrel", "SiteUrl")).trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme().toLower() == "https" && !url.host().isEmpty() ? url : QUrl();
}

} // namespace

AubrelDialog::AubrelDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent ? parent : services.window()), mServices(services), mSite(httpsSite(services.context().settings()))
{
    setObjectName("AubrelDialog");
    setWindowTitle(tr("Ovt Aubrel - Corvane in the cloud"));
    // The destructor restarts rendering through the same services, so the application context must
    // still exist when the dialog is destroyed.
    mServices.context().viewport().stopRendering();
    setStyleSheet("QWidget { background-color:white; color:#202020; font-family: Arial; font-size: 12px; } "
                  "QWidget:disabled { color:#8c8c8c; }");

    auto* layout = new QVBoxLayout(this);
    mBrowser = new QPushButton(tr("Open Aubrel in Web Browser"), this);
    mBrowser->setObjectName("OpenInBrowser");
    mBrowser->setEnabled(!mSite.isEmpty());
    if (mSite.isEmpty())
        mBrowser->setToolTip(tr("The address of the cloud service is not set."));
    layout->addWidget(mBrowser);
    connect(mBrowser, &QPushButton::clicked, this, [this] {
        // openUrl() returns false when no handler could be started; only then is the failure
        // logged and shown.
        if (QDesktopServices::openUrl(mSite))
            return;
        const QString text = tr("No web browser could be started to open %1.").arg(mSite.toString());
        VeskCore::logLine(text.toStdString());
        mServices.showWarningMessageBox(text, this);
    });

    if (mSite.isEmpty()) {
        auto* notice = new QLabel(tr("The address of the cloud service is not set, or is not an https address."), this);
        notice->setObjectName("Notice");
        notice->setAlignment(Qt::AlignCenter);
        layout->addWidget(notice, 1);
    } else {
        if (WebViews* views = WebViews::get()) {
            mView = views->create(this, false);
            views->load(mView, mSite);
        } else {
            const QString reason = WebViews::unavailableReason();
            // The label may be read as rich text because of the <br> tags, so the address and the
            // reason are escaped before they are joined.
            QString text = tr("Open %1 in your browser.").arg(mSite.toString().toHtmlEscaped());
            if (!reason.isEmpty())
                text = reason.toHtmlEscaped() + "<br><br>" + text;
            auto* label = new QLabel(text, this);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignCenter);
            mView = label;
        }
        mView->setObjectName("SiteView");
        // The stretch of 1 gives the view all the height that the button above leaves.
        layout->addWidget(mView, 1);
    }
    setMinimumSize(1280, 800);
}

AubrelDialog::~AubrelDialog()
{
    mServices.context().viewport().startRendering();
}
