#pragma once
// The new-project wizard's page of how the known camera poses are given:
// position and rotation matrix, or position and three Euler angles about
// chosen axes, typed or imported from text files. Every change goes at once
// into the wizard (rotationFormat, angleAxis1..3, importParametersFromText),
// whose routing and camera-parameter pages read it; the page keeps nothing.
#include "Interface/Common/StyledWizardPage.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

class ProjectWizardCameraParametersChoice : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ProjectWizardCameraParametersChoice(QWidget* parent);

    QRadioButton* matrixButton() const { return mMatrix; }
    QRadioButton* anglesButton() const { return mAngles; }
    // 0, 1, 2: the first, second and third rotation's axis.
    QComboBox* axisBox(int index) const { return mAxes[index]; }
    QCheckBox* importBox() const { return mImport; }

private slots:
    void choiceTRMAtrix();
    void choiceOmegaPhiKappa();
    void updateAngleA1(int index);
    void updateAngleA2(int index);
    void updateAngleA3(int index);
    void updateImportFromTxt();

private:
    QRadioButton* mMatrix;
    QRadioButton* mAngles;
    QComboBox* mAxes[3];
    QCheckBox* mImport;
};
