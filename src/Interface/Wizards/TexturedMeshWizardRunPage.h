#pragma once
// The textured mesh wizard's run page: the summary of the mesh, the cameras
// and the Texture settings on each entry; Run starts the texturing driver on
// the welcome page's mesh and cameras with the application's settings store.
#include "Interface/Wizards/PhaseRunPage.h"

class TexturedMeshDriverQt;
class TexturedMeshWizard;
class TexturedMeshWizardWelcomePage;

class TexturedMeshWizardRunPage : public PhaseRunPage {
    Q_OBJECT
public:
    TexturedMeshWizardRunPage(TexturedMeshWizard* wizard, const InterfaceServices& services);

    void initializePage() override;

    TexturedMeshDriverQt* texturingDriver() const;

protected slots:
    void onRunButtonClicked();
    void onComputationFinished();

private:
    TexturedMeshWizard* texturedMeshWizard() const;
    TexturedMeshWizardWelcomePage* welcomePage() const;
};
