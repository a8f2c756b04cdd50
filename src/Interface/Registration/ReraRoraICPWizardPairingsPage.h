#pragma once
// The ICP wizard's pairings: the object to move, the object to register it
// onto and the objects that follow the moving one. Leaving the page
// estimates the pairing distance from samples of both sides (on the thread
// pool) into the shared record.
#include "Interface/Common/StyledWizardPage.h"

class QComboBox;
class QListWidget;
class QToolButton;
class ReraRoraICPWizard;

class ReraRoraICPWizardPairingsPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ReraRoraICPWizardPairingsPage(ReraRoraICPWizard* wizard);

    void initializePage() override;
    bool validatePage() override;

private slots:
    void onMovingComboChanged(int index);
    void onReferenceComboChanged(int index);
    void onSwapButtonClicked();

private:
    bool hasStructuredObjects() const;
    void updateReferenceCombo();
    void updateFollowingList();

    ReraRoraICPWizard* mWizard;
    QComboBox* mMovingCombo;
    QComboBox* mReferenceCombo;
    QToolButton* mSwapButton;
    QListWidget* mFollowingList;
};
