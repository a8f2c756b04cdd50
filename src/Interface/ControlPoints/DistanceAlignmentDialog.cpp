/*
 * Lists the project's distances in a table and scales the world from the known lengths typed
 * there. updateTable() builds one row per distance, and row n of the table always belongs to
 * mConstraints[n]. The check boxes write their state into mConstraints at once, while the typed
 * lengths stay in their fields until scaleWorld() reads them. scaleWorld() then fits the scale,
 * and only a successful fit changes the document and closes the dialog.
 */
#include "Interface/ControlPoints/DistanceAlignmentDialog.h"

#include "Interface/Common/ModalOpen.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "InterfaceCore/ControlPoints/CoordinateText.h"
#include "InterfaceCore/ControlPoints/DistanceScaling.h"
#include "VeskCore/Utils/MeasureText.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceView.h"

namespace {

// The values are the table's column numbers, so the header labels must follow the same order.
// Callers of checkBox() pass them as plain numbers: 3 for Align, 4 for Control.
enum Column { Name, Measured, Known, Align, Control, ColumnCount };

} // namespace

DistanceAlignmentDialog::DistanceAlignmentDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mTable(new QTableWidget(this)),
      mButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("DistanceAlignmentDialog"));
    setWindowTitle(tr("Scale with known Distances"));
    resize(640, 360);
    mTable->setColumnCount(ColumnCount);
    mTable->setHorizontalHeaderLabels({tr("Distance"), tr("Measured"), tr("Known length"), tr("Constraint"),
                                       tr("Control")});
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->horizontalHeader()->setSectionsClickable(false);
    mTable->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addWidget(mButtons);
    // Ok leads to scaleWorld() and not straight to accept(), so after a refusal the dialog stays
    // open with the typed values.
    connect(mButtons, &QDialogButtonBox::accepted, this, &DistanceAlignmentDialog::scaleWorld);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateTable();
}

// Gives null when the row has no such field, for instance when it is out of range.
QLineEdit* DistanceAlignmentDialog::knownLengthField(int row) const
{
    return qobject_cast<QLineEdit*>(mTable->cellWidget(row, Known));
}

QCheckBox* DistanceAlignmentDialog::checkBox(int row, int column) const
{
    return column == Align || column == Control ? qobject_cast<QCheckBox*>(mTable->cellWidget(row, column)) : nullptr;
}

// Rebuilds the rows from the document. The length fields are created anew and start empty, whereas
// the flags are taken from mConstraints.
void DistanceAlignmentDialog::updateTable()
{
    const QVector<WorkspaceDistancePtr> distances = mServices.workspaceDocument().distances();
    mConstraints.resize(distances.size());
    mTable->clearContents();
    mTable->setRowCount(distances.size());
    for (int row = 0; row < distances.size(); ++row) {
        DistanceConstraint& c = mConstraints[row];
        c.distance = distances[row];
        mTable->setItem(row, Name, new QTableWidgetItem(distances[row]->firstName() + QStringLiteral(" <-> ") +
                                                        distances[row]->secondName()));
        const std::string length =
            VeskCore::measureNumber(distances[row]->length(), VeskCore::Measure::Length, std::string());
        mTable->setItem(row, Measured, new QTableWidgetItem(QString::fromStdString(length)));
        auto* known = new QLineEdit;
        known->setPlaceholderText(tr("N/A"));
        known->setValidator(new QDoubleValidator(known));
        mTable->setCellWidget(row, Known, known);
        auto* align = new QCheckBox;
        // Set before the signal is connected, so filling the table doesn't run the handlers.
        align->setChecked(c.useToAlign != 0);
        mTable->setCellWidget(row, Align, align);
        auto* control = new QCheckBox;
        control->setChecked(c.useAsControl != 0);
        mTable->setCellWidget(row, Control, control);
        // Ticking Align also ticks Control, whose own handler then records it. Starting from 0 and
        // 0, a tick gives useToAlign 1 and useAsControl 1; removing it again gives 0 and 1, as
        // Control isn't cleared along with it.
        connect(align, &QCheckBox::toggled, this, [this, row, control](bool value) {
            mConstraints[row].useToAlign = value ? 1 : 0;
            if (value)
                control->setChecked(true);
        });
        connect(control, &QCheckBox::toggled, this,
                [this, row](bool value) { mConstraints[row].useAsControl = value ? 1 : 0; });
    }
}

// Returns true only when the world was scaled. The rows must still match mConstraints, since names
// and lengths are read from the table by the same index.
bool DistanceAlignmentDialog::scaleWorld()
{
    std::vector<DistanceScaleEntry> entries;
    for (int row = 0; row < mConstraints.size(); ++row) {
        const DistanceConstraint& c = mConstraints[row];
        DistanceScaleEntry e;
        e.name = mTable->item(row, Name)->text();
        e.measured = c.distance ? c.distance->length() : 0.0;
        // An empty or unreadable field is no known length (refused when used).
        e.known = coordinateFromText(knownLengthField(row)->text());
        e.useToAlign = c.useToAlign != 0;
        e.useAsControl = c.useAsControl != 0;
        entries.push_back(e);
    }
    // The fit works on the copied entries, so a refusal can return here with the document
    // untouched.
    const DistanceScalingResult result = DistanceScaling::fit(entries);
    if (!result.ok) {
        mServices.context().prompts().showError(result.message);
        return false;
    }
    // Pushed before the view is reset, so that the view is fitted to the scaled project.
    mServices.workspaceDocument().pushCommand(DistanceScaling::makeCommand(result));
    // The scaled project fills the view again.
    mServices.context().viewport().resetView();
    // The report is HTML; the text document turns it into plain text for both the log and the
    // message box.
    QTextDocument text;
    text.setHtml(result.report);
    VeskCore::logLine(text.toPlainText().toStdString());
    mServices.showInfoMessageBox(tr("World scaled with control distances") + QStringLiteral("\n\n") +
                                     text.toPlainText(),
                                 this);
    accept();
    return true;
}

void DistanceAlignmentDialog::open(const InterfaceServices& services)
{
    runModalOn<DistanceAlignmentDialog>(services);
}
