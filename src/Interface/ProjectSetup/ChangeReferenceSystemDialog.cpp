/*
 * Gives the project another coordinate system, converting its coordinates or only naming the
 * system they are in. accept reduces the user's choices to a source and a target text, where an
 * empty source stands for local coordinates, and has ReferenceSystemChange fit the change around
 * the project's known positions. The result goes to the document as one command with matrix,
 * scale, system and unit. All checks come before that command, so every early return with a
 * warning or a refused question leaves the document untouched and the dialog open.
 */
#include "Interface/ProjectSetup/ChangeReferenceSystemDialog.h"

#include "Interface/Common/ModalOpen.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "Commands/WorldProjCSTransformationCommand.h"
#include "DozuViD/Camera.h"
#include "Interface/ProjectSetup/ReferenceSystemSelectionWidget.h"
#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "InterfaceCore/Transforms/ReferenceSystemChange.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UpAxis.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceView.h"

namespace {

// The positions the change is fitted around: the oriented cameras' centres
// (every placed camera's in a project without oriented ones, placed from
// known parameters) and the control points' positions and known
// coordinates. Positions not known are left out.
Eigen::Matrix3Xd projectPositions(const WorkspaceDocument& document)
{
    std::vector<Eigen::Vector3d> points;
    QVector<WorkspaceCameraPtr> cameras = document.getCameras(false);
    if (cameras.isEmpty())
        cameras = document.getCameras(true);
    // Each vector must have three finite entries before it is copied: another size cannot fill a
    // Vector3d, and a single NaN would spread through whatever is computed from the positions.
    for (const WorkspaceCameraPtr& element : cameras)
        if (const auto camera = element ? element->getCamera() : nullptr)
            if (camera->getCenter().size() == 3 && camera->getCenter().allFinite())
                points.emplace_back(camera->getCenter());
    // A control point can add two positions, its computed one and its known coordinates, or none.
    for (const auto& point : document.controlPoints()) {
        if (point && point->position().size() == 3 && point->position().allFinite())
            points.emplace_back(point->position());
        if (point && point->knownCoordinates().size() == 3 && point->knownCoordinates().allFinite())
            points.emplace_back(point->knownCoordinates());
    }
    // A project without known positions gives a matrix of three rows and no columns.
    Eigen::Matrix3Xd matrix(3, static_cast<Eigen::Index>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        matrix.col(static_cast<Eigen::Index>(i)) = points[i];
    return matrix;
}

} // namespace

ChangeReferenceSystemDialog::ChangeReferenceSystemDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services)
{
    setObjectName("ChangeReferenceSystemDialog");
    setWindowTitle(tr("Change Coordinate Reference System"));
    WorkspaceDocument& document = mServices.workspaceDocument();
    mCurrent = new QLabel(ProjectCoordinateSystem::displayName(document.projectionMethod()), this);
    mCurrent->setObjectName("CurrentSystem");
    mSelection = new ReferenceSystemSelectionWidget(mServices.context(), this, true, &document);
    mSelection->setObjectName("ReferenceSystemSelection");
    mSystemText = new QLineEdit(this);
    mSystemText->setObjectName("SystemText");
    mSystemText->setPlaceholderText(tr("EPSG:32611, or well-known text"));
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* current = new QFormLayout;
    current->addRow(tr("Project's coordinate system:"), mCurrent);
    auto* typed = new QFormLayout;
    typed->addRow(tr("Or convert into (EPSG code or well-known text):"), mSystemText);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(current);
    layout->addWidget(mSelection);
    layout->addLayout(typed);
    layout->addWidget(mButtons);
    connect(mButtons, &QDialogButtonBox::accepted, this, &ChangeReferenceSystemDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ChangeReferenceSystemDialog::accept()
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    UserPrompts& prompts = mServices.context().prompts();
    // The box's data tells the kind of entry; only a listed system carries a text to convert from,
    // and the two kinds refused here never reach the conversion.
    const int sourceEntry = mSelection->sourceBox()->currentData().toInt();
    if (sourceEntry == ReferenceSystemSelectionWidget::GeographicEntry ||
        sourceEntry == ReferenceSystemSelectionWidget::SeparatorEntry) {
        prompts.showWarning(tr("The project's coordinates are local or projected: choose the input system from "
                               "the list."));
        return;
    }
    const QString source = sourceEntry == ReferenceSystemSelectionWidget::ListedEntry
                               ? QString::fromStdString(mSelection->source().wkt())
                               : QString();
    QString target;
    // Typed text wins over the target list, so a choice left in the list does no harm when the
    // user types a system. Text that cannot be read stops here with the parser's message instead
    // of falling back to the list.
    if (!mSystemText->text().trimmed().isEmpty()) {
        QString error;
        if (!ProjectCoordinateSystem::fromUserText(mSystemText->text(), target, error)) {
            prompts.showWarning(error);
            return;
        }
    } else if (mSelection->target().isSupportedProjection() && mSelection->targetBox()->isEnabled()) {
        // The list counts only while its box is enabled and its entry is a supported projection;
        // otherwise the source serves as the target too.
        target = QString::fromStdString(mSelection->target().wkt());
    } else {
        // No target: the project's coordinates are declared in the input.
        target = source;
    }
    // From a local source there is nothing to convert, so a new system would only be a new name
    // for the same numbers, and the user has to agree to that. Keeping the project's present
    // system asks nothing.
    if (source.isEmpty() && !target.isEmpty() && target != document.projectionMethod() &&
        !confirmNaming(target))
        return;
    const ReferenceSystemChangeResult change = ReferenceSystemChange::compute(
        source, target, projectPositions(document), isUpAxisY(mServices.context().settings()));
    if (!change.ok) {
        prompts.showWarning(change.message);
        return;
    }
    // The unit comes from the selection widget, or from the document when that is blank. A change
    // to a system with a unit of its own overrides both: with "m" entered and a target measured in
    // feet, the feet are stored. While the system stays the same, the entered unit stands.
    QString unit = mSelection->unitOfMeasurement().trimmed();
    if (unit.isEmpty())
        unit = document.unitOfMeasurement();
    // A projected system measures in its own unit.
    if (target != document.projectionMethod() && !ProjectCoordinateSystem::unitText(target).isEmpty())
        unit = ProjectCoordinateSystem::unitText(target);
    // With system, unit and coordinates all unchanged the dialog closes without pushing a command.
    // A changed unit alone still goes through the command below.
    if (target == document.projectionMethod() && unit == document.unitOfMeasurement() &&
        change.matrix.isIdentity()) {
        QDialog::accept();
        return;
    }
    // The command takes the reciprocal of the computed scale, so a scale of 0.5 is passed as 2.0.
    // The map is handed over only when the computation supplied one; the rest is the same in both
    // forms.
    if (change.map)
        document.pushCommand(new WorldProjCSTransformationCommand(tr("Change Coordinate Reference System"),
                                                                  change.matrix, 1.0 / change.scale, change.map,
                                                                  target, unit));
    else
        document.pushCommand(new WorldProjCSTransformationCommand(tr("Change Coordinate Reference System"),
                                                                  change.matrix, 1.0 / change.scale, target, unit));
    // A converted project lies elsewhere: it fills the view again.
    if (!change.matrix.isIdentity())
        mServices.context().viewport().resetView();
    // These warnings inform about a change already made and do not stop it. Both texts are joined
    // with a line break so that the user sees one box.
    QString warning = change.warning;
    if (const QString shift = ProjectCoordinateSystem::shiftWarning(target); !shift.isEmpty())
        warning += (warning.isEmpty() ? QString() : QString("\n")) + shift;
    if (!warning.isEmpty())
        prompts.showWarning(warning);
    QDialog::accept();
}

// Called only for a local source with a new target. The first sentence tells why the coordinates
// count as local: either the project has no system at all, or the user chose a local input
// although it has one.
bool ChangeReferenceSystemDialog::confirmNaming(const QString& target)
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    const QString name = ProjectCoordinateSystem::displayName(target);
    QString unit = ProjectCoordinateSystem::unitText(target);
    if (unit.isEmpty())
        unit = tr("its unit");
    const QString text = document.projectionMethod().trimmed().isEmpty()
                             ? tr("The project has no position in any coordinate system: its coordinates are local.")
                             : tr("The input system is local: the project's coordinates are taken as local.");
    // The two-argument arg fills both places in one pass, so a percent sign and digit inside a
    // system's name are not taken for a placeholder.
    const QString details =
        tr("They are not converted into %1 and are not in its unit (%2): they stay as they are, and coordinates, "
           "distances and exported files would read them as %1 in %2.\n\nGive the project this system all the same?")
            .arg(name, unit);
    // Only an explicit Yes lets accept go on; any other answer returns to the open dialog.
    return mServices.context().prompts().askQuestion(text, details, QMessageBox::Yes | QMessageBox::No,
                                                     UserPrompts::Box::Warning) == QMessageBox::Yes;
}

void ChangeReferenceSystemDialog::open(const InterfaceServices& services)
{
    runModalOn<ChangeReferenceSystemDialog>(services);
}
