#pragma once
// Writes the open project to a ".cvn" file: header, block table, the object
// stream rooted in a project root object, then the sparse descriptors and
// dense data blocks, and last the checksums block. The file is written
// beside the target, flushed to disk and renamed over it, so the previous
// file survives any failure; a failed save removes what it wrote.
//
// A save has two halves: takeSnapshot reads the document (its element
// lists, box, reference system, settings) on the GUI thread; write writes
// the file from that snapshot on any thread and touches the document no
// more. save does both in turn.
#include <fstream>
#include <memory>
#include <string>

#include <QString>

#include "Workspace/SaveResult.h"

class WorkspaceDocumentInterface;

class WorkspaceAsyncSaver {
public:
    WorkspaceAsyncSaver(WorkspaceDocumentInterface* document, const QString& filePath, bool userRequested,
                        bool onASeparateThread);
    ~WorkspaceAsyncSaver();

    // projectStream is the document's open project file (or null); the
    // saver reads the descriptors from it, and once the new file is in place
    // deletes it and sets it to a new read stream on the target. ok only
    // when the whole file was written, it is in place and the new stream is
    // good. A user-requested save that put the file in place makes it the
    // document's file.
    SaveResult save(std::ifstream*& projectStream);

    // The GUI thread's half: what the file will hold.
    void takeSnapshot();
    // Any thread: writes the snapshot taken before.
    SaveResult write(std::ifstream*& projectStream);
    // Whether the last write put the new file in place of the target.
    bool inPlace() const { return mInPlace; }

    // Whether the file gets its checksums block (the default); a file
    // without one is what a save before checksums wrote.
    void setWritesChecksums(bool writes) { mWritesChecksums = writes; }

    bool userRequested() const { return mUserRequested; }
    bool isUserRequested() const { return mUserRequested; }

private:
    struct Snapshot;

    void copyPhotosIntoProjectFolder() const;

    WorkspaceDocumentInterface* mDocument;
    QString mFilePath;
    bool mUserRequested;
    bool mOnASeparateThread;
    bool mWritesChecksums = true;
    bool mInPlace = false;
    std::unique_ptr<Snapshot> mSnapshot;
};
