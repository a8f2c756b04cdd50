#include "InterfaceCore/MobileImport/VistrelDeviceImport.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "InterfaceCore/MobileImport/PortableDevices.h"
#include "InterfaceCore/MobileImport/VistrelMetadataReader.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/SafeFileName.h"

namespace {

std::string narrow(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

std::unique_ptr<PortableDevice> openAppDevice(PortableDeviceManager& devices)
{
    const std::wstring id = PortableDevices::findDevice(devices, VistrelDeviceImport::deviceModels());
    std::unique_ptr<PortableDevice> device = id.empty() ? nullptr : devices.open(id);
    if (!device || !device->content()) {
        VeskCore::logLine("Failed to Open the device");
        return nullptr;
    }
    return device;
}

bool readWhole(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

} // namespace

const wchar_t* const VistrelDeviceImport::kMetadataName = L"metadata.vtq";

const std::vector<std::wstring>& VistrelDeviceImport::deviceModels()
{
    static const std::vector<std::wstring> models{L"SM", L"NEXUS", L"SHIELD", L"P023", L"Z300", L"T580"};
    return models;
}

bool VistrelDeviceImport::isPhotoName(const std::wstring& fileName)
{
    return fileName.find(L".jpg") != std::wstring::npos && fileName.compare(0, 2, L"th") != 0;
}

QString VistrelDeviceImport::outputFolder(const VistrelProjectInfo& project, const QString& folder,
                                          bool createProjectFolder)
{
    QString out = folder + "/";
    if (createProjectFolder)
        out += QString::fromStdString(safeFileNameComponent(project.name.toStdString())) + "/";
    return out;
}

QString VistrelDeviceImport::targetPath(const VistrelProjectInfo& project, const QString& folder,
                                        bool createProjectFolder, std::size_t index)
{
    return outputFolder(project, folder, createProjectFolder) +
           QString::fromStdString(safeFileNameComponent(project.name.toStdString())) +
           QString(" - %1.jpg").arg(qulonglong(index + 1), 4, 10, QChar('0'));
}

bool VistrelDeviceImport::targetFilesExist(const VistrelProjectInfo& project, const QString& folder,
                                           bool createProjectFolder)
{
    for (std::size_t i = 0; i < project.photoIds.size(); ++i)
        if (QFileInfo::exists(targetPath(project, folder, createProjectFolder, i)))
            return true;
    return false;
}

void VistrelDeviceImport::unscramble(std::string& bytes, const std::string& key)
{
    if (key.size() != kKeyLength)
        return;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const unsigned c = static_cast<unsigned char>(key[k % kKeyLength]);
        bytes[k] = static_cast<char>(static_cast<unsigned char>(bytes[k]) ^ ((k + c) % 255));
    }
}

VistrelDeviceImport::ScanResult VistrelDeviceImport::scanProjects(PortableDeviceManager& devices)
{
    ScanResult result;
    std::unique_ptr<PortableDevice> device = openAppDevice(devices);
    if (!device)
        return result;
    result.deviceOpened = true;
    PortableDeviceContent& content = *device->content();
    std::vector<PortableDeviceObject> found;
    PortableDevices::collectObjects(PortableDevices::rootObjectId, content, kMetadataName, found);
    for (const PortableDeviceObject& object : found) {
        VistrelProjectInfo project;
        project.metadataId = object.objectId;
        project.folderId = object.parentId;
        project.date = QDateTime::fromString(QString::fromStdWString(object.modified), Qt::ISODate);
        const std::string where = "metadata " + narrow(object.objectId);
        std::string bytes, error;
        if (!PortableDevices::readObject(*device, object.objectId, VistrelMetadataReader::kMaxBytes, bytes))
            error = "cannot be read, or is larger than " + std::to_string(VistrelMetadataReader::kMaxBytes) + " bytes";
        else if (VistrelMetadataReader::read(bytes, project, error) && project.name.isEmpty())
            error = "mName is missing or empty";
        if (!error.empty()) {
            result.skipped.push_back(where + ": " + error);
            continue;
        }
        std::vector<std::wstring> children;
        if (!content.children(project.folderId, children)) {
            result.skipped.push_back(where + ": its folder cannot be listed");
            continue;
        }
        for (const std::wstring& child : children) {
            PortableDeviceProperties values;
            if (!content.properties(child, values) || !values.hasFileName || !isPhotoName(values.originalFileName))
                continue;
            project.photoIds.push_back(child);
            project.photoSizes.push_back(values.hasSize ? values.size : 0);
        }
        if (project.photoIds.size() > kMaxPhotos)
            result.skipped.push_back(where + ": more than " + std::to_string(kMaxPhotos) + " photos");
        else if (project.photoIds.size() < 2)
            result.skipped.push_back(where + ": fewer than 2 photos");
        else
            result.projects.push_back(std::move(project));
    }
    for (const std::string& line : result.skipped)
        VeskCore::logLine("Project left out: ", line);
    VeskCore::logLine("Found ", result.projects.size(), " project files ");
    return result;
}

VistrelDeviceImport::TransferResult VistrelDeviceImport::transferPhotos(PortableDeviceManager& devices,
                                                                        const VistrelProjectInfo& project,
                                                                        const TransferOptions& options,
                                                                        VeskCore::ProgressBar* progress)
{
    TransferResult result;
    const auto fail = [&result](const std::string& why) {
        result.errors.push_back(why);
        VeskCore::logLine(why);
        return result;
    };
    if (options.folder.isEmpty() || !QFileInfo(options.folder).isDir())
        return fail("The import folder " + options.folder.toStdString() + " does not exist");
    if (project.photosScrambled() && options.key.size() != kKeyLength)
        return fail("The photos of project " + project.name.toStdString() +
                    " are scrambled and the app's key is not set");
    std::unique_ptr<PortableDevice> device = openAppDevice(devices);
    if (!device)
        return fail("Failed to Open the device");
    const QString out = outputFolder(project, options.folder, options.createProjectFolder);
    if (!QDir().mkdir(out) && !QFileInfo(out).isDir())
        return fail("Cannot create the folder " + out.toStdString());
    if (progress)
        progress->resetTicks(static_cast<unsigned>(project.photoIds.size()), "Transferring files from device");
    QStringList written;
    for (std::size_t i = 0; i < project.photoIds.size(); ++i) {
        const QString target = targetPath(project, options.folder, options.createProjectFolder, i);
        // The photo replaces the target only when it was copied whole.
        VeskCore::AtomicOutputFile file(target.toStdString());
        const std::string& part = file.path();
        const std::uint64_t listed = i < project.photoSizes.size() ? project.photoSizes[i] : 0;
        std::string error;
        std::string bytes;
        if (!file.isOpen())
            error = "could not be written: " + file.reason();
        else if (listed > kMaxPhotoBytes)
            error = "is larger than " + std::to_string(kMaxPhotoBytes) + " bytes";
        else if (!PortableDevices::copyObjectToFile(*device, project.photoIds[i], part))
            error = "could not be copied";
        else if (listed && QFileInfo(QString::fromStdString(part)).size() != static_cast<qint64>(listed))
            error = "is truncated: " + std::to_string(QFileInfo(QString::fromStdString(part)).size()) + " of " +
                    std::to_string(listed) + " bytes";
        else if (project.photosScrambled()) {
            if (!readWhole(part, bytes))
                error = "could not be read back";
            else {
                unscramble(bytes, options.key);
                if (bytes.size() < 3 || bytes.compare(0, 3, "\xFF\xD8\xFF") != 0)
                    error = "is not a JPEG once unscrambled (is the app's key right?)";
                else if (!writeWhole(part, bytes))
                    error = "could not be written";
            }
        }
        if (error.empty() && !file.commit())
            error = "could not be written: " + file.reason();
        if (error.empty()) {
            written << target;
            ++result.copied;
        } else {
            file.discard();
            ++result.failed;
            result.errors.push_back("Photo " + std::to_string(i + 1) + " (" + target.toStdString() + ") " + error);
            VeskCore::logLine(result.errors.back());
        }
        if (progress)
            progress->update("Transferring files from device");
    }
    if (result.failed == 0)
        result.files = written;
    return result;
}
