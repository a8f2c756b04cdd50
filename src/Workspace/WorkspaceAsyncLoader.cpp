#include "Workspace/WorkspaceAsyncLoader.h"

#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/internal/ProjectFileFormat.h"

#include <QFileInfo>

#include <exception>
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

WorkspaceAsyncLoader::~WorkspaceAsyncLoader() { delete mRoot; }

bool WorkspaceAsyncLoader::load(std::ifstream*& projectStream)
{
    VeskCore::ProgressBar* progress = &mContext.progress();
    progress->start("Loading Workspace", false, false);
    progress->resetTicks(0, "Loading Workspace...");
    const std::string path = mFilePath.toStdString();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        progress->finish();
        return false;
    }
    bool read = false;
    try {
        read = readFile(file);
    } catch (const std::exception&) {
        VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
        read = false;
    }
    progress->finish();
    if (!read) {
        delete mRoot;
        mRoot = nullptr;
        return false;
    }
    auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!stream->good())
        return false;
    projectStream = stream.release();
    return true;
}

bool WorkspaceAsyncLoader::readFile(std::ifstream& file)
{
    const std::uint64_t fileSize = streamSize(file);
    ProjectFile::Header header;
    bool magic = false;
    ProjectFile::readHeader(file, header, magic);
    mIsLatest = false;

    if (!magic) {
        // Older form: the whole file is a bare object stream.
        auto in = std::make_unique<VeskCore::InStream>(mFilePath.toStdString());
        in->setContext(&mContext);
        if (in->loadFromFile(ProjectFile::kVersionTag, 1)) {
            mRoot = dynamic_cast<WorkspaceSerializer*>(in->getObjectAt(0));
            mIsLatest = in->getVersion() == ProjectFile::kVersionTag;
        }
        return true;
    }

    // The table and the stream must fit the file before anything is read.
    const std::uint64_t afterHeader = fileSize - ProjectFile::kHeaderBytes;
    if (header.blockCount > afterHeader / ProjectFile::kEntryBytes ||
        header.streamLength > afterHeader - header.blockCount * ProjectFile::kEntryBytes) {
        VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
        return false;
    }
    file.clear();
    file.seekg(static_cast<std::streamoff>(ProjectFile::kHeaderBytes));
    std::vector<ProjectFile::BlockEntry> entries;
    if (!ProjectFile::readEntries(file, header.blockCount, entries)) {
        VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
        return false;
    }

    VeskCore::InStream in(mFilePath.toStdString());
    in.setContext(&mContext);
    const bool loaded = in.load(file, header.streamLength, ProjectFile::kVersionTag, 1);
    WorkspaceSerializer* root = loaded ? dynamic_cast<WorkspaceSerializer*>(in.getObjectAt(0)) : nullptr;
    if (!root) {
        VeskCore::logLine(kRootError);
        return false;
    }
    mRoot = root;
    mIsLatest = in.getVersion() == ProjectFile::kVersionTag;

    for (const ProjectFile::BlockEntry& entry : entries) {
        if (entry.kind != ProjectFile::kSparseDescriptorsBlock && entry.kind != ProjectFile::kDenseDataBlock)
            continue;
        ProjectFile::BlockRecord record;
        file.clear();
        if (entry.offset > fileSize || !file.seekg(static_cast<std::streamoff>(entry.offset)) ||
            !ProjectFile::readRecord(file, record)) {
            VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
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
        if (!magic || header.blockCount == 0 || header.blockCount > size / ProjectFile::kEntryBytes)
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
