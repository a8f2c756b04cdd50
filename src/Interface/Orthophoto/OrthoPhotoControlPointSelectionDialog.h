#pragma once
// Asks for two different control points and gives the axis-aligned box
// they span (per-axis minimum and maximum of their positions). Choosing in
// one combo the point the other shows empties the other; Ok is enabled only
// while both combos hold a point.
#include <Eigen/Core>
#include <QDialog>
#include <QVector>

#include "VeskCore/memory/Pointer0.h"

class QComboBox;
class QDialogButtonBox;
class WorkspaceControlPoint;
using WorkspaceControlPointPtr = VeskCore::Pointer0<WorkspaceControlPoint>;

class OrthoPhotoControlPointSelectionDialog : public QDialog {
    Q_OBJECT
public:
    OrthoPhotoControlPointSelectionDialog(const QVector<WorkspaceControlPointPtr>& controlPoints,
                                          QWidget* parent = nullptr);
    ~OrthoPhotoControlPointSelectionDialog() override;

    // Read after exec() returned Accepted.
    Eigen::Vector3d minCorner() const;
    Eigen::Vector3d maxCorner() const;

    QComboBox* firstCombo() const { return mFirstCombo; }
    QComboBox* secondCombo() const { return mSecondCombo; }
    QDialogButtonBox* buttonBox() const { return mButtons; }

private slots:
    void updateOkButton();
    void onControlPointChanged1(int index);
    void onControlPointChanged2(int index);

private:
    bool isValid(int index) const { return index >= 0 && index < mControlPoints.size(); }

    QDialogButtonBox* mButtons;
    QVector<WorkspaceControlPointPtr> mControlPoints;
    int mFirstIndex = -1;
    int mSecondIndex = -1;
    QComboBox* mFirstCombo;
    QComboBox* mSecondCombo;
};
