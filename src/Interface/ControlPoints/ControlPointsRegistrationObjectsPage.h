#pragma once
// The registration's first page: the fixed object and the moving one,
// among all structured objects and each unstructured cloud or mesh, with
// the number of control points on each. Next needs two different objects.
#include <QVector>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/WizardPage.h"
#include "Workspace/WorkspaceObject.h"

class QComboBox;
class QLabel;

class ControlPointsRegistrationObjectsPage : public WizardPage {
    Q_OBJECT
public:
    explicit ControlPointsRegistrationObjectsPage(const InterfaceServices& services, QWidget* parent = nullptr);

    QComboBox* fixedList() const { return mFixed; }
    QComboBox* movingList() const { return mMoving; }

    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override;

private:
    void updateCounts();

    InterfaceServices mServices;
    QVector<WorkspaceObject> mObjects;
    QComboBox* mFixed;
    QComboBox* mMoving;
    QLabel* mCounts;
};
