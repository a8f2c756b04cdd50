#pragma once
// The Multi-ICP wizard's pairings: "moving ---> target" pairs of names
// (either may be the structured group). Entering the page proposes the
// automatic pairings (MultiIcpPairing, on the thread pool) and their mean
// distance; the user adds, removes or clears pairings. Every change
// rewrites the shared pairings, by name and by object.
#include <QPair>
#include <QString>
#include <QVector>

#include "Interface/Common/StyledWizardPage.h"

class ICPWizard;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class ICPWizardPairingsPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ICPWizardPairingsPage(ICPWizard* wizard);

    void initializePage() override;
    void cleanupPage() override;
    bool isComplete() const override;

    void addPairing(const QString& moving, const QString& target);
    bool hasPairing(const QString& moving, const QString& target) const;
    QVector<QPair<QString, QString>> listedPairings() const;
    void computeAutomaticPairings();

private slots:
    void onAddPairingButtonClicked();
    void onRemovePairingButtonClicked();
    void onClearPairingsButtonClicked();
    void onMovingObjectsComboCurrentIndexChanged(const QString& moving);
    void onCompleteChanged();

private:
    ICPWizard* mWizard;
    QLabel* mReferenceLabel;
    QComboBox* mMovingCombo;
    QComboBox* mTargetCombo;
    QListWidget* mPairingList;
    QPushButton* mAddButton;
    QPushButton* mRemoveButton;
    QPushButton* mClearButton;
};
