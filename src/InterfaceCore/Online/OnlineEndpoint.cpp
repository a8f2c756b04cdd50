/*
 * Turns the text of a setting into request addresses: the text is trimmed once when the object is
 * made, judged by the message client's rule, and joined with a path and query for each request.
 */
#include "InterfaceCore/Online/OnlineEndpoint.h"

#include "InterfaceCore/NetworkMessageManager.h"
#include "VeskCore/Settings/Settings.h"

OnlineEndpoint::OnlineEndpoint(const QString& base) : mBase(base.trimmed()) {}

OnlineEndpoint OnlineEndpoint::fromSettings(const VeskCore::Settings* settings, const char* category, const char* key)
{
    if (!settings || !settings->contains(category, key))
        return OnlineEndpoint();
    return OnlineEndpoint(QString::fromStdString(settings->getString(category, key)));
}

bool OnlineEndpoint::isUsable() const
{
    return isSet() && NetworkMessageManager::isAllowedEndpoint(mBase);
}

QString OnlineEndpoint::problem(const QString& service) const
{
    if (!isSet())
        return QStringLiteral("The %1 address is not set.").arg(service);
    if (!isUsable())
        return QStringLiteral("The %1 address must be an https address.").arg(service);
    return QString();
}

QUrl OnlineEndpoint::url(const QString& path, const QString& query) const
{
    QString base = mBase;
    // Every trailing slash goes, so a base ending in "/api//" joined with "/v3/models" gives
    // "/api/v3/models" and no doubled slash.
    while (base.endsWith('/'))
        base.chop(1);
    QUrl url(base + path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}
