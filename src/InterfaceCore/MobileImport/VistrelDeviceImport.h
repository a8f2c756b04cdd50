#pragma once
// The photos of a mobile acquisition app's project copied from a phone or
// tablet: finding the projects on the device (their metadata files read
// strictly, photos listed by name) and copying one project's photos to
// "<folder>/[<name>/]<name> - 0001.jpg" and on, the name reduced to one
// safe file-name component. Everything on the device is outside input:
// sizes are checked against limits and the lists the device gives, and a
// photo is written under its final name only once it is whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "InterfaceCore/MobileImport/VistrelProjectInfo.h"

class PortableDevice;
class PortableDeviceManager;

namespace VeskCore {
class ProgressBar;
}

class VistrelDeviceImport {
public:
    // The descriptions (upper case) of the devices the app runs on.
    static const std::vector<std::wstring>& deviceModels();
    static const wchar_t* const kMetadataName;
    static constexpr std::uint64_t kMaxPhotoBytes = std::uint64_t(512) << 20;
    static constexpr std::size_t kMaxPhotos = 100000;
    static constexpr std::size_t kKeyLength = 23;

    struct ScanResult {
        std::vector<VistrelProjectInfo> projects;
        // One line per metadata file left out, naming it and why.
        std::vector<std::string> skipped;
        bool deviceOpened = false;
    };
    struct TransferOptions {
        QString folder;
        bool createProjectFolder = true;
        // The app's key of the scrambled photos (23 ASCII characters).
        std::string key;
    };
    struct TransferResult {
        // The photos written, in project order; empty unless all were.
        QStringList files;
        int copied = 0;
        int failed = 0;
        // One line per photo that failed, or why nothing was tried.
        std::vector<std::string> errors;
    };

    // Whether a device file name is a photo of the project.
    static bool isPhotoName(const std::wstring& fileName);
    // The folder the photos go to, with a trailing '/'.
    static QString outputFolder(const VistrelProjectInfo& project, const QString& folder, bool createProjectFolder);
    // The target file of the photo at index (from 0).
    static QString targetPath(const VistrelProjectInfo& project, const QString& folder, bool createProjectFolder,
                              std::size_t index);
    static bool targetFilesExist(const VistrelProjectInfo& project, const QString& folder, bool createProjectFolder);
    // Undoes (or applies) the app's scrambling in place: byte k is combined
    // by exclusive or with ((k + key[k mod 23]) mod 255).
    static void unscramble(std::string& bytes, const std::string& key);

    // The projects with a name and at least 2 photos on the matching device;
    // logs "Found N project files ".
    static ScanResult scanProjects(PortableDeviceManager& devices);
    // Copies the project's photos from the matching device; the progress
    // steps once per photo (it is neither started nor finished here).
    static TransferResult transferPhotos(PortableDeviceManager& devices, const VistrelProjectInfo& project,
                                         const TransferOptions& options, VeskCore::ProgressBar* progress);
};
