/*
 * Builds the camera page's context menu and carries out its entries. createContextMenu enables
 * entries from the clicked camera, the selection and the document; once an entry is triggered, its
 * handler reads the current or selected elements afresh and repeats the checks it depends on.
 * Renaming, rotating and exchanging a photo or mask push commands, while removal hands a computed
 * edit to a JobRunner. Building a new photo, exporting undistorted images and removing cameras run
 * as jobs whose input is collected beforehand. Two entries end in wizard callbacks installed
 * through setWizards.
 */
#include "Interface/Panels/CameraListDelegate.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryFile>

#include <fstream>

#include "Interface/Common/JobRunner.h"
#include "Interface/Common/DialogRunner.h"
#include "Commands/BatchCommand.h"
#include "Commands/ChangeCameraImagesCommand.h"
#include "Commands/ChangeMasksCommand.h"
#include "Commands/RemoveCameraCommand.h"
#include "Commands/RenameCameraCommand.h"
#include "Commands/RotateCameraCommand.h"
#include "DozuViD/Camera.h"
#include "DozuViD/MultiMatch/UndistortImage.h"
#include "Interface/Common/ImageFileFormats.h"
#include "InterfaceCore/ControlPoints/ControlPointsTextWriter.h"
#include "Interface/Panels/CameraListModel.h"
#include "Interface/Common/CameraPropertiesDialog.h"
#include "Interface/Panels/ElementVisibility.h"
#include "Interface/Common/MasksChange.h"
#include "Interface/Common/ViewImageDialog.h"
#include "Interface/Common/WorkspaceImagesChange.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Interface/Common/CameraWorkflow.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// The kind is tested first, so toCamera() is dereferenced for a camera only; an element of another
// kind simply counts as not oriented.
bool isOrientedCamera(const WorkspaceObject& element)
{
    return element.isCamera() && CameraListModel::isOriented(*element.toCamera());
}

// Gives an empty string when the element is no camera or its camera has no engine object.
// newProjectFromSelectedTriggered then finds that path unreadable and counts the photo as missing.
QString photoPathOf(const WorkspaceObject& element)
{
    const WorkspaceCameraPtr camera = element.toCamera();
    if (!camera || !camera->getCamera())
        return {};
    return QString::fromStdString(camera->getCamera()->getImagePath());
}

} // namespace

CameraListDelegate::CameraListDelegate(WorkspaceDocument* document, QAbstractItemView* view,
                                       ElementVisibility* visibility, QObject* parent)
    : ElementListDelegate(document, view, visibility, parent)
{
    // One dialog serves every camera.
    QPointer<CameraPropertiesDialog> properties = new CameraPropertiesDialog(*document, view);
    // The lambda holds a QPointer, which turns null when the dialog is destroyed, so a later call
    // returns instead of using a dead dialog. With several elements the first one is shown.
    setTarget("Properties", [properties](const WorkspaceObjectList& elements) {
        if (!properties || elements.isEmpty())
            return;
        properties->setCamera(elements.first().toCamera());
        showModeless(properties);
    });
}

// Returns null when the point is not on a camera; otherwise the caller owns the menu. The enabled
// states are a snapshot taken here and do not follow later changes of the selection or the
// cameras.
std::unique_ptr<QMenu> CameraListDelegate::createContextMenu(const QPoint& point)
{
    const WorkspaceObject clicked = elementAt(point);
    if (!clicked.isCamera())
        return nullptr;
    const bool oriented = isOrientedCamera(clicked);
    // Looks at the whole selection, not at the clicked camera. With three cameras selected of
    // which one is not oriented, Orient Selected is enabled even if the click was on an oriented
    // one.
    bool someNotOriented = false;
    for (const WorkspaceObject& element : selectedElements())
        someNotOriented = someNotOriented || !isOrientedCamera(element);

    auto menu = std::make_unique<QMenu>();
    // Creates an entry under its key and ties it to a slot of this delegate. An empty icon string
    // stands for an entry without an icon.
    auto add = [&](const char* key, const QString& text, const char* icon, bool enabled, auto slot) {
        QAction* action = addAction(*menu, key, text, icon);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("MoveHere", tr("Move Here"), "", oriented, &CameraListDelegate::gotoTriggered);
    add("View", tr("View"), "", document()->arePhotosAvailable(), &CameraListDelegate::viewTriggered);
    add("Rename", tr("Rename"), "", true, &CameraListDelegate::renameTriggered);
    add("RotateLeft", tr("Rotate Left"), ":/Icons/RotateImageCCW.png", oriented,
        &CameraListDelegate::rotateLeftTriggered);
    add("RotateRight", tr("Rotate Right"), ":/Icons/RotateImageCW.png", oriented,
        &CameraListDelegate::rotateRightTriggered);
    menu->addSeparator();
    QAction* visible = addAction(*menu, "Visible", tr("Visible"));
    visible->setEnabled(oriented);
    if (oriented) {
        followVisibility(visible, clicked);
    } else {
        // A camera that is not oriented has no frustum to follow, so its entry is a plain check
        // box that stays unchecked and disabled.
        visible->setCheckable(true);
        visible->setChecked(false);
    }
    // Connected after the check state is set up. The toggled signal also fires when code changes
    // the state, so an earlier connection could change the selection's visibility while the menu
    // is still being built.
    connect(visible, &QAction::toggled, this, &CameraListDelegate::visibilityTriggered);
    add("ShowAll", tr("Show All"), "", true, &CameraListDelegate::showAllTriggered);
    add("HideAll", tr("Hide All"), "", true, &CameraListDelegate::hideAllTriggered);
    menu->addSeparator();
    add("ChangeImage", tr("Change Camera Image"), "", oriented, &CameraListDelegate::onChangeCameraImage);
    add("ChangeMask", tr("Change Camera Mask"), "", oriented, &CameraListDelegate::onChangeCameraMask);
    menu->addSeparator();
    add("ExportCamerasAndPoints", tr("Export cameras and points"), ":/Icons/ExportZuZ.png", oriented,
        &CameraListDelegate::exportPointsAndCameras);
    add("ExportUndistorted", tr("Export undistorted image"), ":/Icons/ExportZuZ.png", true,
        &CameraListDelegate::exportUndistortedTriggered);
    menu->addSeparator();
    add("OrientSelected", tr("Orient Selected"), "", someNotOriented, &CameraListDelegate::orientSelectedTriggered);
    menu->addSeparator();
    add("NewProject", tr("New Project From Selected Cameras"), "", true,
        &CameraListDelegate::newProjectFromSelectedTriggered);
    menu->addSeparator();
    add("SelectAll", tr("Select All"), "", true, &CameraListDelegate::selectAllActionTriggered);
    add("SelectNotOriented", tr("Select All Not Oriented"), "", true,
        &CameraListDelegate::selectNotOrientedActionTriggered);
    menu->addSeparator();
    add("Remove", tr("Remove"), ":/Icons/Remove.png", true, &CameraListDelegate::removeTriggered);
    menu->addSeparator();
    add("Properties", tr("Properties"), ":/Icons/Properties.png", true, &CameraListDelegate::propertiesTriggered);
    // Comes after the last entry, since an entry added later would not be in the menu this call is
    // given.
    hidePending(*menu);
    return menu;
}

// The name is not set on the camera here; the command does it, which makes the rename a step of
// the document like the other edits.
void CameraListDelegate::rename(const WorkspaceObject& element, const QString& name)
{
    pushCommand(new RenameCameraCommand(document(), element.toCamera(), name));
}

// Acts on the current element and tests its orientation again, because the slot can't rely on the
// enabled state the menu had when it was built. Without a workflow nothing moves.
void CameraListDelegate::gotoTriggered()
{
    const WorkspaceObject element = currentElement();
    if (mWorkflow && isOrientedCamera(element))
        mWorkflow->moveActiveViewportToCamera(element.toCamera().get());
}

void CameraListDelegate::viewTriggered()
{
    const WorkspaceCameraPtr camera = currentElement().toCamera();
    if (!camera)
        return;
    ViewImageDialog dialog(camera->createThumbnail(false), parentWidget());
    dialog.setObjectName("ViewImageDialog");
    dialog.setWindowTitle(QString::fromStdString(camera->getName()));
    DialogRunner::run(document()->context(), dialog);
}

// The angle is in radians and is relative to the photo's present state, so repeated calls add up:
// two left turns make a half turn. A camera that is not oriented is left alone and no step is
// pushed.
void CameraListDelegate::rotate(float angle)
{
    const WorkspaceObject element = currentElement();
    if (isOrientedCamera(element))
        pushCommand(new RotateCameraCommand(document(), element.toCamera(), angle));
}

// A quarter turn, pi/2 or about 1.5708 radians; negative turns left, positive right.
void CameraListDelegate::rotateLeftTriggered() { rotate(static_cast<float>(-1.5707963267948966)); }

void CameraListDelegate::rotateRightTriggered() { rotate(static_cast<float>(1.5707963267948966)); }

// Applies the new check state to the whole selection, not just to the camera whose state the entry
// showed. Unticking it with three cameras selected hides three frusta.
void CameraListDelegate::visibilityTriggered(bool visible)
{
    if (!visibility())
        return;
    for (const WorkspaceObject& element : selectedElements())
        visibility()->setVisible(element, visible);
}

// Walks the rows of the model and ignores the selection. Without a visibility object or a model
// there is nothing to switch.
void CameraListDelegate::showAll(bool visible)
{
    if (!visibility() || !model())
        return;
    for (int row = 0; row < model()->rowCount(); ++row)
        visibility()->setVisible(model()->element(model()->index(row)), visible);
}

void CameraListDelegate::showAllTriggered() { showAll(true); }

void CameraListDelegate::hideAllTriggered() { showAll(false); }

// Takes a snapshot of the camera's present photo, asks for a file, reads its size, builds the new
// image data in a job and pushes one command. Until that push the camera is unchanged, so each
// early return leaves the document as it was.
void CameraListDelegate::onChangeCameraImage()
{
    const WorkspaceObject element = currentElement();
    if (!isOrientedCamera(element))
        return;
    const WorkspaceCameraPtr camera = element.toCamera();
    const WorkspaceImagesChange::Camera taken = WorkspaceImagesChange::snapshot(*camera);
    const QFileInfo photo(taken.path);
    const QString chosen = prompts().chooseFile(tr("Locate file ") + photo.baseName(), photo.absolutePath(),
                                                ImageFileFormats::fileFilter());
    // A cancelled prompt gives an empty string; a path that is not an existing file, such as a
    // folder, is turned down in the same way.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return;
    WorkspaceImagesChange::Located located;
    located.path = QFileInfo(chosen).absoluteFilePath();
    // A file whose size cannot be read keeps the camera's size and K.
    if (!WorkspaceImagesChange::readSize(located.path, located.width, located.height)) {
        located.width = static_cast<std::int32_t>(taken.width);
        located.height = static_cast<std::int32_t>(taken.height);
    }
    // Worked out before the job but reported only after the command is pushed, so a failed build
    // brings no warning about a photo that was never exchanged.
    const bool resized = WorkspaceImagesChange::resolutionChanged({taken}, {located});

    // The new photo's thumbnail is made on the pool; the GUI thread pushes
    // the step.
    std::vector<ChangeCameraImagesCommand::Image> images;
    const std::string tempFolder = document()->context().tempPath();
    const JobRunner runner(InterfaceServices(*document()), tr("Working..."));
    // The images are captured by reference because the job fills them for this function, which
    // waits for the result before reading them. The other inputs are copied, so the job has no
    // need of the delegate.
    const auto built = runner.wait([&images, taken, located, tempFolder](VeskCore::JobControl& control) {
        images = WorkspaceImagesChange::build({taken}, {located}, tempFolder, control.progress());
    });
    // The failure test runs first and reports to the user. The test for empty images catches a job
    // that ended without a failure but built nothing; pushing then would hand the command a camera
    // without an image.
    if (runner.reportFailure(built, tr("The photograph was not changed")) || images.empty())
        return;
    pushCommand(new ChangeCameraImagesCommand(document(), {camera}, std::move(images)));
    if (resized)
        prompts().showWarning(
            tr("It appears the image have a resolution different from the original one. Please note that "
               "different sensors usually have different calibration parameters and this can lead to incorrect "
               "results."));
}

// Follows the same path as the photo exchange, but reads the file directly on the calling thread.
// The mask is checked against the photo it will cover before any command is made.
void CameraListDelegate::onChangeCameraMask()
{
    const WorkspaceObject element = currentElement();
    if (!isOrientedCamera(element))
        return;
    const WorkspaceCameraPtr camera = element.toCamera();
    const MasksChange::Photo photo = MasksChange::photoOf(*camera);
    const QFileInfo info(photo.path);
    const QString chosen =
        prompts().chooseFile(tr("Locate mask for ") + info.baseName(), info.absolutePath(),
                             tr("Masks | ( *.bim );;") + ImageFileFormats::fileFilter());
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return;
    // A file of another size, or one that cannot be read, changes nothing.
    VeskCore::BitArray2d mask;
    if (!MasksChange::readMask(chosen, false, photo, mask))
        return;
    // The two lists run in parallel: the first set of masks belongs to the first camera. Here both
    // have one entry.
    pushCommand(new ChangeMasksCommand(document(), {camera}, {MasksChange::masksOf(mask, photo)}));
}

// Passes on the current element alone, even when more cameras are selected. The key is the one the
// menu entry carries, so the two must be changed together.
void CameraListDelegate::exportPointsAndCameras() { runTarget("ExportCamerasAndPoints", {currentElement()}); }

// Static and without access to the delegate, so a job can run it without touching the widgets. A
// camera that yields no image is skipped and a failed save is logged, and the loop goes on in both
// cases. Of five cameras, one without an engine object and one whose save fails, the result is 3.
int CameraListDelegate::exportUndistorted(const QVector<WorkspaceCameraPtr>& cameras, const QString& folder,
                                          const VeskCore::Settings* settings)
{
    int written = 0;
    const QDir dir(folder);
    for (const WorkspaceCameraPtr& camera : cameras) {
        const VeskCore::Pointer0<DozuViD::Camera> engine = camera->getCamera();
        if (!engine)
            continue;
        const VeskCore::Pointer0<DozuViD::UndistortImage> image =
            engine->createUndistortedImage(settings, 0, 0, true, 2);
        if (!image)
            continue;
        const QString name = QString::fromStdString(safeFileNameComponent(engine->getName()));
        if (image->saveRgb(toEnginePath(dir.absoluteFilePath(name))))
            ++written;
        else
            VeskCore::logLine("Could not write the undistorted image ", dir.absoluteFilePath(name).toStdString());
    }
    return written;
}

// Asks for the folder, then collects the selected cameras and the settings before the job starts,
// because the selection belongs to the view and must be read on the GUI thread.
void CameraListDelegate::exportUndistortedTriggered()
{
    const QString folder = prompts().chooseFolder(tr("Select a directory where to save the undistorted image"), {});
    if (folder.isEmpty())
        return;
    QVector<WorkspaceCameraPtr> cameras;
    for (const WorkspaceObject& element : selectedElements())
        cameras.append(element.toCamera());
    const VeskCore::Settings* settings = document()->context().settings();
    const JobRunner runner(InterfaceServices(*document()), tr("Working..."));
    // Captures copies and not the delegate itself. The number of files written is not shown to the
    // user; reportFailure deals with a failure of the job as a whole, while single files that
    // could not be saved appear in the log.
    const auto written = runner.wait([cameras, folder, settings] { return exportUndistorted(cameras, folder, settings); });
    runner.reportFailure(written, tr("The undistorted images were not written"));
}

// Narrows the selection to the cameras that are not oriented, so oriented ones selected along with
// them are not handed to the wizard again. Nothing happens when none is left or no wizard is
// installed.
void CameraListDelegate::orientSelectedTriggered()
{
    WorkspaceObjectList loose;
    for (const WorkspaceObject& element : selectedElements())
        if (!isOrientedCamera(element))
            loose.append(element);
    if (loose.isEmpty() || !mWizards.orientPhotos)
        return;
    QStringList photos;
    for (const WorkspaceObject& element : loose)
        photos << photoPathOf(element);
    mWizards.orientPhotos(photos);
}

// Works on all the selected photos or none. The loop goes on after the first unreadable file so
// that the log names each of them: with two of five missing there are two log lines, one error
// message and no wizard.
void CameraListDelegate::newProjectFromSelectedTriggered()
{
    QStringList photos;
    bool missing = false;
    for (const WorkspaceObject& element : selectedElements()) {
        const QString path = photoPathOf(element);
        if (QFileInfo(path).isReadable()) {
            photos << path;
        } else {
            VeskCore::logLine(path.toStdString(), " not found or not readable.");
            missing = true;
        }
    }
    if (missing) {
        prompts().showError(tr("One or more images could not be found. Please reload the CVN project making sure "
                               "all your pictures are in the correct path, and try again."));
        return;
    }
    // Tested before the control-point files are written, because the wizard is what removes them;
    // without one they would stay behind in the temporary folder.
    if (!mWizards.newProject)
        return;
    // Both paths stay empty when the document has no control points or the files could not be
    // written. The wizard still starts then, with the photos alone.
    QString points2d, points3d;
    if (getNumberOfControlPoints(*document()) > 0 && !writeTemporaryConstraints(points2d, points3d))
        VeskCore::logLine("Could not write temporary constraints data from existing project. Starting a new project "
                          "withouth constraints.");
    mWizards.newProject(photos, points2d, points3d);
}

// Sets the two paths only on success, so a caller that gets false still has the strings it passed
// in.
bool CameraListDelegate::writeTemporaryConstraints(QString& points2d, QString& points3d) const
{
    // Unique files of the application's temporary folder, removed by the
    // wizard when it ends.
    const QString folder = QString::fromStdString(document()->context().tempPath());
    // QTemporaryFile does not create missing folders, so open() would fail if this one did not
    // exist yet.
    QDir().mkpath(folder);
    QTemporaryFile file2d(QDir(folder).filePath("constraints_2d_XXXXXX.txt"));
    QTemporaryFile file3d(QDir(folder).filePath("constraints_3d_XXXXXX.txt"));
    if (!file2d.open() || !file3d.open())
        return false;
    // The 3-D file holds the known coordinates when every point has all
    // three, else the computed positions.
    const ControlPointsTextWriter writer(*document());
    // When the observations cannot be written the second file is not attempted, since one is of no
    // use without the other.
    const bool written = writer.writeObservations(file2d) &&
                         (writer.hasAllKnownCoordinates() ? writer.writeKnownCoordinates(file3d)
                                                          : writer.writePositions(file3d));
    // Closing flushes what is still buffered, so an error such as a full disk may show only now.
    // That is why error() is read after both files are closed.
    file2d.close();
    file3d.close();
    if (!written || file2d.error() != QFileDevice::NoError || file3d.error() != QFileDevice::NoError)
        return false;
    // Until here each return deletes both files, as QTemporaryFile removes its file on
    // destruction. Switching that off comes last, once both are complete, and passes their
    // ownership to the caller.
    file2d.setAutoRemove(false);
    file3d.setAutoRemove(false);
    points2d = file2d.fileName();
    points3d = file3d.fileName();
    return true;
}

void CameraListDelegate::selectAllActionTriggered()
{
    if (view())
        view()->selectAll();
}

// Clears the selection once and then adds row by row. With rows 1 and 3 of five not oriented,
// exactly these two end up selected; a flag that clears on each call would leave row 3 alone.
void CameraListDelegate::selectNotOrientedActionTriggered()
{
    if (!view() || !model() || !view()->selectionModel())
        return;
    view()->clearSelection();
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row);
        if (!isOrientedCamera(model()->element(index)))
            view()->selectionModel()->select(index, QItemSelectionModel::Select);
    }
}

// Makes one removal plan per camera and hands them all to a single edit, so removing four cameras
// gives four plans but one step.
void CameraListDelegate::removeTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    if (selected.isEmpty())
        return;
    QVector<WorkspaceCameraPtr> cameras;
    for (const WorkspaceObject& element : selected)
        cameras.append(element.toCamera());
    std::vector<RemoveCameraCommand::Plan> plans;
    for (const WorkspaceCameraPtr& camera : cameras)
        plans.push_back(RemoveCameraCommand::cameras(*document(), camera));
    WorkspaceDocument* target = document();
    // The work is started as an edit and captures everything by value: document pointer, plans and
    // translated text. It therefore refers to no local of this function. The lambda is mutable so
    // that it can move its plans out, which makes it good for one run.
    JobRunner(InterfaceServices(*target), tr("Working..."))
        .startEdit([target, plans, text = tr("Remove Cameras")]() mutable {
            return RemoveCameraCommand::computeEdit(target, std::move(plans), text);
        }, tr("The camera was not removed"));
}
