#pragma once
// The angle at control point B between the directions to A and to C, of
// three different control points of the project, in radians or degrees.
// The points are listed when the window is shown; positions are read on
// every update.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class WorkspaceDocument;

class AngleMeasurementDialog : public QDialog {
    Q_OBJECT
public:
    AngleMeasurementDialog(WorkspaceDocument& document, QWidget* parent = nullptr);

    QComboBox* pointCombo(int which) const { return mPoints[which]; }
    QCheckBox* degreesBox() const { return mDegrees; }
    QLabel* resultLabel() const { return mResult; }

    // The angle at b (radians); NaN when a difference vector has no length.
    static double angleAt(const double a[3], const double b[3], const double c[3]);

protected:
    void showEvent(QShowEvent* event) override;

protected slots:
    void updateAngle();

private:
    WorkspaceDocument& mDocument;
    QComboBox* mPoints[3];
    QLabel* mResult;
    QCheckBox* mDegrees;
    QPushButton* mClose;
};
