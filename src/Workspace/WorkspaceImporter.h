#pragma once
// Turns one result container of the dense engine into the elements of a
// freshly emptied project: open (on a worker), then relocateImages and
// importIntoWorkspace (on the GUI thread).
#include <atomic>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskBramor {
class BramorContainer;
}

class ApplicationContext;
class WorkspaceDocument;

class WorkspaceImporter {
public:
    explicit WorkspaceImporter(WorkspaceDocument* document);
    ~WorkspaceImporter();
    WorkspaceImporter(const WorkspaceImporter&) = delete;
    WorkspaceImporter& operator=(const WorkspaceImporter&) = delete;

    // The given container, or the first object of the file at the path,
    // which must be a result container. False for an empty path, an
    // unreadable file or any other first object.
    bool open(const QString& path, VeskCore::Object* container);
    // Finds every camera's photograph, next to the file or through the
    // locate dialog (one answer serves the following cameras). Sets
    // Application/SaveImagesAsPaths in any case.
    bool relocateImages();
    // Cameras, the first sparse cloud and the dense clouds into the
    // document, then the project levelled. False when aborted, or for a
    // container without cameras or without a sparse cloud.
    bool importIntoWorkspace();
    void abort() { mAborted = true; }

    const QStringList& imagePaths() const { return mImagePaths; }

    // ---- Aliases: other names of operations above ----
    bool checkImages() { return relocateImages(); }
    bool importElements() { return importIntoWorkspace(); }
    // ---- end of aliases ----

private:
    // The document's, or the quiet one without a document.
    const ApplicationContext& context() const;

    WorkspaceDocument* mDocument;
    // The top-level objects of the file read by open; the container is the
    // first of them.
    std::vector<VeskCore::Pointer0<VeskCore::Object>> mLoaded;
    QString mPath;
    VeskBramor::BramorContainer* mContainer = nullptr;
    QStringList mImagePaths;
    std::atomic<bool> mAborted{false};
};
