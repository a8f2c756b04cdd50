/*
 * Gives Qt the application's identity and builds the version texts and cache path; only identify()
 * changes process-wide state.
 */
#include "InterfaceCore/ApplicationInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QtGlobal>

#include <Eigen/Core>

namespace ApplicationInfo {

void identify()
{
    QCoreApplication::setApplicationName(kName);
    QCoreApplication::setOrganizationName(kOrganisation);
    QCoreApplication::setOrganizationDomain(kDomain);
    QCoreApplication::setApplicationVersion(kVersion);
}

QString nameAndVersion() { return QString("%1 %2").arg(kName, kVersion); }

QString runtimeLibraries(const QString& hostLibraries)
{
    QString line = QString("Qt %1").arg(QString::fromLatin1(qVersion()));
    if (!hostLibraries.isEmpty())
        line += ", " + hostLibraries;
    // The numbers fill their own literal before joining, so a "%1" inside hostLibraries stays
    // untouched.
    return line + QString(", Eigen %1.%2.%3").arg(EIGEN_WORLD_VERSION).arg(EIGEN_MAJOR_VERSION).arg(EIGEN_MINOR_VERSION);
}

QString defaultTemporaryRoot()
{
    // GenericCacheLocation carries no application name, so kName is added here and the path
    // doesn't depend on identify().
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/" + kName +
                           "/Temp");
}

} // namespace ApplicationInfo
