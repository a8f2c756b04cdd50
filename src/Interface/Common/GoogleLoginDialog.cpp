/*
 * Drives a sign-in through OAuthLogin and turns its outcome into the dialog's result. run() tries
 * the kept access token, then the refresh token, then the browser page; in the last case the
 * dialog stays open until one of the login's signals arrives. Success ends in accept(), while
 * errors and a refusal end in fail(), which drops the tokens and rejects.
 */
#include "Interface/Common/GoogleLoginDialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "InterfaceCore/Online/OAuthLogin.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

// The context is held by reference and must outlive the dialog. The login object is a child of the
// dialog and goes with it.
GoogleLoginDialog::GoogleLoginDialog(ApplicationContext& context, QWidget* parent)
    : QDialog(parent), mContext(context),
      mLogin(new OAuthLogin(context, OAuthLogin::videoServiceClient(context), this)),
      mBrowser([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName("GoogleLoginDialog");
    setWindowTitle(tr("Google Account Login"));
    auto* layout = new QVBoxLayout(this);
    mStatus = new QLabel(tr("...checking previous authorizations..."), this);
    mStatus->setObjectName("Status");
    mStatus->setWordWrap(true);
    mStatus->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label must not follow links itself: then linkActivated is emitted, and the handler opens
    // the real address in place of the "#" in the text.
    mStatus->setOpenExternalLinks(false);
    layout->addWidget(mStatus);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // Cancelling stops the login but, unlike fail(), does not call forgetAuthorization().
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        mLogin->cancelLogin();
        reject();
    });
    // mBrowser is looked up at each click, so a function given to setBrowser() later is used.
    connect(mStatus, &QLabel::linkActivated, this, [this] { mBrowser(mLogin->authorizationUrl()); });
    // Queued, so the handlers run from the event loop after the login has finished emitting;
    // fail() calls back into that same object.
    connect(mLogin, &OAuthLogin::loginDone, this, &GoogleLoginDialog::OnSuccessfullLogin, Qt::QueuedConnection);
    connect(mLogin, &OAuthLogin::userDeniedPermissions, this, &GoogleLoginDialog::OnUserRefusedAccess,
            Qt::QueuedConnection);
    connect(mLogin, &OAuthLogin::loginFailed, this, [this] {
        fail(tr("An error occurred while negotiating the Youtube authorization. If the problem persists, please try "
                "again later."));
    }, Qt::QueuedConnection);
    setMinimumWidth(420);
}

GoogleLoginDialog::~GoogleLoginDialog() = default;

void GoogleLoginDialog::forgetAuthorization()
{
    mLogin->forgetAuthorization();
}

QString GoogleLoginDialog::accessToken() const
{
    return mLogin->accessToken();
}

void GoogleLoginDialog::startLogin()
{
    // The zero timer fires once the event loop runs, so accept() or reject() comes when exec() is
    // already waiting for a result.
    QTimer::singleShot(0, this, &GoogleLoginDialog::run);
}

// The order goes from the least effort for the user to the most: nothing to do, a silent renewal,
// the browser page.
void GoogleLoginDialog::run()
{
    if (mLogin->hasValidAccessToken()) {
        accept();
        return;
    }
    if (!mLogin->refreshToken().isEmpty()) {
        // With no valid access token at this point, the slot goes on to the refresh.
        OnSuccessfullLogin();
        return;
    }
    if (!mLogin->beginLogin()) {
        VeskCore::logLine(("Sign-in not started: " + mLogin->lastError()).toStdString());
        fail(tr("The sign-in could not start: %1").arg(mLogin->lastError()));
        return;
    }
    OnLoginScreenRequired();
}

void GoogleLoginDialog::OnLoginScreenRequired()
{
    mStatus->setText(tr("Please sign in with your Google Account in the browser window that opened, then come back "
                        "here.<br/><br/><a href='#'>Open the sign-in page again</a>"));
    // A browser that does not open is only logged. The dialog stays, and the link in its text lets
    // the user try again.
    if (!mBrowser(mLogin->authorizationUrl()))
        VeskCore::logLine("The browser did not open the sign-in page.");
}

// Reached from two sides: after a login in the browser, and from run() with a kept refresh token.
void GoogleLoginDialog::OnSuccessfullLogin()
{
    // A fresh code exchange has left a token that lasts; otherwise renew it.
    if (mLogin->hasValidAccessToken()) {
        accept();
        return;
    }
    // Declared outside the block so that the progress display ends before the dialog closes or an
    // error box appears.
    bool renewed = false;
    {
        VeskCore::ProgressScope shown(mContext.progress(), "...refreshing tokens...");
        shown.progress().resetTicks(0, "Refreshing authorization token...");
        renewed = mLogin->refresh();
    }
    if (renewed) {
        accept();
        return;
    }
    fail(tr("An error occurred while refreshing the Youtube authorization. If the problem persists, please try again "
            "later."));
}

void GoogleLoginDialog::OnUserRefusedAccess()
{
    fail(tr("You must authorize %1 with your Google Account in order to proceed with a Youtube upload.")
             .arg(QCoreApplication::applicationName()));
}

// The tokens are dropped so that the next attempt does not start from the ones that just failed.
// The dialog hides before the box is shown, and reject() follows it.
void GoogleLoginDialog::fail(const QString& text)
{
    hide();
    mLogin->forgetAuthorization();
    mContext.prompts().showBox(UserPrompts::Box::Error, text);
    reject();
}
