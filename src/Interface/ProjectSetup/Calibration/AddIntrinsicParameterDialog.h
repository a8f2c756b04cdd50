#pragma once
// Adds a named calibration to a calibrations manager: "Calibration Name"
// and the parameter editor. OK is enabled while the name is not empty, not
// taken and the values are numbers. The two flags hide the editor's
// "Autocalibrated" box and its four adjustment boxes.
#include <QDialog>
#include <QString>

#include "Interface/ProjectSetup/Calibration/CalibrationFileReader.h"

class CalibrationsManager;
class IntrinsicParametersEditor;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class UserPrompts;

class AddIntrinsicParameterDialog : public QDialog {
    Q_OBJECT
public:
    AddIntrinsicParameterDialog(CalibrationsManager* manager, bool hideAutocalibrated, bool hideAdjustments,
                                QWidget* parent = nullptr);

    // Shows "Import parameters from file" (the file choice through the
    // prompts).
    void setCalibrationFileReader(CalibrationFileReader reader, UserPrompts& prompts);

    // The name the last accepted calibration was added under.
    QString addedName() const { return mAdded; }

    QLineEdit* nameEdit() const { return mName; }
    IntrinsicParametersEditor* editor() const { return mEditor; }
    QDialogButtonBox* buttonBox() const { return mButtons; }

public slots:
    void accept() override;

private slots:
    void updateOkButton();

private:
    CalibrationsManager* mManager;
    QLineEdit* mName;
    QLabel* mProblem;
    IntrinsicParametersEditor* mEditor;
    QDialogButtonBox* mButtons;
    QString mAdded;
};
