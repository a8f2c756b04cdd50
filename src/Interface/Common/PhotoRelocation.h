#pragma once
// Where the new file of a photo is looked for when a project's photos are
// replaced: a folder, an extension and a renaming rule (a prefix of the old
// names that becomes another prefix), learnt from each photo the user
// locates by hand. Plain logic: no widget, no file dialog.
#include <QString>

class PhotoRelocation {
public:
    // The file looked for, for the photo whose old name (without folder and
    // extension) is given: in the folder, with the extension, the old prefix
    // replaced by the new one when the name starts with it. Empty while no
    // folder is known.
    QString candidate(const QString& oldName) const;
    // Learns folder, extension and renaming rule from the file the user
    // chose for the photo of the old name.
    void learn(const QString& chosenPath, const QString& oldName);
    // Forgets the folder, so that the next photo is asked for.
    void forgetFolder() { mFolder.clear(); }

    // The renaming rule from a new and an old name: for each tail of the new
    // name (longest first) found in the old one at a place where the new
    // name has no digit, the two heads before it; the last such tail wins.
    static void inferPrefixes(const QString& newName, const QString& oldName, QString& oldPrefix,
                              QString& newPrefix);

    const QString& folder() const { return mFolder; }
    const QString& suffix() const { return mSuffix; }
    const QString& oldPrefix() const { return mOldPrefix; }
    const QString& newPrefix() const { return mNewPrefix; }

private:
    QString mFolder;
    QString mSuffix;
    QString mOldPrefix;
    QString mNewPrefix;
};
