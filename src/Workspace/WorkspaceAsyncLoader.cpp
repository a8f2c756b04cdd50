#include "Workspace/WorkspaceAsyncLoader.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/internal/ProjectFileFormat.h"

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

namespace {

const char kRootError[] =
    "WorkspaceAsyncLoader error: failed to get stream root object. Problably a newer version!";

std::uint64_t streamSize(std::istream& in)
{
    const std::streampos here = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

} // namespace

WorkspaceAsyncLoader::WorkspaceAsyncLoader(const QString& filePath, bool userRequested,
                                           const ApplicationContext& context)
    : mFilePath(filePath), mUserRequested(userRequested), mContext(context)
{
}

WorkspaceAsyncLoader::WorkspaceAsyncLoader(const QString& filePath, bool userRequested)
    : WorkspaceAsyncLoader(filePath, userRequested, ApplicationContext::quiet())
{
}

WorkspaceAsyncLoader::~WorkspaceAsyncLoader() = default;

bool WorkspaceAsyncLoader::load(std::ifstream*& projectStream)
{
    VeskCore::ProgressBar* progress = &mContext.progress();
    progress->start("Loading Workspace", false, false);
    progress->resetTicks(0, "Loading Workspace...");
    const std::string path = mFilePath.toStdString();
    mError.clear();
    QString interrupted;
    if (recoverInterruptedSave(mFilePath, &interrupted))
        VeskCore::logLine("WorkspaceAsyncLoader: ", interrupted.toStdString());
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        const int error = errno;
        VESK_FAIL("WorkspaceAsyncLoader: cannot open %s: %s", path.c_str(), std::strerror(error));
        mError = "it cannot be opened (" + QString::fromLocal8Bit(std::strerror(error)) + ")";
        progress->finish();
        return false;
    }
    bool read = false;
    try {
        read = readFile(file);
    } catch (const std::exception&) {
        VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
        mError.clear();
        read = false;
    }
    progress->finish();
    if (!read) {
        if (mError.isEmpty())
            mError = "the file is damaged";
        mRoot = nullptr;
        return false;
    }
    auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!stream->good()) {
        mError = "it cannot be opened again for reading";
        mRoot = nullptr;
        return false;
    }
    projectStream = stream.release();
    return true;
}

bool WorkspaceAsyncLoader::takeRoot(VeskCore::InStream& in)
{
    // Every top-level object is held from here on; those that are not the
    // root go when this list does.
    const std::vector<VeskCore::Pointer0<VeskCore::Object>> objects = in.takeObjects();
    mRoot = objects.empty() ? nullptr : dynamic_cast<WorkspaceSerializer*>(objects.front().get());
    if (!mRoot) {
        VeskCore::logLine(kRootError);
        mError = "it holds no project";
        return false;
    }
    VESK_ASSERT(objects.size() <= 1, "WorkspaceAsyncLoader: %zu object(s) beside the project root were ignored.",
                objects.size() - 1);
    return true;
}

bool WorkspaceAsyncLoader::readFile(std::ifstream& file)
{
    const std::uint64_t fileSize = streamSize(file);
    mIsLatest = false;
    if (fileSize == 0) {
        VESK_FAIL("WorkspaceAsyncLoader error: %s is empty.", qUtf8Printable(mFilePath));
        mError = "the file is empty";
        return false;
    }
    ProjectFile::Header header;
    bool magic = false;
    const bool wholeHeader = ProjectFile::readHeader(file, header, magic);

    if (!magic) {
        // Older form: the whole file is a bare object stream.
        VeskCore::InStream in(mFilePath.toStdString());
        in.setContext(&mContext);
        if (!in.loadFromFile(ProjectFile::kVersionTag, 1)) {
            VESK_FAIL("WorkspaceAsyncLoader error: %s is neither a project file nor a readable older project.",
                      qUtf8Printable(mFilePath));
            mError = "it is not a project file";
            return false;
        }
        if (!takeRoot(in))
            return false;
        mIsLatest = in.getVersion() == ProjectFile::kVersionTag;
        return true;
    }

    // The table and the stream must fit the file before anything is read.
    if (!wholeHeader || !ProjectFile::frameFits(fileSize, header)) {
        VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
        mError = "the project file is cut short or damaged";
        return false;
    }
    file.clear();
    file.seekg(static_cast<std::streamoff>(ProjectFile::kHeaderBytes));
    std::vector<ProjectFile::BlockEntry> entries;
    if (!ProjectFile::readEntries(file, header.blockCount, entries)) {
        VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
        mError = "the project file is cut short or damaged";
        return false;
    }

    VeskCore::InStream in(mFilePath.toStdString());
    in.setContext(&mContext);
    if (!in.load(file, header.streamLength, ProjectFile::kVersionTag, 1)) {
        VeskCore::logLine(kRootError);
        mError = "its project data cannot be read (damaged, or written by a newer version)";
        return false;
    }
    if (!takeRoot(in))
        return false;
    mIsLatest = in.getVersion() == ProjectFile::kVersionTag;

    for (const ProjectFile::BlockEntry& entry : entries) {
        if (entry.kind != ProjectFile::kSparseDescriptorsBlock && entry.kind != ProjectFile::kDenseDataBlock)
            continue;
        ProjectFile::BlockRecord record;
        file.clear();
        if (entry.offset > fileSize || !file.seekg(static_cast<std::streamoff>(entry.offset)) ||
            !ProjectFile::readRecord(file, record)) {
            VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
            mError = "the project file is cut short or damaged";
            return false;
        }
        if (entry.kind == ProjectFile::kSparseDescriptorsBlock) {
            if (mRoot->pointClouds().isEmpty())
                VeskCore::logLine("WorkspaceAsyncLoader error: could not bind data for object ", record.name, "!");
            continue;
        }
        // Dense data belongs to the dense point-cloud element of that name.
        WorkspaceStereoPointCloud* owner = nullptr;
        for (const WorkspaceStereoPointCloudPtr& element : mRoot->stereoPointClouds())
            if (element && element->getName() == record.name) {
                owner = element.get();
                break;
            }
        if (!owner || !owner->getStereoPointCloud()) {
            VeskCore::logLine("WorkspaceAsyncLoader error: could not bind data for object ", record.name, "!");
            continue;
        }
        // Dense data that cannot be read would be lost at the next save.
        if (!owner->getStereoPointCloud()->loadDenseData(file, static_cast<int>(header.version),
                                                         static_cast<int>(record.payloadVersion))) {
            VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
            mError = "the dense data of '" + QString::fromStdString(record.name) + "' cannot be read";
            return false;
        }
        if (record.payloadVersion != 3 || header.version != 1)
            mIsLatest = false;
    }
    return true;
}

bool WorkspaceAsyncLoader::loadSparseDescriptors(DozuViD::PointCloud* cloud, std::vector<DozuViD::Camera*> cameras,
                                                 std::istream* stream)
{
    if (!cloud || !stream || !stream->good())
        return false;
    if (cloud->hasFeaturePointsForAllCameras())
        return true;
    DozuViD::PointCloud::CameraList list;
    for (DozuViD::Camera* c : cameras)
        list.emplace_back(c);
    cameras.clear();
    try {
        stream->clear();
        stream->seekg(0);
        ProjectFile::Header header;
        bool magic = false;
        if (!ProjectFile::readHeader(*stream, header, magic)) {
            VeskCore::logLine("Error loading stream");
            return false;
        }
        const std::uint64_t size = streamSize(*stream);
        if (!magic || header.blockCount == 0 || !ProjectFile::frameFits(size, header))
            return false;
        std::vector<ProjectFile::BlockEntry> entries;
        if (!ProjectFile::readEntries(*stream, header.blockCount, entries))
            return false;
        for (const ProjectFile::BlockEntry& entry : entries) {
            if (entry.kind != ProjectFile::kSparseDescriptorsBlock)
                continue;
            ProjectFile::BlockRecord record;
            stream->clear();
            if (entry.offset > size || !stream->seekg(static_cast<std::streamoff>(entry.offset)) ||
                !ProjectFile::readRecord(*stream, record))
                return false;
            cloud->loadPointsDescriptors(list, *stream, static_cast<std::int64_t>(header.version),
                                         static_cast<std::int64_t>(record.payloadVersion));
        }
    } catch (const std::exception&) {
        VeskCore::logLine("Error loading stream");
        return false;
    }
    return cloud->hasFeaturePointsForAllCameras();
}

bool WorkspaceAsyncLoader::recoverInterruptedSave(const QString& projectPath, QString* report)
{
    namespace fs = std::filesystem;
    const fs::path target(projectPath.toStdString());
    const fs::path saving(target.string() + ".saving");
    std::error_code ec;
    if (!fs::is_regular_file(saving, ec))
        return false;
    const QString savingName = QString::fromStdString(saving.string());
    const QString written = QFileInfo(savingName).lastModified().toString(Qt::ISODate);
    QString message;
    if (!ProjectFile::isCompleteFile(saving.string())) {
        message = "a save of " + projectPath + " was interrupted (" + written + ") and left the incomplete file " +
                  savingName + "; the project itself is the one saved before it, and the next save replaces that file.";
    } else {
        // A complete file the save had no time to put in place: kept
        // under a name of its own, so that the next save cannot overwrite it.
        fs::path kept;
        for (int n = 1; n < 1000; ++n) {
            const std::string suffix = n == 1 ? ".recovered" : ".recovered-" + std::to_string(n);
            const fs::path candidate = target.parent_path() / (target.stem().string() + suffix + target.extension().string());
            if (!fs::exists(candidate, ec)) {
                kept = candidate;
                break;
            }
        }
        if (!kept.empty() && std::rename(saving.c_str(), kept.c_str()) == 0) {
            message = "a save of " + projectPath + " was interrupted (" + written +
                      ") after it had written the whole project, but before it was put in place; that newer "
                      "project is kept as " + QString::fromStdString(kept.string()) + ".";
        } else {
            const int error = errno;
            message = "a save of " + projectPath + " was interrupted (" + written +
                      ") after it had written the whole project to " + savingName +
                      ", which could not be kept under another name (" + QString::fromLocal8Bit(std::strerror(error)) +
                      "); copy it before saving this project again.";
        }
    }
    if (report)
        *report = message;
    return true;
}
