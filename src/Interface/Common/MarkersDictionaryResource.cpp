/*
 * Provides the built-in marker dictionary as a file on disk and reads markers from it. load calls
 * file, which makes the copy on first use, then reads that copy as an image; printableCount only
 * consults the settings and needs no file.
 */
#include "Interface/Common/MarkersDictionaryResource.h"

#include <algorithm>

#include <QDir>
#include <QFile>

#include "MarkerDetector/MarkersDictionary.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "photoconsistency/MobImageBinary.h"
#include "Workspace/ToEnginePath.h"

namespace MarkersDictionaryResource {

QString file(const ApplicationContext& context)
{
    const QString copy = QDir(QString::fromStdString(context.tempPath())).filePath("MarkersDictionary4x4.mib");
    // A copy that already exists is used as it is, without comparing it with the resource.
    if (!QFile::exists(copy) && !QFile::copy(":/MarkersDictionary4x4.mib", copy))
        return QString();
    return copy;
}

bool load(const ApplicationContext& context, unsigned count, MarkersDictionary& dictionary)
{
    const QString path = file(context);
    if (path.isEmpty())
        return false;
    const MobImage<unsigned char> image = readMobImageBinary(toEnginePath(path));
    if (!image.mData)
        return false;
    dictionary = MarkersDictionary(image, count);
    // The caller's dictionary has been replaced by now, even when the new one is empty and the
    // result is false.
    return dictionary.size() > 0;
}

int printableCount(const ApplicationContext& context)
{
    const VeskCore::Settings* settings = context.settings();
    const int count = settings && settings->contains("Application", "MaxMarkerDictionarySize")
                          ? settings->getInt("Application", "MaxMarkerDictionarySize")
                          : 24;
    // A setting of 0 or less still yields 1.
    return std::max(1, count);
}

} // namespace MarkersDictionaryResource
