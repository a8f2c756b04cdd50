/*
 * Lets the user pick an element, computes its volume or area in a background job and reports the
 * number. The combo box holds names only: fillList and elementAt both go through elements(), whose
 * order links an entry to its object. onComputeClicked copies its input into values, starts the
 * job and returns; the completion callback then pushes the command, shows the result and closes
 * the dialog. mComputing spans that time and blocks a second start.
 */
#include "Interface/Tools/MeshMeasurementsDialog.h"

#include <stdexcept>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/Measurements/MeshMeasurement.h"
#include "Rendering/AbstractRenderObject.h"
#include "VeskCore/Utils/MeasureText.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// A mode other than AreaMode becomes VolumeMode, so a value such as 7 measures a volume and the
// rest of the class has two cases to handle.
MeshMeasurementsDialog::MeshMeasurementsDialog(int mode, const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mMode(mode == AreaMode ? AreaMode : VolumeMode), mServices(services)
{
    const bool volume = mMode == VolumeMode;
    auto* layout = new QVBoxLayout(this);
    // Keeps the dialog at the size its layout asks for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* text = new QLabel(volume ? tr("Please select a mesh or a point cloud to compute the volume. All the mesh "
                                        "holes will be automatically filled. Optionally you can export the "
                                        "intermediate manifold mesh. Please note that the volume computation can "
                                        "take a while.")
                                   : tr("Please select a mesh to compute the area."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(volume ? tr("Mesh/Point Cloud: ") : tr("Mesh: "), this));
    mElements = new QComboBox(this);
    mElements->setObjectName("elements");
    row->addWidget(mElements);
    layout->addLayout(row);
    // In area mode the box is not created and mSaveVolumeMesh stays null, which is why it is
    // tested before use.
    if (volume) {
        mSaveVolumeMesh = new QCheckBox(tr("Save volume mesh into workspace"), this);
        mSaveVolumeMesh->setObjectName("saveVolumeMesh");
        layout->addWidget(mSaveVolumeMesh);
    }
    auto* compute = new QPushButton(tr("Compute"), this);
    compute->setObjectName("compute");
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName("close");
    layout->addWidget(compute);
    layout->addWidget(close);
    connect(compute, &QPushButton::clicked, this, &MeshMeasurementsDialog::onComputeClicked);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    setWindowTitle(volume ? tr("Measure Volume") : tr("Measure Mesh Area"));
}

// The order here defines the list indices. With 2 meshes, 1 textured mesh and 1 dense cloud, index
// 3 is the cloud in volume mode, while in area mode the list ends at index 2.
QVector<WorkspaceObject> MeshMeasurementsDialog::elements() const
{
    const WorkspaceDocument& document = mServices.workspaceDocument();
    QVector<WorkspaceObject> list;
    for (const WorkspaceStereoMeshPtr& mesh : getStereoMeshes(document, true))
        list.push_back(WorkspaceObject(mesh));
    for (const WorkspaceStereoTexturedMeshPtr& mesh : document.stereoTexturedMeshes())
        list.push_back(WorkspaceObject(mesh));
    if (mMode == VolumeMode)
        for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(document, true))
            list.push_back(WorkspaceObject(cloud));
    return list;
}

// An index out of range, including the -1 of an empty combo box, gives a null object. The list is
// built anew from the document, so an index fits only while the elements are the ones fillList
// saw.
WorkspaceObject MeshMeasurementsDialog::elementAt(int index) const
{
    const QVector<WorkspaceObject> list = elements();
    return index >= 0 && index < list.size() ? list[index] : WorkspaceObject();
}

// The list is refilled on each show, before the base class handles the event, so elements added or
// removed while the dialog was hidden are taken into account.
void MeshMeasurementsDialog::showEvent(QShowEvent* event)
{
    fillList();
    QDialog::showEvent(event);
}

void MeshMeasurementsDialog::fillList()
{
    // The last element shown in the view becomes current.
    const WorkspaceView& view = mServices.context().viewport();
    mElements->clear();
    int current = 0;
    for (const WorkspaceObject& element : elements()) {
        mElements->addItem(element.displayName());
        const AbstractRenderObject* object = view.renderObject(element);
        // Each visible element overwrites the one before. If entries 1 and 2 out of 4 are visible,
        // 2 is selected; if none is, the first entry is.
        if (object && object->isVisible())
            current = mElements->count() - 1;
    }
    mElements->setCurrentIndex(mElements->count() > 0 ? current : -1);
}

// Runs in two parts: the code up to start executes on the click, the second lambda when the job is
// done. What either lambda needs is read first and captured by value, so a later change in the
// combo box or the check box does not affect a running measurement.
void MeshMeasurementsDialog::onComputeClicked()
{
    const WorkspaceObject element = elementAt(mElements->currentIndex());
    // The job does not block this slot, so a further click can arrive while it runs; the flag
    // turns it away.
    if (element.isNull() || mComputing)
        return;
    mComputing = true;
    const MeshMeasurement::Mode mode = mMode == VolumeMode ? MeshMeasurement::Volume : MeshMeasurement::Area;
    const QString text = mMode == VolumeMode ? tr("Computing mesh volume...") : tr("Computing mesh area...");
    const bool saveMesh = mSaveVolumeMesh && mSaveVolumeMesh->isChecked();
    const std::string volumeName = tr("%1 volume").arg(element.displayName()).toStdString();
    const JobRunner runner(mServices, text);
    runner.start(
        this,
        [mode, element] {
            MeshMeasurement::Outcome outcome = MeshMeasurement::compute(mode, element);
            // A measurement without a result is turned into an exception, so it reaches the same
            // reportFailure path as an error thrown by the computation. An empty message is
            // replaced to leave some text to report.
            if (!outcome.succeeded())
                throw std::runtime_error(outcome.message.empty() ? "no measurement" : outcome.message);
            return outcome;
        },
        [this, runner, element, mode, saveMesh, volumeName](VeskCore::JobResult<MeshMeasurement::Outcome> result) {
            // Cleared before the failure test: after a failure the dialog stays open, and the user
            // can pick another element and try again.
            mComputing = false;
            // result.value is read only past this point, when no failure was reported.
            if (runner.reportFailure(result, tr("Computation failed"), this))
                return;
            const MeshMeasurement::Outcome& outcome = *result.value;
            WorkspaceDocument& document = mServices.workspaceDocument();
            // command may return null, as when there is nothing to record; then the undo history
            // is left alone.
            if (UndoCommand* command = MeshMeasurement::command(document, element, outcome, saveMesh, volumeName))
                document.pushCommand(command);
            const QString unit = document.unitOfMeasurement();
            const VeskCore::Measure kind =
                mode == MeshMeasurement::Volume ? VeskCore::Measure::Volume : VeskCore::Measure::Area;
            const QString number =
                QString::fromStdString(VeskCore::measureNumber(outcome.value, kind, unit.toStdString()));
            if (mode == MeshMeasurement::Volume) {
                // The suffix is the unit followed by a superscript three, so "m" becomes "m³". A
                // project without a unit gets an empty suffix.
                const QString suffix = unit.isEmpty() ? QString() : unit + QChar(0x00B3);
                const QString volume = tr("Volume is: %1 %2").arg(number, suffix);
                // A warning does not cancel the result: the volume and the warning share one box.
                if (outcome.warning.empty())
                    mServices.showInfoMessageBox(volume, this);
                else
                    mServices.showWarningMessageBox(volume + "\n" + QString::fromStdString(outcome.warning), this);
                // A textured mesh keeps no volume mesh to show.
                if (element.isStereoMesh() || element.isStereoTexturedMesh()) {
                    WorkspaceView& view = mServices.context().viewport();
                    // The view switches to the measured mesh alone. After measuring a cloud the
                    // visibility stays as it was.
                    view.showOnly(element);
                    if (element.isStereoMesh())
                        view.setShowMeshVolume(true);
                }
            } else {
                const QString suffix = unit.isEmpty() ? QString() : unit + QChar(0x00B2);
                mServices.showInfoMessageBox(tr("Area is: %1 %2").arg(number, suffix), this);
            }
            // An area is only shown; a volume is kept with a mesh or a
            // cloud (the command marks the project modified).
            accept();
        });
}
