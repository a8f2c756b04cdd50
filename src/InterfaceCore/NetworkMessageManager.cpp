/*
 * Collects form fields in a pending payload and posts them as one message. addField() appends to
 * the payload, sendMessage() checks endpoint and key settings, and buildBody() turns the payload
 * into the plain or keyed body and empties it. Replies take a separate path: waitForReply()
 * fetches the text and decodeReply() reverses the scrambling with the same key and modulus.
 */
#include "InterfaceCore/NetworkMessageManager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "VeskCore/Logger.h"

namespace {
QByteArray encoded(const std::string& text) { return QUrl::toPercentEncoding(QString::fromStdString(text)); }
} // namespace

NetworkMessageManager::NetworkMessageManager(QObject* parent, const std::string& endpoint)
    : QObject(parent), mEndpoint(endpoint), mNetwork(new QNetworkAccessManager(this))
{
}

NetworkMessageManager::~NetworkMessageManager() = default;

void NetworkMessageManager::setEnabled(bool enabled)
{
    // The warning does not stop the switch: the keyed form is on afterwards, and sendMessage()
    // refuses until key and modulus are set.
    if (enabled && mKey.empty())
        VeskCore::logLine(" warning - network message manager - key not set");
    mKeyed = enabled;
}

void NetworkMessageManager::addField(const std::string& name, const std::string& value)
{
    // Each field brings its own leading '&', so the payload can follow the action directly.
    mPayload += '&';
    mPayload += encoded(name);
    mPayload += '=';
    mPayload += encoded(value);
}

void NetworkMessageManager::scramble(QByteArray& bytes, const std::string& key, int modulus)
{
    if (key.empty() || modulus <= 0)
        return;
    for (int i = 0; i < bytes.size(); ++i) {
        int c = static_cast<unsigned char>(key[static_cast<std::size_t>(i) % key.size()]);
        // The mask depends on position and key alone, so a second pass restores the bytes. With
        // key "A" (65) and modulus 50 the first mask is 15: 72 becomes 71, and 71 becomes 72
        // again.
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ static_cast<unsigned char>((i + c) % modulus));
    }
}

QByteArray NetworkMessageManager::buildBody(const std::string& action)
{
    // Added before the payload is copied, so the version is scrambled and hashed with the other
    // fields. Plain example: "action=ping&a=b&appVersion=1.2".
    addField("appVersion", QCoreApplication::applicationVersion().toStdString());
    QByteArray body = "action=" + encoded(action);
    if (mKeyed) {
        QByteArray scrambled = mPayload;
        scramble(scrambled, mKey, mModulus);
        QByteArray base64 = scrambled.toBase64();
        QByteArray hashed = base64 + QByteArray::fromStdString(mSalt) + QByteArray::fromStdString(mKey);
        QByteArray hash = QCryptographicHash::hash(hashed, QCryptographicHash::Sha1).toHex();
        // Base64 may hold '+', '/' and '=', which have meanings of their own in a form, so it is
        // percent-encoded; the hex hash needs none.
        body += "&payload=" + QUrl::toPercentEncoding(QString::fromLatin1(base64)) + "&hash=" + hash;
    } else {
        body += mPayload;
    }
    mPayload.clear();
    return body;
}

bool NetworkMessageManager::isAllowedEndpoint(const QString& endpoint)
{
    QUrl url(endpoint);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == "https")
        return true;
    if (url.scheme() != "http")
        return false;
    if (url.host() == "localhost")
        return true;
    // A host name such as "localhost" does not parse as an address, hence its own test above.
    QHostAddress address;
    return address.setAddress(url.host()) && address.isLoopback();
}

QNetworkReply* NetworkMessageManager::sendMessage(const std::string& action)
{
    QString endpoint = QString::fromStdString(mEndpoint);
    bool keyedReady = !mKeyed || (!mKey.empty() && mModulus > 0 && mModulus < 256);
    if (endpoint.isEmpty() || !keyedReady || !isAllowedEndpoint(endpoint)) {
        if (!endpoint.isEmpty())
            VeskCore::logLine(keyedReady ? "Network message not sent: the endpoint must be an https address."
                                         : "Network message not sent: the message key is not set.");
        // Refused fields are dropped too, or they would travel with the next message.
        mPayload.clear();
        return nullptr;
    }
    QNetworkRequest request{QUrl(endpoint)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setRawHeader("User-Agent", QCoreApplication::applicationName().toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return mNetwork->post(request, buildBody(action));
}

std::string NetworkMessageManager::decodeReply(const std::string& reply) const
{
    if (mKey.empty())
        return "NMM-Error";
    // Strict decoding stops at foreign characters, so a line end around the reply is trimmed
    // first.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(reply).trimmed(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return "NMM-Error";
    QByteArray bytes = *decoded;
    scramble(bytes, mKey, mModulus);
    int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes.toStdString();
}

bool NetworkMessageManager::waitForReply(QNetworkReply* reply, int timeoutMs, std::string& body)
{
    body.clear();
    if (!reply)
        return false;
    // A reply that has already finished will not signal again, and the loop would then run until
    // the time-out.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        loop.exec();
        if (!reply->isFinished()) {
            reply->abort();
            return false;
        }
    }
    if (reply->error() != QNetworkReply::NoError)
        return false;
    body = reply->readAll().toStdString();
    return true;
}

void NetworkMessageManager::disconnectAll() { mNetwork->disconnect(); }
