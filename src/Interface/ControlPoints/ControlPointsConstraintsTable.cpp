/*
 * Shows a list of constraints as rows of cell widgets and turns edits in them into signals that
 * carry the row number. updateTableContent discards the rows and builds them again, while mRows
 * keeps pointers to the fields and boxes so that handlers can reach them by row. The two boxes of
 * a row are coupled: ticking Constraint ticks Control too, and the coordinate fields accept input
 * while either is ticked. The owner must store the reported values itself, because the next
 * rebuild shows just what it passes in.
 */
#include "Interface/ControlPoints/ControlPointsConstraintsTable.h"

#include <cmath>
#include <limits>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include "InterfaceCore/ControlPoints/CoordinateText.h"

namespace {

// Wraps a check box in a cell widget, since a box set directly into a cell would not be centred.
// The box is handed out through the second parameter; the cell owns it. It gets its state before
// anyone connects to it, so building a row reports no toggle.
QWidget* centredBox(bool checked, QCheckBox** made)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    auto* box = new QCheckBox;
    box->setChecked(checked);
    layout->addWidget(box);
    *made = box;
    return cell;
}

} // namespace

ControlPointsConstraintsTable::ControlPointsConstraintsTable(QWidget* parent) : QTableWidget(parent)
{
    // A clickable header would select whole columns, which has no use with selection by single
    // rows.
    horizontalHeader()->setSectionsClickable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRowCount(0);
    setColumnCount(5);
    setUpHeader();
}

// Needs the five columns to exist, as the resize modes are set per section. It runs again on each
// rebuild because clear() also drops the header labels.
void ControlPointsConstraintsTable::setUpHeader()
{
    setHorizontalHeaderLabels({tr("Constraint"), tr("Control"), tr("Name"), tr("Position"), tr("Reproj. Error (px)")});
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    header->setSectionResizeMode(4, QHeaderView::ResizeToContents);
}

QLineEdit* ControlPointsConstraintsTable::coordinateField(int row, int axis) const
{
    return row >= 0 && row < int(mRows.size()) && axis >= 0 && axis < 3 ? mRows[size_t(row)].fields[axis] : nullptr;
}

QCheckBox* ControlPointsConstraintsTable::checkBox(int row, int column) const
{
    return row >= 0 && row < int(mRows.size()) && (column == 0 || column == 1) ? mRows[size_t(row)].boxes[column]
                                                                              : nullptr;
}

// Emits even when the value is unchanged. A connected owner rebuilds the table during the emit, so
// pointers to fields or boxes taken before this call must not be used after it.
void ControlPointsConstraintsTable::setShowCameraConstraints(bool value)
{
    mShowCameraConstraints = value;
    emit showCameraConstraintsChanged(value);
}

// Row numbers match indexes in the passed list as long as camera constraints come last: with 4
// points and 3 cameras the table has 4 rows or 7, and rows 0 to 3 mean the same in both cases.
void ControlPointsConstraintsTable::updateTableContent(QString xLabel, QString yLabel, QString zLabel,
                                                       QVector<ControlPointConstraint> constraints)
{
    clear();
    setRowCount(0);
    mRows.clear();
    int rows = 0;
    for (const ControlPointConstraint& c : constraints)
        if (mShowCameraConstraints || !c.isCameraConstraint())
            ++rows;
    setRowCount(rows);
    setColumnCount(5);
    setUpHeader();
    // Sized in full before the loop, which hands out addresses of entries in mRows; growing it row
    // by row could move them.
    mRows.resize(size_t(rows));

    const QString labels[3] = {xLabel, yLabel, zLabel};
    int r = 0;
    for (const ControlPointConstraint& c : constraints) {
        if (!mShowCameraConstraints && c.isCameraConstraint())
            continue;
        setCellWidget(r, 2, new QLabel(c.name));

        auto* position = new QWidget;
        auto* layout = new QHBoxLayout(position);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setAlignment(Qt::AlignCenter);
        for (int k = 0; k < 3; ++k) {
            layout->addWidget(new QLabel(labels[k]));
            auto* field = new QLineEdit;
            mRows[size_t(r)].fields[k] = field;
            field->setPlaceholderText(tr("N/A"));
            field->setValidator(new QDoubleValidator(this));
            // Routes the key presses of the field through eventFilter, which handles Enter.
            field->installEventFilter(this);
            field->setEnabled(c.useToAlign);
            // An unknown coordinate becomes an empty text, so the "N/A" placeholder shows through;
            // 1234.5 becomes "1234.50000".
            field->setText(std::isnan(c.target[k]) ? QString() : QString::number(c.target[k], 'f', 5));
            layout->addWidget(field);
        }
        setCellWidget(r, 3, position);
        // Connected after the texts are set, so filling the table does not report edits to the
        // owner. The row number is captured by value and stays right until the next rebuild.
        for (int k = 0; k < 3; ++k)
            connect(coordinateField(r, k), &QLineEdit::textChanged, this, [this, r] { onCoordinatesEdited(r); });

        setCellWidget(r, 0, centredBox(c.useToAlign, &mRows[size_t(r)].boxes[0]));
        setCellWidget(r, 1, centredBox(c.useAsControl, &mRows[size_t(r)].boxes[1]));
        connect(checkBox(r, 1), &QCheckBox::toggled, this, [this, r](bool value) { onUseAsControl(r, value); });
        connect(checkBox(r, 0), &QCheckBox::toggled, this, [this, r](bool value) { onUseToAlign(r, value); });

        setCellWidget(r, 4, new QLabel(c.reprojectionError));
        ++r;
    }
}

// Filters the coordinate fields. Other keys, and events of other kinds, go on to the base class.
bool ControlPointsConstraintsTable::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The next enabled coordinate field, if any, takes the focus.
            for (QWidget* next = static_cast<QWidget*>(watched)->nextInFocusChain(); next && next != watched;
                 next = next->nextInFocusChain())
                if (qobject_cast<QLineEdit*>(next) && next->isEnabled() && isAncestorOf(next)) {
                    next->setFocus(Qt::TabFocusReason);
                    break;
                }
            // Swallowed even when no other field is enabled, or Enter would go on to the dialog.
            return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

// Reads all three axes whichever one changed, so the owner receives a complete target and can
// overwrite the old one.
void ControlPointsConstraintsTable::onCoordinatesEdited(int row)
{
    double xyz[3];
    for (int k = 0; k < 3; ++k) {
        xyz[k] = std::numeric_limits<double>::quiet_NaN();
        // The validator follows the user's locale, so it judges "12,5" or
        // the table's own "1234.50000" unfinished in one locale or the
        // other: every text that reads as a number counts.
        if (QLineEdit* field = coordinateField(row, k))
            xyz[k] = coordinateFromText(field->text());
    }
    emit constraintCoordinatesChanged(row, xyz[0], xyz[1], xyz[2]);
}

void ControlPointsConstraintsTable::setFieldsEnabled(int row, bool enabled)
{
    for (int k = 0; k < 3; ++k)
        if (QLineEdit* field = coordinateField(row, k))
            field->setEnabled(enabled);
}

// Unticking Control leaves the fields open while Constraint is still ticked.
void ControlPointsConstraintsTable::onUseAsControl(int row, bool value)
{
    QCheckBox* align = checkBox(row, 0);
    setFieldsEnabled(row, value || (align && align->isChecked()));
    emit useAsControlChanged(row, value);
}

void ControlPointsConstraintsTable::onUseToAlign(int row, bool value)
{
    QCheckBox* control = checkBox(row, 1);
    setFieldsEnabled(row, value || (control && control->isChecked()));
    // Alignment implies control. If Control was off, this runs onUseAsControl at once, so the
    // owner hears useAsControlChanged before useToAlignChanged. Unticking Constraint later leaves
    // Control ticked.
    if (value && control)
        control->setChecked(true);
    emit useToAlignChanged(row, value);
}

// The entries depend on the place: row 2, column 1 gives all four, while row -1, column 3 gives
// just "Show camera constraints".
QStringList ControlPointsConstraintsTable::contextMenuEntries(int row, int column) const
{
    QStringList entries;
    if (row >= 0 && row < rowCount())
        entries << tr("Remove");
    if (column == 0 || column == 1)
        entries << tr("Select all") << tr("Deselect all");
    entries << tr("Show camera constraints");
    return entries;
}

// Boxes that change state run the usual handlers, so the owner gets one signal per changed box,
// and selecting all of column 0 ticks column 1 as well. The loop relies on the owner not
// rebuilding the table in response to these signals.
void ControlPointsConstraintsTable::setColumnChecked(int column, bool checked)
{
    for (int row = 0; row < rowCount(); ++row)
        if (QCheckBox* box = checkBox(row, column))
            box->setChecked(checked);
}

// Entries are recognised by their translated text, so a wording changed here must change in
// contextMenuEntries and contextMenuEvent too.
void ControlPointsConstraintsTable::triggerContextMenuEntry(const QString& entry, int column)
{
    if (entry == tr("Remove")) {
        // Carries no row; the receiver goes by the table's current row.
        emit removeConstraint();
    } else if (entry == tr("Select all")) {
        setColumnChecked(column, true);
    } else if (entry == tr("Deselect all")) {
        setColumnChecked(column, false);
    } else if (entry == tr("Show camera constraints")) {
        mShowCameraConstraints = !mShowCameraConstraints;
        emit showCameraConstraintsChanged(mShowCameraConstraints);
    }
}

void ControlPointsConstraintsTable::contextMenuEvent(QContextMenuEvent* event)
{
    // Both give -1 outside the cells, which contextMenuEntries accepts.
    const int row = rowAt(event->pos().y());
    const int column = columnAt(event->pos().x());
    QMenu menu;
    const QStringList entries = contextMenuEntries(row, column);
    for (const QString& entry : entries) {
        QAction* action = menu.addAction(entry);
        if (entry == tr("Show camera constraints")) {
            action->setCheckable(true);
            action->setChecked(mShowCameraConstraints);
        }
        if (entry == tr("Remove") || entry == tr("Deselect all"))
            menu.addSeparator();
    }
    // exec returns null when the menu is dismissed, and nothing happens then.
    if (QAction* chosen = menu.exec(event->globalPos()))
        triggerContextMenuEntry(chosen->text(), column);
}
