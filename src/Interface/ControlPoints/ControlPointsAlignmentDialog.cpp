/*
 * Keeps a working list of constraints taken from the document and lets the user give them known
 * coordinates, by typing in the table, through two selection dialogs or from a file. The table
 * reports edits by row number, and the slots here write them into the list; changes made from
 * outside the table are followed by rebuild, which shows the list afresh. Nothing reaches the
 * document until align fits the list and pushes the resulting command. Row numbers serve as list
 * indexes, which holds because camera constraints, the ones the table can hide, stand at the end
 * of the list.
 */
#include "Interface/ControlPoints/ControlPointsAlignmentDialog.h"

#include "Interface/Common/ModalOpen.h"

#include <cmath>
#include <limits>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "Interface/ControlPoints/ControlPointCameraConstraintSelectionDialog.h"
#include "Interface/ControlPoints/ControlPointConstraintSelectionDialog.h"
#include "Interface/ControlPoints/ControlPointsConstraintsTable.h"
#include "InterfaceCore/ControlPoints/ControlPointsAlignment.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceView.h"

ControlPointsAlignmentDialog::ControlPointsAlignmentDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services),
      mConstraints(ControlPointsAlignment::constraintsOf(services.workspaceDocument())),
      mTable(new ControlPointsConstraintsTable(this)),
      mButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("ControlPointsAlignmentDialog"));
    setWindowTitle(tr("Align and Scale with Control Points"));
    resize(760, 420);
    auto* tools = new QHBoxLayout;
    // Makes one tool button, wired to a slot of this dialog. Auto-default is switched off because
    // push buttons in a dialog have it on, and Enter could then press one of these instead of Ok.
    auto button = [&](const char* name, const QString& text, void (ControlPointsAlignmentDialog::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        tools->addWidget(b);
    };
    button("AddControlPointConstraint", tr("Control Point Constraint..."),
           &ControlPointsAlignmentDialog::addControlPointConstraint);
    button("AddCameraConstraint", tr("Camera Constraint..."), &ControlPointsAlignmentDialog::addCameraConstraint);
    button("ImportConstraints", tr("Import..."), &ControlPointsAlignmentDialog::importConstraints);
    button("ClearConstraints", tr("Clear"), &ControlPointsAlignmentDialog::clearConstraints);
    tools->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addLayout(tools);
    layout->addWidget(mButtons);

    connect(mTable, &ControlPointsConstraintsTable::useToAlignChanged, this,
            &ControlPointsAlignmentDialog::useToAlignChanged);
    connect(mTable, &ControlPointsConstraintsTable::useAsControlChanged, this,
            &ControlPointsAlignmentDialog::useAsControlChanged);
    connect(mTable, &ControlPointsConstraintsTable::constraintCoordinatesChanged, this,
            &ControlPointsAlignmentDialog::constraintCoordinatesChanged);
    connect(mTable, &ControlPointsConstraintsTable::removeConstraint, this,
            &ControlPointsAlignmentDialog::removeConstraint);
    // The table only flips its own flag; the rows appear or vanish through this rebuild.
    connect(mTable, &ControlPointsConstraintsTable::showCameraConstraintsChanged, this,
            &ControlPointsAlignmentDialog::rebuild);
    // Ok leads to align and not straight to accept, so a refused fit leaves the dialog open with
    // the entries intact.
    connect(mButtons, &QDialogButtonBox::accepted, this, &ControlPointsAlignmentDialog::align);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    rebuild();
}

void ControlPointsAlignmentDialog::showEvent(QShowEvent* event)
{
    rebuild();
    QDialog::showEvent(event);
}

void ControlPointsAlignmentDialog::rebuild()
{
    mTable->updateTableContent(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"), mConstraints);
}

// Stores the flag without a rebuild: the table already shows it, and a rebuild would replace the
// check box that is still sending its signal.
void ControlPointsAlignmentDialog::useToAlignChanged(int i, bool value)
{
    if (i >= 0 && i < mConstraints.size())
        mConstraints[i].useToAlign = value;
}

void ControlPointsAlignmentDialog::useAsControlChanged(int i, bool value)
{
    if (i >= 0 && i < mConstraints.size())
        mConstraints[i].useAsControl = value;
}

// Takes the whole target of the row, where NaN stands for a coordinate that is not known. There is
// no rebuild here, as it would replace the field under the user's cursor at each keystroke.
void ControlPointsAlignmentDialog::constraintCoordinatesChanged(int i, double x, double y, double z)
{
    if (i < 0 || i >= mConstraints.size())
        return;
    mConstraints[i].target[0] = x;
    mConstraints[i].target[1] = y;
    mConstraints[i].target[2] = z;
}

// The signal carries no row, so the table's current row decides; it is -1 when there is none, and
// nothing is removed then.
void ControlPointsAlignmentDialog::removeConstraint()
{
    const int row = mTable->currentRow();
    if (row < 0 || row >= mConstraints.size())
        return;
    mConstraints.remove(row);
    // Needed because the table's connections hold fixed row numbers: after removing row 1 of 4,
    // the old rows 2 and 3 must report as 1 and 2.
    rebuild();
}

// Expects a valid index and at least 3 coordinates, which both callers check beforehand. Both
// flags are set so that the new target takes part in the alignment at once, and the rebuild shows
// target and boxes.
void ControlPointsAlignmentDialog::setTarget(int i, const std::vector<double>& position)
{
    for (int k = 0; k < 3; ++k)
        mConstraints[i].target[k] = position[k];
    mConstraints[i].useToAlign = true;
    mConstraints[i].useAsControl = true;
    rebuild();
}

// Fills the target of an existing row and adds none; a point whose row was removed earlier finds
// no match and the list stays as it is.
void ControlPointsAlignmentDialog::addControlPointConstraint()
{
    ControlPointConstraintSelectionDialog dialog(mServices.workspaceDocument(), mServices.context(), this);
    if (!DialogRunner::run(mServices.context(), dialog) || dialog.worldPosition().size() != 3)
        return;
    for (int i = 0; i < mConstraints.size(); ++i)
        if (mConstraints[i].controlPoint && mConstraints[i].controlPoint == dialog.controlPoint())
            return setTarget(i, dialog.worldPosition());
}

void ControlPointsAlignmentDialog::addCameraConstraint()
{
    ControlPointCameraConstraintSelectionDialog dialog(mServices.workspaceDocument(), mServices.context(),
                                                       this);
    if (!DialogRunner::run(mServices.context(), dialog) || dialog.worldPosition().size() != 3)
        return;
    for (int i = 0; i < mConstraints.size(); ++i)
        if (mConstraints[i].camera && mConstraints[i].camera == dialog.camera()) {
            // Camera rows may be hidden; they are switched on first so that the user sees the row
            // that is being filled.
            mTable->setShowCameraConstraints(true);
            return setTarget(i, dialog.worldPosition());
        }
}

// Forgets the coordinates but keeps the rows and their two flags. NaN marks a target as unknown,
// and the table shows it as an empty field.
void ControlPointsAlignmentDialog::clearConstraints()
{
    for (ControlPointConstraint& c : mConstraints)
        for (double& t : c.target)
            t = std::numeric_limits<double>::quiet_NaN();
    rebuild();
}

void ControlPointsAlignmentDialog::importConstraints()
{
    UserPrompts& prompts = mServices.context().prompts();
    const QString path =
        prompts.chooseFile(tr("Import constraints"), QString(), tr("Text files (*.txt);;All files (*)"));
    // An empty path means that the file choice was cancelled.
    if (path.isEmpty())
        return;
    // Writes into the working list directly and returns an error text, which is empty on success.
    const QString error = ControlPointsAlignment::importTargets(path, mConstraints);
    if (!error.isEmpty()) {
        prompts.showError(tr("Failed to import constraints:\n%1").arg(error));
        return;
    }
    // A camera constraint that will take part in the fit should not stay out of sight. Once the
    // table shows cameras the last test fails, so the switch and the rebuild it causes happen at
    // most once.
    for (const ControlPointConstraint& c : mConstraints)
        if (c.isCameraConstraint() && c.useToAlign && !mTable->showCameraConstraints())
            mTable->setShowCameraConstraints(true);
    // Still needed when no camera row was switched on, since the imported targets would not be
    // shown otherwise.
    rebuild();
}

// Returns true when the command was pushed and the dialog accepted. The fit works on the list
// alone, so the early return on a refusal leaves the document untouched.
bool ControlPointsAlignmentDialog::align()
{
    const QString unit = mServices.workspaceDocument().unitOfMeasurement().trimmed();
    const ControlPointsAlignmentResult result = ControlPointsAlignment::fit(mConstraints, unit);
    if (!result.ok) {
        mServices.context().prompts().showError(result.message);
        return false;
    }
    mServices.workspaceDocument().pushCommand(ControlPointsAlignment::makeCommand(result, mConstraints));
    // The moved project fills the view again.
    mServices.context().viewport().resetView();
    // The report is HTML; passing it through a text document strips the markup for the log.
    QTextDocument text;
    text.setHtml(result.report);
    VeskCore::logLine(text.toPlainText().toStdString());
    mServices.showInfoMessageBox(
        tr("World aligned to control points.") + "\n" + ControlPointsAlignment::rmsLines(result, unit).join("\n"), this);
    // Comes last so that the message box still has an open dialog as its parent.
    accept();
    return true;
}

void ControlPointsAlignmentDialog::open(const InterfaceServices& services)
{
    runModalOn<ControlPointsAlignmentDialog>(services);
}
