#pragma once
// A new control distance between two ends chosen among the project's
// control points and oriented camera positions ("Control Point #1",
// "Control Point #2"). Ok needs two different ends; after it the dialog
// holds the new distance, which the caller pushes as one command.
#include <QDialog>
#include <QVector>

#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceObject.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class WorkspaceDocument;

class ControlPointsDistanceDialog : public QDialog {
    Q_OBJECT
public:
    explicit ControlPointsDistanceDialog(const WorkspaceDocument& document, QWidget* parent = nullptr);

    // Null until accepted.
    WorkspaceDistancePtr distance() const { return mDistance; }
    QComboBox* firstList() const { return mFirst; }
    QComboBox* secondList() const { return mSecond; }
    QDialogButtonBox* buttons() const { return mButtons; }

public slots:
    void accept() override;

private:
    void updateLength();

    QVector<WorkspaceObject> mEnds;
    QComboBox* mFirst;
    QComboBox* mSecond;
    QLabel* mLength;
    QDialogButtonBox* mButtons;
    WorkspaceDistancePtr mDistance;
};
