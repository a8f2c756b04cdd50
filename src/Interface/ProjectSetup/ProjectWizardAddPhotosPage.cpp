/*
 * Collects the wizard's photographs, either as files or as frames taken from a video, and passes
 * the loaded cameras to the shared ProjectSetupState. For a video, the installed extraction
 * function configures mGrabber, the grabber runs in the background, and onThreadFinished() adds
 * its frames to the list. For loading, beginLoading() empties the wizard's cameras and
 * takeCameras() fills them from the result.
 */
#include "Interface/ProjectSetup/ProjectWizardAddPhotosPage.h"

#include <QWizard>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/ProjectSetup/PhotoListRules.h"
#include "Interface/ProjectSetup/ProjectSetupState.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ProgressBar.h"
#include "Video/FFmpegFrameGrabber.h"

namespace {

// One function object for the whole process, created on first use, so it does not depend on the
// order in which other statics are initialised.
ProjectWizardAddPhotosPage::FrameExtraction& installedFrameExtraction()
{
    static ProjectWizardAddPhotosPage::FrameExtraction extraction;
    return extraction;
}

} // namespace

void ProjectWizardAddPhotosPage::setFrameExtraction(FrameExtraction extraction)
{
    installedFrameExtraction() = std::move(extraction);
}

ProjectWizardAddPhotosPage::ProjectWizardAddPhotosPage(const QStringList& photos, ProjectSetupState& state,
                                                       QWidget* parent)
    : PhotoListPage(state.services(), 3, true, parent), mGrabber(std::make_unique<FFmpegFrameGrabber>())
{
    setObjectName("ProjectWizardAddPhotosPage");
    setStyledTitle(tr("Photos selection page"));
    setStyledSubTitle(tr("Add photos to be processed."));
    explanation()->setText(
        tr("Photos can be added by clicking on the 'Plus' Button or by dragging and dropping them"));
    explanation()->setWordWrap(false);
    mVideoButton = new QPushButton(tr("Import Pictures from video"), this);
    mVideoButton->setObjectName("ProjectWizardAddPhotosPage/ImportPicturesFromVideo");
    // Checked once, at construction: an extraction installed later does not reveal the button of
    // an existing page.
    const bool installed = bool(installedFrameExtraction());
    mVideoButton->setVisible(installed);
    mVideoButton->setEnabled(installed);
    pageLayout()->addWidget(mVideoButton);
    connect(mVideoButton, &QPushButton::clicked, this, &ProjectWizardAddPhotosPage::extractFramesFromVideo);
    connect(mGrabber.get(), &FFmpegFrameGrabber::finished, this, &ProjectWizardAddPhotosPage::onThreadFinished);
    // Comes before addPhotos() so that the rule is already in place for the initial photos.
    refuseNonPhotographs();
    addPhotos(photos);
}

ProjectWizardAddPhotosPage::~ProjectWizardAddPhotosPage()
{
    // The grabber writes into the folder until its next frame: stop it
    // before the page goes.
    mGrabber->disconnect(this);
    // The connection is cut first, so the end of the run cannot call onThreadFinished() on a page
    // being destroyed. wait() then holds until the run has ended, before the mGrabber member is
    // deleted.
    mGrabber->abort();
    mGrabber->wait();
}

void ProjectWizardAddPhotosPage::extractFramesFromVideo()
{
    const FrameExtraction extraction = installedFrameExtraction();
    // The slot is public, so a disabled button alone would not keep a second run from starting.
    if (!extraction || mGrabber->isRunning())
        return;
    // The extraction sets the grabber's parameters, so it has to return true before start().
    if (!extraction(services(), *mGrabber, &services().context().progress()))
        return;
    mVideoButton->setEnabled(false);
    mGrabber->start();
}

void ProjectWizardAddPhotosPage::onThreadFinished()
{
    // Enabled before the early return and the error box, so the button comes back however the run
    // ended.
    mVideoButton->setEnabled(true);
    const VeskCore::RunSummary summary = mGrabber->summary();
    if (summary.termination == VeskCore::RunSummary::Termination::Failed ||
        summary.termination == VeskCore::RunSummary::Termination::InvalidInput)
        services().context().prompts().showError(QString::fromStdString(summary.message));
    // Read after a failed run too: frames that were extracted before the failure still join the
    // list.
    const QStringList frames = mGrabber->extractedFrames();
    if (frames.isEmpty())
        return;
    addPhotos(frames);
    listChanged();
}

ProjectSetupState* ProjectWizardAddPhotosPage::setupState() const
{
    // wizard() is null until the page has been added to a wizard, which is why the constructor
    // takes the state as a parameter instead of calling this.
    auto* owner = ProjectSetupState::of(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

QString ProjectWizardAddPhotosPage::progressTitle() const { return tr("Adding Photos to Workspace"); }

bool ProjectWizardAddPhotosPage::beginLoading()
{
    ProjectSetupState* owner = setupState();
    if (!owner)
        return false;
    owner->cameras().clear();
    return true;
}

void ProjectWizardAddPhotosPage::takeCameras(const LoadingResult& result)
{
    // A file that stopped reading after it was listed is named, not lost
    // without a word.
    if (!result.aborted) {
        // An aborted run is skipped above, since files it never reached would be reported as left
        // out. With a.jpg and b.jpg listed and only a.jpg in result.paths, the warning is about
        // b.jpg.
        const QString text = PhotoListRules::leftOutText(PhotoListRules::leftOut(photoPaths(), result.paths));
        if (!text.isEmpty())
            services().context().prompts().showWarning(text);
    }
    if (ProjectSetupState* owner = setupState())
        owner->cameras().assign(result.cameras.begin(), result.cameras.end());
}
