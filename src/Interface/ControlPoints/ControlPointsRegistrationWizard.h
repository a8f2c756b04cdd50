#pragma once
// "Control points registration": moves one object onto another by pairs of
// control points placed on both. Pages: the fixed and moving objects, the
// pairs (like-named ones paired at the start) with the fit and each pair's
// residual, then the similarity; Finish pushes it as one step. The pages
// share the objects and pairs through the wizard's values.
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/Wizard.h"

class ControlPointsRegistrationObjectsPage;
class ControlPointsRegistrationPairsPage;
class ControlPointsRegistrationRunPage;

class ControlPointsRegistrationWizard : public Wizard {
    Q_OBJECT
public:
    // Keys of the shared values.
    static const char* const kFixed;
    static const char* const kMoving;
    static const char* const kPairs;

    explicit ControlPointsRegistrationWizard(const InterfaceServices& services, QWidget* parent = nullptr);
    // The menu's entry: the dialog run to its end as the window's child.
    static void open(const InterfaceServices& services);

    ControlPointsRegistrationObjectsPage* objectsPage() const { return mObjects; }
    ControlPointsRegistrationPairsPage* pairsPage() const { return mPairs; }
    ControlPointsRegistrationRunPage* runPage() const { return mRun; }

private:
    ControlPointsRegistrationObjectsPage* mObjects;
    ControlPointsRegistrationPairsPage* mPairs;
    ControlPointsRegistrationRunPage* mRun;
};
