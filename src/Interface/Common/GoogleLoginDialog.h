#pragma once
// The video service's sign-in before an upload. A kept access token that
// still lasts is used as it is; a kept refresh token renews it without a
// page; otherwise the sign-in page opens in the user's browser and the
// dialog waits for the browser to come back (OAuthLogin). exec() returns
// Accepted with a fresh access token, Rejected otherwise (the reason shown
// in a box). GUI thread.
#include <functional>

#include <QDialog>

class ApplicationContext;
class OAuthLogin;
class QLabel;
class QUrl;

class GoogleLoginDialog : public QDialog {
    Q_OBJECT
public:
    GoogleLoginDialog(ApplicationContext& context, QWidget* parent = nullptr);
    ~GoogleLoginDialog() override;

    // Empties the kept tokens: the next login asks again.
    void forgetAuthorization();
    // Queues the login; it runs inside exec.
    void startLogin();
    QString accessToken() const;

    // How the sign-in page is opened (the system browser unless set).
    void setBrowser(std::function<bool(const QUrl&)> browser) { mBrowser = std::move(browser); }
    OAuthLogin& login() const { return *mLogin; }

private slots:
    void OnLoginScreenRequired();
    void OnSuccessfullLogin();
    void OnUserRefusedAccess();

private:
    void run();
    void fail(const QString& text);

    ApplicationContext& mContext;
    OAuthLogin* mLogin;
    QLabel* mStatus;
    std::function<bool(const QUrl&)> mBrowser;
};
