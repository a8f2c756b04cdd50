#pragma once
// Georeferencing by control points: the constraints table (control points
// first, camera centres last), the known coordinates typed or chosen, and
// on Ok the similarity fitted to the constraints used to align, pushed as
// one undo step with its report. A fit that is refused pushes nothing and
// keeps the dialog open.
#include <QDialog>
#include <QVector>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/ControlPoints/ControlPointConstraint.h"

class ControlPointsConstraintsTable;
class QDialogButtonBox;

class ControlPointsAlignmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit ControlPointsAlignmentDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    // The menu's entry: the dialog run to its end as the window's child.
    static void open(const InterfaceServices& services);

    const QVector<ControlPointConstraint>& constraints() const { return mConstraints; }
    ControlPointsConstraintsTable* table() const { return mTable; }

public slots:
    void useToAlignChanged(int i, bool value);
    void useAsControlChanged(int i, bool value);
    void constraintCoordinatesChanged(int i, double x, double y, double z);
    void removeConstraint();
    void addControlPointConstraint();
    void addCameraConstraint();
    void clearConstraints();
    // Known coordinates from a chosen "name X Y Z" file; a bad file is
    // reported and changes nothing.
    void importConstraints();
    // Fits, pushes and closes; a refusal is shown and nothing changes.
    bool align();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void setTarget(int i, const std::vector<double>& position);

    InterfaceServices mServices;
    QVector<ControlPointConstraint> mConstraints;
    ControlPointsConstraintsTable* mTable;
    QDialogButtonBox* mButtons;
};
