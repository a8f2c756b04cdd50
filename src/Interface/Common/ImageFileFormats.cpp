/*
 * Keeps one list of suffixes from which both the suffix test and the dialog filter are built, so a
 * type added to the list reaches both.
 */
#include "Interface/Common/ImageFileFormats.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace ImageFileFormats {

QStringList supported()
{
    return {"jpg",  "tiff", "png",   "gif",   "bmp",   "jpeg",  "tif",   "arw",   "cin",   "cr2", "crw",
            "dcm",  "dcr",  "dib",   "dng",   "dpx",   "exr",   "gray",  "hdr",   "jng",   "jp2", "jpt",
            "j2c",  "j2k",  "jxr",   "mng",   "nef",   "orf",   "pef",   "pfm",   "pgm",   "png8", "png00",
            "png24", "png32", "png48", "png64", "pnm", "psd",   "raf",   "tga",   "x3f"};
}

// The whole suffix must match: "JPG" is found, ".jpg" and an empty suffix are not.
bool isSupported(const QString& suffix) { return supported().contains(suffix, Qt::CaseInsensitive); }

QString fileFilter()
{
    // The application's translation context, where the catalogues have it.
    QString filter = QCoreApplication::translate("Application", "Images | ( ");
    // Each pattern brings its own trailing space, so the filter ends in "*.x3f )".
    for (const QString& s : supported())
        filter += QStringLiteral("*.%1 ").arg(s);
    return filter + ")";
}

} // namespace ImageFileFormats
