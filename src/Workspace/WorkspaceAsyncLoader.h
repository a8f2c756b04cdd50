#pragma once
// Reads a ".cvn" project file (or an older bare object stream) into a
// project root object, binds its data blocks, and later reads the sparse
// descriptors block on demand from the open file.
#include <fstream>
#include <vector>

#include <QString>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"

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
    // new read stream on the file, which the caller owns; on failure the
    // pointer is left unchanged. An older-form file that cannot be read
    // gives true with no root object.
    bool load(std::ifstream*& projectStream);

    WorkspaceSerializer* serializer() const { return mRoot; }
    const QString& filePath() const { return mFilePath; }
    bool isLatest() const { return mIsLatest; }
    bool isLatestFormat() const { return mIsLatest; }
    bool userRequested() const { return mUserRequested; }
    bool isUserRequested() const { return mUserRequested; }

    // Reads the descriptors blocks of an open project file into the cloud;
    // true when the cloud then holds the descriptors of all its cameras.
    static bool loadSparseDescriptors(DozuViD::PointCloud* cloud, std::vector<DozuViD::Camera*> cameras,
                                      std::istream* stream);

private:
    bool readFile(std::ifstream& file);

    WorkspaceSerializer* mRoot = nullptr;
    QString mFilePath;
    bool mUserRequested;
    bool mIsLatest = false;
    const ApplicationContext& mContext;
};
