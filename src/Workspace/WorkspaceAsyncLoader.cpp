/*
 * Opens a project file into mRoot. load first deals with what an interrupted save left behind;
 * readFile then checks the header, the block table and the checksums before it parses the object
 * stream, takes the root object and binds each dense-data block to its point-cloud element by
 * name. Sparse descriptors are left for loadSparseDescriptors, which reads them from a stream over
 * the project file. Failure reasons go to mError and damage found by checksum to mDamage.
 * settleInterruptedSave asks the user about a leftover save and has to come before load.
 */
#include "Workspace/ToEnginePath.h"
#include "Workspace/WorkspaceAsyncLoader.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/internal/ProjectChecksums.h"
#include "Workspace/internal/ProjectFileFormat.h"
#include "Workspace/internal/SavingFile.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include <unistd.h>

namespace {

const char kRootError[] =
    "WorkspaceAsyncLoader error: failed to get stream root object. Problably a newer version!";

std::uint64_t streamSize(std::istream& in)
{
    // Measures by seeking to the end and back, so the caller's read position is kept. A stream
    // that has already failed tells -1 and counts as 0 bytes.
    const std::streampos here = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

// The list without its null entries (elements left out of a load).
template <class T>
QVector<VeskCore::Pointer0<T>> withoutNulls(const QVector<VeskCore::Pointer0<T>>& list)
{
    QVector<VeskCore::Pointer0<T>> kept;
    for (const VeskCore::Pointer0<T>& e : list)
        if (e)
            kept.append(e);
    return kept;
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

// On success the caller receives a stream it has to delete. On false projectStream is left
// untouched and mError says why.
bool WorkspaceAsyncLoader::load(std::ifstream*& projectStream)
{
    VeskCore::ProgressBar* progress = &mContext.progress();
    progress->start("Loading Workspace", false, false);
    progress->resetTicks(0, "Loading Workspace...");
    const std::string path = toEnginePath(mFilePath);
    mError.clear();
    QString interrupted;
    // Done before the project is opened and without a question to the user. The return value only
    // says that leftovers were found, which is when there is something to log.
    if (recoverInterruptedSave(mFilePath, &interrupted))
        VeskCore::logLine("WorkspaceAsyncLoader: ", interrupted.toStdString());
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // Copied at once, since the logging that follows may make calls that change errno.
        const int error = errno;
        VESK_FAIL("WorkspaceAsyncLoader: cannot open %s: %s", path.c_str(), std::strerror(error));
        mError = "it cannot be opened (" + QString::fromLocal8Bit(std::strerror(error)) + ")";
        progress->finish();
        return false;
    }
    bool read = false;
    // Parsing damaged bytes can throw. The exception ends here as a plain failure, and mError is
    // cleared so that the general text below is used instead of a half-finished reason.
    try {
        read = readFile(file);
    } catch (const std::exception&) {
        VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
        mError.clear();
        read = false;
    }
    progress->finish();
    if (!read) {
        // The checksum checks return false without setting mError, because their findings are in
        // mDamage; they get this general text.
        if (mError.isEmpty())
            mError = "the file is damaged";
        // readFile can fail after it has taken the root, for example on a dense block, so a partly
        // filled project is dropped here.
        mRoot = nullptr;
        return false;
    }
    // A second, fresh stream for later reads, as the local one ends with this method. It is opened
    // before anything is handed over, so a failure here still counts as a failed load.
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
    // Only the first object can be the root. The cast gives null for another type, and a
    // serializer further back is not looked for.
    mRoot = objects.empty() ? nullptr : dynamic_cast<WorkspaceSerializer*>(objects.front().get());
    if (!mRoot) {
        VeskCore::logLine(kRootError);
        mError = "it holds no project";
        return false;
    }
    // The root was found, so the list holds at least one object and size() - 1 cannot wrap around.
    VESK_ASSERT(objects.size() <= 1, "WorkspaceAsyncLoader: %zu object(s) beside the project root were ignored.",
                objects.size() - 1);
    return true;
}

// Decides what damage means for the load. Nothing damaged gives true with the three output lists
// unchanged. Damage that may be left out, when the caller asked for that, gives true with the
// lists filled for readFile to apply. Any other case gives false.
bool WorkspaceAsyncLoader::leaveOutDamaged(std::istream& file, const ProjectChecksums& sums,
                                           std::set<std::uint64_t>& skippedBlocks,
                                           std::vector<std::pair<std::uint64_t, std::uint64_t>>& cutRecords,
                                           std::vector<std::pair<std::uint32_t, std::uint32_t>>& absentIds)
{
    const std::string path = mFilePath.toStdString();
    std::vector<std::uint32_t> damaged;
    if (!sums.damagedOwners(file, damaged)) {
        VeskCore::logLine("WorkspaceAsyncLoader error: ", path, " cannot be read whole.");
        return false;
    }
    if (damaged.empty())
        return true;
    // Starts true and is turned off by the first owner that the rest depends on. Of two damaged
    // owners where one cannot be left out, both are listed and the value is false.
    mDamage.restCanOpen = true;
    for (std::uint32_t owner : damaged) {
        const ProjectChecksums::Owner& o = sums.owners[owner];
        mDamage.lines << QString::fromStdString(ProjectChecksums::damagedLine(o));
        mDamage.restCanOpen = mDamage.restCanOpen && o.canBeLeftOut;
        VeskCore::logLine("WorkspaceAsyncLoader error: ", path, ": ", ProjectChecksums::damagedLine(o), ".");
    }
    // mDamage is complete before this return, so after a refused load the caller can still see
    // what is damaged and whether the rest could be opened.
    if (!mLeaveOutDamaged || !mDamage.restCanOpen)
        return false;
    const std::set<std::uint32_t> out(damaged.begin(), damaged.end());
    for (const ProjectChecksums::Range& range : sums.ranges) {
        if (!out.count(range.owner))
            continue;
        // A first id of 0 marks a data block, which readFile later skips by its offset in the
        // block table. Other ranges are records inside the object stream: their bytes are cut out
        // and their ids are declared absent.
        if (range.firstId == 0) {
            skippedBlocks.insert(range.offset);
        } else {
            cutRecords.emplace_back(range.offset, range.length);
            absentIds.emplace_back(range.firstId, range.lastId);
        }
    }
    // Filled only when parts really are left out; readFile takes a list that is not empty as the
    // sign to remove null elements.
    mLeftOut = mDamage.lines;
    VeskCore::logLine("WorkspaceAsyncLoader: ", path, " is opened without what is damaged in it.");
    return true;
}

bool WorkspaceAsyncLoader::readFile(std::ifstream& file)
{
    const std::uint64_t fileSize = streamSize(file);
    // Reset before the first return, so a load that fails early does not show the findings of a
    // previous one.
    mIsLatest = false;
    mHadChecksums = false;
    mDamage = Damage();
    mLeftOut.clear();
    if (fileSize == 0) {
        VESK_FAIL("WorkspaceAsyncLoader error: %s is empty.", qUtf8Printable(mFilePath));
        mError = "the file is empty";
        return false;
    }
    ProjectFile::Header header;
    bool magic = false;
    // Two separate answers: magic tells the framed form from the older one, wholeHeader whether
    // the header could be read in full. Magic without a whole header is a project cut short and
    // must not be tried as an older file.
    const bool wholeHeader = ProjectFile::readHeader(file, header, magic);

    if (!magic) {
        // Older form: the whole file is a bare object stream.
        VeskCore::InStream in(toEnginePath(mFilePath));
        in.setContext(&mContext);
        if (!in.loadFromFile(ProjectFile::kVersionTag, 1)) {
            VESK_FAIL("WorkspaceAsyncLoader error: %s is neither a project file nor a readable older project.",
                      qUtf8Printable(mFilePath));
            mError = "it is not a project file";
            return false;
        }
        if (!takeRoot(in))
            return false;
        VeskCore::logLine("WorkspaceAsyncLoader: ", mFilePath.toStdString(),
                          " is of the older form without checksums: damage in it cannot be found.");
        // This form has no block table, so the version of the stream alone decides.
        mIsLatest = in.getVersion() == ProjectFile::kVersionTag;
        return true;
    }

    // The table and the stream must fit the file before anything is read.
    if (!wholeHeader || !ProjectFile::frameFits(fileSize, header)) {
        VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
        mError = "the project file is cut short or damaged";
        return false;
    }
    // A seek on a failed stream does nothing, so the flags are cleared before each new position is
    // set.
    file.clear();
    file.seekg(static_cast<std::streamoff>(ProjectFile::kHeaderBytes));
    std::vector<ProjectFile::BlockEntry> entries;
    if (!ProjectFile::readEntries(file, header.blockCount, entries)) {
        VeskCore::logLine("WorkspaceAsyncLoader error. File can be corrupted.");
        mError = "the project file is cut short or damaged";
        return false;
    }

    // The checksums, when the file has them, are checked before anything
    // is read: a damaged part fails the load with its name, or is left out
    // when the caller asked for that and the rest does not depend on it.
    std::set<std::uint64_t> skippedBlocks;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cutRecords; // file offset, length
    std::vector<std::pair<std::uint32_t, std::uint32_t>> absentIds;
    // Searched from the back, so the last checksums entry counts if the table has more than one.
    const auto sumsEntry = std::find_if(entries.rbegin(), entries.rend(), [](const ProjectFile::BlockEntry& e) {
        return e.kind == ProjectFile::kChecksumsBlock;
    });
    const std::string path = mFilePath.toStdString();
    // Only a file with neither a table entry nor a mark in its header passes as one saved without
    // checksums. A header that announces them while the entry is gone is treated as damage.
    if (sumsEntry == entries.rend() && header.checksums == 0) {
        VeskCore::logLine("WorkspaceAsyncLoader: ", path,
                          " has no checksums (it was saved before they were written): damage in it cannot be found.");
    } else {
        mHadChecksums = true;
        ProjectChecksums sums;
        // Set beforehand because the && below does not call read when the entry is missing, and
        // the log line still needs a reason.
        std::string why = "the header announces them, but the block table has none";
        const bool read = sumsEntry != entries.rend() && sums.read(file, *sumsEntry, fileSize, why);
        if (!read && sums.unknownVersion()) {
            // A later writer's checksums: this reader cannot check them.
            mHadChecksums = false;
            VeskCore::logLine("WorkspaceAsyncLoader: the checksums of ", path, " are not checked: ", why, ".");
        } else if (!read) {
            mDamage.lines << "the project file's checksums are damaged";
            VeskCore::logLine("WorkspaceAsyncLoader error: ", path, ": the project file's checksums are damaged (",
                              why, ").");
            return false;
        } else if (!leaveOutDamaged(file, sums, skippedBlocks, cutRecords, absentIds)) {
            return false;
        }
    }

    VeskCore::InStream in(toEnginePath(mFilePath));
    in.setContext(&mContext);
    bool streamRead;
    // The object stream follows the block table directly: with three blocks it starts after the
    // header and three entries.
    const std::uint64_t streamStart = ProjectFile::kHeaderBytes + header.blockCount * ProjectFile::kEntryBytes;
    file.clear();
    file.seekg(static_cast<std::streamoff>(streamStart));
    if (cutRecords.empty()) {
        streamRead = in.load(file, header.streamLength, ProjectFile::kVersionTag, 1);
    } else {
        // The stream without the records of the parts left out; references
        // to them read as null.
        std::string bytes(static_cast<std::size_t>(header.streamLength), '\0');
        file.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
        if (!file)
            return false;
        // The loop below walks forward through the stream once, so the cuts have to come in file
        // order.
        std::sort(cutRecords.begin(), cutRecords.end());
        std::string kept;
        std::uint64_t at = 0;
        // With streamStart 100, a stream of 50 bytes and the cuts (110, 5) and (130, 10), it keeps
        // bytes 0 to 9, sets at to 15, keeps 15 to 29 and sets at to 40. The append after the loop
        // adds 40 to 49, which makes 35 bytes.
        for (const auto& cut : cutRecords) {
            // Refuses a cut that overlaps the one before it or reaches outside the stream; the
            // unsigned subtraction below would wrap around otherwise.
            if (cut.first < streamStart + at || cut.first + cut.second > streamStart + bytes.size())
                return false;
            kept.append(bytes, static_cast<std::size_t>(at), static_cast<std::size_t>(cut.first - streamStart - at));
            at = cut.first + cut.second - streamStart;
        }
        kept.append(bytes, static_cast<std::size_t>(at), std::string::npos);
        bytes.clear();
        std::istringstream rest(kept);
        // Has to be set before load, which is where the references to the missing records are met.
        in.setAbsentIds(absentIds);
        // The length is that of the shortened copy; header.streamLength still counts the records
        // that were cut.
        streamRead = in.load(rest, kept.size(), ProjectFile::kVersionTag, 1);
    }
    if (!streamRead) {
        VeskCore::logLine(kRootError);
        mError = "its project data cannot be read (damaged, or written by a newer version)";
        return false;
    }
    if (!takeRoot(in))
        return false;
    mIsLatest = in.getVersion() == ProjectFile::kVersionTag;
    // Elements whose records were cut are null in these lists, and the code that walks the project
    // should not meet them. A load with nothing left out keeps its lists as they were read.
    if (!mLeftOut.isEmpty()) {
        mRoot->setCameras(withoutNulls(mRoot->cameras()));
        mRoot->setPointClouds(withoutNulls(mRoot->pointClouds()));
        mRoot->setStereoPointClouds(withoutNulls(mRoot->stereoPointClouds()));
        mRoot->setStereoMeshes(withoutNulls(mRoot->stereoMeshes()));
        mRoot->setStereoTexturedMeshes(withoutNulls(mRoot->stereoTexturedMeshes()));
        mRoot->setControlPoints(withoutNulls(mRoot->controlPoints()));
        mRoot->setDistances(withoutNulls(mRoot->distances()));
        mRoot->setDrawingElements(withoutNulls(mRoot->drawingElements()));
    }

    for (const ProjectFile::BlockEntry& entry : entries) {
        if (entry.kind != ProjectFile::kSparseDescriptorsBlock && entry.kind != ProjectFile::kDenseDataBlock)
            continue;
        // Matches the offsets that leaveOutDamaged collected, so no byte of a damaged block is
        // interpreted.
        if (skippedBlocks.count(entry.offset))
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
            // Only the record's head has been read at this point. That is enough to fail the load
            // on a broken record, while the descriptors themselves stay in the file until
            // loadSparseDescriptors asks for them.
            if (mRoot->pointClouds().isEmpty())
                VeskCore::logLine("WorkspaceAsyncLoader error: could not bind data for object ", record.name, "!");
            continue;
        }
        // Dense data belongs to the dense point-cloud element of that name.
        WorkspaceStereoPointCloud* owner = nullptr;
        for (const WorkspaceStereoPointCloudPtr& element : mRoot->stereoPointClouds())
            if (element && element->getName() == record.name) {
                // The first element with the name takes the data; later ones of the same name are
                // not considered.
                owner = element.get();
                break;
            }
        // A block without an element to hold it is logged and passed over, and the load goes on.
        // Only data that has an owner and cannot be read ends the load.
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
        // One block of another payload version, or a header version other than 1, is enough to
        // mark the project as not the latest form, even when the object stream itself is current.
        if (record.payloadVersion != 3 || header.version != 1)
            mIsLatest = false;
    }
    return true;
}

// True means that the cloud has feature points for all cameras at the end, either because it had
// them before the call or because the blocks supplied them. Reading every block without an error
// is not enough by itself.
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
        // The stream may stand anywhere when it arrives; reading starts again at the header.
        stream->seekg(0);
        ProjectFile::Header header;
        bool magic = false;
        if (!ProjectFile::readHeader(*stream, header, magic)) {
            VeskCore::logLine("Error loading stream");
            return false;
        }
        const std::uint64_t size = streamSize(*stream);
        // A file of the older form has no blocks to take descriptors from, so here it is a
        // failure, unlike in readFile.
        if (!magic || header.blockCount == 0 || !ProjectFile::frameFits(size, header))
            return false;
        std::vector<ProjectFile::BlockEntry> entries;
        if (!ProjectFile::readEntries(*stream, header.blockCount, entries))
            return false;
        for (const ProjectFile::BlockEntry& entry : entries) {
            if (entry.kind != ProjectFile::kSparseDescriptorsBlock)
                continue;
            std::string damage;
            // Checked before the payload reaches the cloud, so a damaged block is not loaded into
            // it. Blocks earlier in the table may already have been loaded when this fails.
            if (!ProjectChecksums::blockIntact(*stream, size, header, entries, entry, damage)) {
                VeskCore::logLine("WorkspaceAsyncLoader error: ", damage, ".");
                return false;
            }
            ProjectFile::BlockRecord record;
            // The check above works on the same stream, so the flags and the position are set anew
            // for the record.
            stream->clear();
            if (entry.offset > size || !stream->seekg(static_cast<std::streamoff>(entry.offset)) ||
                !ProjectFile::readRecord(*stream, record))
                return false;
            // Continues right where readRecord stopped, at the start of the payload, so nothing
            // may move the stream in between.
            cloud->loadPointsDescriptors(list, *stream, static_cast<std::int64_t>(header.version),
                                         static_cast<std::int64_t>(record.payloadVersion));
        }
    } catch (const std::exception&) {
        VeskCore::logLine("Error loading stream");
        return false;
    }
    return cloud->hasFeaturePointsForAllCameras();
}

// Finds a free name beside the project and creates nothing. It gives an empty string when all 999
// names are taken, which the callers have to expect.
QString WorkspaceAsyncLoader::recoveredPath(const QString& projectPath)
{
    namespace fs = std::filesystem;
    const fs::path target(projectPath.toStdString());
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        const std::string suffix = n == 1 ? ".recovered" : ".recovered-" + std::to_string(n);
        // For scan.ext the first candidate is scan.recovered.ext, the second scan.recovered-2.ext.
        // The extension stays last, so the copy keeps the project's file type.
        const fs::path candidate = target.parent_path() / (target.stem().string() + suffix + target.extension().string());
        if (!fs::exists(candidate, ec))
            return QString::fromStdString(candidate.string());
    }
    return {};
}

// True says that leftovers were found, not that each could be moved or removed; the report has one
// message for each file and is set to an empty text when there are none.
bool WorkspaceAsyncLoader::recoverInterruptedSave(const QString& projectPath, QString* report, bool removeIncomplete,
                                                  QStringList* keptAside)
{
    const std::vector<std::string> files = SavingFile::interruptedSaves(projectPath.toStdString());
    QStringList messages;
    for (const std::string& file : files)
        messages << recoverInterruptedFile(projectPath, file, removeIncomplete, keptAside);
    if (report)
        *report = messages.join('\n');
    return !files.empty();
}

QString WorkspaceAsyncLoader::recoverInterruptedFile(const QString& projectPath, const std::string& saving,
                                                     bool removeIncomplete, QStringList* keptAside)
{
    const QString savingName = QString::fromStdString(saving);
    // Read before the file is removed or renamed, since afterwards nothing is left under this name
    // to ask for its time.
    const QString written = QFileInfo(savingName).lastModified().toString(Qt::ISODate);
    if (!ProjectFile::isCompleteFile(saving)) {
        // When removal was not asked for, or unlink fails, control goes on to the second message,
        // which says that the file is still there.
        if (removeIncomplete && ::unlink(saving.c_str()) == 0)
            return "a save of " + projectPath + " was interrupted (" + written + ") and left the incomplete file " +
                   savingName + ", which is removed; the project itself is the one saved before it.";
        return "a save of " + projectPath + " was interrupted (" + written + ") and left the incomplete file " +
               savingName + "; the project itself is the one saved before it, and the next save removes that file.";
    }
    // A complete file the save had no time to put in place: kept under a
    // name of its own.
    const QString kept = recoveredPath(projectPath);
    if (!kept.isEmpty() && std::rename(saving.c_str(), kept.toStdString().c_str()) == 0) {
        // Listed only once the rename has succeeded, so each name in keptAside is one the file
        // really has.
        if (keptAside)
            *keptAside << kept;
        return "a save of " + projectPath + " was interrupted (" + written +
               ") after it had written the whole project, but before it was put in place; that newer "
               "project is kept as " + kept + ".";
    }
    const int error = errno;
    return "a save of " + projectPath + " was interrupted (" + written + ") after it had written the whole project to " +
           savingName + ", which could not be kept under another name (" +
           QString::fromLocal8Bit(std::strerror(error)) + "); copy it before saving this project again.";
}

// Has to run before load, whose own recovery step tries to move a complete save aside without
// asking and so leaves nothing to offer here.
void WorkspaceAsyncLoader::settleInterruptedSave(const QString& projectPath, UserPrompts& prompts)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A save writes its file whole before it ends: a cut-off one cannot be
    // completed by anything any more.
    std::string newest;
    for (const std::string& saving : SavingFile::interruptedSaves(projectPath.toStdString())) {
        if (ProjectFile::isCompleteFile(saving)) {
            // Each complete save replaces the one found before it, so the choice rests on the
            // order in which interruptedSaves lists them: the last one is offered.
            newest = saving;
        } else if (fs::remove(saving, ec)) {
            VeskCore::logLine("A save of ", projectPath.toStdString(), " was interrupted; its incomplete copy ",
                              saving, " is removed, and the project opens as it was last saved.");
        }
    }
    // Without a complete save there is nothing to offer, and without a project file there is no
    // older version to choose between. Complete saves stay where they are.
    if (newest.empty() || !fs::is_regular_file(projectPath.toStdString(), ec))
        return;
    const QString savingName = QString::fromStdString(newest);
    const auto stamp = [](const QString& path) {
        return QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    };
    // Looked up only for the wording of the question. Nothing is renamed yet; the recovery call at
    // the end searches for a free name again.
    const QString kept = recoveredPath(projectPath);
    const QString text = QString("A save of this project did not finish. The newer save, complete, is %1 (written %2); "
                                 "the older project is %3 (saved %4). Open the newer save?")
                             .arg(savingName, stamp(savingName), projectPath, stamp(projectPath));
    const QString details = QString("The newer save then takes the place of the older file, as the save would have "
                                    "done. Otherwise the older project opens and the newer save is kept as %1.")
                                .arg(kept.isEmpty() ? savingName : kept);
    // QMessageBox's Yes and No.
    constexpr int kYes = 0x00004000, kNo = 0x00010000;
    const int answer = prompts.askLabelledQuestion(text, details, kYes | kNo,
                                                   {{kYes, QStringLiteral("Open the newer save")},
                                                    {kNo, QStringLiteral("Open the older project")}});
    // Every answer other than Yes keeps the older project. The quiet prompts answer No here, so a
    // run without a user never replaces the project file.
    if (answer == kYes) {
        // The rename puts the newer save in the place of the old file. With ec a failure is
        // reported instead of thrown, and the save keeps its name for the recovery step below.
        fs::rename(newest, projectPath.toStdString(), ec);
        if (ec)
            prompts.showError(QString("The newer save %1 could not take the place of %2 (%3); the older project opens "
                                      "and the newer save is kept.")
                                  .arg(savingName, projectPath, QString::fromStdString(ec.message())));
        else
            VeskCore::logLine("The interrupted save ", newest, " takes the place of ", projectPath.toStdString(), ".");
    }
    // The other complete saves (and the newest one when it stays aside)
    // are kept under names of their own.
    QString report;
    // After a successful Yes the chosen save no longer exists under its old name, so this call
    // does not find it again.
    if (recoverInterruptedSave(projectPath, &report))
        VeskCore::logLine("WorkspaceAsyncLoader: ", report.toStdString());
}
