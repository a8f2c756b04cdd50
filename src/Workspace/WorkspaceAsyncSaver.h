#pragma once
// Writes the open project to a ".cvn" file: header, block table, the object
// stream rooted in a project root object, then the sparse descriptors and
// dense data blocks, and last the checksums block. The file is written
// beside the target, flushed to disk and renamed over it, so the previous
// file survives any failure; a failed save removes what it wrote.
#include <fstream>
#include <string>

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

    // Why the last save that failed (on any thread) failed: what could not
    // be written and the system's reason ("No space left on device"); empty
    // after a save that succeeded.
    static std::string lastFailure();

    // Whether the file gets its checksums block (the default); a file
    // without one is what a save before checksums wrote.
    void setWritesChecksums(bool writes) { mWritesChecksums = writes; }

    bool userRequested() const { return mUserRequested; }
    bool isUserRequested() const { return mUserRequested; }

private:
    void copyPhotosIntoProjectFolder(bool asPaths) const;

    WorkspaceDocumentInterface* mDocument;
    QString mFilePath;
    bool mUserRequested;
    bool mOnASeparateThread;
    bool mWritesChecksums = true;
};
