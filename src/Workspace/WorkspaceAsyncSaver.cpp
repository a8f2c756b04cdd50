#include "Workspace/WorkspaceAsyncSaver.h"

#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/internal/ProjectFileFormat.h"

#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Flushes a closed file (and, for a folder, its entries) to the disk.
bool syncPath(const std::string& path, bool folder)
{
    const int fd = ::open(path.c_str(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Whether path lies inside folder, comparing canonical components.
bool isInside(const fs::path& path, const fs::path& folder)
{
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec)
        return false;
    const fs::path f = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty())
            continue; // trailing separator
        if (pi == p.end() || *pi != *fi)
            return false;
    }
    return pi != p.end();
}

enum class PreviousBlock { None, Copied, Failed };

// Copies the payload of the previous file's descriptors block; Failed when
// the block is there but cannot be read whole.
PreviousBlock copyPreviousDescriptors(std::istream* previous, std::ostream& out)
{
    if (!previous)
        return PreviousBlock::None;
    previous->clear();
    previous->seekg(0, std::ios::end);
    const std::streamoff size = previous->tellg();
    previous->seekg(0);
    ProjectFile::Header header;
    bool magic = false;
    if (size < 0 || !ProjectFile::readHeader(*previous, header, magic) || !magic ||
        header.blockCount > static_cast<std::uint64_t>(size) / ProjectFile::kEntryBytes)
        return PreviousBlock::None;
    std::vector<ProjectFile::BlockEntry> entries;
    if (!ProjectFile::readEntries(*previous, header.blockCount, entries))
        return PreviousBlock::None;
    for (const ProjectFile::BlockEntry& e : entries) {
        if (e.kind != ProjectFile::kSparseDescriptorsBlock)
            continue;
        if (e.length < ProjectFile::kRecordBytes || e.offset > static_cast<std::uint64_t>(size) ||
            e.length > static_cast<std::uint64_t>(size) - e.offset)
            return PreviousBlock::Failed;
        previous->seekg(static_cast<std::streamoff>(e.offset + ProjectFile::kRecordBytes));
        std::uint64_t left = e.length - ProjectFile::kRecordBytes;
        std::vector<char> buffer(1 << 20);
        while (left > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            previous->read(buffer.data(), static_cast<std::streamsize>(n));
            if (static_cast<std::size_t>(previous->gcount()) != n)
                return PreviousBlock::Failed;
            out.write(buffer.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        return out ? PreviousBlock::Copied : PreviousBlock::Failed;
    }
    return PreviousBlock::None;
}

} // namespace

WorkspaceAsyncSaver::WorkspaceAsyncSaver(WorkspaceDocumentInterface* document, const QString& filePath,
                                         bool userRequested, bool onASeparateThread)
    : mDocument(document), mFilePath(filePath), mUserRequested(userRequested), mOnASeparateThread(onASeparateThread)
{
}

void WorkspaceAsyncSaver::copyPhotosIntoProjectFolder(bool asPaths) const
{
    VeskCore::Settings* settings = mDocument->context().settings();
    if (!asPaths || !settings || !settings->contains("Directories", "Temp"))
        return;
    const std::string temp = settings->getString("Directories", "Temp");
    // An unset folder of temporary images means there is nothing to gather.
    if (temp.empty())
        return;
    const fs::path projectFolder = fs::absolute(fs::path(mFilePath.toStdString())).parent_path();
    for (const WorkspaceCameraPtr& element : mDocument->getCameras(true)) {
        if (!element || !element->getCamera())
            continue;
        const fs::path source = element->getCamera()->getImagePath();
        if (source.empty() || !isInside(source, temp))
            continue;
        const fs::path destination = projectFolder / safeFileNameComponent(element->getName());
        std::error_code ec;
        if (fs::weakly_canonical(source, ec) == fs::weakly_canonical(destination, ec))
            continue;
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
        if (ec)
            VeskCore::logLine("WorkspaceAsyncSaver warning: cannot copy ", source.string(), " to ",
                              destination.string(), ".");
    }
}

bool WorkspaceAsyncSaver::save(std::ifstream*& projectStream)
{
    VeskCore::ProgressBar* progress = &(mDocument ? mDocument->context() : ApplicationContext::quiet()).progress();
    auto finish = [&] {
        if (mOnASeparateThread)
            progress->finish();
    };
    if (mOnASeparateThread) {
        progress->start("Loading Workspace", false, false);
        progress->resetTicks(0, "Saving Workspace...");
        progress->update("Saving Workspace...");
    }
    if (!mDocument) {
        finish();
        return false;
    }
    const std::string target = mFilePath.toStdString();
    const std::string written = target + ".saving";

    // The descriptors must be in memory (or copied from the previous file)
    // before that file can be replaced.
    const QVector<WorkspacePointCloudPtr> sparse = mDocument->pointClouds();
    VeskCore::Pointer0<DozuViD::PointCloud> cloud = sparse.isEmpty() || !sparse[0] ? nullptr : sparse[0]->getPointCloud();
    if (cloud && projectStream && !cloud->hasFeaturePointsForAllCameras()) {
        std::vector<DozuViD::Camera*> oriented;
        for (const WorkspaceCameraPtr& c : mDocument->getCameras(false))
            if (c && c->getCamera() && c->getCamera()->isOriented())
                oriented.push_back(c->getCamera().get());
        WorkspaceAsyncLoader::loadSparseDescriptors(cloud.get(), oriented, projectStream);
    }
    const bool descriptorsInMemory = cloud && cloud->hasFeaturePointsForAllCameras();

    std::ofstream file(written, std::ios::binary | std::ios::trunc);
    if (!file) {
        VeskCore::logLine("WorkspaceAsyncSaver: failed to create file: ", written);
        finish();
        return false;
    }
    auto fail = [&](const char* line) {
        if (line)
            VeskCore::logLine(line);
        file.close();
        std::remove(written.c_str());
        finish();
        return false;
    };

    ProjectFile::Header header;
    const QVector<WorkspaceStereoPointCloudPtr> dense = mDocument->stereoPointClouds();
    header.blockCount = (mDocument->getNumberOfPointClouds() > 0 ? 1 : 0) + static_cast<std::uint64_t>(dense.size());
    std::vector<ProjectFile::BlockEntry> entries(static_cast<std::size_t>(header.blockCount));
    ProjectFile::writeHeader(file, header);
    ProjectFile::writeEntries(file, entries);

    VeskCore::Settings* settings = mDocument->context().settings();
    bool asPaths = true;
    if (mUserRequested)
        asPaths = settings && settings->contains("Application", "SaveImagesAsPaths") &&
                  settings->getBool("Application", "SaveImagesAsPaths");
    for (const WorkspaceCameraPtr& c : mDocument->getCameras(true))
        if (c)
            c->setSaveImageAsPath(asPaths);
    copyPhotosIntoProjectFolder(asPaths);

    auto root = std::make_unique<WorkspaceSerializer>();
    root->setCameras(mDocument->getCameras(true));
    root->setPointClouds(sparse);
    root->setStereoPointClouds(dense);
    root->setStereoMeshes(mDocument->stereoMeshes());
    root->setStereoTexturedMeshes(mDocument->stereoTexturedMeshes());
    root->setControlPoints(mDocument->controlPoints());
    root->setDistances(mDocument->distances());
    root->setDrawingElements(mDocument->drawingElements());
    root->setBoundingBox(mDocument->getBoundingBox());
    root->setRenderingReferenceSystem(mDocument->renderingReferenceTranslation(),
                                      mDocument->renderingReferenceScale(), mDocument->renderingReferenceRotation());
    root->setUnitOfMeasurement(mDocument->unitOfMeasurement());
    root->setProjectionMethod(mDocument->projectionMethod());
    root->setCameraKeyPoints(mDocument->cameraKeyPoints());
    root->collectOrphanCameras();

    const std::uint64_t p0 = static_cast<std::uint64_t>(file.tellp());
    try {
        VeskCore::OutStream out(written);
        out.insert(root.get());
        if (!out.save(file, ProjectFile::kVersionTag, 2))
            return fail("WorkspaceAsyncSave: failed to save object system to file");
    } catch (const std::exception& e) {
        VeskCore::logLine("WorkspaceAsyncSave: ", e.what());
        return fail(nullptr);
    }
    header.streamLength = static_cast<std::uint64_t>(file.tellp()) - p0;

    std::size_t next = 0;
    if (cloud) {
        ProjectFile::BlockEntry& entry = entries[next++];
        entry.kind = ProjectFile::kSparseDescriptorsBlock;
        entry.offset = static_cast<std::uint64_t>(file.tellp());
        ProjectFile::writeRecord(file, {ProjectFile::kDescriptorsBlockName, 1});
        bool ok;
        const PreviousBlock previous =
            descriptorsInMemory ? PreviousBlock::None : copyPreviousDescriptors(projectStream, file);
        if (previous == PreviousBlock::Copied) {
            ok = true;
        } else if (previous == PreviousBlock::Failed) {
            // Writing the few descriptors in memory would drop the others.
            ok = false;
        } else {
            DozuViD::PointCloud::CameraList cameras;
            for (const WorkspaceCameraPtr& c : mDocument->getCameras(true))
                if (c)
                    cameras.push_back(c->getCamera());
            ok = cloud->savePointsDescriptors(cameras, file, 1, 1);
            if (ok)
                cloud->releaseFeaturePoints();
        }
        if (!ok)
            return fail("WorkspaceAsyncSaver warning: could not points descriptors");
        entry.length = static_cast<std::uint64_t>(file.tellp()) - entry.offset;
    }

    for (const WorkspaceStereoPointCloudPtr& element : dense) {
        ProjectFile::BlockEntry& entry = entries[next++];
        entry.kind = ProjectFile::kDenseDataBlock;
        entry.offset = static_cast<std::uint64_t>(file.tellp());
        if (element->getName().size() > 127)
            return fail("WorkspaceAsyncSaver warning: object name is too long!");
        const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element->getStereoPointCloud();
        if (!ProjectFile::writeRecord(file, {element->getName(), 3}) || !cloud || !cloud->writeDenseData(file, 1, 3))
            return fail("WorkspaceAsyncSaver warning: could not save dense data");
        entry.length = static_cast<std::uint64_t>(file.tellp()) - entry.offset;
    }

    file.clear();
    file.seekp(0);
    ProjectFile::writeHeader(file, header);
    ProjectFile::writeEntries(file, entries);
    file.flush();
    file.close();
    if (!file || !syncPath(written, false)) {
        VeskCore::logLine("WorkspaceAsyncSaver: failed to write file: ", written);
        std::remove(written.c_str());
        finish();
        return false;
    }

    if (projectStream) {
        projectStream->close();
        delete projectStream;
        projectStream = nullptr;
    }
    bool inPlace = std::rename(written.c_str(), target.c_str()) == 0;
    if (!inPlace)
        VeskCore::logLine("WorkspaceAsyncSaver warning: cannot overwrite file. Please save with a different name or "
                          "close the other software that is keeping the file opened.");
    else
        syncPath(fs::absolute(fs::path(target)).parent_path().string(), true);

    finish();
    if (mUserRequested && inPlace)
        mDocument->_setFilePath(QString::fromStdString(fs::absolute(fs::path(target)).string()));
    auto reopened = std::make_unique<std::ifstream>(target, std::ios::binary);
    const bool good = reopened->good();
    projectStream = reopened.release();
    return inPlace && good;
}
