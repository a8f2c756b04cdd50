#pragma once
// One online service's address, read from a setting. Empty: the service is
// off and no request is made. Otherwise it must follow the message client's
// rule (NetworkMessageManager::isAllowedEndpoint): HTTPS, or plain HTTP to a
// loopback host, so tests point it at a local server.
#include <QString>
#include <QUrl>

namespace VeskCore {
class Settings;
}

class OnlineEndpoint {
public:
    OnlineEndpoint() = default;
    explicit OnlineEndpoint(const QString& base);
    // The setting's text (empty without settings or key).
    static OnlineEndpoint fromSettings(const VeskCore::Settings* settings, const char* category, const char* key);

    bool isSet() const { return !mBase.isEmpty(); }
    // Set and allowed.
    bool isUsable() const;
    // Why the endpoint cannot be used, naming the setting's service; empty
    // when it can.
    QString problem(const QString& service) const;
    const QString& base() const { return mBase; }
    // The base without its trailing "/" followed by path (which starts with
    // "/") and the query, percent-encoded.
    QUrl url(const QString& path, const QString& query = QString()) const;

private:
    QString mBase;
};
