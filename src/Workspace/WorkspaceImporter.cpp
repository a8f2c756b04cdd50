/*
 * Brings a dense-engine result container into a project. open finds the container, relocateImages
 * settles where each camera's photograph lies, and importIntoWorkspace wraps the engine objects in
 * workspace elements and adds them to the document, cameras first. The steps share mContainer and
 * mImagePaths, so they have to run in that order. The import pumps the event loop between
 * elements, so other GUI code can run while the document is only partly filled.
 */
#include "Workspace/ToEnginePath.h"
#include "Workspace/WorkspaceImporter.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "VeskBramor/BramorContainer.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/SceneLevelling.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceView.h"

namespace {

bool isExistingFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

} // namespace

WorkspaceImporter::WorkspaceImporter(WorkspaceDocument* document) : mDocument(document) {}

const ApplicationContext& WorkspaceImporter::context() const
{
    // Lets the progress and settings code run without a document.
    return mDocument ? mDocument->context() : ApplicationContext::quiet();
}

WorkspaceImporter::~WorkspaceImporter() = default;

bool WorkspaceImporter::open(const QString& path, VeskCore::Object* container)
{
    if (path.isEmpty())
        return false;
    // A container passed in is used directly and the path is then only remembered, for the image
    // search. The importer keeps just a raw pointer to it, so the caller must keep it alive until
    // the import is over.
    VeskCore::Object* root = container;
    if (!root) {
        VeskCore::InStream in(toEnginePath(path));
        if (!in.loadFromFile("Pelvar_0430", 1))
            return false;
        // Held until the import ends, whatever their kind.
        mLoaded = in.takeObjects();
        if (mLoaded.empty())
            return false;
        root = mLoaded.front().get();
    }
    // Only a result container can be imported.
    mContainer = dynamic_cast<VeskBramor::BramorContainer*>(root);
    if (!mContainer)
        return false;
    mPath = path;
    return true;
}

bool WorkspaceImporter::relocateImages()
{
    bool ok = true;
    QString suffix;
    // The search starts in the folder of the opened file and moves to the folder of each file the
    // user picks.
    QString folder = QFileInfo(mPath).absolutePath();
    UserPrompts* prompts = mDocument ? &mDocument->context().prompts() : nullptr;
    if (mContainer) {
        const std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras = mContainer->getCameras();
        for (const auto& camera : cameras) {
            if (!ok)
                break;
            if (!camera)
                continue;
            const QString recorded = QString::fromStdString(camera->getImagePath());
            if (isExistingFile(recorded)) {
                mImagePaths.append(recorded);
                continue;
            }
            const QFileInfo photo(recorded);
            QString a = folder + "/" + photo.fileName();
            const QString b = folder + "/" + photo.completeBaseName() + "." + suffix;
            // Two candidates are tried: the recorded file name in the current folder, then the
            // same base name with the suffix of the last picked file. If the user answered
            // IMG_1.jpg with photos/IMG_1.png, IMG_2.jpg is looked for as photos/IMG_2.jpg and
            // then photos/IMG_2.png. While no file has been picked the suffix is empty and only
            // the first candidate counts.
            if (!isExistingFile(a) && (suffix.isEmpty() || !isExistingFile(b))) {
                if (prompts) {
                    prompts->showWarning("Failed to load " + QString::fromStdString(camera->getName()));
                    a = prompts->chooseFile("Locate file " + photo.fileName(), a, "*." + photo.suffix());
                } else {
                    // With nobody to ask, the empty path fails the test below and ends the search.
                    a.clear();
                }
                folder = QFileInfo(a).absolutePath();
                suffix = QFileInfo(a).suffix();
                if (!isExistingFile(a)) {
                    ok = false;
                    break;
                }
            }
            // The recorded name wins when both candidates exist. The camera is updated as well as
            // the list, so the engine camera points to the file that was found.
            const QString used = isExistingFile(a) ? a : b;
            mImagePaths.append(used);
            camera->setImagePath(used.toStdString(), camera->getWidth(), camera->getHeight());
        }
    }
    if (VeskCore::Settings* settings = context().settings())
        settings->setValue("Application", "SaveImagesAsPaths", true);
    return ok && mContainer;
}

bool WorkspaceImporter::importIntoWorkspace()
{
    VeskCore::ProgressBar* progress = &context().progress();
    // One tick serves until the container is known to be usable; the real total is set below.
    progress->resetTicks(1, "");
    progress->update("Importing....");
    if (mAborted || !mContainer || !mDocument)
        return false;
    auto& cameras = mContainer->getCameras();
    auto& dense = mContainer->getDensePointClouds();
    // One tick for each camera, dense cloud, mesh and textured mesh, matching the update calls in
    // the loops: 10 cameras, 1 dense cloud and 2 meshes make 13. The sparse cloud has none.
    progress->resetTicks(static_cast<unsigned>(cameras.size() + dense.size() + mContainer->getMeshes().size() +
                                               mContainer->getTexturedMeshes().size()),
                         "");
    // Tested before the first element is added, so a refused container leaves the document as it
    // was.
    if (cameras.empty() || mContainer->getSparsePointClouds().empty())
        return false;
    WorkspaceView& viewport = mDocument->context().viewport();

    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const std::string text =
            "Loading camera " + std::to_string(i) + " / " + std::to_string(cameras.size()) + " ...";
        progress->update(text.c_str());
        const unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Thumbnails are matched by camera object, not by position. A camera without one gets null
        // pixels and a size of 0 by 0.
        for (const auto& t : mContainer->getThumbnails())
            if (t.camera.get() == cameras[i].get()) {
                pixels = t.pixels;
                width = t.width;
                height = t.height;
                break;
            }
        WorkspaceCameraPtr element(new WorkspaceCamera(cameras[i], pixels, width, height, context().tempPath()));
        // baseName stops at the first dot, so IMG_1.raw.jpg names the camera IMG_1.
        if (static_cast<int>(i) < mImagePaths.size())
            element->setName(QFileInfo(mImagePaths[static_cast<int>(i)]).baseName().toStdString());
        addCamera(*mDocument, element);
        // Cameras added before the abort stay in the document.
        if (mAborted)
            return false;
        // Keeps the window responsive between cameras; skipped when no Qt application object
        // exists.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }

    // Further sparse clouds in the container are not imported.
    const VeskCore::Pointer0<DozuViD::PointCloud> sparse = mContainer->getSparsePointClouds().front();
    if (sparse) {
        sparse->setName("Sparse Point Cloud");
        WorkspacePointCloudPtr element(new WorkspacePointCloud(sparse));
        addPointCloud(*mDocument, element);
    }

    int number = 1;
    for (const auto& cloud : dense) {
        progress->update("Loading Dense Point Clouds");
        if (!cloud)
            continue;
        // Null entries are passed over before counting, so the numbers have no gaps: a cloud, a
        // null and a cloud become 1 and 2.
        cloud->setName("Dense Point Cloud " + std::to_string(number++));
        addStereoPointCloud(*mDocument, WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(cloud)));
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }

    number = 1;
    for (const auto& object : mContainer->getMeshes()) {
        progress->update("Loading Mesh");
        // Null both for an empty entry and for an object of another type; either is skipped
        // without using up a number.
        const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(dynamic_cast<VeskBramor::StereoMesh*>(object.get()));
        if (!mesh)
            continue;
        mesh->setName("Mesh " + std::to_string(number++));
        addStereoMesh(*mDocument, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }

    number = 1;
    for (const auto& object : mContainer->getTexturedMeshes()) {
        progress->update("Loading Stereo Textured Mesh");
        const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(
            dynamic_cast<VeskBramor::StereoTexturedMesh*>(object.get()));
        if (!mesh)
            continue;
        mesh->setName("Stereo Textured Mesh " + std::to_string(number++));
        addStereoTexturedMesh(*mDocument, WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(mesh)));
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }

    const QVector<WorkspacePointCloudPtr> clouds = mDocument->pointClouds();
    // Levelling needs the oriented cameras and a sparse cloud, so it waits until both are in the
    // document.
    if (!clouds.isEmpty())
        autoAlignCameras(mDocument->getCameras(false), clouds.front(), Eigen::Vector3d(0, 1, 0), true, true,
                         mDocument);
    // Comes after the levelling, so that the view is reset for the final scene.
    viewport.resetView();
    return true;
}
