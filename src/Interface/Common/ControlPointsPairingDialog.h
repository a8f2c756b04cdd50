#pragma once
// Pairs one control point of a first list (the open project's, the fixed
// object's) with one of a second (the loaded project's, the moving
// object's): two lists side by side, Ok and Cancel. Callers open it only
// when both lists hold points.
#include <QDialog>
#include <QPair>
#include <QVector>

#include "Workspace/WorkspaceControlPoint.h"

class QComboBox;
class QDialogButtonBox;

class ControlPointsPairingDialog : public QDialog {
    Q_OBJECT
public:
    using Pair = QPair<WorkspaceControlPointPtr, WorkspaceControlPointPtr>;

    ControlPointsPairingDialog(const QVector<WorkspaceControlPointPtr>& left,
                               const QVector<WorkspaceControlPointPtr>& right, QWidget* parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());

    // (left choice, right choice); a null member for an empty list.
    Pair pair() const;
    QComboBox* leftList() const { return mLeftList; }
    QComboBox* rightList() const { return mRightList; }
    QDialogButtonBox* buttons() const { return mButtons; }

private:
    QVector<WorkspaceControlPointPtr> mLeft;
    QVector<WorkspaceControlPointPtr> mRight;
    QComboBox* mLeftList;
    QComboBox* mRightList;
    QDialogButtonBox* mButtons;
};
