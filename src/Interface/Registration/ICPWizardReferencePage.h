#pragma once
// The Multi-ICP wizard's reference: the structured group or one of the
// chosen unstructured objects; reset to the first entry on every entry.
#include "Interface/Common/StyledWizardPage.h"

class ICPWizard;
class QComboBox;

class ICPWizardReferencePage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ICPWizardReferencePage(ICPWizard* wizard);

    void initializePage() override;

private slots:
    void onReferenceComboCurrentIndexChanged(const QString& text);

private:
    ICPWizard* mWizard;
    QComboBox* mReferenceComboBox;
};
