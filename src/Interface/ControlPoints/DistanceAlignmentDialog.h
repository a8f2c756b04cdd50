#pragma once
// "Scale with known Distances": the project's distances with a known
// length typed per row and whether each is used to align or as a control;
// on Ok the world is scaled so that the distances used to align take their
// known lengths on average. A refusal is shown and nothing changes.
#include <cstdint>

#include <QDialog>
#include <QVector>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceDistance.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QTableWidget;

class DistanceAlignmentDialog : public QDialog {
    Q_OBJECT
public:
    // One row's flags (0 or 1) and its distance.
    struct DistanceConstraint {
        std::int32_t useToAlign = 0;
        VeskCore::Pointer0<WorkspaceDistance> distance;
        std::int32_t useAsControl = 0;
    };

    explicit DistanceAlignmentDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    // The menu's entry: the dialog run to its end as the window's child.
    static void open(const InterfaceServices& services);

    const QVector<DistanceConstraint>& constraints() const { return mConstraints; }
    QTableWidget* table() const { return mTable; }
    QLineEdit* knownLengthField(int row) const;
    QCheckBox* checkBox(int row, int column) const;

public slots:
    void updateTable();
    // Scales, pushes and closes; a refusal is shown and nothing changes.
    bool scaleWorld();

private:
    InterfaceServices mServices;
    QVector<DistanceConstraint> mConstraints;
    QTableWidget* mTable;
    QDialogButtonBox* mButtons;
};
