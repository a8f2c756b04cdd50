/*
 * Builds the OGRE entry from its compile-time version macros and passes it to ApplicationInfo,
 * which makes the text.
 */
#include "Interface/Shell/RuntimeLibraries.h"

#include <OgreBuildSettings.h>
#include <QString>

#include "InterfaceCore/ApplicationInfo.h"

QString runtimeLibraries()
{
    return ApplicationInfo::runtimeLibraries(
        QString("OGRE %1.%2.%3").arg(OGRE_VERSION_MAJOR).arg(OGRE_VERSION_MINOR).arg(OGRE_VERSION_PATCH));
}
