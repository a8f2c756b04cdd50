#pragma once
// Batch files: settings-XML files whose own keys live in the category
// "Batch" (photo and output folders relative to the file's folder, the
// phase words, the preset of each phase, masks) and that may carry copied
// preset values under their own categories. The writer and the check that
// a file must pass before the batch dialog lists it.
#include <QString>
#include <QStringList>

#include "InterfaceCore/PresetStore.h"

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
    // "_", empty without one (PresetStore::batchPresetName).
    static QString presetName(const QString& presetFileBaseName);
    // A folder as stored: relative to the batch file's folder when it can
    // be, "./" for that folder itself.
    static QString relativeDirectory(const QString& batchFolder, const QString& directory);

    // Writes a new batch file; copied preset values are read from the store.
    // False when the file could not be written.
    static bool write(const QString& path, const Choices& choices, const PresetStore& presets = PresetStore());

    // The batch dialog's check: every finding is one log line; true when the
    // file may be listed, else false with the finding that rejects it as
    // reason. Warnings never reject.
    static bool check(const QString& path, const PresetStore& presets = PresetStore(), QString* reason = nullptr);

    // The runner's reading of a batch file, before a job starts: a
    // well-formed settings XML file (an XML error is reported with its
    // line); the keys Batch/Phase, Batch/InputDirectory and
    // Batch/OutputDirectory present and not empty, the input folder
    // existing; every phase word known and after the phase it needs; every
    // preset category and name one file-name component; every value of
    // another category a number of its default's kind (a whole number
    // fitting 32 bits where the default is one, never infinite or NaN) in the
    // range the default settings give it. Each problem is one line of
    // problems naming the key; true when there is none.
    static bool validate(const QString& path, QStringList& problems);

    // The phase words of a Phase value ("MiravelStereo", "Miravel Stereo"),
    // in the order the runner runs them; words that are none of Miravel,
    // Stereo, Surface and Texture go to unknown.
    static QStringList phaseWords(const QString& value, QStringList* unknown = nullptr);

    // Whether a file can be created and written in the folder: a probe file
    // of one byte (".vesk-write-probe-<pid>-XXXXXX", locked) is written and
    // removed. False with the system's reason (read-only file system,
    // permission denied, no space left).
    static bool canWriteInto(const QString& folder, QString* reason = nullptr);
    // Removes from the folder the probes and the temporaries of output
    // files (VeskCore::AtomicOutputFile) that killed runs left: never one
    // of a process that runs or whose lock is held. Returns the files
    // removed.
    static QStringList removeAbandonedFiles(const QString& folder);
};
