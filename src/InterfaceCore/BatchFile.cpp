/*
 * Judges, writes and cleans up around batch files; every function is static and reads its file
 * afresh, so no state passes between calls. validate is the strict reading: it proves the XML
 * well-formed, then loads it as settings and gathers every problem it finds, using phaseWords for
 * the phase value. check is the lenient one: it stops at the first missing essential and merely
 * logs the rest. write builds a settings store from the dialog's choices, optionally merges preset
 * files into it, and saves it. canWriteInto and removeAbandonedFiles belong together through the
 * probe file's name and lock.
 */
#include "InterfaceCore/BatchFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/file.h>
#include <unistd.h>

#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/InputOutput/AbandonedFile.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

namespace {

void logText(const QString& text)
{
    VeskCore::logLine(text.toStdString());
}

// The order carries meaning: phaseWords returns phases in it, and validate takes the entry before
// a phase as the one it needs. validate's loop over it is bounded by a literal 4, so a new phase
// needs that bound raised as well. No word is the start of another, so the first match in a scan
// is the only possible one.
const char* const kPhases[] = {"Miravel", "Stereo", "Surface", "Texture"};

// A whole number of 32 bits, in the C locale.
bool isWholeNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    // The pattern refuses forms such as "12.0" or "1e3", which are numbers but not written as
    // whole ones.
    if (!pattern.match(text.trimmed()).hasMatch())
        return false;
    bool ok = false;
    // Read in 64 bits first, so that 3000000000 converts and is then refused by the 32-bit limits;
    // a number too long even for 64 bits leaves ok false.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// A finite number in the C locale ("inf" and "nan" are not).
bool isFiniteNumber(const QString& text, double& value)
{
    bool ok = false;
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    // The conversion itself accepts "inf" and "nan", so ok alone is not enough. value is
    // overwritten even when the result is false.
    return ok && std::isfinite(value);
}

// A range bound for a message. A bound at the limit of double means that side is open, and
// printing it as "inf" or "-inf" spares the reader a number of some 300 digits' magnitude.
QString rangeText(double v)
{
    if (v >= std::numeric_limits<double>::max())
        return QStringLiteral("inf");
    if (v <= std::numeric_limits<double>::lowest())
        return QStringLiteral("-inf");
    return QString::number(v, 'g', 12);
}

// The leading dot hides the probe, so a listing finds it only with QDir::Hidden. Its length is
// also used to cut the process id out of a name; a changed prefix would leave probes of earlier
// runs unfound.
const QString kProbePrefix = QStringLiteral(".vesk-write-probe-");

} // namespace

bool BatchFile::canWriteInto(const QString& folder, QString* reason)
{
    // For process 4711 and the folder /out this is /out/.vesk-write-probe-4711-XXXXXX. The id lets
    // a later cleanup ask whether the maker still runs, and mkstemp needs the six X at the very
    // end.
    const QByteArray probe =
        QFile::encodeName(QDir(folder).absoluteFilePath(kProbePrefix + QString::number(::getpid()) + "-XXXXXX"));
    // mkstemp writes the chosen name into its argument, so it gets a writable copy, which is also
    // the name to unlink afterwards.
    std::string name(probe.constData(), static_cast<std::size_t>(probe.size()));
    const int fd = ::mkstemp(&name[0]);
    // errno is taken at once, before another call can change it.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        // One byte is written and synced because creating an empty file can succeed on a full
        // disk; only real data makes the system find room for it. EIO stands in when a failure
        // left no errno.
        const char byte = 0;
        if (::write(fd, &byte, 1) != 1 || ::fsync(fd) != 0)
            error = errno != 0 ? errno : EIO;
        // close can report a write error that was held back until now. An earlier error is kept,
        // as it is nearer to the cause.
        if (::close(fd) != 0 && error == 0)
            error = errno;
        ::unlink(name.c_str());
    }
    if (error != 0 && reason)
        *reason = QString::fromLocal8Bit(std::strerror(error));
    return error == 0;
}

QStringList BatchFile::removeAbandonedFiles(const QString& folder)
{
    // Two kinds of leftovers are gathered in one list: first the temporaries of output files, then
    // the write probes.
    QStringList removed;
    const std::string path = QFile::encodeName(folder).toStdString();
    for (const std::string& file : VeskCore::AtomicOutputFile::removeAbandoned(path))
        removed << QFile::decodeName(file.c_str());
    // ".vesk-write-probe-<pid>-XXXXXX", or "-XXXXXX" alone of older runs.
    const QStringList probes = QDir(folder).entryList(QStringList{kProbePrefix + "*"}, QDir::Files | QDir::Hidden);
    for (const QString& name : probes) {
        const std::string file = QFile::encodeName(QDir(folder).absoluteFilePath(name)).toStdString();
        // The name without the prefix: ".vesk-write-probe-4711-AbC123" leaves "4711-AbC123", so
        // the process id is looked for at position 0.
        const std::string tail = QFile::encodeName(name.mid(kProbePrefix.size())).toStdString();
        // The decision to delete is left to removeIfAbandoned, and only a file it reports as
        // removed enters the list.
        if (VeskCore::removeIfAbandoned(file, VeskCore::processIdAt(tail, 0)))
            removed << QFile::decodeName(file.c_str());
    }
    return removed;
}

// Scans the value once from left to right, so words may be joined or separated by anything that is
// neither letter nor digit. Matching is case-sensitive, a repeated phase counts once, and
// "Texture, Miravel" comes back as Miravel, Texture. unknown is appended to, not cleared, and may
// be null.
QStringList BatchFile::phaseWords(const QString& value, QStringList* unknown)
{
    QStringList found;
    int i = 0;
    while (i < value.size()) {
        if (!value[i].isLetterOrNumber()) {
            ++i;
            continue;
        }
        bool matched = false;
        for (const char* word : kPhases) {
            const QString w = QString::fromLatin1(word);
            // Near the end of the value midRef yields fewer characters than the word has, which
            // simply compares unequal, so no length check is needed.
            if (value.midRef(i, w.size()) == w) {
                if (!found.contains(w))
                    found << w;
                i += w.size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // An unknown word runs to the next separator or known word.
        int end = i + 1;
        // In "MeshStereo" the scan starts at 1 and stops at 4, where Stereo begins: "Mesh" is
        // reported as unknown and the outer loop goes on with Stereo.
        while (end < value.size() && value[end].isLetterOrNumber()) {
            bool known = false;
            for (const char* word : kPhases)
                known = known || value.midRef(end, static_cast<int>(std::strlen(word))) == QLatin1String(word);
            if (known)
                break;
            ++end;
        }
        if (unknown)
            *unknown << value.mid(i, end - i);
        // end is at least i + 1, so the outer loop moves on even after a single unknown character.
        i = end;
    }
    // The runner's order.
    QStringList ordered;
    for (const char* word : kPhases)
        if (found.contains(QLatin1String(word)))
            ordered << QLatin1String(word);
    return ordered;
}

// A file that is absent, unreadable, malformed or has the wrong root ends the check at once, since
// its values could not be relied on. From then on nothing returns early, so the user sees all the
// problems of the settings in one go.
bool BatchFile::validate(const QString& path, QStringList& problems)
{
    // The result is whether the list is empty at the end, so findings from an earlier call must
    // not remain in it.
    problems.clear();
    const QFileInfo info(path);
    if (!info.isFile()) {
        problems << "the batch file " + path + " does not exist";
        return false;
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problems << "the batch file " + path + " cannot be read: " + file.errorString();
            return false;
        }
        // The whole file must be well-formed: a cut file is not run up to
        // the cut.
        QXmlStreamReader xml(&file);
        bool root = false;
        // atEnd is also true after an error, so the loop ends at the first malformed place and
        // hasError then tells the two endings apart. Only the first start element is compared with
        // the root name.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && !root) {
                root = true;
                if (xml.name() != QLatin1String("Settings")) {
                    problems << QString("%1, line %2: the root element is <%3>, not <Settings>")
                                    .arg(info.fileName())
                                    .arg(xml.lineNumber())
                                    .arg(xml.name().toString());
                    return false;
                }
            }
        }
        if (xml.hasError()) {
            problems << QString("%1, line %2, column %3: XML error: %4")
                            .arg(info.fileName())
                            .arg(xml.lineNumber())
                            .arg(xml.columnNumber())
                            .arg(xml.errorString());
            return false;
        }
    }
    // Loaded as settings only now that the XML is known to be well-formed.
    const SettingsQt file(info.absoluteFilePath());
    // An absent key and an empty value both give an empty string; where the difference matters,
    // contains is asked first.
    const auto text = [&file](const char* category, const QString& key) {
        const std::string k = key.toStdString();
        return file.contains(category, k) ? QString::fromStdString(file.getString(category, k)) : QString();
    };

    // Absent keys share one line, while a key that is present but blank gets its own below; no key
    // is reported by both.
    QStringList missing;
    for (const char* key : {"Phase", "InputDirectory", "OutputDirectory"})
        if (!file.contains("Batch", key))
            missing << QString("Batch/") + key;
    if (!missing.isEmpty())
        problems << "settings are missing values: " + missing.join(", ");
    for (const char* key : {"Phase", "InputDirectory", "OutputDirectory"})
        if (file.contains("Batch", key) && text("Batch", key).trimmed().isEmpty())
            problems << QString("Batch/%1 is empty").arg(key);

    const QString input = text("Batch", "InputDirectory");
    if (!input.trimmed().isEmpty()) {
        // A relative folder counts from the batch file's place, not from the working directory:
        // "photos" in /jobs/a.xml is /jobs/photos. An absolute one is taken as it stands.
        const QFileInfo folder(info.absoluteDir().absoluteFilePath(input));
        if (!folder.isDir())
            problems << "Batch/InputDirectory: the folder " + folder.absoluteFilePath() + " does not exist";
    }

    if (file.contains("Batch", "Phase")) {
        QStringList unknown;
        const QStringList phases = phaseWords(text("Batch", "Phase"), &unknown);
        for (const QString& word : unknown)
            problems << "Batch/Phase: unknown phase `" + word + "` (the phases are Miravel, Stereo, Surface and Texture)";
        // Reached by a value of separators alone, such as "--": it is not blank and holds no
        // unknown word, yet would run nothing.
        if (unknown.isEmpty() && phases.isEmpty() && !text("Batch", "Phase").trimmed().isEmpty())
            problems << "Batch/Phase names no phase";
        // Each phase works on the result of the one before it.
        for (int p = 1; p < 4; ++p)
            if (phases.contains(QLatin1String(kPhases[p])) && !phases.contains(QLatin1String(kPhases[p - 1])))
                problems << QString("Batch/Phase: phase `%1` needs phase `%2` before it")
                                .arg(kPhases[p], kPhases[p - 1]);
    }

    for (const char* phase : {"Miravel", "Stereo", "Surface"})
        for (const char* part : {"PresetCategory", "PresetName"}) {
            const QString key = QString(phase) + part;
            if (file.contains("Batch", key.toStdString()) && !PresetStore::isSafeComponent(text("Batch", key)))
                problems << QString("Batch/%1: `%2` is not a single folder or file name").arg(key, text("Batch", key));
        }
    // The key is optional. "GPS", in any case of letters, is not parsed as a system because its
    // zone depends on the positions of the photographs.
    if (file.contains("Batch", "CoordinateSystem")) {
        const QString given = text("Batch", "CoordinateSystem").trimmed();
        QString wkt, error;
        if (given.compare("GPS", Qt::CaseInsensitive) != 0 && !ProjectCoordinateSystem::fromUserText(given, wkt, error))
            problems << "Batch/CoordinateSystem: " + error;
    }
    if (file.contains("Batch", "UseMasks")) {
        const QString v = text("Batch", "UseMasks").trimmed();
        if (v != "0" && v != "1")
            problems << "Batch/UseMasks: `" + v + "` is neither 0 nor 1";
    }

    // The engine values the file carries, against the defaults' kinds and
    // ranges.
    const SettingsQt defaults(false, true);
    for (const QString& category : file.categories()) {
        if (category == QLatin1String("Batch"))
            continue;
        for (const QString& key : file.categoryKeys(category)) {
            const std::string c = category.toStdString(), k = key.toStdString();
            // A key without a default has neither kind nor range to be measured against, so it
            // passes.
            if (!defaults.contains(c, k))
                continue;
            const QString value = QString::fromStdString(file.getString(c, k));
            const QString standard = QString::fromStdString(defaults.getString(c, k));
            const QString name = category + "/" + key;
            double lo = 0, hi = 0;
            const bool ranged = defaults.getRange(category, key, lo, hi);
            double number = 0;
            // number serves here only to test the default; the file's own value overwrites it
            // below. A key with a range is held to be numeric even when its default is not a
            // number.
            const bool standardNumber = isFiniteNumber(standard, number);
            if (!ranged && !standardNumber)
                continue; // a text value
            // The way the default is written decides the kind: with a default of "5" the value
            // "7.5" is refused, with "5.0" it is accepted.
            if (isWholeNumber(standard)) {
                if (!isWholeNumber(value)) {
                    problems << QString("%1 = `%2` is not a whole number").arg(name, value);
                    continue;
                }
            }
            if (!isFiniteNumber(value, number)) {
                problems << QString("%1 = `%2` is not a finite number").arg(name, value);
                continue;
            }
            // Both bounds belong to the range: for 0 .. 1 the values 0 and 1 pass and 1.01 is
            // reported.
            if (ranged && !(lo <= number && number <= hi))
                problems << QString("%1 = %2 is outside its range %3 .. %4").arg(name, value, rangeText(lo), rangeText(hi));
        }
    }
    return problems.isEmpty();
}

QString BatchFile::presetName(const QString& presetFileBaseName)
{
    return PresetStore::batchPresetName(presetFileBaseName);
}

QString BatchFile::relativeDirectory(const QString& batchFolder, const QString& directory)
{
    // For the batch folder /jobs, /jobs/photos becomes "photos". The folder itself is stored as
    // "./", because an empty value would not be written and the key would be absent.
    const QString relative = QDir(batchFolder).relativeFilePath(directory);
    return relative.isEmpty() || relative == "." ? QString("./") : relative;
}

bool BatchFile::write(const QString& path, const Choices& choices, const PresetStore& presets)
{
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    SettingsQt store(false, false);
    store.setQString("Batch", "InputDirectory", relativeDirectory(folder, choices.inputDirectory));
    store.setQString("Batch", "OutputDirectory", relativeDirectory(folder, choices.outputDirectory));
    store.setQString("Batch", "Phase", choices.phases);
    // The entries refer to the strings in choices instead of copying them, so the table is valid
    // only while choices is.
    const struct {
        const char* phase;
        const QString& category;
        const QString& file;
    } chosen[] = {{"Miravel", choices.miravelPresetCategory, choices.miravelPresetFile},
                   {"Stereo", choices.stereoPresetCategory, choices.stereoPresetFile},
                   {"Surface", choices.surfacePresetCategory, choices.surfacePresetFile}};
    for (const auto& p : chosen) {
        // Empty values are never written: the keys stay absent.
        store.setQString("Batch", std::string(p.phase) + "PresetCategory", p.category);
        store.setQString("Batch", std::string(p.phase) + "PresetName", presetName(p.file));
    }
    // Values are copied only for a phase that is selected and has both category and file. The
    // first preset file whose name matches exactly is merged into the store, and the search for
    // that phase ends there.
    if (choices.copyPresetValues)
        for (const auto& p : chosen)
            if (choices.phases.contains(p.phase) && !p.category.isEmpty() && !p.file.isEmpty())
                for (const QString& file : presets.presetFiles(p.category, p.phase))
                    if (QFileInfo(file).fileName() == p.file + ".xml") {
                        store.parseXml(file, false);
                        break;
                    }
    // Written only when masks are wanted; the photo import reads an absent key as no masks.
    if (choices.useMasks)
        store.setValue("Batch", "UseMasks", true);
    return store.writeXml(path, QStringList(), false, true);
}

// Rejects on the first essential that is missing: the file, the two folder keys, the phase key, or
// Miravel in it. Everything about the photo folder and the preset is a warning in the log and
// leaves the result true.
bool BatchFile::check(const QString& path, const PresetStore& presets, QString* reason)
{
    // A finding that rejects the file is logged and is the reason.
    const auto reject = [reason](const QString& why) {
        logText("BatchDialog - invalid batch file: " + why);
        if (reason)
            *reason = why;
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return reject("file does not exist");
    }
    SettingsQt store(false, false);
    store.parseXml(info.absoluteFilePath(), true);
    if (!store.contains("Batch", "InputDirectory")) {
        return reject("`InputDirectory` not found");
    }
    // The count takes in every plain file, not just photographs, so it is a rough hint and does
    // not reject.
    const QDir input(info.absoluteDir().absoluteFilePath(QString::fromStdString(store.getString("Batch", "InputDirectory"))));
    if (!input.exists() || input.entryList(QDir::Files | QDir::NoDotAndDotDot).size() < 3)
        logText("BatchDialog - batch file warning: " + input.absolutePath() +
                " does not exist or does not contain 3 or more files");
    if (!store.contains("Batch", "OutputDirectory")) {
        return reject("`OutputDirectory` not found");
    }
    if (!store.contains("Batch", "Phase")) {
        return reject("`Phase` not found");
    }
    if (!QString::fromStdString(store.getString("Batch", "Phase")).contains("Miravel")) {
        return reject("`Phase` does not contain `Miravel`");
    }
    const bool hasCategory = store.contains("Batch", "MiravelPresetCategory");
    const bool hasName = store.contains("Batch", "MiravelPresetName");
    if (!hasCategory)
        logText("BatchDialog - warning: `MiravelPresetCategory` not found");
    if (!hasName)
        logText("BatchDialog - warning: `MiravelPresetName` not found");
    // An absent key is treated as an empty value, and the preset is searched for only when both
    // parts are given.
    const QString category = QString::fromStdString(hasCategory ? store.getString("Batch", "MiravelPresetCategory") : "");
    const QString name = QString::fromStdString(hasName ? store.getString("Batch", "MiravelPresetName") : "");
    if (!category.isEmpty() && !name.isEmpty()) {
        // Only the number of matches matters here; the path found is dropped. None and more than
        // one are both worth a warning, as neither names a single preset.
        int matches = 0;
        presets.findPresetFile(category, "Miravel", name, &matches);
        if (matches == 0)
            logText("BatchDialog - warning: the specified Miravel preset file does not exist");
        else if (matches > 1)
            logText("BatchDialog - warning: the specified Miravel preset file is ambiguous");
    }
    return true;
}
