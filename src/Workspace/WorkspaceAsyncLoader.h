#pragma once
// Reads a ".cvn" project file (or an older bare object stream) into a
// project root object, binds its data blocks, and later reads the sparse
// descriptors block on demand from the open file.
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class InStream;
}

class ApplicationContext;
class ProjectChecksums;
class UserPrompts;
class WorkspaceSerializer;

class WorkspaceAsyncLoader {
public:
    // userRequested is only recorded: the document that loads records its
    // file itself. The context's progress display shows the load, and its
    // temporary folder receives the photographs the file carries; it
    // outlives the loader.
    WorkspaceAsyncLoader(const QString& filePath, bool userRequested, const ApplicationContext& context);
    WorkspaceAsyncLoader(const QString& filePath, bool userRequested);
    virtual ~WorkspaceAsyncLoader();
    WorkspaceAsyncLoader(const WorkspaceAsyncLoader&) = delete;
    WorkspaceAsyncLoader& operator=(const WorkspaceAsyncLoader&) = delete;

    // On success the root object is held here and projectStream points to a
    // new read stream on the file, which the caller owns; on failure (with
    // a message in the log) the pointer is left unchanged and nothing the
    // load made is kept. A file that is neither a project nor an older-form
    // object stream with a project root fails.
    bool load(std::ifstream*& projectStream);
    // After a failed load: why, in words for the user ("it is not a project
    // file"); empty after a successful one.
    const QString& errorMessage() const { return mError; }

    WorkspaceSerializer* serializer() const { return mRoot.get(); }
    const QString& filePath() const { return mFilePath; }
    bool isLatest() const { return mIsLatest; }
    bool isLatestFormat() const { return mIsLatest; }
    bool userRequested() const { return mUserRequested; }
    bool isUserRequested() const { return mUserRequested; }

    // What the checksums of the last load found damaged, one line per part
    // ("the dense point cloud 'Dense 1' is damaged"), and whether the rest
    // of the project can be opened without those parts.
    struct Damage {
        QStringList lines;
        bool restCanOpen = false;
    };
    const Damage& damage() const { return mDamage; }
    // A load that finds damaged parts that can be left out opens the rest
    // instead of failing (off by default); leftOut() then names them.
    void setLeaveOutDamaged(bool leaveOut) { mLeaveOutDamaged = leaveOut; }
    const QStringList& leftOut() const { return mLeftOut; }
    // Whether the file of the last load carried checksums (files saved
    // before them do not).
    bool hadChecksums() const { return mHadChecksums; }

    // Reads the descriptors blocks of an open project file into the cloud;
    // true when the cloud then holds the descriptors of all its cameras.
    static bool loadSparseDescriptors(DozuViD::PointCloud* cloud, std::vector<DozuViD::Camera*> cameras,
                                      std::istream* stream);

    // The files saves that were killed left (SavingFile: "<project>.saving-
    // <unique>", or "<project>.saving" of older versions; a save that runs
    // now is left alone): a whole project (see ProjectFile::isCompleteFile)
    // is renamed to "<name>.recovered<ext>" (or ".recovered-2" and so on),
    // so that it is kept; an incomplete one is left, or removed with
    // removeIncomplete (a save, which writes a file of its own). True, with
    // what was found and done in report (a line per file), when there was
    // such a file; keptAside gets the names whole ones are kept under.
    // load() calls it and logs the report.
    static bool recoverInterruptedSave(const QString& projectPath, QString* report, bool removeIncomplete = false,
                                       QStringList* keptAside = nullptr);
    // Before a load the user asked for: the newest whole interrupted save
    // makes the prompts ask which to open, naming both files: the newer
    // save then takes the project's place (as the save would have done),
    // the older project keeps it under the recovered name (and so do other
    // whole ones). An incomplete one, which no save can finish any more,
    // is removed. Each step is logged.
    static void settleInterruptedSave(const QString& projectPath, UserPrompts& prompts);
    // Where recoverInterruptedSave keeps a whole interrupted save (empty
    // when every candidate name is taken).
    static QString recoveredPath(const QString& projectPath);

private:
    // recoverInterruptedSave for one file: what was found and done.
    static QString recoverInterruptedFile(const QString& projectPath, const std::string& saving, bool removeIncomplete,
                                          QStringList* keptAside);
    bool readFile(std::ifstream& file);
    // Checks the file against its checksums: true when nothing is damaged,
    // or when what is can be and is to be left out (its blocks' offsets,
    // its records' file ranges and ids are then added to the lists).
    bool leaveOutDamaged(std::istream& file, const ProjectChecksums& sums, std::set<std::uint64_t>& skippedBlocks,
                         std::vector<std::pair<std::uint64_t, std::uint64_t>>& cutRecords,
                         std::vector<std::pair<std::uint32_t, std::uint32_t>>& absentIds);

    // Takes the root from a loaded stream; every other top-level object
    // is released. False (with a message) when the first is no root.
    bool takeRoot(VeskCore::InStream& in);

    VeskCore::Pointer0<WorkspaceSerializer> mRoot;
    QString mFilePath;
    bool mUserRequested;
    bool mIsLatest = false;
    QString mError;
    bool mLeaveOutDamaged = false;
    bool mHadChecksums = false;
    Damage mDamage;
    QStringList mLeftOut;
    const ApplicationContext& mContext;
};
