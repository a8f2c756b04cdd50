/*
 * Lets the user choose which camera and sparse cloud files to write, and writes them into one
 * folder. The widgets are read once into an Options value, which is checked before a folder is
 * asked for and then copied into the job. The export itself works from its arguments alone and
 * reads no widget. Every writer receives the same ExportSummary, which goes back to the job runner
 * as the result.
 */
#include "Interface/ImportExport/ExportZuZDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/ImportExport/ExportJobRunner.h"
#include "InterfaceCore/Export/CameraParameterFiles.h"
#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "InterfaceCore/Export/ExportSummary.h"
#include "InterfaceCore/Export/SfmExchangeFiles.h"
#include "InterfaceCore/StartFolder.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

QCheckBox* checkBox(const QString& text, const char* name, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

} // namespace

ExportZuZDialog::ExportZuZDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent ? parent : services.window()), mServices(services)
{
    setObjectName("ExportZuZDialog");
    setWindowTitle(tr("Cameras and Point Cloud export"));
    auto* frame = new QFrame(this);
    mInternalsAndExternals =
        checkBox(tr("Export Internals and External Parameters"), "InternalsAndExternals", true, frame);
    mInternalsXml = checkBox(tr("Export Internals as Xml (Ruvek)"), "InternalsXml", false, frame);
    mProjectionMatrices = checkBox(tr("Export projection matrices"), "ProjectionMatrices", false, frame);
    mOpenGL = checkBox(tr("Export Matrices for OpenGL"), "OpenGL", false, frame);
    mSparseCloud = checkBox(tr("Export sparse point cloud"), "SparseCloud", true, frame);
    mVisibility = checkBox(tr("Export point visibility information"), "Visibility", true, frame);
    mUndistortedImages = checkBox(tr("Generate undistorted images"), "UndistortedImages", false, frame);
    mBundler = checkBox(tr("Export Points and Cameras as Bundler"), "Bundler", false, frame);

    auto* axes = new QHBoxLayout;
    axes->addWidget(new QLabel(tr("\tRotation Axis:"), frame));
    // The three lists start as X, Y, Z, with indices 0, 1 and 2. Nothing stops the user from
    // choosing the same axis twice.
    for (int i = 0; i < 3; ++i) {
        mAxes[i] = new QComboBox(frame);
        mAxes[i]->setObjectName(QStringLiteral("Axis%1").arg(i));
        mAxes[i]->addItems({"X", "Y", "Z"});
        mAxes[i]->setCurrentIndex(i);
        axes->addWidget(mAxes[i]);
    }
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, frame);
    mButtons->button(QDialogButtonBox::Ok)->setText(tr("Export"));

    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(mInternalsAndExternals);
    inner->addLayout(axes);
    // The casts give the braced list a single element type; check boxes and a button box together
    // would not let the compiler deduce one.
    for (QWidget* w : {static_cast<QWidget*>(mInternalsXml), static_cast<QWidget*>(mProjectionMatrices),
                       static_cast<QWidget*>(mOpenGL), static_cast<QWidget*>(mSparseCloud),
                       static_cast<QWidget*>(mVisibility), static_cast<QWidget*>(mUndistortedImages),
                       static_cast<QWidget*>(mBundler), static_cast<QWidget*>(mButtons)})
        inner->addWidget(w);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(mButtons, &QDialogButtonBox::accepted, this, &ExportZuZDialog::onAcceptButton);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // clicked passes the new tick on to setEnabled(), so visibility can be chosen only along with
    // the sparse cloud. Both boxes start ticked and enabled, so no first call is needed.
    connect(mSparseCloud, &QCheckBox::clicked, mVisibility, &QWidget::setEnabled);
    connect(mInternalsAndExternals, &QCheckBox::clicked, this, &ExportZuZDialog::onExportAndInternalsCheckToggled);
}

ExportZuZDialog::~ExportZuZDialog() = default;

// The axes are used only by the export of internals and externals, so they are enabled and
// disabled with it.
void ExportZuZDialog::onExportAndInternalsCheckToggled()
{
    for (QComboBox* axis : mAxes)
        axis->setEnabled(mInternalsAndExternals->isChecked());
}

ExportZuZDialog::Options ExportZuZDialog::options() const
{
    Options o;
    o.internalsAndExternals = mInternalsAndExternals->isChecked();
    // Axes chosen as X, Z, Y give 0, 2, 1. A list without a selection reports -1, which is raised
    // to 0 first, since the cast would turn it into a huge unsigned number.
    for (int i = 0; i < 3; ++i)
        o.axes[i] = unsigned(std::max(0, mAxes[i]->currentIndex()));
    o.projectionMatrices = mProjectionMatrices->isChecked();
    // Depends on an argument given at program start, not on a widget, and matters only together
    // with the projection matrices.
    o.withImagePlanes = QCoreApplication::arguments().contains(QStringLiteral("-vurode"));
    o.openGL = mOpenGL->isChecked();
    o.sparseCloud = mSparseCloud->isChecked();
    // The box keeps its tick while disabled, so both states are needed.
    o.visibility = mVisibility->isEnabled() && mVisibility->isChecked();
    o.undistortedImages = mUndistortedImages->isChecked();
    o.bundler = mBundler->isChecked();
    o.internalsXml = mInternalsXml->isChecked();
    return o;
}

// Runs the chosen writers one after another. Nothing here stops after a writer, so the later ones
// run whatever the earlier ones put into the summary.
ExportSummary ExportZuZDialog::exportAll(const WorkspaceDocument& document, const QString& folder,
                                         const Options& options, const VeskCore::Settings* settings)
{
    ExportSummary summary;
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(false);
    const QVector<WorkspacePointCloudPtr> clouds = document.pointClouds();
    // Only the first point cloud of the project is used. The pointer is null when there is none or
    // the first entry is null.
    const VeskCore::Pointer0<DozuViD::PointCloud> cloud =
        clouds.isEmpty() || !clouds.front() ? VeskCore::Pointer0<DozuViD::PointCloud>() : clouds.front()->getPointCloud();
    const std::string dir = toEnginePath(QDir(folder).absolutePath());
    CameraParameterFiles cameraFiles(cameras);
    // The name is set before any writer runs; a project without a projection method leaves it
    // unset.
    if (!document.projectionMethod().isEmpty())
        cameraFiles.setCoordinateSystemName(
            ProjectCoordinateSystem::displayName(document.projectionMethod()).toStdString());
    // Takes a raw pointer, possibly null. The cloud variable above owns the object and, being
    // declared earlier, outlives this one.
    const SfmExchangeFiles sfmFiles(cameras, cloud.get());
    if (options.internalsAndExternals)
        cameraFiles.writeInternalsAndExternals(dir, options.axes[0], options.axes[1], options.axes[2], summary);
    if (options.projectionMatrices) {
        cameraFiles.writeProjectionMatrices(dir, summary);
        if (options.withImagePlanes)
            cameraFiles.writeImagePlanesAndRigs(dir, summary);
    }
    if (options.openGL)
        cameraFiles.writeOpenGLMatrices(dir, summary);
    if (options.sparseCloud)
        sfmFiles.writeSparsePointCloud(dir + "/SparsePointCloud.ply", summary);
    // The sparse cloud is tested again, so that options filled in by other means than options()
    // don't write visibility without its cloud.
    if (options.sparseCloud && options.visibility)
        sfmFiles.writeVisibility(dir + "/Visibility.txt", summary);
    if (options.undistortedImages)
        cameraFiles.writeUndistortedImages(dir, settings, summary);
    if (options.bundler)
        sfmFiles.writeBundler(dir + "/bundle.rd.out", summary);
    if (options.internalsXml)
        cameraFiles.writeInternalsXml(dir, summary);
    return summary;
}

void ExportZuZDialog::onAcceptButton()
{
    const Options chosen = options();
    // Visibility is left out of the test because it is written only with the sparse cloud, so by
    // itself it would produce nothing.
    if (!chosen.internalsAndExternals && !chosen.internalsXml && !chosen.projectionMatrices && !chosen.openGL &&
        !chosen.sparseCloud && !chosen.undistortedImages && !chosen.bundler) {
        mServices.showWarningMessageBox(tr("Please select at least one entry to export"), this);
        return;
    }
    // Checked only for undistorted images, and before the folder prompt, so that the user isn't
    // asked for a folder in vain. The dialog stays open.
    if (chosen.undistortedImages && mServices.warnIfPhotosMissing(true))
        return;
    ApplicationContext& context = mServices.context();
    VeskCore::Settings* settings = context.settings();
    const QString folder = context.prompts().chooseFolder("Select a directory where to export SfM output",
                                                          startFolder(settings, "Exports"));
    // Without a folder the dialog stays open after the warning, and the options can be used again.
    if (folder.isEmpty()) {
        mServices.showWarningMessageBox(tr("Please select a valid export folder"), this);
        return;
    }
    // Done before the run, so it doesn't depend on how the export ends.
    ExportJobRunner::rememberFolder(settings, folder);
    const WorkspaceDocument& document = mServices.workspaceDocument();
    // The folder and the options are copied into the job, but the document is held by reference
    // and the settings by pointer, so both must exist until the job has ended. The result of run()
    // is not used here: the dialog closes in either case.
    ExportJobRunner::run(mServices, this, "Exporting SfM Information", false, folder,
                         [&document, folder, chosen, settings](VeskCore::ProgressBar* progress) {
                             progress->resetTicks(0, "Exporting SfM Information");
                             return exportAll(document, folder, chosen, settings);
                         });
    accept();
}
