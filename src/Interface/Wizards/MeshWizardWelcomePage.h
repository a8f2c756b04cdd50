#pragma once
// The mesh wizard's first page: the choice of the input among the project's
// dense point clouds with camera visibility (the last one preselected).
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/StyledWizardPage.h"

class MeshWizard;
class QComboBox;

class MeshWizardWelcomePage : public StyledWizardPage {
    Q_OBJECT
public:
    MeshWizardWelcomePage(MeshWizard* wizard, const InterfaceServices& services);

    void initializePage() override;
    bool validatePage() override { return true; }

    QComboBox* cloudsBox() const { return mClouds; }

protected slots:
    void onCurrentStereoPointChanged(int index);

private:
    MeshWizard* meshWizard() const;

    InterfaceServices mServices;
    QComboBox* mClouds;
};
