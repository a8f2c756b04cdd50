#pragma once
// The last page of a phase wizard after a successful run: its message, the
// run page's summary, and the end-of-processing chime.
#include "Interface/Common/StyledWizardPage.h"

class ApplicationContext;
class QLabel;
class QWizard;

class PhaseResultPage : public StyledWizardPage {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString subtitle;
        QString message;
    };

    PhaseResultPage(QWizard* wizard, const ApplicationContext& context, const QString& objectName, Texts texts);

    void initializePage() override;
    bool validatePage() override { return true; }
    int nextId() const override { return -1; }

private:
    const ApplicationContext& mContext;
    Texts mTexts;
    QLabel* mLabel = nullptr;
};
