// Batch files, the settings store's ini files and settings forms, the calibration reports, XML
// calibration internals and concatenated images of the shared helpers, and
// the chime's WAV header check; elevation models and the batch presets.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "InterfaceCore/UpdateManager.h"
#include "InterfaceCore/Online/OAuthLogin.h"
#include "InterfaceCore/Online/SketchfabUploader.h"
#include "InterfaceCore/Online/YoutubeUploader.h"
#include "InterfaceCore/BatchFile.h"
#include "InterfaceCore/Console/ConsoleCommands.h"
#include "InterfaceCore/Console/ConsolePointList.h"
#include "InterfaceCore/Console/ConsoleScript.h"
#include "InterfaceCore/Console/LuaEngine.h"
#include "InterfaceCore/ControlPoints/ControlPointsAlignment.h"
#include "InterfaceCore/Dem/DemFile.h"
#include "InterfaceCore/Dem/DemRaster.h"
#include "InterfaceCore/PresetStore.h"
#include "InterfaceCore/InterfaceHelpers.h"
#include "InterfaceCore/ModelLoading/CoordinateShift.h"
#include "InterfaceCore/ModelLoading/ModelScan.h"
#include "VeskIO/MeshReader.h"
#include "InterfaceCore/Options/WavFileCheck.h"
#include "InterfaceCore/SettingsEntries.h"
#include "InterfaceCore/Measurements/ControlDistancesImporter.h"
#include "InterfaceCore/MobileImport/VistrelDeviceImport.h"
#include "InterfaceCore/MobileImport/VistrelMetadataReader.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "InterfaceSettings/SettingsQt.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace VeskFuzz {

bool batchFile(const std::uint8_t* data, std::size_t size)
{
    // The batch file beside a folder of three files and an output folder,
    // as a job finds them.
    static const std::string folder = [] {
        const std::string f = scratchFolder("batch");
        std::filesystem::create_directories(f + "photos");
        std::filesystem::create_directories(f + "out");
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            writeFile(f + "photos/" + name, reinterpret_cast<const std::uint8_t*>("x"), 1);
        return f;
    }();
    const std::string path = folder + "job.xml";
    writeFile(path, data, size);
    QStringList problems;
    const bool valid = BatchFile::validate(QString::fromStdString(path), problems);
    // A refused file says why; an accepted one has nothing to say.
    if (valid != problems.isEmpty())
        __builtin_trap();
    return valid;
}

bool demFile(const std::uint8_t* data, std::size_t size)
{
    DemRaster dem;
    float lowest = 0.0f, highest = 0.0f;
    std::string error;
    WorldFileTerms georeference;
    // A small limit keeps every accepted model small.
    const bool read = DemFile::read(inputFile(data, size, ".tif"), 64u << 20, dem, lowest, highest, error, &georeference);
    if (read == !error.empty())
        __builtin_trap(); // a refusal says why, an acceptance nothing
    if (read && !dem.is_empty() && (dem.spectrum() != 2 || (lowest <= highest && !(std::isfinite(lowest) && std::isfinite(highest)))))
        __builtin_trap();
    return read;
}

bool presetStore(const std::uint8_t* data, std::size_t size)
{
    const Choice c = choose(data, size, 3);
    const QString bytes = QString::fromUtf8(reinterpret_cast<const char*>(c.data), static_cast<int>(c.size));
    if (c.reader == 0) {
        // Two roots of one category each, a shared phase folder.
        static const PresetStore store = [] {
            const std::string folder = scratchFolder("presets-store");
            for (const char* file : {"a/Close Range/Miravel/1_Default.xml", "a/Close Range/Miravel/2_Fast.xml",
                                     "b/Aerial/Stereo/Default.xml", "b/Close Range/Miravel/3_Default.XML"}) {
                std::filesystem::create_directories(std::filesystem::path(folder + file).parent_path());
                writeFile(folder + file, reinterpret_cast<const std::uint8_t*>("<Settings/>"), 11);
            }
            return PresetStore(QStringList{QString::fromStdString(folder + "a"), QString::fromStdString(folder + "b")});
        }();
        const QStringList names = bytes.split('\n');
        int matches = 0;
        const QString found = store.findPresetFile(names.value(0), names.value(1), names.value(2), &matches);
        // A found file is one of the store's, under its roots.
        if (!found.isEmpty() && !store.presetFiles(names.value(0), names.value(1)).contains(found))
            __builtin_trap();
        (void)store.categoryNames();
        return !found.isEmpty();
    }
    if (c.reader == 1) {
        static const std::string folder = scratchFolder("presets-file");
        const std::string path = folder + "preset.xml";
        writeFile(path, c.data, c.size);
        SettingsQt store(false, true);
        const QStringList keys = store.categoryKeys("Miravel");
        const QStringList set = PresetStore::applyPresetFile(QString::fromStdString(path), "Miravel", store);
        for (const QString& key : set)
            if (!keys.contains(key) || set.count(key) != 1)
                __builtin_trap(); // only the store's keys are set, each once
        return !set.isEmpty();
    }
    // File names, one a line: the safe ones made in one category and phase,
    // listed and found again by each naming rule.
    const std::string folder = scratchFolder("presets-names");
    const PresetStore store(QStringList{QString::fromStdString(folder)});
    const std::filesystem::path phase = std::filesystem::path(folder) / "Category" / "Miravel";
    std::filesystem::create_directories(phase);
    int made = 0;
    for (const QString& name : bytes.split('\n')) {
        if (made == 8 || !PresetStore::isSafeComponent(name) || name.toUtf8().size() > 200)
            continue;
        const std::filesystem::path file = phase / (name.toStdString() + ".xml");
        if (writeFile(file.string(), reinterpret_cast<const std::uint8_t*>("<Settings/>"), 11))
            ++made;
    }
    const QStringList files = store.presetFiles("Category", "Miravel");
    for (const QString& file : files) {
        const QString base = QFileInfo(file).completeBaseName();
        (void)PresetStore::pagePresetName(QFileInfo(file).fileName());
        (void)PresetStore::chooserPresetName(base);
        const QString batch = PresetStore::batchPresetName(base);
        if (PresetStore::isSafeComponent(batch) && store.findPresetFile("Category", "Miravel", batch).isEmpty())
            __builtin_trap(); // a batch name finds a file again
    }
    return !files.isEmpty();
}

bool mobileProject(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The scrambling undoes itself.
    std::string photo = bytes;
    const std::string key = "abcdefghijklmnopqrstuvw";
    VistrelDeviceImport::unscramble(photo, key);
    VistrelDeviceImport::unscramble(photo, key);
    if (photo != bytes)
        __builtin_trap();
    VistrelProjectInfo project;
    project.photoIds = {L"a", L"b"};
    std::string error;
    const bool read = VistrelMetadataReader::read(bytes, project, error);
    // A refused file says why and gives no field.
    if (read == !error.empty() || (!read && (!project.name.isEmpty() || project.hasAppVersion)))
        __builtin_trap();
    if (!read)
        return false;
    // The project's name never leads its photos out of the chosen folder.
    const QString target = VistrelDeviceImport::targetPath(project, "/import", true, 0);
    const QString relative = target.mid(int(std::strlen("/import/")));
    if (!target.startsWith("/import/") || relative.count('/') != 1 || relative.startsWith("../") ||
        relative.startsWith("./") || relative.contains("/../") || relative.contains("/./"))
        __builtin_trap();
    return !project.name.isEmpty();
}

bool consoleScript(const std::uint8_t* data, std::size_t size)
{
    const ConsoleScript script =
        ConsoleScript::parse(QByteArray(reinterpret_cast<const char*>(data), int(size)), ConsoleCommands::names());
    // A refused script runs no line; an accepted one only named commands.
    if (!script.ok()) {
        if (!script.lines.isEmpty() || !script.error.startsWith("script error: "))
            __builtin_trap();
        return false;
    }
    // Each line loaded as the run command checks it (loaded, never run).
    static LuaEngine engine;
    for (const QString& line : script.lines) {
        if (!ConsoleCommands::names().contains(ConsoleScript::commandName(line)))
            __builtin_trap();
        engine.compiles(ConsoleScript::normalisePathSeparators(line));
    }
    return !script.lines.isEmpty();
}

bool consolePointList(const std::uint8_t* data, std::size_t size)
{
    const ConsolePointList list = ConsolePointList::parse(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (!list.ok()) {
        if (!list.points.isEmpty() || !list.error.startsWith("error: "))
            __builtin_trap(); // nothing of a bad list is kept
        return false;
    }
    for (const ConsolePointList::Point& point : list.points)
        if (!point.position.allFinite())
            __builtin_trap();
    return !list.points.isEmpty();
}

bool updateAnswer(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), int(size));
    int announced = -1;
    QByteArray changelog;
    const UpdateManager::UpdateManagerNetworkResponse response =
        UpdateManager::parseCheckAnswer(body, announced, changelog);
    // Only a well-formed announcement carries a size; nothing else is kept.
    if (response == UpdateManager::UpdateAvailable ? announced <= 0 : (announced != 0 || !changelog.isEmpty()))
        __builtin_trap();
    if (response == UpdateManager::UpdateAvailable && !body.startsWith("NEW_UPDATE|"))
        __builtin_trap();
    return response == UpdateManager::UpdateAvailable;
}

bool onlineAnswers(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), int(size));
    QString error;
    const QString uid = SketchfabUploader::uidOfAnswer(body, error);
    // A uid is only ever one that may go into the service's paths.
    if (!uid.isEmpty() && (!SketchfabUploader::isValidUid(uid) || !error.isEmpty()))
        __builtin_trap();
    QString videoError;
    const QString video = YoutubeUploader::videoIdOfAnswer(body, videoError);
    if (video.isEmpty() == videoError.isEmpty() || video.contains('/') || video.contains('?'))
        __builtin_trap();
    bool tokens = false;
    for (bool needRefresh : {false, true}) {
        OAuthLogin::TokenAnswer answer;
        QString tokenError;
        const bool ok = OAuthLogin::parseTokenAnswer(body, needRefresh, answer, tokenError);
        if (ok && (answer.accessToken.isEmpty() || (needRefresh && answer.refreshToken.isEmpty()) ||
                   answer.lifetime < -1 || !tokenError.isEmpty()))
            __builtin_trap();
        tokens = tokens || ok;
    }
    return !uid.isEmpty() || !video.isEmpty() || tokens;
}

bool controlDistances(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ControlDistancesImporter::Parsed parsed = ControlDistancesImporter::parse(text);
    // A refusal keeps no names; every name read is a whole one.
    if (!parsed.ok() && !parsed.names.empty())
        __builtin_trap();
    if (parsed.names.size() > ControlDistancesImporter::kMaxDistances || parsed.names.size() != parsed.lines.size())
        __builtin_trap();
    for (const auto& names : parsed.names)
        if (names.first.empty() || names.second.empty())
            __builtin_trap();

    // The matching against a project of three control points.
    static ApplicationContext context;
    static WorkspaceDocument document{context};
    static const bool filled = [] {
        for (const char* name : {"A", "B", "Point 1"}) {
            WorkspaceControlPointPtr point(new WorkspaceControlPoint);
            point->setName(name);
            addControlPoint(document, point);
        }
        return true;
    }();
    (void)filled;
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly);
    const ControlDistancesImporter::Result result = ControlDistancesImporter(document).importFromTxt(&buffer);
    if ((result.count > 0) != (result.command != nullptr) || (result.count > 0 && !result.error.empty()))
        __builtin_trap();
    delete result.command;
    return parsed.ok();
}

bool settingsIni(const std::uint8_t* data, std::size_t size)
{
    // The store's own ini file in a folder of this process.
    static const std::string folder = scratchFolder("ini");
    const std::string path = folder + "Vesk/Vesk.ini";
    std::filesystem::create_directories(folder + "Vesk");
    writeFile(path, data, size);
    bool known = false;
    {
        QSettings raw(QString::fromStdString(path), QSettings::IniFormat);
        if (raw.status() != QSettings::NoError)
            return false;
        SettingsQt defaults(false, true);
        for (const QString& key : raw.allKeys())
            known = known || defaults.value(key).isValid();
    }
    {
        // Read as the application reads it: defaults, then the file. The
        // store is persistent, so it writes the file back when it goes.
        SettingsQt settings(true, true, QString::fromStdString(folder));
        for (const QString& key : settings.categoryKeys(QString())) {
            const int slash = key.indexOf('/');
            const QString category = key.left(slash), name = key.mid(slash + 1);
            if (!settings.isValueInRange(category, name, settings.value(key).toString()))
                __builtin_trap(); // an out-of-range value from the file is never kept
        }
    }
    return known;
}

bool calibrationFiles(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return false;
    static const std::string folder = scratchFolder("calibration");
    const std::string path = folder + "input";
    writeFile(path, data + 1, size - 1);
    CalibrationInternals internals;
    return data[0] % 2 == 0 ? readCalibrationReport(path, &internals) : readCalibrationInternalsXml(path, &internals);
}

bool concatenatedImages(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = scratchFolder("images");
    const std::string path = folder + "input";
    writeFile(path, data, size);
    const QList<QImage> images = readConcatenatedImages(QString::fromStdString(path));
    for (const QImage& image : images)
        if (image.isNull())
            __builtin_trap(); // only images that were read are listed
    return !images.isEmpty();
}

bool constraintFiles(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = scratchFolder("constraints");
    const std::string path = folder + "constraints.txt";
    writeFile(path, data, size);
    QVector<ControlPointConstraint> constraints(3);
    constraints[0].name = "GCP 1";
    constraints[1].name = "B";
    constraints[2].name = "IMG_7.jpg";
    constraints[2].camera = WorkspaceCameraPtr(new WorkspaceCamera);
    const QString error = ControlPointsAlignment::importTargets(QString::fromStdString(path), constraints);
    for (const ControlPointConstraint& c : constraints)
        if (!error.isEmpty() && !std::isnan(c.target[0]))
            __builtin_trap(); // a refused file sets nothing
        else if (c.hasFullTarget() && !(std::isfinite(c.target[0]) && c.useToAlign))
            __builtin_trap();
    return error.isEmpty();
}

bool settingsForm(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = scratchFolder("form");
    const std::string path = folder + "form.xml";
    writeFile(path, data, size);
    const QString file = QString::fromStdString(path);
    bool readable = false;
    const SettingsEntries entries = readSettingsEntries(file, "Miravel", &readable);
    // Every entry read and every expected key has exactly one status; the
    // form is complete exactly when the required key was read.
    const std::map<std::string, int> expected = {{"MaxResolution", 0}, {"PInlier", 1}};
    std::map<std::string, int> statuses;
    const bool complete = compareSettingsEntries(expected, entries, statuses);
    bool required = false;
    for (const auto& entry : entries) {
        if (!statuses.count(entry.first))
            __builtin_trap();
        required = required || entry.first == "MaxResolution";
    }
    for (const auto& key : expected)
        if (!statuses.count(key.first))
            __builtin_trap();
    if (complete != required)
        __builtin_trap();
    // Into a store as the options dialogs load a form.
    SettingsQt store(false, true);
    loadSettingsCategoryFile(file, "Miravel", store);
    return readable;
}

bool wavHeader(const std::uint8_t* data, std::size_t size)
{
    const WavFileCheck check = WavFileCheck::inspect(data, size);
    // A refused file says why; an accepted one has its data within the file.
    if (check.valid == !check.reason.empty() || (check.valid && check.dataBytes > size))
        __builtin_trap();
    return check.valid;
}

bool modelLoader(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return false;
    const std::vector<std::string> extensions = VeskIO::MeshReader::supportedExtensions();
    const std::string extension = "." + extensions[data[0] % extensions.size()];
    const std::string path = inputFile(data + 1, size - 1, extension.c_str());
    VeskIO::MeshReader reader(path + "-", nullptr);
    const int scans = reader.scanCount(path);
    bool all = scans >= 1;
    CoordinateShift shift;
    for (int i = 0; all && i < scans && i < 4; ++i) {
        if (!reader.read(path, i) || !ModelScan::problem(reader).empty()) {
            all = false;
            break;
        }
        if (CoordinateShift::isBig(reader.getVertices()))
            shift.apply(reader.getVertices());
        ModelScan scan;
        scan.convert(reader, {}, {}, "fuzz");
    }
    return all;
}

} // namespace VeskFuzz
