#pragma once
// The editable table of the georeferencing dialog: one row per constraint
// with its "Constraint" (use to align) and "Control" (use as check) boxes,
// name, target coordinates and reprojection error. It changes nothing
// itself: every edit is reported with its row, and the owner rebuilds the
// table through updateTableContent.
#include <QTableWidget>
#include <QVector>

#include <vector>

#include "InterfaceCore/ControlPoints/ControlPointConstraint.h"

class QCheckBox;
class QLineEdit;

class ControlPointsConstraintsTable : public QTableWidget {
    Q_OBJECT
public:
    explicit ControlPointsConstraintsTable(QWidget* parent = nullptr);

    bool showCameraConstraints() const { return mShowCameraConstraints; }
    // The row's coordinate fields (X, Y, Z) and check boxes (0: Constraint,
    // 1: Control); null outside the table.
    QLineEdit* coordinateField(int row, int axis) const;
    QCheckBox* checkBox(int row, int column) const;
    // The context menu's actions for a cell (row -1: no row); the menu is
    // run by contextMenuEvent, tests read its entries.
    QStringList contextMenuEntries(int row, int column) const;
    // Runs the context-menu entry as if chosen over the cell.
    void triggerContextMenuEntry(const QString& entry, int column);

signals:
    void removeConstraint();
    void useToAlignChanged(int i, bool value);
    void useAsControlChanged(int i, bool value);
    void constraintCoordinatesChanged(int i, double x, double y, double z);
    void showCameraConstraintsChanged(bool value);

public slots:
    void setShowCameraConstraints(bool value);
    void updateTableContent(QString xLabel, QString yLabel, QString zLabel,
                            QVector<ControlPointConstraint> constraints);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Enter in a coordinate field moves to the next field; it never reaches
    // the dialog's default button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpHeader();
    void onCoordinatesEdited(int row);
    void onUseAsControl(int row, bool value);
    void onUseToAlign(int row, bool value);
    void setFieldsEnabled(int row, bool enabled);
    void setColumnChecked(int column, bool checked);

    bool mShowCameraConstraints = false;
    // The fields and boxes each row's cells hold (owned by the cells).
    struct RowWidgets {
        QLineEdit* fields[3] = {};
        QCheckBox* boxes[2] = {};
    };
    std::vector<RowWidgets> mRows;
};
