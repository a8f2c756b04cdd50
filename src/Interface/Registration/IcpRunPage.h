#pragma once
// The run page of the ICP wizards: the summary of what moves where and the
// Start button, which runs the subclass's registration. The page never
// completes by itself: Next stays off.
#include "Interface/Common/StyledWizardPage.h"

class QPushButton;
class QTextEdit;

class IcpRunPage : public StyledWizardPage {
    Q_OBJECT
public:
    IcpRunPage(QWidget* parent, const QString& startText);

    bool isComplete() const override { return false; }

protected:
    // Start was pressed.
    virtual void start() = 0;

    QTextEdit* mSummary;
    QPushButton* mStart;
};
