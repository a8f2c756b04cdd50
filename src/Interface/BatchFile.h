#pragma once
// Batch files: settings-XML files whose own keys live in the category
// "Batch" (photo and output folders relative to the file's folder, the
// phase words, the preset of each phase, masks) and that may carry copied
// preset values under their own categories. The writer and the check that
// a file must pass before the batch dialog lists it.
#include <QString>

class BatchFile {
public:
    // What the batch-file creation dialog chose.
    struct Choices {
        QString inputDirectory;  // absolute
        QString outputDirectory; // absolute
        QString phases;          // "Miravel", then "Stereo", "Surface", "Texture"
        QString miravelPresetCategory, miravelPresetFile; // preset file base name
        QString stereoPresetCategory, stereoPresetFile;   // empty unless selected
        QString surfacePresetCategory, surfacePresetFile; // empty unless selected
        bool copyPresetValues = false;
        bool useMasks = false;
    };

    // The preset name of a preset file's base name: the part after its first
    // "_", empty without one.
    static QString presetName(const QString& presetFileBaseName);
    // A folder as stored: relative to the batch file's folder when it can
    // be, "./" for that folder itself.
    static QString relativeDirectory(const QString& batchFolder, const QString& directory);

    // Writes a new batch file; presets are read from "Presets" under
    // presetRoot (the current directory when empty). False when the file
    // could not be written.
    static bool write(const QString& path, const Choices& choices, const QString& presetRoot = QString());

    // The batch dialog's check: every finding is one log line; true when the
    // file may be listed. Warnings never reject.
    static bool check(const QString& path, const QString& presetRoot = QString());
};
