#pragma once
// Writes the open project to a ".cvn" file: header, block table, the object
// stream rooted in a project root object, then the sparse descriptors and
// dense data blocks. The file is written beside the target, flushed to disk
// and renamed over it, so the previous file survives any failure.
#include <fstream>

#include <QString>

class WorkspaceDocumentInterface;

class WorkspaceAsyncSaver {
public:
    WorkspaceAsyncSaver(WorkspaceDocumentInterface* document, const QString& filePath, bool userRequested,
                        bool onASeparateThread);

    // projectStream is the document's open project file (or null); the
    // saver reads the descriptors from it, and once the new file is in place
    // deletes it and sets it to a new read stream on the target. True only
    // when the whole file was written, it is in place and the new stream is
    // good.
    bool save(std::ifstream*& projectStream);

    bool userRequested() const { return mUserRequested; }
    bool isUserRequested() const { return mUserRequested; }

private:
    void copyPhotosIntoProjectFolder(bool asPaths) const;

    WorkspaceDocumentInterface* mDocument;
    QString mFilePath;
    bool mUserRequested;
    bool mOnASeparateThread;
};
