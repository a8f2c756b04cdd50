/*
 * Writes a project to a file of its own beside the target and renames it over the target once its
 * bytes are on the disk, so a failed write leaves the old project as it was. takeSnapshot()
 * gathers the document's elements and write() works from that snapshot alone; save() runs both in
 * turn and then tells the document its path. The bytes go through CheckedFile, which keeps the
 * first error and sums each block, while ChecksumOwners records which element each stretch of the
 * file belongs to. The header and block table are written twice: first to reserve their place,
 * then with the final offsets and lengths. The caller's stream on the previous file is a source of
 * descriptors until the new file is complete, and is then replaced by a stream on the target.
 */
#include "Workspace/WorkspaceAsyncSaver.h"

#include "DozuViD/Point.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ProjectLock.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/internal/ProjectChecksums.h"
#include "Workspace/internal/ProjectFileFormat.h"
#include "Workspace/internal/SavingFile.h"
#include "VeskCore/Utils/Crc32c.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <streambuf>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Flushes a closed file (and, for a folder, its entries) to the disk.
bool syncPath(const std::string& path, bool folder)
{
    // Read access is enough for fsync, and O_DIRECTORY makes the open fail when the path is not a
    // folder.
    const int fd = ::open(path.c_str(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        return false;
    // The result is taken before close(), which could otherwise change what is reported.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Whether path lies inside folder, comparing canonical components.
bool isInside(const fs::path& path, const fs::path& folder)
{
    std::error_code ec;
    // weakly_canonical resolves links and ".." in the part that exists and accepts a path that
    // does not exist. An error here or for the folder counts as "not inside", so the caller leaves
    // that photo where it is.
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec)
        return false;
    const fs::path f = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    auto pi = p.begin();
    // Comparing whole components rather than text keeps "/tmp/photos2/a.jpg" out of "/tmp/photos":
    // the third components, "photos2" and "photos", differ.
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty())
            continue; // trailing separator
        if (pi == p.end() || *pi != *fi)
            return false;
    }
    // Something of the path must remain after the folder's components, so a folder is not inside
    // itself.
    return pi != p.end();
}

// The file being written, through its descriptor: the first failing call
// is kept with its errno, so that the save can say why (a full disk, a
// quota, an I/O error), and every later write fails too.
class CheckedFile : public std::streambuf {
public:
    // Takes the descriptor over.
    explicit CheckedFile(int fd) : mFd(fd)
    {
        // A negative descriptor sets an error at once, so drain() fails from the start and no
        // write call is made on it.
        if (mFd < 0)
            mError = EBADF;
        setp(mBuffer, mBuffer + sizeof mBuffer);
    }
    ~CheckedFile() override
    {
        // Only the descriptor is released here. Buffered bytes are not written, so a file that is
        // to be kept must go through close(), which also reports errors.
        if (mFd >= 0)
            ::close(mFd);
    }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    bool isOpen() const { return mFd >= 0; }
    // Writes what is buffered, flushes the file to the disk and closes it.
    bool close()
    {
        if (mFd < 0)
            return false;
        // The return value can be ignored because a failed drain leaves its reason in mError,
        // which the next lines test. fsync is skipped after an error, and the descriptor is closed
        // in either case.
        drain();
        if (mError == 0 && ::fsync(mFd) != 0)
            mError = errno;
        if (::close(mFd) != 0 && mError == 0)
            mError = errno;
        // Marks the descriptor as given back, so that the destructor does not close it again. A
        // second close() returns false.
        mFd = -1;
        return mError == 0;
    }
    int error() const { return mError; }
    // The CRC-32C of the bytes written from startChecksum to stopChecksum.
    void startChecksum()
    {
        // Bytes buffered earlier must leave before summing begins, or they would be counted into
        // the new block. stopChecksum() drains for the opposite reason: the block's last bytes may
        // still be in the buffer. The sum follows the order of writing, so seeking back between
        // the two calls would give a value that does not match the bytes in the file.
        drain();
        mSumming = true;
        mSum = 0;
    }
    std::uint32_t stopChecksum()
    {
        drain();
        mSumming = false;
        return mSum;
    }
    std::string reason() const { return mError != 0 ? std::strerror(mError) : std::string("unknown error"); }

protected:
    int_type overflow(int_type c) override
    {
        // Called when the buffer is full. Draining empties it, so there is room for the character
        // that did not fit; an end-of-file argument only asks for the drain.
        if (!drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        // Buffered bytes belong at the old position and have to be written before the descriptor
        // moves. tellp() also arrives here, as a seek by 0 from the current place, so the position
        // it gives counts everything written so far.
        if (!drain())
            return pos_type(off_type(-1));
        const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
        const off_t at = ::lseek(mFd, static_cast<off_t>(off), whence);
        if (at < 0) {
            mError = errno;
            return pos_type(off_type(-1));
        }
        return pos_type(static_cast<off_type>(at));
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    bool drain()
    {
        const char* p = pbase();
        // The sum is taken once over the whole buffer, before the loop, so partial writes and
        // retries cannot count a byte twice.
        if (mSumming)
            mSum = VeskCore::crc32cUpdate(mSum, p, static_cast<std::size_t>(pptr() - p));
        // write() may accept fewer bytes than asked: with 65536 buffered and 40000 taken, the next
        // turn writes the other 25536. EINTR is retried, and a return of 0 is recorded as EIO so
        // that the loop cannot spin forever.
        while (mError == 0 && mFd >= 0 && p < pptr()) {
            const ssize_t n = ::write(mFd, p, static_cast<std::size_t>(pptr() - p));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                mError = n < 0 ? errno : EIO;
                break;
            }
            p += n;
        }
        // The buffer is emptied even after a failure. Its bytes are then lost, but mError stays
        // set and makes the save fail.
        setp(mBuffer, mBuffer + sizeof mBuffer);
        return mError == 0 && mFd >= 0;
    }

    int mFd = -1;
    int mError = 0;
    bool mSumming = false;
    std::uint32_t mSum = 0;
    char mBuffer[1 << 16];
};

// What became of the previous file's descriptors: None lets the caller write those in memory,
// Copied means the payload is already in the new file, and Failed has to end the save.
enum class PreviousBlock { None, Copied, Failed };

// Copies the payload of the previous file's descriptors block; Failed when
// the block is there but cannot be read whole.
PreviousBlock copyPreviousDescriptors(std::istream* previous, std::ostream& out)
{
    if (!previous)
        return PreviousBlock::None;
    // Earlier reads may have left the stream at its end or in a failed state, in which seeking
    // would not work.
    previous->clear();
    previous->seekg(0, std::ios::end);
    const std::streamoff size = previous->tellg();
    previous->seekg(0);
    ProjectFile::Header header;
    bool magic = false;
    // The block count comes from the file, so it is compared with the number of entries the file's
    // size could hold before readEntries() is asked for that many.
    if (size < 0 || !ProjectFile::readHeader(*previous, header, magic) || !magic ||
        header.blockCount > static_cast<std::uint64_t>(size) / ProjectFile::kEntryBytes)
        return PreviousBlock::None;
    std::vector<ProjectFile::BlockEntry> entries;
    if (!ProjectFile::readEntries(*previous, header.blockCount, entries))
        return PreviousBlock::None;
    for (const ProjectFile::BlockEntry& e : entries) {
        if (e.kind != ProjectFile::kSparseDescriptorsBlock)
            continue;
        // The end is tested by subtraction because offset + length could wrap around. In a file of
        // 1000 bytes, a block at offset 900 with length 200 fails, as 200 is more than the 100
        // bytes left.
        if (e.length < ProjectFile::kRecordBytes || e.offset > static_cast<std::uint64_t>(size) ||
            e.length > static_cast<std::uint64_t>(size) - e.offset)
            return PreviousBlock::Failed;
        // Damaged descriptors are not carried into the new file under new
        // checksums: the ones in memory are written instead.
        std::string damage;
        if (!ProjectChecksums::blockIntact(*previous, static_cast<std::uint64_t>(size), header, entries, e, damage)) {
            VeskCore::logLine("WorkspaceAsyncSaver: ", damage, " in the previous file and are not saved again.");
            return PreviousBlock::None;
        }
        // The caller has already written a new block record, so only the payload behind the old
        // one is copied. It goes in pieces of at most 1 MiB: a payload of 2.5 MiB takes reads of
        // 1, 1 and 0.5 MiB, and a short read gives Failed.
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

// The owners of the records of one save, for its checksums: owner 0 is the
// frame, 1 the project root; every element owns its record and the engine
// objects it holds. The records of other objects belong to the record
// before them (they are registered under the object that refers to them).
class ChecksumOwners {
public:
    ChecksumOwners()
    {
        // The order fixes the indices: the frame must be 0 and the root 1, since addStream() and
        // write() use those numbers directly. The first element added gets 2.
        add(ProjectChecksums::Kind::Frame, std::string(), {});
        add(ProjectChecksums::Kind::Root, std::string(), {});
    }
    std::int64_t add(ProjectChecksums::Kind kind, const std::string& name,
                     std::initializer_list<const VeskCore::Object*> objects)
    {
        const std::int64_t index = static_cast<std::int64_t>(sums.owners.size());
        ProjectChecksums::Owner owner;
        owner.kind = kind;
        owner.name = name;
        owner.canBeLeftOut = kind != ProjectChecksums::Kind::Frame && kind != ProjectChecksums::Kind::Root;
        sums.owners.push_back(owner);
        for (const VeskCore::Object* o : objects)
            own(o, index);
        return index;
    }
    // The first owner of an object keeps it.
    void own(const VeskCore::Object* object, std::int64_t index)
    {
        // emplace() leaves an existing entry alone, which is what keeps the first owner. Null
        // objects are ignored, so callers can pass optional parts unchecked.
        if (object)
            mOwnerOf.emplace(object, index);
    }
    std::int64_t ownerOf(const VeskCore::Object* object) const
    {
        const auto it = mOwnerOf.find(object);
        // -1 stands for an object that was never registered, so its record goes with the one
        // before it.
        return it == mOwnerOf.end() ? -1 : it->second;
    }

    // The owners and their ranges in the object stream, whose records part
    // begins at recordsStart in the file. An owner that records of another
    // owner (the root aside) refer to cannot be left out.
    void addStream(const VeskCore::RecordGroups& groups, std::uint64_t recordsStart)
    {
        // Group positions count from the start of the records and become file positions here: with
        // recordsStart 500, a group from 40 to 100 gives offset 540 and length 60.
        for (const VeskCore::RecordGroups::Group& g : groups.groups) {
            ProjectChecksums::Range range;
            range.owner = static_cast<std::uint32_t>(g.owner);
            range.firstId = g.firstId;
            range.lastId = g.lastId;
            range.crc = g.crc;
            range.offset = recordsStart + g.begin;
            range.length = g.end - g.begin;
            sums.ranges.push_back(range);
        }
        // Each reference is a pair of group indices, from the referring to the referred group. If
        // a record of owner 5 refers to one of owner 2, then owner 2 must stay, because opening
        // the project without it would leave owner 5 pointing at nothing. References within one
        // owner do not count.
        for (const auto& reference : groups.references) {
            const std::int64_t from = groups.groups[reference.first].owner;
            const std::int64_t to = groups.groups[reference.second].owner;
            if (from != to && from != 1)
                sums.owners[static_cast<std::size_t>(to)].canBeLeftOut = false;
        }
    }
    void addBlock(std::int64_t owner, std::uint64_t offset, std::uint64_t length, std::uint32_t crc)
    {
        // A block lies outside the object stream, so the range gets no record ids, only its place
        // in the file and its sum.
        ProjectChecksums::Range range;
        range.owner = static_cast<std::uint32_t>(owner);
        range.crc = crc;
        range.offset = offset;
        range.length = length;
        sums.ranges.push_back(range);
    }

    ProjectChecksums sums;

private:
    std::unordered_map<const VeskCore::Object*, std::int64_t> mOwnerOf;
};

} // namespace

// What one save writes, read from the document on the GUI thread.
struct WorkspaceAsyncSaver::Snapshot {
    // The lists below hold pointers to the elements, not copies of their data, so an element
    // changed while write() runs can still affect what is saved.
    VeskCore::ProgressBar* progress = nullptr;
    QVector<WorkspaceCameraPtr> cameras;
    // The engine cameras whose descriptors the file must hold.
    std::vector<DozuViD::Camera*> oriented;
    QVector<WorkspacePointCloudPtr> sparse;
    QVector<WorkspaceStereoPointCloudPtr> dense;
    QVector<WorkspaceStereoMeshPtr> meshes;
    QVector<WorkspaceStereoTexturedMeshPtr> texturedMeshes;
    QVector<WorkspaceControlPointPtr> controlPoints;
    QVector<WorkspaceDistancePtr> distances;
    QVector<WorkspaceDrawingElementPtr> drawings;
    std::unique_ptr<WorkspaceSerializer> root;
    // The folder of temporary photos gathered into the project's folder;
    // empty when none are.
    std::string photoTemp;
};

WorkspaceAsyncSaver::WorkspaceAsyncSaver(WorkspaceDocumentInterface* document, const QString& filePath,
                                         bool userRequested, bool onASeparateThread)
    : mDocument(document), mFilePath(filePath), mUserRequested(userRequested), mOnASeparateThread(onASeparateThread)
{
}

WorkspaceAsyncSaver::~WorkspaceAsyncSaver() = default;

void WorkspaceAsyncSaver::takeSnapshot()
{
    // Dropping the old snapshot first means that, without a document, write() finds none and
    // reports that there is no project to save. The new one is stored only when it is complete.
    mSnapshot.reset();
    if (!mDocument)
        return;
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->progress = &mDocument->context().progress();
    snapshot->cameras = mDocument->getCameras(true);
    for (const WorkspaceCameraPtr& c : mDocument->getCameras(false))
        if (c && c->getCamera() && c->getCamera()->isOriented())
            snapshot->oriented.push_back(c->getCamera().get());
    snapshot->sparse = mDocument->pointClouds();
    snapshot->dense = mDocument->stereoPointClouds();
    snapshot->meshes = mDocument->stereoMeshes();
    snapshot->texturedMeshes = mDocument->stereoTexturedMeshes();
    snapshot->controlPoints = mDocument->controlPoints();
    snapshot->distances = mDocument->distances();
    snapshot->drawings = mDocument->drawingElements();

    VeskCore::Settings* settings = mDocument->context().settings();
    // A save the user did not ask for stores image paths in every case. One the user asked for
    // does so only when "SaveImagesAsPaths" exists and is true; with missing settings or a missing
    // key, asPaths becomes false and no photos are gathered either.
    bool asPaths = true;
    if (mUserRequested)
        asPaths = settings && settings->contains("Application", "SaveImagesAsPaths") &&
                  settings->getBool("Application", "SaveImagesAsPaths");
    for (const WorkspaceCameraPtr& c : snapshot->cameras)
        if (c)
            c->setSaveImageAsPath(asPaths);
    // An unset folder of temporary images means there is nothing to gather.
    if (asPaths && settings && settings->contains("Directories", "Temp"))
        snapshot->photoTemp = settings->getString("Directories", "Temp");

    auto root = std::make_unique<WorkspaceSerializer>();
    root->setCameras(snapshot->cameras);
    root->setPointClouds(snapshot->sparse);
    root->setStereoPointClouds(snapshot->dense);
    root->setStereoMeshes(snapshot->meshes);
    root->setStereoTexturedMeshes(snapshot->texturedMeshes);
    root->setControlPoints(snapshot->controlPoints);
    root->setDistances(snapshot->distances);
    root->setDrawingElements(snapshot->drawings);
    root->setBoundingBox(mDocument->workspaceBox());
    root->setRenderingReferenceSystem(mDocument->renderingReferenceTranslation(),
                                      mDocument->renderingReferenceScale(), mDocument->renderingReferenceRotation());
    root->setUnitOfMeasurement(mDocument->unitOfMeasurement());
    root->setProjectionMethod(mDocument->projectionMethod());
    root->setCameraKeyPoints(mDocument->cameraKeyPoints());
    root->collectOrphanCameras();
    snapshot->root = std::move(root);
    mSnapshot = std::move(snapshot);
}

void WorkspaceAsyncSaver::copyPhotosIntoProjectFolder() const
{
    // Needs a snapshot, which write() has checked before calling this.
    const std::string& temp = mSnapshot->photoTemp;
    if (temp.empty())
        return;
    const fs::path projectFolder = fs::absolute(fs::path(mFilePath.toStdString())).parent_path();
    for (const WorkspaceCameraPtr& element : mSnapshot->cameras) {
        if (!element || !element->getCamera())
            continue;
        const fs::path source = element->getCamera()->getImagePath();
        // Only photos in the temporary folder are gathered; those stored elsewhere stay where they
        // are.
        if (source.empty() || !isInside(source, temp))
            continue;
        const fs::path destination = projectFolder / safeFileNameComponent(element->getName());
        std::error_code ec;
        // A photo already at its destination is skipped, since copying a file onto itself is an
        // error.
        if (fs::weakly_canonical(source, ec) == fs::weakly_canonical(destination, ec))
            continue;
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
        VESK_ASSERT(!ec, "WorkspaceAsyncSaver: cannot copy %s to %s.", source.string().c_str(),
                    destination.string().c_str());
    }
}

SaveResult WorkspaceAsyncSaver::save(std::ifstream*& projectStream)
{
    takeSnapshot();
    const SaveResult result = write(projectStream);
    // The document takes the new path only for a save the user asked for and only once the file is
    // in place. mInPlace can be true only if there was a snapshot, so mDocument is not null here.
    // It is tested instead of result.ok because the project has moved even when reading it back
    // fails.
    if (mUserRequested && mInPlace)
        mDocument->_setFilePath(QString::fromStdString(fs::absolute(fs::path(mFilePath.toStdString())).string()));
    return result;
}

SaveResult WorkspaceAsyncSaver::write(std::ifstream*& projectStream)
{
    // Reset first, so that an early return does not leave the value of a previous save for save()
    // to act on.
    mInPlace = false;
    SaveResult result;
    VeskCore::ProgressBar* progress = mSnapshot ? mSnapshot->progress : &ApplicationContext::quiet().progress();
    auto finish = [&] {
        // The progress display is started and finished here only for a save on a separate thread;
        // otherwise this method leaves both to others. Every return path has to call finish().
        if (mOnASeparateThread)
            progress->finish();
    };
    if (mOnASeparateThread) {
        progress->start("Saving Workspace", false, false);
        progress->resetTicks(0, "Saving Workspace...");
        progress->update("Saving Workspace...");
    }
    if (!mSnapshot) {
        result.reason = "there is no project to save";
        finish();
        return result;
    }
    const Snapshot& snapshot = *mSnapshot;
    const std::string target = mFilePath.toStdString();

    // The descriptors must be in memory (or copied from the previous file)
    // before that file can be replaced.
    const QVector<WorkspacePointCloudPtr>& sparse = snapshot.sparse;
    VeskCore::Pointer0<DozuViD::PointCloud> cloud = sparse.isEmpty() || !sparse[0] ? nullptr : sparse[0]->getPointCloud();
    // Only the first sparse cloud has a descriptors block. Descriptors not yet in memory are
    // fetched from the previous file while its stream is still open.
    if (cloud && projectStream && !cloud->hasFeaturePointsForAllCameras())
        WorkspaceAsyncLoader::loadSparseDescriptors(cloud.get(), snapshot.oriented, projectStream);
    // When this stays false, the block is copied from the previous file further down, if it has a
    // usable one.
    const bool descriptorsInMemory = cloud && cloud->hasFeaturePointsForAllCameras();

    // A job that writes the project in several steps (a batch job) holds
    // its lock: the save is refused rather than replace the project in the
    // middle of the job.
    const ProjectLock lock(mFilePath, ProjectLock::Save);
    if (!lock.isHeld()) {
        result.reason = "cannot save " + target + ": " + lock.reason().toStdString();
        VESK_FAIL("WorkspaceAsyncSaver: %s", result.reason.c_str());
        finish();
        return result;
    }

    // A whole project a killed save left is kept before this save
    // replaces the file it is in; an incomplete one goes.
    QString interrupted;
    if (WorkspaceAsyncLoader::recoverInterruptedSave(mFilePath, &interrupted, true))
        VeskCore::logLine("WorkspaceAsyncSaver: ", interrupted.toStdString());

    // A name of its own, locked until this save has ended.
    SavingFile saving(target);
    if (!saving.isOpen()) {
        result.reason = "cannot create a file beside " + target + ": " + std::strerror(saving.error());
        VESK_FAIL("WorkspaceAsyncSaver: %s", result.reason.c_str());
        finish();
        return result;
    }
    const std::string written = saving.path();
    // CheckedFile takes over the descriptor and closes it, while the SavingFile object stays alive
    // until write() returns.
    CheckedFile output(saving.release());
    std::ostream file(&output);
    // A failure says what could not be written and, when a write failed,
    // the system's reason.
    auto fail = [&](const char* what) {
        // The text is put together before the file is closed and removed. Every use of this lambda
        // comes before projectStream is closed and before the rename, so after such a failure the
        // caller still has its stream and the target file is untouched.
        std::string text = std::string("could not ") + what;
        text += " into " + written;
        if (output.error() != 0)
            text += ": " + output.reason();
        VESK_FAIL("WorkspaceAsyncSaver: %s", text.c_str());
        result.reason = text;
        output.close();
        std::remove(written.c_str());
        finish();
        return result;
    };

    ProjectFile::Header header;
    const QVector<WorkspaceStereoPointCloudPtr>& dense = snapshot.dense;
    // One sparse block at most, one per dense cloud and one for checksums: with a sparse cloud,
    // two dense clouds and checksums on, 1 + 2 + 1 = 4.
    header.blockCount = (sparse.isEmpty() ? 0 : 1) + static_cast<std::uint64_t>(dense.size()) +
                        (mWritesChecksums ? 1 : 0);
    header.checksums = mWritesChecksums ? ProjectChecksums::kVersion : 0;
    std::vector<ProjectFile::BlockEntry> entries(static_cast<std::size_t>(header.blockCount));
    // This header and the empty entries only reserve space. Offsets and lengths are filled in as
    // the blocks are written, and the number of entries must not change from here on, because the
    // data follows directly after the table.
    ProjectFile::writeHeader(file, header);
    ProjectFile::writeEntries(file, entries);

    copyPhotosIntoProjectFolder();
    WorkspaceSerializer* root = snapshot.root.get();

    ChecksumOwners owners;
    owners.own(root, 1);
    using Kind = ProjectChecksums::Kind;
    // The order of registration matters for shared objects. If the first two cameras, owners 2 and
    // 3, share a calibration, it belongs to owner 2; a reference to it from owner 3's records then
    // keeps owner 2 from being left out.
    for (const WorkspaceCameraPtr& c : snapshot.cameras) {
        if (!c)
            continue;
        const VeskCore::Pointer0<DozuViD::Camera> camera = c->getCamera();
        owners.add(Kind::Camera, c->getName(),
                   {c.get(), camera.get(), camera ? camera->getCalibration().get() : nullptr});
    }
    for (const WorkspacePointCloudPtr& c : sparse) {
        if (!c)
            continue;
        const VeskCore::Pointer0<DozuViD::PointCloud> engine = c->getPointCloud();
        const std::int64_t index = owners.add(Kind::SparseCloud, c->getName(), {c.get(), engine.get()});
        // The points are registered one by one, so that their records count towards the cloud
        // wherever they appear in the stream.
        if (engine)
            for (const DozuViD::Point* p : engine->getPoints())
                owners.own(p, index);
    }
    std::vector<std::int64_t> denseOwners;
    // A null element also gets an entry, the root's index, so that positions here match those in
    // dense when the blocks are written.
    for (const WorkspaceStereoPointCloudPtr& c : dense)
        denseOwners.push_back(c ? owners.add(Kind::DenseCloud, c->getName(), {c.get(), c->getStereoPointCloud().get()})
                                : 1);
    for (const WorkspaceStereoMeshPtr& m : snapshot.meshes)
        if (m)
            owners.add(Kind::Mesh, m->getName(), {m.get(), m->getStereoMesh().get(), m->getSecondaryMesh().get()});
    for (const WorkspaceStereoTexturedMeshPtr& m : snapshot.texturedMeshes)
        if (m)
            owners.add(Kind::TexturedMesh, m->getName(), {m.get(), m->getStereoTexturedMesh().get()});
    for (const WorkspaceControlPointPtr& p : snapshot.controlPoints)
        if (p)
            owners.add(Kind::ControlPoint, p->getName(), {p.get()});
    for (const WorkspaceDistancePtr& d : snapshot.distances)
        if (d)
            owners.add(Kind::Distance, d->getName(), {d.get()});
    for (const WorkspaceDrawingElementPtr& d : snapshot.drawings)
        if (d)
            owners.add(Kind::Drawing, d->getName(), {d.get()});
    VeskCore::RecordGroups groups;
    // The callback refers to the local owners object, which therefore has to exist for as long as
    // groups can call it.
    groups.owner = [&owners](const VeskCore::Object* o) { return owners.ownerOf(o); };

    const std::uint64_t p0 = static_cast<std::uint64_t>(file.tellp());
    // An exception from the object stream is turned into an ordinary failure, so that the
    // unfinished file is removed and the progress display ends.
    try {
        VeskCore::OutStream out(written);
        out.insert(root);
        if (mWritesChecksums)
            out.setRecordGroups(&groups);
        if (!out.save(file, ProjectFile::kVersionTag, 2) || !file)
            return fail("write the project's objects");
    } catch (const std::exception& e) {
        VeskCore::logLine("WorkspaceAsyncSaver: ", e.what());
        return fail("write the project's objects");
    }
    header.streamLength = static_cast<std::uint64_t>(file.tellp()) - p0;
    // The records begin behind the version tag, so its length is added to the start of the stream;
    // the tag itself is covered by the frame's checksum. Without checksums, groups is empty and
    // this adds no ranges.
    owners.addStream(groups, p0 + std::strlen(ProjectFile::kVersionTag));

    // Index of the next free table entry. Entries are taken in the order in which the blocks are
    // written: descriptors, dense clouds, checksums.
    std::size_t next = 0;
    if (cloud) {
        ProjectFile::BlockEntry& entry = entries[next++];
        entry.kind = ProjectFile::kSparseDescriptorsBlock;
        entry.offset = static_cast<std::uint64_t>(file.tellp());
        // Summing starts before the block record is written, so the checksum covers the same bytes
        // as the entry's offset and length: record and payload.
        output.startChecksum();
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
            // Reached when memory holds the descriptors of all cameras, or when the previous file
            // offers no usable block; in that second case whatever memory holds is written.
            DozuViD::PointCloud::CameraList cameras;
            for (const WorkspaceCameraPtr& c : snapshot.cameras)
                if (c)
                    cameras.push_back(c->getCamera());
            ok = cloud->savePointsDescriptors(cameras, file, 1, 1);
            if (ok)
                cloud->releaseFeaturePoints();
        }
        if (!ok || !file)
            return fail("write the points descriptors");
        file.flush();
        const std::uint32_t crc = output.stopChecksum();
        entry.length = static_cast<std::uint64_t>(file.tellp()) - entry.offset;
        // The descriptors get an owner of their own without any objects, so damage to this block
        // is told apart from damage to the cloud's records.
        owners.addBlock(owners.add(Kind::Descriptors, sparse[0]->getName(), {}), entry.offset, entry.length, crc);
    }

    for (int d = 0; d < dense.size(); ++d) {
        const WorkspaceStereoPointCloudPtr& element = dense[d];
        ProjectFile::BlockEntry& entry = entries[next++];
        entry.kind = ProjectFile::kDenseDataBlock;
        entry.offset = static_cast<std::uint64_t>(file.tellp());
        file.flush();
        output.startChecksum();
        if (element->getName().size() > 127)
            return fail("save a dense cloud whose name is longer than 127 bytes");
        const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element->getStereoPointCloud();
        if (!ProjectFile::writeRecord(file, {element->getName(), 3}) || !cloud || !cloud->writeDenseData(file, 1, 3))
            return fail("write the dense data");
        file.flush();
        const std::uint32_t crc = output.stopChecksum();
        entry.length = static_cast<std::uint64_t>(file.tellp()) - entry.offset;
        // The block goes to the same owner as the element's records, so damage to either one
        // counts against the same dense cloud.
        owners.addBlock(denseOwners[static_cast<std::size_t>(d)], entry.offset, entry.length, crc);
    }

    if (mWritesChecksums) {
        // The last block: its place is known before its content, so the
        // frame's checksum can cover the final header and table.
        ProjectFile::BlockEntry& entry = entries[next++];
        entry.kind = ProjectFile::kChecksumsBlock;
        entry.offset = static_cast<std::uint64_t>(file.tellp());
        // The frame's range is added before payloadSize() is called so that the size includes it.
        // Its length and checksum are still 0 and are set through ranges.back() below, so no other
        // range may be added in between.
        owners.addBlock(0, 0, 0, 0);
        ProjectChecksums& sums = owners.sums;
        entry.length = ProjectFile::kRecordBytes + sums.payloadSize();
        std::ostringstream frame;
        // Builds in memory the bytes the file will finally begin with: header, table and version
        // tag. The header and entries must not change after this, or the rewrite below would no
        // longer match the checksum.
        ProjectFile::writeHeader(frame, header);
        ProjectFile::writeEntries(frame, entries);
        frame << ProjectFile::kVersionTag;
        const std::string frameBytes = frame.str();
        ProjectChecksums::Range& frameRange = sums.ranges.back();
        frameRange.length = frameBytes.size();
        frameRange.crc = VeskCore::crc32c(frameBytes.data(), frameBytes.size());
        const ProjectFile::BlockRecord record{ProjectChecksums::kBlockName, ProjectChecksums::kVersion};
        ProjectFile::writeRecord(file, record);
        const std::string payload = sums.payload(record);
        file.write(payload.data(), static_cast<std::streamsize>(payload.size()));
        if (!file)
            return fail("write the checksums");
    }

    // Clearing the stream's state cannot hide a failed write, because CheckedFile keeps its error
    // and close() reports it.
    file.clear();
    file.seekp(0);
    ProjectFile::writeHeader(file, header);
    ProjectFile::writeEntries(file, entries);
    file.flush();
    // close() also flushes the file to the disk. This has to come before the rename, so that the
    // project's name does not point to content that a power loss could still take away.
    if (!file || !output.close())
        return fail("write the file");

    // The descriptors have been copied by now, so the old stream is no longer needed. It is
    // deleted here on the caller's behalf, so a copy of the pointer kept elsewhere becomes
    // invalid.
    if (projectStream) {
        projectStream->close();
        delete projectStream;
        projectStream = nullptr;
    }
    // The new file lies beside the target, so the rename replaces it in one step. If that fails,
    // the written file is not removed, unlike in the failures above: it is a complete project, and
    // the message names it.
    bool inPlace = std::rename(written.c_str(), target.c_str()) == 0;
    if (!inPlace) {
        // errno is saved at once because building the message could change it.
        const int error = errno;
        result.reason = "cannot put " + written + " in place of " + target + ": " + std::strerror(error);
        VeskCore::logLine("WorkspaceAsyncSaver warning: ", result.reason,
                          ". Please save with a different name or close the other software that is keeping the "
                          "file opened.");
    } else {
        // Flushes the folder entry so that the rename itself survives a power loss. A failure here
        // does not fail the save.
        syncPath(fs::absolute(fs::path(target)).parent_path().string(), true);
    }

    finish();
    mInPlace = inPlace;
    // The target is opened even when the rename failed, so the caller then gets a stream on the
    // project that was there before, if there is one. The stream is handed over whatever its
    // state, and the caller owns it.
    auto reopened = std::make_unique<std::ifstream>(target, std::ios::binary);
    const bool good = reopened->good();
    projectStream = reopened.release();
    if (inPlace && !good)
        result.reason = "cannot read " + target + " back";
    // Success needs both steps. With the file in place but unreadable, ok is false while mInPlace
    // stays true.
    result.ok = inPlace && good;
    return result;
}
