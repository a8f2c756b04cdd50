/*
 * Gives each camera a prepared image record and keeps the former records for undo. The first redo
 * reads them through imageOf; after that redo and undo are the same apply over different lists,
 * matched to the cameras by index. Undo therefore needs a redo before it.
 */
#include "Commands/ChangeCameraImagesCommand.h"

#include <QCoreApplication>

#include "DozuViD/Camera.h"
#include "VeskCore/Assert.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

ChangeCameraImagesCommand::ChangeCameraImagesCommand(WorkspaceDocument* document, QVector<WorkspaceCameraPtr> cameras,
                                                     std::vector<Image> images)
    : mDocument(document), mCameras(std::move(cameras)), mNew(std::move(images))
{
    // apply indexes the images by camera without a further test, so unequal lengths are refused
    // here.
    VESK_THROW_CHECK(static_cast<std::size_t>(mCameras.size()) == mNew.size(),
                     "ChangeCameraImagesCommand: one image per camera");
    setText(QCoreApplication::translate("Application", "Change Workspace Images"));
}

ChangeCameraImagesCommand::~ChangeCameraImagesCommand() = default;

ChangeCameraImagesCommand::Image ChangeCameraImagesCommand::imageOf(const WorkspaceCamera& camera)
{
    Image image;
    const VeskCore::Pointer0<DozuViD::Camera> engine = camera.getCamera();
    // Without an engine camera the path stays empty, the size zero and the matrix 0 x 0; apply
    // passes over such a camera.
    if (engine) {
        image.path = engine->getImagePath();
        image.width = engine->getWidth();
        image.height = engine->getHeight();
        image.projection = engine->getProjectionMatrix();
    }
    image.thumbnail = camera.thumbnail();
    image.dataSize = camera.getImageDataSize();
    image.name = QString::fromStdString(camera.getName());
    return image;
}

void ChangeCameraImagesCommand::redo()
{
    // Read once only: a later redo finds the list filled and keeps the first snapshot.
    if (mOld.empty())
        for (const WorkspaceCameraPtr& camera : mCameras)
            mOld.push_back(imageOf(*camera));
    apply(mNew, false);
}

void ChangeCameraImagesCommand::undo() { apply(mOld, true); }

void ChangeCameraImagesCommand::apply(const std::vector<Image>& images, bool reverse)
{
    const int n = mCameras.size();
    for (int k = 0; k < n; ++k) {
        // For three cameras redo visits 0, 1, 2 and undo 2, 1, 0, so the last change is taken back
        // first.
        const int i = reverse ? n - 1 - k : k;
        const WorkspaceCameraPtr& camera = mCameras[i];
        const Image& image = images[static_cast<std::size_t>(i)];
        const VeskCore::Pointer0<DozuViD::Camera> engine = camera->getCamera();
        if (!engine)
            continue;
        engine->setImagePath(image.path, image.width, image.height);
        // Cameras sharing a calibration follow its K.
        if (image.projection.rows() == 3 && image.projection.cols() == 4)
            engine->setProjectionMatrix(image.projection);
        camera->thumbnail() = image.thumbnail;
        camera->setImageDataSize(image.dataSize);
        // An empty name means that the camera keeps the one it has, and an equal name causes no
        // rename.
        if (!image.name.isEmpty() && image.name.toStdString() != camera->getName())
            renameCamera(*mDocument, camera, image.name);
        mDocument->changeElement(WorkspaceObject(camera), WorkspaceDocument::ElementChange::Replaced);
    }
}
