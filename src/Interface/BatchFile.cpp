#include "Interface/BatchFile.h"

#include <QDir>
#include <QFileInfo>

#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Logger.h"

namespace {

QDir presetsRoot(const QString& root)
{
    return QDir(root.isEmpty() ? QDir::currentPath() : root);
}

void logText(const QString& text)
{
    VeskCore::logLine(text.toStdString());
}

} // namespace

QString BatchFile::presetName(const QString& presetFileBaseName)
{
    const int underscore = presetFileBaseName.indexOf('_');
    return underscore < 0 ? QString() : presetFileBaseName.mid(underscore + 1);
}

QString BatchFile::relativeDirectory(const QString& batchFolder, const QString& directory)
{
    const QString relative = QDir(batchFolder).relativeFilePath(directory);
    return relative.isEmpty() || relative == "." ? QString("./") : relative;
}

bool BatchFile::write(const QString& path, const Choices& choices, const QString& presetRoot)
{
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    SettingsQt store(false, false);
    store.setQString("Batch", "InputDirectory", relativeDirectory(folder, choices.inputDirectory));
    store.setQString("Batch", "OutputDirectory", relativeDirectory(folder, choices.outputDirectory));
    store.setQString("Batch", "Phase", choices.phases);
    const struct {
        const char* phase;
        const QString& category;
        const QString& file;
    } presets[] = {{"Miravel", choices.miravelPresetCategory, choices.miravelPresetFile},
                   {"Stereo", choices.stereoPresetCategory, choices.stereoPresetFile},
                   {"Surface", choices.surfacePresetCategory, choices.surfacePresetFile}};
    for (const auto& p : presets) {
        // Empty values are never written: the keys stay absent.
        store.setQString("Batch", std::string(p.phase) + "PresetCategory", p.category);
        store.setQString("Batch", std::string(p.phase) + "PresetName", presetName(p.file));
    }
    if (choices.copyPresetValues) {
        const QDir root = presetsRoot(presetRoot);
        for (const auto& p : presets)
            if (choices.phases.contains(p.phase) && !p.category.isEmpty() && !p.file.isEmpty())
                store.parseXml(root.absoluteFilePath(QString("Presets/%1/%2/%3.xml").arg(p.category, p.phase, p.file)),
                               false);
    }
    if (choices.useMasks)
        store.setValue("Batch", "UseMasks", true);
    return store.writeXml(path, QStringList(), false, true);
}

bool BatchFile::check(const QString& path, const QString& presetRoot)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        logText("BatchDialog - invalid batch file: file does not exist");
        return false;
    }
    SettingsQt store(false, false);
    store.parseXml(info.absoluteFilePath(), true);
    if (!store.contains("Batch", "InputDirectory")) {
        logText("BatchDialog - invalid batch file: `InputDirectory` not found");
        return false;
    }
    const QDir input(info.absoluteDir().absoluteFilePath(QString::fromStdString(store.getString("Batch", "InputDirectory"))));
    if (!input.exists() || input.entryList(QDir::Files | QDir::NoDotAndDotDot).size() < 3)
        logText("BatchDialog - batch file warning: " + input.absolutePath() +
                " does not exist or does not contain 3 or more files");
    if (!store.contains("Batch", "OutputDirectory")) {
        logText("BatchDialog - invalid batch file: `OutputDirectory` not found");
        return false;
    }
    if (!store.contains("Batch", "Phase")) {
        logText("BatchDialog - invalid batch file: `Phase` not found");
        return false;
    }
    if (!QString::fromStdString(store.getString("Batch", "Phase")).contains("Miravel")) {
        logText("BatchDialog - invalid batch file: `Phase` does not contain `Miravel`");
        return false;
    }
    const bool hasCategory = store.contains("Batch", "MiravelPresetCategory");
    const bool hasName = store.contains("Batch", "MiravelPresetName");
    if (!hasCategory)
        logText("BatchDialog - warning: `MiravelPresetCategory` not found");
    if (!hasName)
        logText("BatchDialog - warning: `MiravelPresetName` not found");
    const QString category = QString::fromStdString(hasCategory ? store.getString("Batch", "MiravelPresetCategory") : "");
    const QString name = QString::fromStdString(hasName ? store.getString("Batch", "MiravelPresetName") : "");
    if (!category.isEmpty() && !name.isEmpty()) {
        // The preset folder's, else the presets the application carries.
        int matches = 0;
        for (const QDir& base : {presetsRoot(presetRoot), QDir(":/")}) {
            const QDir presets(base.absoluteFilePath(QString("Presets/%1/Miravel").arg(category)));
            if (matches == 0)
                for (const QString& file : presets.entryList(QDir::Files))
                    if (QFileInfo(file).baseName().contains(name))
                        ++matches;
        }
        if (matches == 0)
            logText("BatchDialog - warning: the specified Miravel preset file does not exist");
        else if (matches > 1)
            logText("BatchDialog - warning: the specified Miravel preset file is ambiguous");
    }
    return true;
}
