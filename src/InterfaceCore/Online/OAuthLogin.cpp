/*
 * Drives a browser sign-in as a chain of steps: beginLogin() prepares listener, state, verifier
 * and address, onConnection() reads the browser's request line, and onRequest() checks it and
 * trades the code for tokens through exchange(). refresh() joins the same chain at
 * requestTokens(), which posts the form and hands the answer to storeAnswer(). Tokens live in the
 * settings, not in this object, so the accessors read what was stored last. Redirect address and
 * verifier must last from beginLogin() to exchange(), which sends both.
 */
#include "InterfaceCore/Online/OAuthLogin.h"

#include <memory>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include "InterfaceCore/Online/OnlineReply.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"

namespace {

constexpr const char* kGroup = "YouTube";
// The longest request line the listener reads.
constexpr int kMaxRequestLine = 8192;
// A kept access token is used only while it lasts this much longer.
constexpr qint64 kExpiryMarginSeconds = 60;

// Gives 4 characters for 3 bytes, with the padding left off: 16 bytes make 22 characters, 32 bytes
// make 43. The alphabet is letters, digits, '-' and '_', so the result fits into a query without
// encoding.
QByteArray randomBase64Url(int bytes)
{
    QByteArray data(bytes, '\0');
    // The system generator draws from the operating system's random source; a seeded generator
    // would make state and verifier predictable.
    for (char& c : data)
        c = static_cast<char>(QRandomGenerator::system()->generate() & 0xFF);
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

void answerBrowser(QTcpSocket* socket, const char* status, const QString& text)
{
    // The text is converted to UTF-8 before it is measured, because Content-Length counts bytes
    // and a translated text may hold characters of several bytes.
    const QByteArray body = "<html><body><p>" + text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    socket->write(QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // Closes once the written bytes are sent, so the page is not cut off.
    socket->disconnectFromHost();
}

QString settingText(const VeskCore::Settings* settings, const char* key)
{
    // Missing settings and a missing key both read as empty text, which callers treat as not set.
    if (!settings || !settings->contains(kGroup, key))
        return QString();
    return QString::fromStdString(settings->getString(kGroup, key));
}

} // namespace

OAuthLogin::Client OAuthLogin::videoServiceClient(const ApplicationContext& context)
{
    const VeskCore::Settings* settings = context.settings();
    Client client;
    client.authorization = OnlineEndpoint::fromSettings(settings, kGroup, "AuthorizationUrl");
    client.token = OnlineEndpoint::fromSettings(settings, kGroup, "TokenUrl");
    client.clientId = settingText(settings, "ClientId");
    client.clientSecret = settingText(settings, "ClientSecret");
    client.scope = settingText(settings, "Scope");
    return client;
}

// Keeps a reference to the context, which must therefore outlive the login.
OAuthLogin::OAuthLogin(ApplicationContext& context, Client client, QObject* parent)
    : QObject(parent), mContext(context), mClient(std::move(client))
{}

OAuthLogin::~OAuthLogin() = default;

QString OAuthLogin::setting(const char* key) const
{
    return settingText(mContext.settings(), key);
}

QString OAuthLogin::accessToken() const
{
    return setting("AccessToken");
}

QString OAuthLogin::refreshToken() const
{
    return setting("RefreshToken");
}

bool OAuthLogin::hasValidAccessToken() const
{
    bool ok = false;
    // An empty expiry does not parse as a number, so a token stored without a lifetime counts as
    // not valid here. The margin is strict: at second 1000 an expiry of 1060 fails and 1061
    // passes.
    const qint64 expiresAt = setting("AccessTokenExpiry").toLongLong(&ok);
    return !accessToken().isEmpty() && ok &&
           expiresAt > QDateTime::currentSecsSinceEpoch() + kExpiryMarginSeconds;
}

void OAuthLogin::storeTokens(const QString& access, const QString& refresh, qint64 expiresAt)
{
    VeskCore::Settings* settings = mContext.settings();
    if (!settings)
        return;
    settings->setValue(kGroup, "AccessToken", access.toStdString());
    settings->setValue(kGroup, "RefreshToken", refresh.toStdString());
    // Zero stands for no known expiry and is stored as empty text, which hasValidAccessToken()
    // turns down.
    settings->setValue(kGroup, "AccessTokenExpiry", expiresAt > 0 ? std::to_string(expiresAt) : std::string());
}

void OAuthLogin::forgetAuthorization()
{
    // Overwrites the three values with empty text, so the accessors report no tokens afterwards.
    storeTokens(QString(), QString(), 0);
}

QByteArray OAuthLogin::makeVerifier()
{
    // 32 bytes give 43 characters, the shortest verifier PKCE permits.
    return randomBase64Url(32);
}

QByteArray OAuthLogin::challengeOf(const QByteArray& verifier)
{
    // Hashes the verifier's text as sent later, not the random bytes behind it; the service
    // repeats this calculation on the text it receives.
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}


QString OAuthLogin::clientProblem(const Client& client)
{
    if (!client.authorization.isUsable())
        return client.authorization.problem("sign-in");
    if (!client.token.isUsable())
        return client.token.problem("token");
    // Secret and scope are not checked: a client may have no secret, and requestTokens() then
    // leaves that field out.
    if (client.clientId.isEmpty())
        return QStringLiteral("The client identifier is not set.");
    return {};
}

bool OAuthLogin::beginLogin()
{
    // Ends an earlier attempt first, so at most one listener is open per login object.
    cancelLogin();
    mLastError = clientProblem(mClient);
    if (!mLastError.isEmpty())
        return false;

    mListener = new QTcpServer(this);
    // Port 0 lets the system choose a free port. The number is known only after listen() succeeds,
    // so the redirect address is built below it.
    if (!mListener->listen(QHostAddress::LocalHost, 0)) {
        mLastError = QStringLiteral("Cannot listen on 127.0.0.1: ") + mListener->errorString();
        // Nothing is connected to the listener yet, so it can be deleted at once, unlike in
        // cancelLogin().
        delete mListener;
        mListener = nullptr;
        return false;
    }
    connect(mListener, &QTcpServer::newConnection, this, &OAuthLogin::onConnection);
    mRedirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(mListener->serverPort());
    mState = randomBase64Url(16);
    mVerifier = makeVerifier();

    QUrlQuery query;
    query.addQueryItem("response_type", "code");
    // Encoded beforehand because QUrlQuery leaves some characters, such as '+', as they are, and a
    // service may read that one as a space. State and challenge need no encoding.
    query.addQueryItem("client_id", QString::fromUtf8(QUrl::toPercentEncoding(mClient.clientId)));
    query.addQueryItem("redirect_uri", QString::fromUtf8(QUrl::toPercentEncoding(mRedirectUri)));
    query.addQueryItem("scope", QString::fromUtf8(QUrl::toPercentEncoding(mClient.scope)));
    query.addQueryItem("state", QString::fromLatin1(mState));
    // Only the hash goes through the browser; the verifier itself follows in exchange().
    query.addQueryItem("code_challenge", QString::fromLatin1(challengeOf(mVerifier)));
    query.addQueryItem("code_challenge_method", "S256");
    mAuthorizationUrl = mClient.authorization.url(QString());
    mAuthorizationUrl.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return true;
}

void OAuthLogin::cancelLogin()
{
    if (mListener) {
        mListener->close();
        // Deferred deletion keeps the object alive until control is back in the event loop, so a
        // slot further up the call stack may still belong to it. The null pointer marks that no
        // login is listening.
        mListener->deleteLater();
        mListener = nullptr;
    }
}

void OAuthLogin::onConnection()
{
    while (mListener && mListener->hasPendingConnections()) {
        QTcpSocket* socket = mListener->nextPendingConnection();
        // The login keeps its answer's socket: the listener goes once the
        // answer came, the socket when the browser has its page.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The request line may arrive in several pieces. The lambda shares ownership of the
        // buffer, so it lasts from one signal to the next.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->read(kMaxRequestLine + 2 - buffer->size());
            // Only the request line matters; until its line end is there, the handler returns and
            // waits for more data.
            const int end = buffer->indexOf("\r\n");
            if (end < 0) {
                if (buffer->size() > kMaxRequestLine) {
                    answerBrowser(socket, "414 URI Too Long", tr("The request is too long."));
                    buffer->clear();
                }
                return;
            }
            const QByteArray line = buffer->left(end);
            buffer->clear();
            // One request per connection: the headers that follow would otherwise call this
            // handler again.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            // Out of the socket's signal: the code exchange runs an event loop.
            QPointer<QTcpSocket> guarded(socket);
            QMetaObject::invokeMethod(
                this, [this, guarded, line] {
                    // The socket deletes itself after a disconnect, which can happen before the
                    // queued call runs; the pointer is null then and the request is dropped.
                    if (guarded)
                        onRequest(guarded, line);
                },
                Qt::QueuedConnection);
        });
    }
}

void OAuthLogin::onRequest(QTcpSocket* socket, const QByteArray& requestLine)
{
    const QList<QByteArray> words = requestLine.split(' ');
    // A line such as "GET /?code=abc&state=xyz HTTP/1.1" splits into three words, the second being
    // the target. Other paths, such as a browser's request for an icon, get a 404 and leave the
    // login waiting.
    const QUrl target = words.size() == 3 ? QUrl::fromEncoded(words[1], QUrl::StrictMode) : QUrl();
    if (words.size() != 3 || words[0] != "GET" || !target.isValid() || target.path() != "/") {
        answerBrowser(socket, "404 Not Found", tr("Not found."));
        return;
    }
    const QUrlQuery query(target);
    const QByteArray state = query.queryItemValue("state", QUrl::FullyDecoded).toUtf8();
    // The test for an empty state is needed: once an answer was taken mState is empty, and a
    // request without a state would otherwise match it.
    if (mState.isEmpty() || state != mState) {
        // Not the answer to this login (a forged or stale request): refused,
        // and the login goes on waiting.
        VeskCore::logLine("Sign-in answer refused: its state does not match the login in progress.");
        answerBrowser(socket, "400 Bad Request", tr("This answer does not belong to the sign-in in progress."));
        return;
    }
    const QString error = query.queryItemValue("error", QUrl::FullyDecoded);
    const QByteArray code = query.queryItemValue("code", QUrl::FullyDecoded).toUtf8();
    // Makes the state good for one answer. The exchange below runs an event loop, in which a
    // repeated answer could arrive; it is refused above.
    mState.clear();
    cancelLogin();
    if (!error.isEmpty() || code.isEmpty()) {
        answerBrowser(socket, "200 OK", tr("Access was not granted. You may close this window."));
        // Earlier tokens go as well, before the signal, so its receivers find none kept.
        forgetAuthorization();
        if (error == "access_denied")
            emit userDeniedPermissions();
        else
            emit loginFailed(error.isEmpty() ? tr("The answer holds no code.")
                                             : tr("The service answered: %1").arg(error));
        return;
    }
    answerBrowser(socket, "200 OK", tr("Signed in. You may close this window and return to %1.")
                                        .arg(QCoreApplication::applicationName()));
    if (exchange(code)) {
        emit loginDone();
    } else {
        // storeTokens() leaves mLastError alone, so the reason set during the exchange is still
        // there for the signal.
        forgetAuthorization();
        emit loginFailed(mLastError);
    }
}

bool OAuthLogin::exchange(const QByteArray& code)
{
    // The redirect address must equal the one in the sign-in address, or the service refuses the
    // code. The fields are copies made before the wait.
    QList<QPair<QByteArray, QByteArray>> fields{{"grant_type", "authorization_code"},
                                                {"code", code},
                                                {"redirect_uri", mRedirectUri.toUtf8()},
                                                {"client_id", mClient.clientId.toUtf8()},
                                                {"code_verifier", mVerifier}};
    // A first sign-in must bring a refresh token, since refresh() has nothing to work with
    // otherwise.
    return requestTokens(fields, true);
}

bool OAuthLogin::refresh()
{
    mLastError.clear();
    const QString kept = refreshToken();
    // This return and the next come before a request is made and leave the stored tokens as they
    // are.
    if (kept.isEmpty()) {
        mLastError = tr("No sign-in is kept.");
        return false;
    }
    if (!mClient.token.isUsable()) {
        mLastError = mClient.token.problem("token");
        return false;
    }
    QList<QPair<QByteArray, QByteArray>> fields{
        {"grant_type", "refresh_token"}, {"refresh_token", kept.toUtf8()}, {"client_id", mClient.clientId.toUtf8()}};
    // No new refresh token is demanded: services may leave it out, and storeAnswer() then keeps
    // the old one.
    if (requestTokens(fields, false))
        return true;
    forgetAuthorization();
    return false;
}

bool OAuthLogin::requestTokens(const QList<QPair<QByteArray, QByteArray>>& fields, bool needRefreshToken)
{
    QByteArray body;
    auto add = [&body](const QByteArray& name, const QByteArray& value) {
        // The separator goes before each field but the first, so the body has no stray '&' at
        // either end.
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(QString::fromUtf8(name)) + '=' +
                QUrl::toPercentEncoding(QString::fromUtf8(value));
    };
    for (const auto& field : fields)
        add(field.first, field.second);
    if (!mClient.clientSecret.isEmpty())
        add("client_secret", mClient.clientSecret.toUtf8());

    // The reply belongs to this manager, which therefore has to live until wait() has returned.
    QNetworkAccessManager network;
    QNetworkRequest request = OnlineReply::request(mClient.token.url(QString()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setRawHeader("Accept", "application/json");
    const OnlineReply::Answer answer = OnlineReply::wait(network.post(request, body), OnlineReply::kMaxJsonAnswer);
    if (!answer.ok) {
        mLastError = answer.error;
        return false;
    }
    return storeAnswer(answer.body, needRefreshToken);
}

bool OAuthLogin::parseTokenAnswer(const QByteArray& body, bool needRefreshToken, TokenAnswer& answer, QString& error)
{
    QJsonObject object;
    if (!OnlineReply::parseObject(body, object, error))
        return false;
    // The answer is filled in as parsing goes on, so after a false return it may hold parts that
    // must not be used.
    answer.accessToken = OnlineReply::stringMember(object, "access_token");
    answer.refreshToken = OnlineReply::stringMember(object, "refresh_token");
    if (answer.accessToken.isEmpty() || (needRefreshToken && answer.refreshToken.isEmpty())) {
        error = tr("The token answer lacks its tokens.");
        return false;
    }
    // Tokens travel in headers and forms: printable ASCII only.
    static const QRegularExpression printable(QStringLiteral("^[\\x20-\\x7e]*$"));
    if (!printable.match(answer.accessToken).hasMatch() || !printable.match(answer.refreshToken).hasMatch()) {
        error = tr("The token answer holds a token that is not printable text.");
        return false;
    }
    const QJsonValue expiresIn = object.value("expires_in");
    answer.lifetime = -1;
    // A missing lifetime is accepted and stays -1, but one that is present has to be a number:
    // null or the text "3600" is refused.
    if (!expiresIn.isUndefined()) {
        // The upper limit keeps the conversion to whole seconds and the later sum with the current
        // time far from overflow. 3600.5 becomes 3600.
        if (!expiresIn.isDouble() || !(expiresIn.toDouble() >= 0) || expiresIn.toDouble() > 1e9) {
            error = tr("The token answer has an invalid lifetime.");
            return false;
        }
        answer.lifetime = static_cast<qint64>(expiresIn.toDouble());
    }
    return true;
}

bool OAuthLogin::storeAnswer(const QByteArray& body, bool needRefreshToken)
{
    TokenAnswer answer;
    if (!parseTokenAnswer(body, needRefreshToken, answer, mLastError))
        return false;
    // A refresh answer without a new refresh token keeps the stored one; writing the empty text
    // would end silent logins.
    const QString refresh = answer.refreshToken.isEmpty() ? refreshToken() : answer.refreshToken;
    // Without a lifetime the token serves this login only.
    const qint64 expiresAt = answer.lifetime < 0 ? 0 : QDateTime::currentSecsSinceEpoch() + answer.lifetime;
    // Received at second 1000 with a lifetime of 3600, the token is stored with expiry 4600, and
    // hasValidAccessToken() accepts it up to second 4539.
    storeTokens(answer.accessToken, refresh, expiresAt);
    return true;
}
