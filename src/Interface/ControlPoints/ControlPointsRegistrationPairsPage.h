#pragma once
// The registration's pairs: a fixed object's control point with a moving
// object's, like-named points paired when the objects are chosen; "Add
// pair..." pairs two unpaired ones (ControlPointsPairingDialog), "Remove
// pair" drops the current row. The fit runs on every change and each
// pair shows its residual; Next needs a fit, else the reason is shown.
#include <QVector>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/WizardPage.h"
#include "InterfaceCore/ControlPoints/ControlPointsRegistration.h"

class QLabel;
class QPushButton;
class QTableWidget;

class ControlPointsRegistrationPairsPage : public WizardPage {
    Q_OBJECT
public:
    explicit ControlPointsRegistrationPairsPage(const InterfaceServices& services, QWidget* parent = nullptr);

    const QVector<ControlPointsRegistration::Pair>& pairs() const { return mPairs; }
    const ControlPointsAlignmentResult& result() const { return mResult; }
    QTableWidget* table() const { return mTable; }
    QLabel* status() const { return mStatus; }
    QPushButton* addButton() const { return mAdd; }
    QPushButton* removeButton() const { return mRemove; }

    void setPairs(const QVector<ControlPointsRegistration::Pair>& pairs);
    void addPair();
    void removeCurrentPair();

    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override;

private:
    void refit();

    InterfaceServices mServices;
    WorkspaceObject mFixed;
    WorkspaceObject mMoving;
    QVector<ControlPointsRegistration::Pair> mPairs;
    ControlPointsAlignmentResult mResult;
    QTableWidget* mTable;
    QLabel* mStatus;
    QPushButton* mAdd;
    QPushButton* mRemove;
};
