#pragma once
// Short messages to the message service: an action and name/value fields
// posted as an HTML form. In the keyed form the fields travel scrambled with
// the key and Base64-encoded, with a SHA-1 hash over them, the salt and the
// key. The endpoint, key, salt and modulus are deployment settings (group
// Network); with no endpoint nothing is sent.
//
// Requests go over HTTPS with certificate checks; plain HTTP only to a
// loopback address. Names and values are percent-encoded in the body.
// GUI thread only.
#include <string>

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

class NetworkMessageManager : public QObject {
public:
    NetworkMessageManager(QObject* parent, const std::string& endpoint);
    ~NetworkMessageManager() override;

    void setKey(const std::string& key) { mKey = key; }
    void setSalt(const std::string& salt) { mSalt = salt; }
    // The scrambling modulus, 1 to 255; anything else disables the keyed form.
    void setModulus(int modulus) { mModulus = modulus; }
    // Keyed form on or off; on with an empty key logs a warning.
    void setEnabled(bool enabled);

    void addField(const std::string& name, const std::string& value);
    void clearPayload() { mPayload.clear(); }
    const QByteArray& pendingPayload() const { return mPayload; }

    // Posts the message and empties the payload. Null when nothing was sent:
    // no endpoint, an endpoint that is not HTTPS (or HTTP to loopback), or
    // the keyed form without key or modulus.
    QNetworkReply* sendMessage(const std::string& action);
    // The body sendMessage posts for the pending payload (the appVersion
    // field included); empties the payload.
    QByteArray buildBody(const std::string& action);

    // Empty key: "NMM-Error"; a text that is not Base64 also gives it.
    // Otherwise the text decoded and unscrambled, up to its first zero byte.
    std::string decodeReply(const std::string& reply) const;

    // Waits for the reply (a local event loop) at most timeoutMs. True and
    // the body when it finished without error; false for no reply, a
    // network error or a time-out (the reply is then aborted).
    static bool waitForReply(QNetworkReply* reply, int timeoutMs, std::string& body);

    void disconnectAll();

    // Scrambles or unscrambles in place.
    static void scramble(QByteArray& bytes, const std::string& key, int modulus);
    // Whether the endpoint may be used: https, or http to a loopback host.
    static bool isAllowedEndpoint(const QString& endpoint);

private:
    bool mKeyed = false;
    QByteArray mPayload;
    std::string mKey;
    std::string mSalt;
    int mModulus = 0;
    std::string mEndpoint;
    QNetworkAccessManager* mNetwork;
};
