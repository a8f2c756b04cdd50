#pragma once
// Reads a ".cvn" project file (or an older bare object stream) into a
// project root object, binds its data blocks, and later reads the sparse
// descriptors block on demand from the open file.
#include <fstream>
#include <vector>

#include <QString>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class InStream;
}

class ApplicationContext;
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

    // Reads the descriptors blocks of an open project file into the cloud;
    // true when the cloud then holds the descriptors of all its cameras.
    static bool loadSparseDescriptors(DozuViD::PointCloud* cloud, std::vector<DozuViD::Camera*> cameras,
                                      std::istream* stream);

    // A "<project>.saving" file left by a save that was killed: when it is
    // a whole project (see ProjectFile::isCompleteFile) it is renamed to
    // "<name>.recovered<ext>" (or ".recovered-2" and so on), so that the
    // next save cannot overwrite it; an incomplete one is left for the next
    // save to replace. True, with what was found and done in report, when
    // there was such a file. load() calls it and logs the report.
    static bool recoverInterruptedSave(const QString& projectPath, QString* report);

private:
    bool readFile(std::ifstream& file);

    // Takes the root from a loaded stream; every other top-level object
    // is released. False (with a message) when the first is no root.
    bool takeRoot(VeskCore::InStream& in);

    VeskCore::Pointer0<WorkspaceSerializer> mRoot;
    QString mFilePath;
    bool mUserRequested;
    bool mIsLatest = false;
    QString mError;
    const ApplicationContext& mContext;
};
