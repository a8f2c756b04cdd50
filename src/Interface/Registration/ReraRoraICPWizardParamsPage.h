#pragma once
// The ICP wizard's parameters: the stop conditions, the point removal
// (automatic x84 or a maximum distance, which the pairings page estimated),
// the sampling limit and the scale adjustment. Edits go to the shared
// record at once; leaving the page settles the distance (0 for automatic)
// and the scale option.
#include "Interface/Common/StyledWizardPage.h"

class IcpParametersWidget;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;
class ReraRoraICPWizard;

class ReraRoraICPWizardParamsPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ReraRoraICPWizardParamsPage(ReraRoraICPWizard* wizard);

    void initializePage() override;
    bool validatePage() override;

private slots:
    void onIterationsSpinBoxChanged(int value);
    void onRelativeErrorSpinBoxChanged(double value);
    void onAbsoluteErrorSpinBoxChanged(double value);
    void onDistanceSpinBoxChanged(double value);
    void onRandomSamplingLimitSpinBoxChanged(int value);

private:
    ReraRoraICPWizard* mWizard;
    IcpParametersWidget* mWidget;
    QSpinBox* mIterations;
    QDoubleSpinBox* mRelativeError;
    QDoubleSpinBox* mAbsoluteError;
    QButtonGroup* mRemovalGroup;
    QRadioButton* mDistanceRemoval;
    QDoubleSpinBox* mDistance;
    QSpinBox* mSamplingLimit;
    QCheckBox* mScale;
};
