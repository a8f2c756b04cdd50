#pragma once
// The new-project wizard's photo page: at least 3 photographs, duplicates
// listed as they come, files that are not photographs refused when added;
// the run fills the wizard's cameras, naming them after their files,
// unique within the run ("p.jpg", "p.jpg (0)"), and leaves out a file
// that no longer reads. "Import Pictures from video" runs the installed
// frame extraction (the shell's dialog) and then the page's frame grabber;
// the frames it wrote are listed, and a run that failed says why. The
// acquisition app's pictures come later.
#include <functional>
#include <memory>

#include "Interface/ProjectSetup/PhotoListPage.h"

class FFmpegFrameGrabber;
class ProjectSetupState;
class QPushButton;
namespace VeskCore {
class ProgressBar;
}

class ProjectWizardAddPhotosPage : public PhotoListPage {
    Q_OBJECT
public:
    // The photos are listed at once; the wizard is the parent.
    ProjectWizardAddPhotosPage(const QStringList& photos, ProjectSetupState& state, QWidget* parent);
    ~ProjectWizardAddPhotosPage() override;

    // Asks the user for a video and the frame settings and, when accepted,
    // sets the grabber's parameters; false when cancelled. Process-wide;
    // the shell installs its dialog, an empty one removes it.
    using FrameExtraction =
        std::function<bool(const InterfaceServices&, FFmpegFrameGrabber&, VeskCore::ProgressBar* progress)>;
    static void setFrameExtraction(FrameExtraction extraction);

    // "Import Pictures from video", hidden while no frame extraction is
    // installed.
    QPushButton* videoButton() const { return mVideoButton; }
    // The page's grabber, reused for every extraction.
    FFmpegFrameGrabber& frameGrabber() const { return *mGrabber; }

public slots:
    // Runs the frame extraction and starts the grabber; returns at once.
    void extractFramesFromVideo();

private slots:
    // The grabber's frames join the list; a failed run is reported.
    void onThreadFinished();

protected:
    QString progressTitle() const override;
    bool beginLoading() override;
    void takeCameras(const LoadingResult& result) override;

private:
    ProjectSetupState* setupState() const;

    QPushButton* mVideoButton;
    std::unique_ptr<FFmpegFrameGrabber> mGrabber;
};
