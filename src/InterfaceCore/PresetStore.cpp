/*
 * Finds preset files under an ordered list of root folders, derives preset names from file names
 * and overlays a preset's values on the settings store. Lookups go from categories to presetFiles
 * to findPresetFile, reading the folders anew at each call, so no listing is cached. The order of
 * the roots decides which file wins when several match.
 */
#include "InterfaceCore/PresetStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include "InterfaceCore/InstallRegistry.h"
#include "InterfaceSettings/SettingsQt.h"

PresetStore::PresetStore() : mRoots(applicationRoots(InstallRegistry())) {}

PresetStore::PresetStore(QStringList roots) : mRoots(std::move(roots)) {}

PresetStore PresetStore::under(const QString& folder)
{
    return PresetStore(QStringList{QDir(folder).absoluteFilePath("Presets")});
}

QStringList PresetStore::applicationRoots(const InstallRegistry& registry)
{
    // The program's own folder comes first, so findPresetFile prefers its presets. The
    // installation folder is itself a root, with no "presets" appended; when none is recorded, one
    // root remains.
    QStringList roots{QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("presets")};
    const QString installed = registry.installLocation();
    if (!installed.isEmpty())
        roots << QDir::cleanPath(installed);
    return roots;
}

QVector<PresetStore::Category> PresetStore::categories() const
{
    QVector<Category> out;
    // A root that does not exist lists nothing. A category present in two roots appears twice
    // here, once with each root.
    for (const QString& root : mRoots)
        for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            out.push_back({root, name});
    return out;
}

QStringList PresetStore::categoryNames() const
{
    QStringList out;
    for (const Category& c : categories())
        if (!out.contains(c.name))
            out << c.name;
    return out;
}

QStringList PresetStore::presetFiles(const QString& category, const QString& phase, const QString& root) const
{
    QStringList out;
    // Both names are tested before they are joined to a path, so a value such as ".." cannot lead
    // out of the root. The root argument is used as given.
    if (!isSafeComponent(category) || !isSafeComponent(phase))
        return out;
    for (const QString& r : root.isEmpty() ? mRoots : QStringList{root}) {
        const QDir folder(QDir(r).absoluteFilePath(category + "/" + phase));
        // The last suffix decides: "A.XML" is taken, "a.xml.bak" is not.
        for (const QString& file : folder.entryList(QDir::Files, QDir::Name))
            if (QFileInfo(file).suffix().toLower() == "xml")
                out << folder.absoluteFilePath(file);
    }
    return out;
}

QString PresetStore::findPresetFile(const QString& category, const QString& phase, const QString& name,
                                    int* matches) const
{
    // Set before the early return, so the caller reads 0 for a rejected name too.
    if (matches)
        *matches = 0;
    QString found;
    if (name.isEmpty() || !isSafeComponent(name))
        return found;
    // The loop runs on after the first hit to complete the count. The count looks at the part
    // before the first dot, the search at the whole file name: "v2" finds "a.v2.xml" but leaves
    // the count at 0.
    for (const QString& path : presetFiles(category, phase)) {
        const QFileInfo info(path);
        if (matches && info.baseName().contains(name))
            ++*matches;
        if (found.isEmpty() && info.fileName().contains(name) && info.suffix().toLower() == "xml")
            found = path;
    }
    return found;
}

QString PresetStore::pagePresetName(const QString& fileName)
{
    // "10_Fine_x.xml" gives "10_Fine_x", then the pieces "10", "Fine" and "x", so the name is
    // "Fine"; "Fine.xml" gives "Fine".
    const QStringList dotted = fileName.split('.', Qt::SkipEmptyParts);
    if (dotted.isEmpty())
        return QString();
    const QStringList pieces = dotted.front().split('_', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QString();
    return pieces.size() >= 2 ? pieces[1] : pieces[0];
}

QString PresetStore::batchPresetName(const QString& baseName)
{
    const int underscore = baseName.indexOf('_');
    // Later underscores stay in the name: "10_Fine_x" gives "Fine_x".
    return underscore < 0 ? QString() : baseName.mid(underscore + 1);
}

QString PresetStore::chooserPresetName(const QString& baseName)
{
    return baseName.contains('_') ? batchPresetName(baseName) : baseName;
}

bool PresetStore::isSafeComponent(const QString& name)
{
    // Both slashes are refused on every platform, and so is a null character, which would end the
    // path early in C interfaces.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\') &&
           !name.contains(QChar(0));
}

QStringList PresetStore::applyPresetFile(const QString& path, const QString& phase, SettingsQt& store)
{
    QStringList set;
    QFile file(path);
    // A file that cannot be opened returns the same empty list as one without a fitting entry.
    if (!file.open(QIODevice::ReadOnly))
        return set;
    const QStringList expected = store.categoryKeys(phase);
    QXmlStreamReader xml(&file);
    bool inPhase = false;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Leaving a Category ends the phase, so an Entry standing between two categories is not
        // taken.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("Category"))
            inPhase = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Category")) {
            inPhase = xml.attributes().value("name") == phase;
            continue;
        }
        // The mere presence of "hidden" excludes the entry, whatever its value.
        if (!inPhase || xml.name() != QLatin1String("Entry") || xml.attributes().hasAttribute("hidden"))
            continue;
        const QString key = xml.attributes().value("key").toString();
        // The list of keys already set doubles as the duplicate test, which is why the first value
        // wins.
        if (key.isEmpty() || set.contains(key) || !expected.contains(key) || store.isHidden(phase, key))
            continue;
        store.setQString(phase.toStdString(), key.toStdString(), xml.attributes().value("value").toString());
        set << key;
    }
    return set;
}
