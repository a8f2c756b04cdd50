/*
 * Reads model files scan by scan, converts each scan to a point cloud, mesh or textured mesh and
 * adds it to the workspace. loadFile() does this work; openModel() wraps it for a fresh project
 * and fits the view. Files loaded between beginOneStep() and endOneStep() are gathered in one
 * undoable command, and updateRenderOptions() afterwards shows what was added. The loader keeps
 * state across files: the answer about shifting, the offset, the elements added, whether they are
 * the project's first geometry, and whether a failure was already reported.
 */
#include "Interface/ImportExport/ModelLoader.h"

#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "Commands/AddStereoMeshCommand.h"
#include "Commands/AddStereoPointCloudCommand.h"
#include "Commands/AddStereoTexturedMeshCommand.h"
#include "Commands/ImportModelsCommand.h"
#include "DozuViD/Camera.h"
#include "Interface/Common/JobRunner.h"
#include "DozuViD/PhotoFile.h"
#include "InterfaceCore/ModelLoading/BubbleViews.h"
#include "InterfaceCore/ModelLoading/ModelFormats.h"
#include "InterfaceCore/ModelLoading/ModelScan.h"
#include "InterfaceCore/ModelLoading/ModelViewFit.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/AABB.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/SceneLevelling.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UpAxis.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceView.h"

namespace {

// The texture named by the model, as written or beside the model file;
// an empty image when there is none or it cannot be decoded.
MobImage<unsigned char> loadTexture(const QString& modelPath, const std::string& name)
{
    if (name.empty())
        return {};
    const QString written = QString::fromStdString(name);
    QString path;
    // The name is tried as written first, a relative one thus against the working directory, and
    // only then beside the model: "a.png" named by /data/a.obj is looked up as /data/a.png.
    if (QFileInfo::exists(written))
        path = written;
    else if (QFileInfo::exists(QFileInfo(modelPath).absolutePath() + "/" + written))
        path = QFileInfo(modelPath).absolutePath() + "/" + written;
    if (path.isEmpty()) {
        VeskCore::logLine("File " + name + " not found.");
        return {};
    }
    // A texture that cannot be decoded does not stop the import; the conversion goes on with an
    // empty image.
    try {
        return DozuViD::PhotoFile::decodePlanar(toEnginePath(path));
    } catch (const std::exception&) {
        VeskCore::logLine("Failed to load texture " + name);
        return {};
    }
}

// Takes the first three coefficients, so a row and a column give the same point. A smaller matrix,
// such as an empty one, gives the origin.
Eigen::Vector3d corner(const Eigen::MatrixXd& m) { return m.size() >= 3 ? Eigen::Vector3d(m(0), m(1), m(2)) : Eigen::Vector3d::Zero(); }

// Tells whether any column differs from the first one. updateRenderOptions() uses it to treat
// uniform data as absent: a cloud whose points are all white counts as uncoloured. No column or a
// single one gives false.
template <class Matrix>
bool varies(const Matrix& values)
{
    for (Eigen::Index i = 1; i < values.cols(); ++i)
        for (Eigen::Index r = 0; r < values.rows(); ++r)
            if (!(values(r, i) == values(r, 0)))
                return true;
    return false;
}


} // namespace

ModelLoader::ModelLoader(const InterfaceServices& services, QObject* parent) : QObject(parent), mServices(services) {}

ModelLoader::~ModelLoader() = default;

// Must come before the files are loaded: the elements shown now are what noteHiddenElements()
// later compares with. Forgets the previously pushed step.
void ModelLoader::beginOneStep(const QString& text)
{
    mStep = std::make_unique<ImportModelsCommand>(text);
    mPushed = nullptr;
    mShownBefore = shownElements();
}

void ModelLoader::endOneStep()
{
    // Moving the step out ends the gathering, so later loadFile() calls add to the document
    // directly. A step without children is destroyed here and leaves no empty entry to undo.
    std::unique_ptr<ImportModelsCommand> step = std::move(mStep);
    if (step && step->childCount() > 0) {
        // The raw pointer is kept for noteHiddenElements(); ownership goes to the document with
        // release().
        mPushed = step.get();
        mServices.workspaceDocument().pushCommand(step.release());
    }
}

// Lists each visible element once, without those that have no render object. Empty when there is
// no render document.
QVector<WorkspaceObject> ModelLoader::shownElements() const
{
    QVector<WorkspaceObject> shown;
    const RenderDocument* render = mServices.renderDocument();
    if (!render)
        return shown;
    const WorkspaceDocument& document = mServices.workspaceDocument();
    // Those from the photos, then the imported clouds and meshes.
    for (const QVector<WorkspaceObject>& elements :
         {document.getAllWorkspaceObjects(), getUnstructuredWorkspaceObjects(document)})
        for (const WorkspaceObject& element : elements)
            if (const AbstractRenderObject* object = render->renderObject(element))
                if (RenderScene::isRenderObjectVisible(object) && !shown.contains(element))
                    shown.push_back(element);
    return shown;
}

// Tells the pushed step which elements were visible before the import and are not any more.
void ModelLoader::noteHiddenElements()
{
    // Only while the step is still the last one done.
    const UndoStack* stack = mServices.workspaceDocument().undoStack();
    // The pointer is only compared here and not followed until it matches, since the stack may
    // have dropped the command. With an index of 5 the last command done is number 4; after an
    // undo or another command the two differ and nothing is recorded.
    if (!mPushed || !stack || stack->index() == 0 || stack->command(stack->index() - 1) != mPushed)
        return;
    const QVector<WorkspaceObject> now = shownElements();
    QVector<WorkspaceObject> hidden;
    for (const WorkspaceObject& element : mShownBefore)
        if (!now.contains(element))
            hidden.push_back(element);
    mPushed->setHiddenElements(hidden);
    // Forgotten after use, so each step is told once.
    mPushed = nullptr;
}

VeskCore::Pointer0<WorkspaceStereoPointCloud> ModelLoader::lastPointCloud() const { return mLastCloud; }
VeskCore::Pointer0<WorkspaceStereoMesh> ModelLoader::lastMesh() const { return mLastMesh; }
VeskCore::Pointer0<WorkspaceStereoTexturedMesh> ModelLoader::lastTexturedMesh() const { return mLastTexturedMesh; }

// The filter to preselect is the one built with false, whichever list is returned.
QString ModelLoader::fileFilter(bool detailed, QString* selectedFilter)
{
    if (selectedFilter)
        *selectedFilter = QString::fromStdString(ModelFormats::fileFilter(false));
    return QString::fromStdString(ModelFormats::fileFilter(detailed));
}

bool ModelLoader::isPluginFormat(const QString& path) { return ModelFormats::isPluginFormat(path.toStdString()); }

// Logs the failure and keeps its sentence in mFailure. With quiet set no box appears, and
// reportUnreadable() can still show it later.
void ModelLoader::unreadable(const QString& path, const std::string& problem, bool quiet)
{
    const QString reason =
        problem.empty() ? tr("the file could not be read") : QString::fromStdString(problem);
    VeskCore::logLine("Unable to read " + path.toStdString() + ": " + reason.toStdString());
    // The reason as a clause of the sentence.
    QString clause = reason;
    // The sentence adds its own full stop, so "bad header." must not end in two.
    while (clause.endsWith('.'))
        clause.chop(1);
    mFailure = tr("Unable to read %1: %2.").arg(QDir::toNativeSeparators(path), clause);
    if (!quiet)
        reportUnreadable(path);
}

// Shows one box at most: the flag is not reset by loadFile(), so a run over several unreadable
// files does not bring up a box for each. Plug-in formats get the hint about the plug-in in place
// of the stored reason.
void ModelLoader::reportUnreadable(const QString& path)
{
    if (mReported)
        return;
    mReported = true;
    if (isPluginFormat(path)) {
        VeskCore::logLine("Could not open " + path.toStdString() + " - missing libraries? ");
        const VeskCore::Settings* settings = mServices.context().settings();
        // The reader plug-ins' download page, when the installation names one.
        const std::string page = settings && settings->contains("Application", "ReaderPluginsPage")
                                     ? settings->getString("Application", "ReaderPluginsPage")
                                     : std::string();
        QString text = tr("Unable to load the specified file ") + "<br><br>" +
                       tr("Please try to install the latest plugin for this type of file available from");
        if (!page.empty()) {
            // The address goes into markup both as link target and as text, so characters such as
            // & must be escaped.
            const QString address = QString::fromStdString(page).toHtmlEscaped();
            text += "<br><br><a style=\"color:#f00\" href=\"" + address + "\">" + address + "</a>";
        }
        mServices.context().prompts().showBox(UserPrompts::Box::Information, text);
        return;
    }
    mServices.showWarningMessageBox(mFailure);
}

// "Yes to all" also shifts later models whose own coordinates are not big, which keeps them from
// being left apart from the shifted ones. "No to all" and small coordinates need no question. A
// plain Yes or No holds for one scan, and the next big one asks again.
bool ModelLoader::shouldShift(bool big)
{
    if (mAnswer == QMessageBox::YesToAll)
        return true;
    if (mAnswer == QMessageBox::NoToAll || !big)
        return false;
    mAnswer = mServices.showQuestionMessageBox(
        mServices.window(), tr("Coordinates are very big!"), tr("Do you want to shift the model to the center of the scene?"),
        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll);
    return mAnswer == QMessageBox::Yes || mAnswer == QMessageBox::YesToAll;
}

// Stops at the first scan that fails and returns false. Scans of the same file added before that
// stay in the document or in the open step.
bool ModelLoader::loadFile(const QString& path, bool quiet)
{
    // Cleared for each file, so afterwards the three describe this file alone; of several scans of
    // one kind the last remains.
    mLastCloud = nullptr;
    mLastMesh = nullptr;
    mLastTexturedMesh = nullptr;
    mFailure.clear();
    ApplicationContext& context = mServices.context();
    WorkspaceDocument& document = mServices.workspaceDocument();
    VeskCore::ProgressBar& progress = context.progress();
    const std::string enginePath = toEnginePath(path);
    const std::string baseName = QFileInfo(path).baseName().toStdString();
    // Decided once per loader, before anything is added, and then kept even when false. Worked out
    // again for a second file, it would find the first file's geometry and lose the answer.
    if (!mBringsFirstGeometry)
        mBringsFirstGeometry = document.pointClouds().isEmpty() && document.stereoPointClouds().isEmpty() &&
                               document.stereoMeshes().isEmpty() && document.stereoTexturedMeshes().isEmpty();

    VeskIO::MeshReader reader(context.tempPath(), &progress);
    if (reader.scanCount(enginePath) < 1) {
        unreadable(path, reader.problem(), quiet);
        return false;
    }
    // Only noted in the loop, so that a file with many scans brings one warning at the end instead
    // of one per scan.
    bool viewsFolderMissing = false;
    for (int i = 0; i < reader.scanCount(enginePath); ++i) {
        // Quiet, the caller's progress shows the run.
        std::optional<VeskCore::ProgressScope> shown;
        if (!quiet)
            shown.emplace(progress, "Reading model...");
        progress.resetTicks(0, "Reading model...");
        const JobRunner runner = JobRunner(mServices, tr("Reading model")).inCallersProgress();
        // The lambda refers to locals of this loop, and its value is used straight afterwards;
        // both rely on wait() returning only when the read is over.
        const auto read = runner.wait([&reader, &enginePath, i] { return reader.read(enginePath, i); });
        // The reason comes from one of three places: the job's error when the read threw, the
        // check of the scan when the read succeeded, the reader itself when it returned false.
        const std::string problem = !read.succeeded() ? read.error()
                                    : *read.value      ? ModelScan::problem(reader)
                                                       : reader.problem();
        // A failed read is tested apart from the text, because it may come without a reason;
        // unreadable() then uses a general one.
        if (!read.succeeded() || !*read.value || !problem.empty()) {
            // Ends the progress display before a message box can open.
            shown.reset();
            unreadable(path, problem, quiet);
            return false;
        }
        if (shouldShift(CoordinateShift::isBig(reader.getVertices()))) {
            // Asked before apply(), which sets the offset; afterwards the answer would no longer
            // tell the first shift, and the log line is meant for that one only.
            const bool first = !mShift.hasOffset();
            mShift.apply(reader.getVertices());
            if (first) {
                const Eigen::Vector3d& o = mShift.offset();
                // The offset is subtracted from the coordinates, so the movement is its negative:
                // an offset of 500000 in x is logged as -500000.
                VeskCore::logLine("Shifted the model by (" + std::to_string(-o.x()) + ", " + std::to_string(-o.y()) +
                                  ", " + std::to_string(-o.z()) + ") to the center of the scene");
            }
            // The station moves with its points, so that its cube cameras
            // stay on the cloud.
            Eigen::MatrixXd& pose = reader.getScanPose();
            // Only a 4 x 4 matrix is taken as a pose. Its last column holds the position in the
            // top three rows; the rotation does not change under a shift.
            if (pose.rows() == 4 && pose.cols() == 4)
                pose.block<3, 1>(0, 3) -= mShift.offset();
        }
        progress.resetTicks(0, "Converting model...");

        const MobImage<unsigned char> texture =
            reader.getFaces().size() != 0 ? loadTexture(path, reader.getTextureFile()) : MobImage<unsigned char>();
        QString viewsFolder;
        const Eigen::MatrixXd& pose = reader.getScanPose();
        // Only a scan without faces but with a pose gets bubble views, written to a folder beside
        // the model file.
        if (reader.getFaces().size() == 0 && pose.rows() == 4 && pose.cols() == 4) {
            const QString folder = QFileInfo(path).absolutePath();
            // The result is not looked at, since mkdir() also returns false for a folder that
            // already exists. The isDir() test below decides.
            QDir(folder).mkdir("BubbleViews");
            if (QFileInfo(folder + "/BubbleViews").isDir())
                viewsFolder = QFileInfo(folder + "/BubbleViews").absoluteFilePath() + "/";
            else
                viewsFolderMissing = true;
        }
        ModelScan scan;
        const std::string viewsPath = viewsFolder.isEmpty() ? std::string() : toEnginePath(viewsFolder);
        // Bubble views and conversion run in the same job, because the cameras made from the views
        // go into the conversion. With no views folder the camera list is empty and the scan is
        // still converted.
        const auto converted = runner.wait([&] {
            ModelScan::CameraList cameras;
            if (!viewsPath.empty())
                for (const auto& camera : BubbleViews::create(viewsPath, baseName, reader))
                    if (camera)
                        cameras.push_back(camera);
            scan.convert(reader, texture, cameras, baseName);
        });
        if (!converted.succeeded()) {
            shown.reset();
            unreadable(path, "the model could not be converted: " + converted.error(), quiet);
            return false;
        }
        // Each kind follows the same path: wrap the converted data, name it after the file, then
        // add it to the open step or, without one, straight to the document.
        switch (scan.kind()) {
        case ModelScan::Kind::PointCloud:
            mLastCloud = VeskCore::Pointer0<WorkspaceStereoPointCloud>(new WorkspaceStereoPointCloud(scan.cloud()));
            mLastCloud->setName(baseName);
            if (mStep)
                mStep->addCommand(new AddStereoPointCloudCommand(&document, mLastCloud));
            else
                addStereoPointCloud(document, mLastCloud);
            break;
        case ModelScan::Kind::Mesh:
            mLastMesh = VeskCore::Pointer0<WorkspaceStereoMesh>(new WorkspaceStereoMesh(scan.mesh()));
            mLastMesh->setName(baseName);
            if (mStep)
                mStep->addCommand(new AddStereoMeshCommand(&document, mLastMesh));
            else
                addStereoMesh(document, mLastMesh);
            break;
        case ModelScan::Kind::TexturedMesh:
            mLastTexturedMesh =
                VeskCore::Pointer0<WorkspaceStereoTexturedMesh>(new WorkspaceStereoTexturedMesh(scan.texturedMesh()));
            mLastTexturedMesh->setName(baseName);
            if (mStep)
                mStep->addCommand(new AddStereoTexturedMeshCommand(&document, mLastTexturedMesh));
            else
                addStereoTexturedMesh(document, mLastTexturedMesh);
            break;
        }
        // Collected over all files of this loader, unlike the three last elements, so that
        // updateRenderOptions() can show the whole import.
        mLoaded.push_back(scan.kind() == ModelScan::Kind::PointCloud ? WorkspaceObject(mLastCloud)
                          : scan.kind() == ModelScan::Kind::Mesh     ? WorkspaceObject(mLastMesh)
                                                                     : WorkspaceObject(mLastTexturedMesh));
    }
    if (viewsFolderMissing)
        mServices.showWarningMessageBox(
            tr("Corvane was unable to extract the bubble views image in the input file folder. Please move the file to "
               "a writable folder and try to import it again."));
    return true;
}

bool ModelLoader::openModel(const QString& path)
{
    // Asked before anything is closed, so cancelling keeps the project as it is. A read failure
    // further down comes after the cleanup, when the old project is already gone.
    if (!mServices.askToSaveChanges())
        return false;
    WorkspaceDocument& document = mServices.workspaceDocument();
    // A model file gives no unit: the closed project's does not label it.
    cleanupForNewProject(document);
    if (!loadFile(path, false))
        return false;
    // The view is fitted to the model rather than moved to it.
    mBringsFirstGeometry = false;
    const VeskCore::AABB box = boundingBox(document);
    const VeskCore::Settings* settings = mServices.context().settings();
    // Resets first, so that the rotation read next is the default one and not left over from
    // earlier; fit and scene then use the same rotation.
    resetRenderingReferenceSystem(document);
    const Eigen::Vector4d q = document.renderingReferenceRotation();
    // The document keeps the quaternion as x, y, z, w, while Eigen's constructor takes w first:
    // (0, 0, 0, 1) must become w = 1, the identity. The call below writes it back in the
    // document's order.
    const Eigen::Quaterniond rotation(q(3), q(0), q(1), q(2));
    const ModelViewFit fit = ModelViewFit::compute(corner(box.min), corner(box.max), gridSize(settings),
                                                   isUpAxisY(settings), rotation);
    document.setRenderingReferenceSystem({fit.translation.x(), fit.translation.y(), fit.translation.z()}, fit.scale,
                                         {q(0), q(1), q(2), q(3)});
    // The hook is optional; without it the box serves the fit alone.
    if (mHooks.setBoundingBox)
        mHooks.setBoundingBox(box);
    mServices.context().viewport().showBestAvailableObjects(false);
    return true;
}

// Takes the display options from the last file's element, looking for a cloud, then a mesh, then a
// textured mesh.
void ModelLoader::updateRenderOptions()
{
    bool coloured = false;
    bool normals = false;
    WorkspaceView& view = mServices.context().viewport();
    if (mLastCloud && mLastCloud->getStereoPointCloud()) {
        const VeskBramor::StereoPointCloud& cloud = *mLastCloud->getStereoPointCloud();
        coloured = varies(cloud.colors());
        normals = varies(cloud.normals());
        view.showOnly(WorkspaceObject(mLastCloud));
    } else if (mLastMesh && mLastMesh->getStereoMesh()) {
        coloured = varies(mLastMesh->getStereoMesh()->colors());
        // Taken as given for both kinds of mesh, while a cloud's normals have to vary to count.
        normals = true;
        view.showOnly(WorkspaceObject(mLastMesh));
    } else if (mLastTexturedMesh) {
        coloured = true;
        normals = true;
        view.showOnly(WorkspaceObject(mLastTexturedMesh));
    } else {
        // The last file brought no element, for instance because its first scan failed: the view
        // and the pushed step stay untouched.
        return;
    }
    // The view shows everything this loader added, not only the last file.
    if (RenderDocument* render = mServices.renderDocument())
        for (const WorkspaceObject& element : mLoaded)
            if (AbstractRenderObject* object = view.renderObject(element))
                render->setRenderObjectVisible(object, true);
    // With neither colours nor normals the hook is not called, and the current display settings
    // remain.
    if ((coloured || normals) && mHooks.setColouringAndLight)
        mHooks.setColouringAndLight(coloured, normals);
    // Has to follow the visibility changes above, as it compares what is shown now with what was
    // shown before the step.
    noteHiddenElements();
    // The project's first clouds or meshes are framed, wherever they lie.
    if (mBringsFirstGeometry.value_or(false))
        view.resetView();
}
