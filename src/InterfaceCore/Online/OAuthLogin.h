#pragma once
// OAuth 2.0 sign-in of an installed application: the authorization-code
// grant with PKCE (S256) and a random state. The sign-in page opens in the
// user's browser, which returns to a listener on 127.0.0.1 (a free port,
// loopback only); only an answer carrying the state of this login is
// taken, and the code is exchanged for tokens at once. A kept refresh
// token makes later logins silent.
//
// Client and addresses are settings (group YouTube: AuthorizationUrl,
// TokenUrl, ClientId, ClientSecret, Scope); the tokens are secret settings
// of that group (AccessToken, RefreshToken, AccessTokenExpiry), kept in
// memory for the session and never saved or logged. Token answers are read
// with a size limit and parsed strictly. GUI thread only.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include "InterfaceCore/Online/OnlineEndpoint.h"

class ApplicationContext;
class QTcpServer;
class QTcpSocket;

class OAuthLogin : public QObject {
    Q_OBJECT
public:
    struct Client {
        OnlineEndpoint authorization;
        OnlineEndpoint token;
        QString clientId;
        QString clientSecret;
        QString scope;
    };
    // The video service's client, from the settings.
    static Client videoServiceClient(const ApplicationContext& context);

    OAuthLogin(ApplicationContext& context, Client client, QObject* parent = nullptr);
    ~OAuthLogin() override;

    QString accessToken() const;
    QString refreshToken() const;
    // A kept access token that lasts at least another minute.
    bool hasValidAccessToken() const;
    // Empties the kept tokens.
    void forgetAuthorization();

    // Why the client cannot sign in (its addresses or identifier not set or
    // not allowed); empty when it can try.
    static QString clientProblem(const Client& client);
    // Opens the listener and makes the sign-in address; false (see
    // lastError) when the client is incomplete or no port could be opened.
    bool beginLogin();
    QUrl authorizationUrl() const { return mAuthorizationUrl; }
    // The redirect address of the last login begun.
    const QString& redirectUri() const { return mRedirectUri; }
    // Stops listening; a later answer finds no listener.
    void cancelLogin();
    // A new access token from the kept refresh token (local event loop);
    // false, with both tokens emptied, when it is refused.
    bool refresh();
    const QString& lastError() const { return mLastError; }

    struct TokenAnswer {
        QString accessToken;
        QString refreshToken;
        // Seconds; -1 when the answer gives none.
        qint64 lifetime = -1;
    };
    // A token answer: a JSON object with a non-empty "access_token" (and
    // "refresh_token" when needed) and an optional numeric "expires_in".
    static bool parseTokenAnswer(const QByteArray& body, bool needRefreshToken, TokenAnswer& answer, QString& error);

    // Base64url without padding of 32 random bytes, and its S256 challenge.
    static QByteArray makeVerifier();
    static QByteArray challengeOf(const QByteArray& verifier);

signals:
    void loginDone();
    void userDeniedPermissions();
    void loginFailed(const QString& reason);

private:
    void onConnection();
    void onRequest(QTcpSocket* socket, const QByteArray& requestLine);
    bool exchange(const QByteArray& code);
    bool storeAnswer(const QByteArray& body, bool needRefreshToken);
    bool requestTokens(const QList<QPair<QByteArray, QByteArray>>& fields, bool needRefreshToken);
    void storeTokens(const QString& access, const QString& refresh, qint64 expiresAt);
    QString setting(const char* key) const;

    ApplicationContext& mContext;
    Client mClient;
    QTcpServer* mListener = nullptr;
    QString mRedirectUri;
    QByteArray mState;
    QByteArray mVerifier;
    QUrl mAuthorizationUrl;
    QString mLastError;
};
