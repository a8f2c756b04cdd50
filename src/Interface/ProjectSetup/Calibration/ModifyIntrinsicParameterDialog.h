#pragma once
// Edits a calibration of a calibrations manager in place, chosen by name
// ("Select Calibration"): every photograph that shares it gets the new
// values. OK is enabled while a calibration is chosen and the values are
// numbers. The two flags hide the editor's "Autocalibrated" box and its
// four adjustment boxes. The dialog holds the chosen calibration until it
// is destroyed.
#include <QDialog>

#include "Interface/ProjectSetup/Calibration/CalibrationFileReader.h"
#include "VeskCore/memory/Pointer0.h"

class CalibrationsComboBox;
class CalibrationsManager;
class IntrinsicParametersEditor;
class QDialogButtonBox;
class UserPrompts;

class ModifyIntrinsicParameterDialog : public QDialog {
    Q_OBJECT
public:
    ModifyIntrinsicParameterDialog(CalibrationsManager* manager, bool hideAutocalibrated, bool hideAdjustments,
                                   QWidget* parent = nullptr);
    ~ModifyIntrinsicParameterDialog() override;

    void setCalibrationFileReader(CalibrationFileReader reader, UserPrompts& prompts);

    // Shows the named calibration (the combo box follows).
    void selectCalibration(const QString& name);
    QString currentName() const;
    const DozuViD::CameraCalibration* currentCalibration() const { return mCurrent.get(); }

    CalibrationsComboBox* calibrationChooser() const { return mChooser; }
    IntrinsicParametersEditor* editor() const { return mEditor; }
    QDialogButtonBox* buttonBox() const { return mButtons; }

public slots:
    void accept() override;

private slots:
    void showCalibration(int index);
    void updateOkButton();

private:
    CalibrationsManager* mManager;
    CalibrationsComboBox* mChooser;
    IntrinsicParametersEditor* mEditor;
    QDialogButtonBox* mButtons;
    VeskCore::Pointer0<DozuViD::CameraCalibration> mCurrent;
};
