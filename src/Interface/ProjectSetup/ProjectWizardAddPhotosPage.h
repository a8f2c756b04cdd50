#pragma once
// The new-project wizard's photo page: at least 3 photographs, duplicates
// listed as they come, files that are not photographs refused when added;
// the run fills the wizard's cameras, naming them after their files,
// unique within the run ("p.jpg", "p.jpg (0)"), and leaves out a file
// that no longer reads. Frames from a video
// and the acquisition app's pictures come later (their entries are
// pending).
#include "Interface/ProjectSetup/PhotoListPage.h"

class ProjectSetupState;
class QPushButton;

class ProjectWizardAddPhotosPage : public PhotoListPage {
    Q_OBJECT
public:
    // The photos are listed at once; the wizard is the parent.
    ProjectWizardAddPhotosPage(const QStringList& photos, ProjectSetupState& state, QWidget* parent);

    // "Import Pictures from video", hidden until the frame grabber exists.
    QPushButton* videoButton() const { return mVideoButton; }

protected:
    QString progressTitle() const override;
    bool beginLoading() override;
    void takeCameras(const LoadingResult& result) override;

private:
    ProjectSetupState* setupState() const;

    QPushButton* mVideoButton;
};
