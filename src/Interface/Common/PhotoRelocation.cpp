/*
 * Guesses where a photo's new file lies from the last one located by hand: learn stores folder,
 * suffix and prefix pair, and candidate applies them to another old name.
 */
#include "Interface/Common/PhotoRelocation.h"

#include <QDir>
#include <QFileInfo>

QString PhotoRelocation::candidate(const QString& oldName) const
{
    if (mFolder.isEmpty())
        return QString();
    QString name = oldName;
    if (name.startsWith(mOldPrefix))
        name = mNewPrefix + name.mid(mOldPrefix.size());
    if (!mSuffix.isEmpty())
        name += "." + mSuffix;
    return QDir(mFolder).filePath(name);
}

void PhotoRelocation::learn(const QString& chosenPath, const QString& oldName)
{
    const QFileInfo chosen(chosenPath);
    inferPrefixes(chosen.completeBaseName(), oldName, mOldPrefix, mNewPrefix);
    mFolder = chosen.absolutePath();
    mSuffix = chosen.suffix();
}

// With new name "B_12" and old name "A_12", the tail "_12" gives the prefixes "A" and "B"; "12"
// and "2" are skipped as they start at a digit. Without a fitting tail both prefixes keep their
// former values.
void PhotoRelocation::inferPrefixes(const QString& newName, const QString& oldName, QString& oldPrefix,
                                    QString& newPrefix)
{
    for (int k = 0; k < newName.size(); ++k) {
        const int b = oldName.indexOf(newName.mid(k));
        if (b < 0)
            continue;
        // A position past the end of the new name holds no digit.
        if (b < newName.size() && newName.at(b).isNumber())
            continue;
        oldPrefix = oldName.left(b);
        newPrefix = newName.left(k);
    }
}
