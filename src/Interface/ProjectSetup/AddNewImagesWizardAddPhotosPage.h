#pragma once
// The add-photos wizard's photo page: at least 1 photograph. A photo whose
// file name (case aside) is already listed or names an oriented camera of
// the open project is refused, all refused paths of one addition named in
// one warning; photos of one addition are not compared with each other.
// The photos given to the constructor are listed when the page is first
// entered.
// The run fills the wizard's cameras, named after their files; when some
// photo did not load (unreadable, or the run aborted), the user is told,
// the list is cut to the loaded photos and the wizard stays.
#include "Interface/ProjectSetup/PhotoListPage.h"

class AddNewImagesWizard;

class AddNewImagesWizardAddPhotosPage : public PhotoListPage {
    Q_OBJECT
public:
    // The wizard is the parent.
    AddNewImagesWizardAddPhotosPage(const QStringList& photos, AddNewImagesWizard* wizard);

    void initializePage() override;

signals:
    // A run that went through every photo has handed its cameras over.
    void inputCamerasUpdated();

protected:
    QStringList acceptedPaths(const QStringList& paths) override;
    QString progressTitle() const override;
    bool beginLoading() override;
    void loadingFinished(const LoadingResult& result) override;
    void takeCameras(const LoadingResult& result) override;

private:
    AddNewImagesWizard* addWizard() const;

    QStringList mInitialPhotos;
};
