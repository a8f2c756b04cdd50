/*
 * Collects the options for structuring dense clouds or meshes, runs the job and records its result
 * as an undo step. Each public constructor fills one of the two element lists and then lets build
 * create the widgets and preselect a method. On OK, accept calls run, which copies the widget
 * values into MakeStructured::Options, waits for the job, pushes the step and stores the summary
 * before the dialog closes. Which list is filled decides later which job runs and which cameras it
 * gets.
 */
#include "Interface/Tools/MakeStructuredDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "DozuViD/Camera.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/PhotoViews/CameraSelectionWidget.h"
#include "InterfaceCore/Measurements/MakeStructured.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Every cloud brings cameras of its own, each with neighbours.
bool bubbleViewsAvailable(const QVector<WorkspaceStereoPointCloudPtr>& clouds)
{
    // Without this an empty list would pass the loop untouched and count as available.
    if (clouds.isEmpty())
        return false;
    for (const WorkspaceStereoPointCloudPtr& element : clouds) {
        const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element ? element->getStereoPointCloud() : nullptr;
        if (!cloud || cloud->getCameras().empty())
            return false;
        // One null camera, or one without neighbours, rules out bubble views for the whole
        // selection, not just for its own cloud.
        for (const VeskCore::Pointer0<DozuViD::Camera>& camera : cloud->getCameras())
            if (!camera || !camera->hasNeighbors())
                return false;
    }
    return true;
}

} // namespace

// Shared by both public constructors. It creates no widgets, so the delegating constructor has to
// call build before anything reads the widget pointers.
MakeStructuredDialog::MakeStructuredDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services)
{
    setObjectName("Interface/MakeStructuredDialog");
}

MakeStructuredDialog::MakeStructuredDialog(const InterfaceServices& services,
                                           const QVector<WorkspaceStereoMeshPtr>& meshes, QWidget* parent)
    : MakeStructuredDialog(services, parent)
{
    mMeshes = meshes;
    setWindowTitle(tr("Make stereo meshes structured"));
    // Bubble views are not offered for meshes, so build greys out that button and preselects the
    // workspace cameras.
    build(false);
}

MakeStructuredDialog::MakeStructuredDialog(const InterfaceServices& services,
                                           const QVector<WorkspaceStereoPointCloudPtr>& clouds, QWidget* parent)
    : MakeStructuredDialog(services, parent)
{
    mClouds = clouds;
    setWindowTitle(tr("Make stereo point clouds structured"));
    build(bubbleViewsAvailable(clouds));
}

void MakeStructuredDialog::build(bool bubbleViewsPossible)
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    mComputeColors = new QCheckBox(tr("Compute colors"), this);
    mComputeNormals = new QCheckBox(tr("Compute normals"), this);
    mComputeNormals->setChecked(true);
    mSeedPoints = new QSpinBox(this);
    // The range has to come before the value: a new spin box allows 0 to 99, so 1000000 set first
    // would be cut to 99.
    mSeedPoints->setRange(10000, 100000000);
    mSeedPoints->setValue(1000000);
    auto* seedRow = new QHBoxLayout;
    seedRow->addWidget(new QLabel(tr("Seed points:"), this));
    seedRow->addWidget(mSeedPoints);

    auto* method = new QGroupBox(tr("Method"), this);
    auto* methodLayout = new QVBoxLayout(method);
    mWorkspaceCameras = new QRadioButton(tr("Use workspace cameras"), method);
    mCameraSelection = new CameraSelectionWidget(document, method);
    mBubbleViews = new QRadioButton(tr("Use bubble view cameras"), method);
    methodLayout->addWidget(mWorkspaceCameras);
    methodLayout->addWidget(mCameraSelection, 0, Qt::AlignRight);
    methodLayout->addWidget(mBubbleViews);
    // The group joins both radio buttons into one buttonToggled signal, so a single slot can
    // follow the method.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(mWorkspaceCameras);
    group->addButton(mBubbleViews);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &MakeStructuredDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MakeStructuredDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mComputeColors);
    layout->addWidget(mComputeNormals);
    layout->addLayout(seedRow);
    layout->addWidget(method);
    layout->addWidget(buttons, 0, Qt::AlignRight);

    // The camera list follows the checked radio button rather than this count; run reads the same
    // count again for projectHasOrientedCameras.
    mWorkspaceCameras->setEnabled(getNumberOfCameras(document, false) > 0);
    mBubbleViews->setEnabled(bubbleViewsPossible);
    connect(group, qOverload<QAbstractButton*, bool>(&QButtonGroup::buttonToggled), this,
            &MakeStructuredDialog::onMethodGroupButtonToggled);
    // setChecked also works on a disabled button, so one method is checked in each case. For
    // meshes in a project without cameras that is the workspace button, checked but greyed out.
    if (bubbleViewsPossible)
        mBubbleViews->setChecked(true);
    else
        mWorkspaceCameras->setChecked(true);
    mCameraSelection->setEnabled(mWorkspaceCameras->isChecked());
}

// Changing the method toggles both buttons, the old one off and then the new one on, so this runs
// twice. The second call comes from the newly checked button and decides: the list is enabled for
// the workspace button and disabled for the bubble views.
void MakeStructuredDialog::onMethodGroupButtonToggled(QAbstractButton* button, bool)
{
    mCameraSelection->setEnabled(button == mWorkspaceCameras && mWorkspaceCameras->isChecked());
}

// run waits for its job, so lastSummary already holds the new result when the dialog's accepted
// signal goes out. With both lists empty nothing runs and the summary stays as it was.
void MakeStructuredDialog::accept()
{
    if (!mClouds.isEmpty() || !mMeshes.isEmpty())
        run();
    QDialog::accept();
}

void MakeStructuredDialog::run()
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    const bool clouds = !mClouds.isEmpty();
    MakeStructured::Options options;
    // Meshes take the selected cameras whatever the radio buttons say. Clouds take them just with
    // the workspace method; with bubble views options.cameras stays empty and options.bubbleViews
    // is set instead.
    if (!clouds || mWorkspaceCameras->isChecked())
        for (const WorkspaceCameraPtr& camera : mCameraSelection->selectedCameras())
            if (camera && camera->getCamera())
                options.cameras.push_back(camera->getCamera());
    options.computeColors = mComputeColors->isChecked();
    options.computeNormals = mComputeNormals->isChecked();
    options.seedPoints = static_cast<std::uint32_t>(mSeedPoints->value());
    options.bubbleViews = clouds && mBubbleViews->isChecked();
    options.projectHasOrientedCameras = getNumberOfCameras(document, false) > 0;

    const QVector<WorkspaceStereoMeshPtr> meshes = mMeshes;
    const QVector<WorkspaceStereoPointCloudPtr> cloudList = mClouds;
    // The lambda reads the local lists and options by reference, which holds because wait returns
    // only once the job has ended. The widgets were read beforehand, so the worker does not touch
    // them.
    auto run = JobRunner(mServices, QStringLiteral("Working...")).wait([&] {
        return clouds ? MakeStructured::structureClouds(cloudList, options)
                      : MakeStructured::structureMeshes(meshes, options);
    });
    MakeStructured::Outcome outcome;
    // No value means the job did not deliver an outcome. Clearing allSucceeded sends that case to
    // the warning below.
    if (run.value)
        outcome = std::move(*run.value);
    else
        outcome.allSucceeded = false;
    // This comes before the test of allSucceeded, so a step built from a partly failed run is
    // pushed too. A null step pushes nothing; release hands the command over to the document.
    if (std::unique_ptr<UndoCommand> step = MakeStructured::step(document, outcome))
        document.pushCommand(step.release());
    mSummary = outcome.summary;

    if (outcome.allSucceeded) {
        if (auto* render = mServices.renderDocument())
            if (render->ogreScene())
                render->updateAllRenderObjects();
        document.setChanged(true);
    } else {
        // The text is picked in order: the job's own error first, then the fixed text for clouds,
        // then the meshes' summary message. If that message is empty, "an error occurred" takes
        // its place.
        mServices.showWarningMessageBox(
            !run.succeeded() ? tr("Structuring failed: %1").arg(QString::fromStdString(run.error()))
            : clouds         ? tr("Structuring failed because too few points are seen by cameras.")
                             : tr("Some meshes were not structured: %1")
                                   .arg(outcome.summary.message.empty()
                                            ? tr("an error occurred")
                                            : QString::fromStdString(outcome.summary.message)),
            mServices.window());
    }
}
