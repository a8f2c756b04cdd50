#include "InterfaceCore/ApplicationInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QString>

namespace ApplicationInfo {

void identify()
{
    QCoreApplication::setApplicationName(kName);
    QCoreApplication::setOrganizationName(kOrganisation);
    QCoreApplication::setOrganizationDomain(kDomain);
    QCoreApplication::setApplicationVersion(kVersion);
}

QString nameAndVersion() { return QString("%1 %2").arg(kName, kVersion); }

QString defaultTemporaryRoot()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/" + kName +
                           "/Temp");
}

} // namespace ApplicationInfo
