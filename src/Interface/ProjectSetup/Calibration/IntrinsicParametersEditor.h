#pragma once
// The parameter editor of the calibration dialogs: focal lengths, principal
// point, distortion (k1 to k3, p1, p2), skew and CCD width as numbers in the
// C locale, and the five refinement flags as check boxes. The flags can be
// hidden in two groups (the autocalibrated mark; the four adjustment
// flags); hidden boxes keep the values they were given. With a file reader
// installed an "Import parameters from file" button fills the editor from a
// file.
#include <QString>
#include <QWidget>

#include "Interface/ProjectSetup/Calibration/CalibrationFileReader.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class UserPrompts;

class IntrinsicParametersEditor : public QWidget {
    Q_OBJECT
public:
    enum Field { Fx, Fy, Cx, Cy, K1, K2, K3, P1, P2, Skew, CcdWidth, FieldCount };
    enum Flag { Autocalibrated, AdjustInternals, UsePrecalibration, AdjustRadial, AdjustTangential, FlagCount };

    explicit IntrinsicParametersEditor(QWidget* parent = nullptr);

    void setAutocalibratedHidden(bool hidden);
    void setAdjustmentsHidden(bool hidden);

    // Shows the calibration's values.
    void setCalibration(const DozuViD::CameraCalibration& calibration);
    // Every field a finite number, the focal lengths above 0.
    bool isValid() const;
    // Writes the shown values into the calibration (nothing when invalid).
    bool applyTo(DozuViD::CameraCalibration& calibration) const;

    // The file choice and the reader's failures go through the prompts
    // (not owned).
    void setFileReader(CalibrationFileReader reader, UserPrompts& prompts);
    // Asks for a file and reads it into the editor.
    void importFromFile();

    QLineEdit* field(Field f) const { return mFields[f]; }
    QCheckBox* flag(Flag f) const { return mFlags[f]; }
    QPushButton* importButton() const { return mImport; }

signals:
    void changed();

private:
    QLineEdit* mFields[FieldCount];
    QCheckBox* mFlags[FlagCount];
    QPushButton* mImport;
    CalibrationFileReader mReader;
    UserPrompts* mPrompts = nullptr;
};
