#include "Interface/Shell/RuntimeLibraries.h"

#include <OgreBuildSettings.h>
#include <QString>
#include <QtGlobal>

#include <Eigen/Core>

QString runtimeLibraries()
{
    return QString("Qt %1, OGRE %2.%3.%4, Eigen %5.%6.%7")
        .arg(QString::fromLatin1(qVersion()))
        .arg(OGRE_VERSION_MAJOR)
        .arg(OGRE_VERSION_MINOR)
        .arg(OGRE_VERSION_PATCH)
        .arg(EIGEN_WORLD_VERSION)
        .arg(EIGEN_MAJOR_VERSION)
        .arg(EIGEN_MINOR_VERSION);
}
