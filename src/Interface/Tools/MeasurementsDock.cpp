/*
 * Shows the control distances in a table and offers the measuring tools, with buttons that follow
 * what the project contains. Buttons and targets sit in two hashes under the same string keys: a
 * click looks up its key in run and calls the target stored there, while import, volume and area
 * are handled by the dock itself. Document signals lead to updateTable for the distances and to
 * workspaceChanged for the enabled states and tooltips. Edits go back to the document as pushed
 * commands.
 */
#include "Interface/Tools/MeasurementsDock.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "Interface/Common/DialogRunner.h"
#include "Commands/RemoveDistanceCommand.h"
#include "Interface/Common/DistancesTableWidget.h"
#include "Interface/Common/DockWidgetTitleBar.h"
#include "Interface/Tools/MeshMeasurementsDialog.h"
#include "InterfaceCore/Measurements/ControlDistancesImporter.h"
#include "InterfaceCore/StartFolder.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// Each string is the key of a target or a button and, where there is a widget, its object name as
// well. Changing one changes how the widget is found by name.
const char* const MeasurementsDock::kAddControlDistance = "AddControlDistance";
const char* const MeasurementsDock::kScaleWithDistances = "ScaleWithControlDistances";
const char* const MeasurementsDock::kMeasureAngles = "MeasureAngles";
const char* const MeasurementsDock::kVolumeAfterProjection = "MeasureVolumeAfterProjection";
const char* const MeasurementsDock::kLastAlignmentInfo = "ShowLastAlignmentInfo";
const char* const MeasurementsDock::kShowControlDistances = "ShowControlDistances";
const char* const MeasurementsDock::kShowDistancesText = "ShowDistances";
// No button is created under this key. Its target is called just from code, ahead of another tool.
const char* const MeasurementsDock::kEndActiveTool = "EndActiveTool";
const char* const MeasurementsDock::kImport = "ImportControlDistances";
const char* const MeasurementsDock::kMeasureVolume = "MeasureVolume";
const char* const MeasurementsDock::kMeasureArea = "MeasureMeshArea";

// The order matters: the table comes first because addButton finds the layout through it, the
// buttons come before the connections that look them up, and the document's state is read last,
// when each button it touches exists.
MeasurementsDock::MeasurementsDock(const InterfaceServices& services, QWidget* parent)
    : QDockWidget(tr("Measurements"), parent), mServices(services)
{
    setObjectName("MeasurementsDock");
    setTitleBarWidget(new DockWidgetTitleBar(tr("Measurements"), this));
    auto* content = new QWidget(this);
    auto* outer = new QVBoxLayout(content);
    auto* inner = new QWidget(content);
    outer->addWidget(inner);
    auto* layout = new QVBoxLayout(inner);
    mTable = new DistancesTableWidget(inner);
    layout->addWidget(mTable);
    for (const auto& [key, text] : {std::pair<const char*, QString>{kShowControlDistances, tr("Show Control Distances")},
                                    {kShowDistancesText, tr("Show Distances")}}) {
        // Checked before connected: the view gets nothing at start.
        auto* box = new QCheckBox(text, inner);
        box->setObjectName(key);
        box->setChecked(true);
        // Hidden until setTarget supplies something to call; the same goes for the five buttons
        // hidden further down.
        box->setVisible(false);
        layout->addWidget(box);
        mButtons.insert(key, box);
        // The lambda lives as long as the box, so it keeps its own copy of the key instead of the
        // loop's temporary pair.
        const QString name = key;
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) { run(name, on); });
    }
    addButton(kLastAlignmentInfo, tr("Show last alignment info"));
    addButton(kAddControlDistance, tr("Add Control Distance"));
    addButton(kScaleWithDistances, tr("Scale with Control Distances"));
    connect(addButton(kImport, tr("Import Control Distances from txt")), &QPushButton::pressed, this,
            &MeasurementsDock::onImportControlDistancesFromTxt);
    connect(addButton(kMeasureVolume, tr("Measure volume")), &QPushButton::clicked, this,
            &MeasurementsDock::onMeshVolumeClicked);
    addButton(kVolumeAfterProjection, tr("Measure volume after projection"));
    connect(addButton(kMeasureArea, tr("Measure mesh area")), &QPushButton::clicked, this,
            &MeasurementsDock::onMeshAreaClicked);
    addButton(kMeasureAngles, tr("Measure angles"));
    // The control-distance buttons act when the mouse goes down.
    for (const char* key : {kAddControlDistance, kScaleWithDistances})
        connect(static_cast<QPushButton*>(mButtons.value(key)), &QPushButton::pressed, this,
                [this, name = QString(key)] { run(name); });
    for (const char* key : {kLastAlignmentInfo, kVolumeAfterProjection, kMeasureAngles})
        connect(mButtons.value(key), &QAbstractButton::clicked, this, [this, name = QString(key)] {
            // The view's active tool ends before the next one starts. If no target is set for that
            // key, run does nothing and the button's own target still follows. Adding a distance
            // and scaling skip this step.
            run(kEndActiveTool);
            run(name);
        });
    // These have no action of their own, so they stay out of sight until setTarget is called.
    // Import, volume and area are not in the list because their slots are in this class.
    for (const char* key : {kLastAlignmentInfo, kAddControlDistance, kScaleWithDistances, kVolumeAfterProjection,
                            kMeasureAngles})
        mButtons.value(key)->setVisible(false);
    layout->addStretch();
    setWidget(content);

    WorkspaceDocument* document = &mServices.workspaceDocument();
    onControlPointsChanged(*document, this, [this] { updateTable(); });
    onControlDistancesChanged(*document, this, [this] { updateTable(); });
    connect(document, &WorkspaceDocument::changed, this, &MeasurementsDock::workspaceChanged);
    // Renaming other kinds of element does not refill the table; control points and distances have
    // their own notifications above.
    connect(document, &WorkspaceDocument::elementRenamed, this, [this](const WorkspaceObject& element) {
        if (element.isCamera())
            updateTable();
    });
    connect(document, &WorkspaceDocument::elementAboutToBeRemoved, this, [this](const WorkspaceObject& element) {
        if (element.isCamera())
            updateTable();
    });
    connect(mTable, &DistancesTableWidget::removeCurrent, this, &MeasurementsDock::removeControlDistance);
    // The signals report later changes only, so the starting state is set by hand. The bool
    // argument is ignored.
    workspaceChanged(false);
    updateTable();
}

// Appends a button below the earlier ones and registers it under its key. During construction
// widget() is still null because setWidget comes last, so the dock is the first parent; adding the
// button to the layout then moves it to the table's parent widget. mTable must exist by then.
QPushButton* MeasurementsDock::addButton(const QString& key, const QString& text)
{
    auto* button = new QPushButton(text, widget() ? widget() : this);
    button->setObjectName(key);
    static_cast<QVBoxLayout*>(mTable->parentWidget()->layout())->addWidget(button);
    mButtons.insert(key, button);
    return button;
}

// Stores or replaces the action for a key and shows its button. An empty target hides the button
// again. A check box's present state is not sent to the new target; it hears of the next toggle.
void MeasurementsDock::setTarget(const QString& key, Target target)
{
    // Read before the move, since a moved-from std::function may or may not still hold its target.
    const bool present = static_cast<bool>(target);
    mTargets.insert(key, std::move(target));
    // A key without a button, such as kEndActiveTool, gives null here and is just stored.
    if (QAbstractButton* button = mButtons.value(key))
        button->setVisible(present);
}

void MeasurementsDock::run(const QString& key, bool checked)
{
    // An unknown key yields an empty function and the call is skipped. Working on a copy keeps the
    // function alive even if the target replaces its own entry while it runs.
    const Target target = mTargets.value(key);
    if (target)
        target(checked);
}

// Hands over the whole list each time instead of patching rows. The scale button is set here
// because it depends on the distances alone, which workspaceChanged does not look at.
void MeasurementsDock::updateTable()
{
    const WorkspaceDocument& document = mServices.workspaceDocument();
    mTable->setDistances(document.distances());
    mButtons.value(kScaleWithDistances)->setEnabled(getNumberOfDistances(document) > 0);
}

// Sets the buttons from element counts. With one textured mesh, no clouds and 2 control points,
// volume, area and import are enabled, while angles wait for a third point and the volume after
// projection stays off because textured meshes do not count for it.
void MeasurementsDock::workspaceChanged(bool)
{
    const WorkspaceDocument& document = mServices.workspaceDocument();
    const int points = getNumberOfControlPoints(document);
    const int meshes = getNumberOfStereoMeshes(document, true);
    // An area and a volume are measured on a mesh's or a textured mesh's
    // triangles; the plane's volume on the points of a mesh or a dense
    // cloud, and it needs the sparse cloud too.
    const bool triangles = meshes > 0 || getNumberOfStereoTexturedMeshes(document) > 0;
    const bool dense = getNumberOfStereoPointClouds(document, true) > 0;
    const bool measurable = triangles || dense;
    const bool volume = document.getNumberOfPointClouds() > 0 && (meshes > 0 || dense);
    mButtons.value(kAddControlDistance)->setEnabled(getNumberOfCameras(document, false) >= 2 || points >= 2);
    mButtons.value(kImport)->setEnabled(points >= 2);
    mButtons.value(kMeasureVolume)->setEnabled(measurable);
    mButtons.value(kVolumeAfterProjection)->setEnabled(volume);
    mButtons.value(kMeasureArea)->setEnabled(triangles);
    mButtons.value(kMeasureAngles)->setEnabled(points >= 3);
    // A disabled button says what it waits for.
    const std::pair<const char*, QString> needs[] = {
        {kAddControlDistance, tr("Needs 2 oriented cameras or 2 control points.")},
        {kImport, tr("Needs at least 2 control points.")},
        {kMeasureVolume, tr("Needs a mesh, a textured mesh or a dense point cloud.")},
        {kVolumeAfterProjection, tr("Needs a sparse point cloud and a mesh or a dense point cloud.")},
        {kMeasureArea, tr("Needs a mesh or a textured mesh.")},
        {kMeasureAngles, tr("Needs at least 3 control points.")}};
    // This reads isEnabled back, so it has to follow the setEnabled calls above. An enabled button
    // gets an empty text, which clears an earlier hint.
    for (const auto& [key, need] : needs) {
        QAbstractButton* button = mButtons.value(key);
        button->setToolTip(button->isEnabled() ? QString() : need);
    }
}

// The current row serves as an index into document.distances(), so the table has to keep the order
// in which updateTable passed them.
void MeasurementsDock::removeControlDistance()
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    const int row = mTable->currentRow();
    const QVector<WorkspaceDistancePtr> distances = document.distances();
    // currentRow is -1 when nothing is current. With 3 distances, rows 0 to 2 pass.
    if (row < 0 || row >= distances.size())
        return;
    document.pushCommand(new RemoveDistanceCommand(&document, distances[row]));
    updateTable();
}

void MeasurementsDock::onImportControlDistancesFromTxt()
{
    const QString path = mServices.context().prompts().chooseFile(
        tr("Select a Control Distances file"), startFolder(mServices.context().settings(), "ControlPoints"),
        tr("txt-csv (*.txt *.csv)"));
    // An empty path means that no file was chosen, so it ends without a message.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        mServices.showWarningMessageBox(tr("Unable to open file for reading"), this);
        // The box stays short; the path and the system's reason go to the log.
        VeskCore::logLine("Unable to open file ", path.toStdString(), ". Error: ", file.errorString().toStdString());
        return;
    }
    WorkspaceDocument& document = mServices.workspaceDocument();
    const ControlDistancesImporter::Result result = ControlDistancesImporter(document).importFromTxt(&file);
    if (result.count <= 0) {
        // A command that is not pushed still belongs to this function. Deleting a null pointer
        // does nothing.
        delete result.command;
        mServices.showErrorMessageBox(tr("Unable to import data from file.") +
                                          (result.error.empty() ? QString()
                                                                : "\n" + QString::fromStdString(result.error)),
                                      this);
        return;
    }
    // From here on the document owns the command.
    document.pushCommand(result.command);
    mServices.showInfoMessageBox(tr("%1 control distances imported to the workspace.").arg(result.count), this);
}

// The active tool is ended before the dialog opens. The dialog lives on the stack, so it is
// destroyed on return even though it has the main window as its parent.
void MeasurementsDock::openMeasurements(int mode)
{
    run(kEndActiveTool);
    MeshMeasurementsDialog dialog(mode, mServices, mServices.window());
    DialogRunner::run(mServices.context(), dialog);
}

void MeasurementsDock::onMeshVolumeClicked() { openMeasurements(MeshMeasurementsDialog::VolumeMode); }

void MeasurementsDock::onMeshAreaClicked() { openMeasurements(MeshMeasurementsDialog::AreaMode); }
