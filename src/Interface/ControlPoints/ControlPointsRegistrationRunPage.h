#pragma once
// The registration's last page: the similarity from the pairs (scale,
// rotation, translation, RMS). Finish moves the moving object by it as
// one undo step "Object registration".
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/WizardPage.h"
#include "InterfaceCore/ControlPoints/ControlPointsAlignment.h"

class QLabel;

class ControlPointsRegistrationRunPage : public WizardPage {
    Q_OBJECT
public:
    explicit ControlPointsRegistrationRunPage(const InterfaceServices& services, QWidget* parent = nullptr);

    const ControlPointsAlignmentResult& result() const { return mResult; }
    QLabel* summary() const { return mSummary; }

    void initializePage() override;
    bool validatePage() override;

private:
    InterfaceServices mServices;
    ControlPointsAlignmentResult mResult;
    QLabel* mSummary;
};
