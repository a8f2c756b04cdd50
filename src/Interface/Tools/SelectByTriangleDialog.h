#pragma once
// Selects, in one mesh, the vertices of the triangles whose area or
// squared longest edge exceeds a threshold (and the vertices of no
// triangle). Choosing a mesh or a method shows only that mesh and sets the
// threshold to ten times the mean criterion per index; the selection
// follows 500 ms after the last change. Closes when the project changes.
// OK keeps the selection; Cancel (Escape, closing) gives back the
// selection and the visibility from before the dialog.
#include <QDialog>

#include "Interface/Common/SelectionToolContext.h"

class QComboBox;
class QDialogButtonBox;
class SelectionToolSnapshot;
class QDoubleSpinBox;
class QTimer;

class SelectByTriangleDialog : public QDialog {
    Q_OBJECT
public:
    SelectByTriangleDialog(const SelectionToolContext& context, QWidget* parent = nullptr);

    QComboBox* objectCombo() const { return mObject; }
    QComboBox* methodCombo() const { return mMethod; }
    QDoubleSpinBox* thresholdSpinBox() const { return mThreshold; }
    QTimer* updateTimer() const { return mTimer; }
    QDialogButtonBox* buttons() const { return mButtons; }

public slots:
    // A change still waiting for its timer is applied first.
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onObjectComboIndexChanged(int index);
    void onMethodComboIndexChanged(int index);
    void onThresholdSpinBoxValueChanged(double value);
    void onUpdateTimerTimeout();
    void updateThreshold();
    void updateSelection();

private:
    SelectionToolContext mContext;
    QComboBox* mObject;
    QComboBox* mMethod;
    QDoubleSpinBox* mThreshold;
    QTimer* mTimer;
    QDialogButtonBox* mButtons;
    SelectionToolSnapshot* mBefore;
    // The runs of the criteria: a run overtaken by a later one while it
    // waited for its job is dropped.
    int mRuns = 0;
};
