#pragma once
// The new-project wizard: from photographs to oriented cameras and a
// sparse cloud, then on request a dense cloud, a mesh and a textured mesh.
// It builds its pages once, routes between them in nextId
// (ProjectWizardRoute) and is the state they hand to each other
// (ProjectSetupState).
//
// Built over the shell's services, whose document the run replaces and
// whose save question the welcome page asks. Pages that are not built yet
// are not added; their ids stay -1.
#include <QStringList>
#include <QWizard>

#include "Interface/ProjectSetup/ProjectSetupState.h"
#include "Interface/Wizards/ProjectWizardRoute.h"

class ProjectWizard : public QWizard, public ProjectSetupState {
    Q_OBJECT
public:
    // knownCameraParameters: the photographs come with their parameters (no
    // welcome page, no calibration page); photos prefill the photo list.
    ProjectWizard(const InterfaceServices& services, bool knownCameraParameters, const QStringList& photos = QStringList());
    ~ProjectWizard() override;
    // Finish commits the pages' settings to the application's store;
    // Cancel leaves it as it was.
    void done(int result) override;

    int nextId() const override;
    // Without the welcome page the open project is given up only on the way
    // into the run: validateCurrentPage asks about unsaved changes then.
    bool validateCurrentPage() override;
    // Asks about unsaved changes and clears the project for the run; false
    // (the project kept) when the user cancels. Once per wizard.
    bool replaceOpenProject();
    // Empties the project for a new one, its unit as well.
    void clearProject();

    const ProjectWizardPageIds& pageIds() const { return mIds; }
    // The options as the route reads them.
    ProjectWizardOptions options() const;

private:
    ProjectWizardPageIds mIds;
    bool mProjectReplaced = false;
};
