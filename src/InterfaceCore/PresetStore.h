#pragma once
// The preset store: settings XML files at <root>/<category>/<phase>/<file>.xml
// ("Miravel", "Stereo" or "Surface" as the phase). The application's roots
// are the folder "presets" beside the program and the installation folder
// the install registry records; a batch runner or a test may name its own.
// Folders and files are listed sorted by name, roots in order, so positions
// in the lists are the same from one run to the next.
//
// Names that reach a path (a category, a phase) must be one safe file-name
// component: no separator, not "." or "..". Three rules turn a file name
// into a preset's name, one for each use:
// - the presets page: the part before the first ".", split at "_" (empty
//   pieces skipped), the second piece when there are two, else the first;
// - the batch file: the base name after its first "_" (empty without);
// - the batch choosers: the same, or the whole base name without "_".
// A batch file's preset is found again as the first file of its category
// and phase whose file name contains the stored name.
#include <QString>
#include <QStringList>
#include <QVector>

class InstallRegistry;
class SettingsQt;

class PresetStore {
public:
    // One category folder of one root.
    struct Category {
        QString root;
        QString name;
    };

    // The application's roots.
    PresetStore();
    explicit PresetStore(QStringList roots);
    // The one root "Presets" under the folder.
    static PresetStore under(const QString& folder);
    // "presets/" beside the program, then the registry's installation folder.
    static QStringList applicationRoots(const InstallRegistry& registry);

    const QStringList& roots() const { return mRoots; }

    // Every root's category folders, root by root.
    QVector<Category> categories() const;
    // The category names of every root, each once.
    QStringList categoryNames() const;
    // The preset files (absolute paths, suffix "xml" in any case) of the category and phase
    // in one root, or in every root when root is empty.
    QStringList presetFiles(const QString& category, const QString& phase, const QString& root = QString()) const;
    // The batch lookup: the first preset file of the category and phase
    // whose file name contains the name; empty when none does or a name is
    // not one safe component. matches counts the files whose base name
    // contains the name.
    QString findPresetFile(const QString& category, const QString& phase, const QString& name,
                           int* matches = nullptr) const;

    // Overlays one preset file on the store, as the presets page takes it:
    // the entries of the Category named like the phase, in file order, that
    // carry no "hidden" attribute and name a key the store holds for the
    // phase and the defaults do not hide; a key given twice takes its first
    // value. Reading stops at the first XML error, keeping what was read.
    // Returns the keys set.
    static QStringList applyPresetFile(const QString& path, const QString& phase, SettingsQt& store);

    static QString pagePresetName(const QString& fileName);
    static QString batchPresetName(const QString& baseName);
    static QString chooserPresetName(const QString& baseName);
    static bool isSafeComponent(const QString& name);

private:
    QStringList mRoots;
};
