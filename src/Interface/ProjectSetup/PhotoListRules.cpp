/*
 * Sorts file paths into photographs and others and words the page's messages. The functions keep
 * no state: sortOut feeds refusalText, leftOut feeds leftOutText, and an empty text means there is
 * nothing to report.
 */
#include "Interface/ProjectSetup/PhotoListRules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSize>

#include "InterfaceCore/CameraModelHelpers.h"

namespace {
// Gives the free functions and static methods here one translation context without a QObject.
QString tr(const char* text) { return QCoreApplication::translate("PhotoListRules", text); }

QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    return names;
}
} // namespace

PhotoListRules::Sorted PhotoListRules::sortOut(const QStringList& paths)
{
    Sorted sorted;
    for (const QString& path : paths) {
        const QSize size = readImageSize(path);
        (size.width() > 0 && size.height() > 0 ? sorted.photographs : sorted.refused) << path;
    }
    return sorted;
}

QString PhotoListRules::refusalText(const QStringList& refused)
{
    if (refused.isEmpty())
        return QString();
    const QStringList names = fileNames(refused);
    const QString head = refused.size() == 1 ? tr("This file is not a photograph and was not added:")
                                             : tr("These files are not photographs and were not added:");
    return head + "\n" + names.join("\n");
}

// Compares by exact text and count: with a, b, a listed and one a made, the first a is matched,
// and b and the second a are returned.
QStringList PhotoListRules::leftOut(const QStringList& listed, const QStringList& made)
{
    // Each made path accounts for one listed entry of its text.
    QStringList remaining = made;
    QStringList out;
    for (const QString& path : listed)
        if (!remaining.removeOne(path))
            out << path;
    return out;
}

QString PhotoListRules::leftOutText(const QStringList& leftOut)
{
    if (leftOut.isEmpty())
        return QString();
    const QString head = leftOut.size() == 1 ? tr("This file could no longer be read and was left out:")
                                             : tr("These files could no longer be read and were left out:");
    return head + "\n" + fileNames(leftOut).join("\n");
}

QString PhotoListRules::nextBlockedText(int listed, int minimum)
{
    if (listed >= minimum)
        return QString();
    const QString needed =
        minimum == 1 ? tr("at least 1 photo is needed") : tr("at least %1 photos are needed").arg(minimum);
    if (listed == 0)
        return tr("Next is disabled: no photo is listed, %1.").arg(needed);
    // One listed photo with a minimum of 3 gives "1 photo is listed, at least 3 photos are
    // needed". For other counts the first arg fills %1, and the last one fills the remaining %2.
    return (listed == 1 ? tr("Next is disabled: 1 photo is listed, %1.")
                        : tr("Next is disabled: %1 photos are listed, %2.").arg(listed))
        .arg(needed);
}
