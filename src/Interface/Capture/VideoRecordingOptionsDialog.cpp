/*
 * Collects the recording options and drives one recording from the OK button to the closing of the
 * dialog. accept() checks the input and calls startVideoRendering(), which opens the file, creates
 * the off-screen target and starts the recorder thread and the flight. The thread then asks for
 * frames, and updateVideoRendering() renders them in small batches until the flight ends. When the
 * thread finishes, stopVideoRendering() tears everything down and emits videoRecordingFinished(),
 * whose slot reports or uploads and closes the dialog. mRecording marks the time between start and
 * teardown, and the slots and buttons check it before acting.
 */
#include "Interface/Capture/VideoRecordingOptionsDialog.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <CImg.h>
#include <OgreImage.h>

#include "Interface/Common/GoogleLoginDialog.h"
#include "InterfaceCore/Online/OAuthLogin.h"
#include "InterfaceCore/Online/OnlineEndpoint.h"
#include "InterfaceCore/Online/YoutubeUploader.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "Video/FFmpegFrameGrabber.h"
#include "Video/VideoOptions.h"
#include "Video/VideoRecorderThread.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"

// The rows fill the resolution box in this order and options() looks them up by the box's index,
// so a new row also needs the array size, the bound 8 in options() and the default index 3
// checked.
const VideoRecordingOptionsDialog::Resolution VideoRecordingOptionsDialog::kResolutions[9] = {
    {720, 480, 4, 3},    {800, 600, 4, 3},    {1024, 768, 4, 3},   {1280, 720, 16, 9},   {1280, 800, 16, 10},
    {1680, 1050, 16, 10}, {1600, 1200, 4, 3}, {1920, 1080, 16, 9}, {1920, 1200, 16, 10},
};
// Indexed by the frame rate box in the same way, with 3 as the upper bound in options() and index
// 1, 30 fps, as the default.
const int VideoRecordingOptionsDialog::kFrameRates[4] = {25, 30, 50, 60};

namespace {

// A rendered frame as the recorder takes it: 32-bit pixels, rows top first.
Ogre::Image toOgreImage(const QImage& grabbed)
{
    // After this conversion each pixel takes four bytes in the layout of PF_X8R8G8B8, so whole
    // rows can be copied without touching single pixels.
    const QImage image = grabbed.convertToFormat(QImage::Format_RGB32);
    Ogre::Image frame;
    frame.create(Ogre::PF_X8R8G8B8, Ogre::uint32(image.width()), Ogre::uint32(image.height()));
    // Only the pixels are counted, 1280 * 4 = 5120 bytes for a 1280 wide frame. Copying row by row
    // lets source and target each keep their own row stride.
    const std::size_t rowBytes = std::size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.getData() + std::size_t(y) * frame.getRowSpan(), image.constScanLine(y), rowBytes);
    return frame;
}

} // namespace

// The recorder thread is a child of the dialog, so Qt deletes it with the dialog; the render
// document is only borrowed.
VideoRecordingOptionsDialog::VideoRecordingOptionsDialog(const InterfaceServices& services, RenderDocument* render,
                                                         QWidget* parent)
    : QDialog(parent), mServices(services), mRender(render), mThread(new VideoRecorderThread(this))
{
    setObjectName("VideoRecordingOptionsDialog");
    setWindowTitle(tr("Video recording options"));
    auto* frame = new QFrame(this);
    auto* frameLayout = new QVBoxLayout(frame);

    auto* optionsGroup = new QGroupBox(tr("Video recording options"), frame);
    auto* options = new QFormLayout(optionsGroup);
    mAction = new QComboBox(optionsGroup);
    mAction->addItems({tr("Save the video on my computer"), tr("Save on disk and export to YouTube"),
                       tr("Export the video to YouTube")});
    options->addRow(tr("I would like to"), mAction);
    mResolution = new QComboBox(optionsGroup);
    for (const Resolution& r : kResolutions)
        mResolution->addItem(
            tr("%0 x %1 (%2:%3)").arg(r.width).arg(r.height).arg(r.aspectWidth).arg(r.aspectHeight));
    // Index 3 is 1280 x 720.
    mResolution->setCurrentIndex(3);
    options->addRow(tr("Video Resolution"), mResolution);
    mFrameRate = new QComboBox(optionsGroup);
    for (int fps : kFrameRates)
        mFrameRate->addItem(tr("%0").arg(fps));
    mFrameRate->setCurrentIndex(1);
    options->addRow(tr("Video Framerate"), mFrameRate);
    mBitRate = new QSpinBox(optionsGroup);
    // The range has to be set before the value: a spin box starts with a maximum of 99 and would
    // cut 80000 down to it.
    mBitRate->setRange(10, INT_MAX);
    mBitRate->setSingleStep(1000);
    mBitRate->setValue(80000);
    options->addRow(tr("Target Bitrate (Kbps)"), mBitRate);
    mIntro = new QCheckBox(optionsGroup);
    // Without the clip the box stays disabled and unchecked, so a recording does not try to load
    // it.
    mIntro->setEnabled(!introClipResource().isEmpty());
    options->addRow(tr("Add Pelvar intro logo"), mIntro);
    frameLayout->addWidget(optionsGroup);

    mLocalGroup = new QGroupBox(tr("Local file save settings"), frame);
    auto* local = new QHBoxLayout(mLocalGroup);
    local->addWidget(new QLabel(tr("Output File"), mLocalGroup));
    // Typed, or chosen with the button beside it.
    mOutput = new QLineEdit(mLocalGroup);
    mOutput->setMinimumWidth(320);
    local->addWidget(mOutput);
    mOutputButton = new QPushButton("...", mLocalGroup);
    local->addWidget(mOutputButton);
    frameLayout->addWidget(mLocalGroup);

    mYouTubeGroup = new QGroupBox(tr("YouTube export settings"), frame);
    auto* youTube = new QFormLayout(mYouTubeGroup);
    const auto field = [this](const QString& text) {
        auto* edit = new QLineEdit(text, mYouTubeGroup);
        edit->setFixedWidth(256);
        return edit;
    };
    mTitle = field(tr("My Awesome Video"));
    mDescription = field(tr("My video generated with Ovt Corvane"));
    mTags = field(tr("Ovt Corvane,photogrammetry"));
    mRememberLogin = new QCheckBox(mYouTubeGroup);
    mRememberLogin->setChecked(true);
    mForceLogin = new QCheckBox(mYouTubeGroup);
    youTube->addRow(tr("Please Enter the video title"), mTitle);
    youTube->addRow(tr("Please Enter the video description"), mDescription);
    youTube->addRow(tr("Comma separated tags:"), mTags);
    youTube->addRow(tr("Remember my Google Login data"), mRememberLogin);
    youTube->addRow(tr("Force a new Google Login"), mForceLogin);
    frameLayout->addWidget(mYouTubeGroup);

    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, frame);
    frameLayout->addWidget(mButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    // The dialog keeps to its size hint, so it shrinks and grows as OnActionChanged() hides and
    // shows the groups.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(2 * sizeHint().width());
    setMaximumHeight(sizeHint().height());

    // Queued, so that rendering happens in the dialog's thread and not before control is back in
    // the event loop. startVideoRendering() relies on this: it starts the thread first and the
    // flight afterwards.
    connect(mThread, &VideoRecorderThread::newFrameNeeded, this, &VideoRecordingOptionsDialog::updateVideoRendering,
            Qt::QueuedConnection);
    connect(mThread, &VideoRecorderThread::finished, this, &VideoRecordingOptionsDialog::stopVideoRendering);
    connect(mOutputButton, &QPushButton::clicked, this, &VideoRecordingOptionsDialog::selectOutFile);
    connect(mButtons, &QDialogButtonBox::accepted, this, &VideoRecordingOptionsDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &VideoRecordingOptionsDialog::reject);
    connect(mThread, &VideoRecorderThread::videoRecordingAborted, this,
            &VideoRecordingOptionsDialog::OnVideoRecordingAborted);
    connect(mAction, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VideoRecordingOptionsDialog::OnActionChanged);
    // Signal and slot belong to the same object, so the slot runs directly inside the emit in
    // stopVideoRendering().
    connect(this, &VideoRecordingOptionsDialog::videoRecordingFinished, this,
            &VideoRecordingOptionsDialog::OnVideoRecordingFinished);
    // The box already stands at 0 after its items were added, so this emits no change signal; the
    // explicit call below sets the first visibility of the groups.
    mAction->setCurrentIndex(0);
    OnActionChanged();
}

VideoRecordingOptionsDialog::~VideoRecordingOptionsDialog()
{
    // Closed while recording: the flight and the off-screen target end with
    // the dialog, and the unfinished file goes.
    if (mRecording) {
        // Both connections go first. Otherwise the teardown below would run
        // OnVideoRecordingFinished(), which opens boxes or an upload and calls done() on a dialog
        // that is being destroyed. The child widgets and the thread still exist here, since Qt
        // deletes children after this body.
        disconnect(mThread, nullptr, this, nullptr);
        disconnect(this, &VideoRecordingOptionsDialog::videoRecordingFinished, this, nullptr);
        mThread->abortRecording();
        stopVideoRendering();
    }
}

QString VideoRecordingOptionsDialog::introClipResource()
{
    const QString resource = QStringLiteral(":/Videos/PelvarLogoAnimation.mp4");
    return QFile::exists(resource) ? resource : QString();
}

// Serves as the total of the progress display. A flight of 2.01 s at 25 fps covers 50.25 steps,
// rounded up to 51, plus one for the starting frame: 52. A rate of zero or less gives 1 instead of
// dividing by it.
int VideoRecordingOptionsDialog::expectedFrameCount(float duration, int fps)
{
    return fps <= 0 ? 1 : Viewport::videoFrameCount(duration, 1.0f / float(fps));
}

// Everything after the first dot counts, in any letter case: "Clip.WMV" gives 0, while
// "clip.final.wmv" has the suffix "final.wmv" and gives 2.
int VideoRecordingOptionsDialog::containerOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).completeSuffix().toLower();
    return suffix == "wmv" ? 0 : suffix == "avi" ? 1 : 2;
}

VideoOptions VideoRecordingOptionsDialog::options(const QString& fileName) const
{
    VideoOptions o;
    o.action = mAction->currentIndex();
    // An empty selection has index -1, which the bound turns into the first row, 720 x 480. The
    // frame rate below is bounded alike.
    const Resolution& r = kResolutions[qBound(0, mResolution->currentIndex(), 8)];
    o.width = r.width;
    o.height = r.height;
    o.bitsPerPixel = 24;
    o.fps = kFrameRates[qBound(0, mFrameRate->currentIndex(), 3)];
    // Kbps beyond the 32-bit range of bits per second are clamped.
    o.bitRate = int(std::min<long long>(static_cast<long long>(mBitRate->value()) * 1000, INT_MAX));
    o.quality = 1.0f;
    // For an empty name the container keeps the default of VideoOptions; accept() uses this for
    // the temporary upload file.
    if (!fileName.isEmpty())
        o.container = containerOf(fileName);
    const Viewport* viewport = mRender ? mRender->viewport().activeViewport() : nullptr;
    // The flag stays off when there is no active view or the view has no camera controller.
    o.interactionModeFlag =
        viewport && viewport->cameraController() && viewport->cameraController()->interactionMode() == 1;
    return o;
}

// Action 0 shows only the file group, 1 shows both groups and 2 only the YouTube group.
void VideoRecordingOptionsDialog::OnActionChanged()
{
    const int action = mAction->currentIndex();
    mLocalGroup->setVisible(action != 2);
    mYouTubeGroup->setVisible(action != 0);
    adjustSize();
}

void VideoRecordingOptionsDialog::selectOutFile()
{
    // The settings may be null: the file prompt then gets an empty start folder and the choice is
    // not remembered.
    VeskCore::Settings* settings = mServices.context().settings();
    const QString folder = settings ? QString::fromStdString(settings->getString("Directories", "SaveVideo")) : QString();
    const QString name = mServices.context().prompts().chooseSaveFile(
        tr("Video save file"), folder, tr("MPEG (*.mp4);;Windows Media Video (*.wmv)"));
    // An empty answer also empties the field, and leaves the remembered folder as it was.
    mOutput->setText(name);
    if (name.isEmpty() || !settings)
        return;
    const QFileInfo info(name);
    if (info.absoluteDir().exists())
        settings->setValue("Directories", "SaveVideo", toEnginePath(info.absolutePath()));
}

// QDialog::accept() is not called here, so the dialog stays open after OK. A failed check or a
// failed start leaves it open for another try; after a successful start OnVideoRecordingFinished()
// closes it.
void VideoRecordingOptionsDialog::accept()
{
    if (mRecording)
        return;
    const int action = mAction->currentIndex();
    if (action != 0 && (mTitle->text().isEmpty() || mDescription->text().isEmpty() || mTags->text().isEmpty())) {
        mServices.context().prompts().showBox(
            UserPrompts::Box::Error, tr("Please insert title, description and tags before uploading to YouTube."));
        return;
    }
    // What the upload needs is checked before the clip is rendered.
    if (action != 0) {
        // A kept sign-in needs no sign-in address.
        const OAuthLogin kept(mServices.context(), OAuthLogin::videoServiceClient(mServices.context()));
        // An empty problem text means that nothing stands in the way. The upload address is
        // checked first, and the sign-in client only when a sign-in will be needed: one is forced,
        // or no valid token is kept.
        QString problem =
            OnlineEndpoint::fromSettings(mServices.context().settings(), "YouTube", "UploadUrl").problem("video upload");
        if (problem.isEmpty() && (mForceLogin->isChecked() || !kept.hasValidAccessToken()))
            problem = OAuthLogin::clientProblem(OAuthLogin::videoServiceClient(mServices.context()));
        if (!problem.isEmpty()) {
            const QString text = tr("The video cannot be uploaded, so nothing was recorded: %1").arg(problem);
            VeskCore::logLine(text.toStdString());
            mServices.context().prompts().showBox(UserPrompts::Box::Error, text);
            return;
        }
    }
    const QString name = mOutput->text();
    const QString suffix = QFileInfo(name).completeSuffix().toLower();
    // "Clip.MP4" passes. A name without a suffix, or one such as "a.b.mp4", whose complete suffix
    // is "b.mp4", does not. Action 2 skips the check because it does not use the output field.
    const bool validName = !name.isEmpty() && (suffix == "wmv" || suffix == "mp4");
    if (action != 2 && !validName) {
        mServices.context().prompts().showBox(UserPrompts::Box::Error, tr("Please select a valid output file name."));
        return;
    }
    const QString file = videoFileName();
    VideoOptions o = options(action == 2 ? QString() : name);
    o.title = mTitle->text().toStdString();
    o.description = mDescription->text().toStdString();
    o.tags = mTags->text().toStdString();
    // Kept for the upload and the removal, which run long after this method has returned, when the
    // output field may hold another name.
    mRecordedFile = file;
    if (!startVideoRendering(file, o))
        mServices.showErrorMessageBox(tr("Video recording initialization failed."));
}

// The temporary name is appended directly, so tempPath() has to end with a separator. The name is
// fixed, so each upload-only recording uses the same file.
QString VideoRecordingOptionsDialog::videoFileName() const
{
    if (mAction->currentIndex() != 2)
        return mOutput->text();
    return QString::fromStdString(mServices.context().tempPath()) + "tmpYT.mp4";
}

// The identifier alone decides between success and failure. With no reason given, the failure text
// says that no video was made; with no watch address, the success text leaves out the link.
QString VideoRecordingOptionsDialog::uploadMessage(const QString& videoId, const QString& watchUrl,
                                                  const QString& failure)
{
    if (videoId.isEmpty())
        return tr("The YouTube upload failed: %1. Please try again and if the problem persists try to repeat the "
                  "login process and make sure that your Google account is also a valid YouTube account.")
            .arg(failure.isEmpty() ? tr("no video was made") : failure);
    QString text = tr("Upload to YouTube completed successfully!<br/><br/>");
    if (!watchUrl.isEmpty())
        text += "<a style='color:#f00' href='" + (watchUrl + videoId).toHtmlEscaped() + "'>" +
                tr("Click here to view on YouTube") + "</a><br /><br />";
    return text + tr("Please note that YouTube might take a while to fully process your video.");
}

// Called from OnVideoRecordingFinished() after a successful recording, once the file is finished.
// Whatever becomes of the login or the upload, the steps at the end still run.
void VideoRecordingOptionsDialog::uploadRecording()
{
    GoogleLoginDialog login(mServices.context(), this);
    // Forgetting comes before startLogin(), so that the login starts without the kept
    // authorization.
    if (mForceLogin->isChecked())
        login.forgetAuthorization();
    login.startLogin();
    if (login.exec() == QDialog::Accepted) {
        YoutubeUploader uploader(mServices.context());
        QString id, failure;
        // If the uploader refuses the details, nothing is sent, and the empty identifier leads to
        // the failure text.
        if (uploader.setInfo(login.accessToken(), mTitle->text(), mDescription->text(), mTags->text())) {
            id = uploader.upload(mRecordedFile);
            failure = uploader.error();
        }
        if (!id.isEmpty())
            VeskCore::logLine("Uploaded the video, ID ", id.toStdString());
        // The watch page's address, its path "/watch?v=" included.
        const VeskCore::Settings* settings = mServices.context().settings();
        const QString watch =
            settings ? QString::fromStdString(settings->getString("YouTube", "WatchUrl")) : QString();
        if (id.isEmpty())
            mServices.showErrorMessageBox(uploadMessage(id, watch, failure), this);
        else
            mServices.showInfoMessageBox(uploadMessage(id, watch), this);
    } else {
        VeskCore::logLine("Error when getting youtube authorization");
    }
    // Done after the upload, which still needs the access token, and also when the login was
    // cancelled.
    if (!mRememberLogin->isChecked())
        login.forgetAuthorization();
    if (mAction->currentIndex() == 2) {
        QFile file(mRecordedFile);
        // Write permission is added first because Windows refuses to delete a read-only file. A
        // file that is already gone is not logged.
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        if (file.exists() && !file.remove())
            VeskCore::logLine("Video recording: unable to remove ", mRecordedFile.toStdString(), ".");
    }
}

// Escape and the window's close button come here as well. While recording, the call only asks the
// thread to stop; its finished signal then leads to done() with Rejected.
void VideoRecordingOptionsDialog::reject()
{
    // Cancel during a recording aborts it; the dialog closes when it ends.
    if (mRecording) {
        mThread->abortRecording();
        return;
    }
    QDialog::reject();
}

// Returns true only once thread and flight are both started. Each failure returns before
// mRecording is set, so the dialog can try again. The options need a positive frame rate, since
// the step is its inverse.
bool VideoRecordingOptionsDialog::startVideoRendering(const QString& videoFileName, const VideoOptions& options)
{
    if (mRecording)
        return false;
    mRecordingAborted = false;
    Viewport* viewport = mRender ? mRender->viewport().activeViewport() : nullptr;
    OgreCameraController* controller = viewport ? viewport->cameraController() : nullptr;
    const float duration = controller ? controller->animationDuration() : 0.0f;
    // Written as a negated comparison so that a duration that is not a number is refused too.
    if (!controller || !mRender->ogreScene() || !(duration > 0.0f)) {
        // Nothing to record: no view, or no flight of two key points.
        VeskCore::logLine("Video recording: no camera animation to record.");
        return false;
    }
    if (!mThread->startRecording(videoFileName.toLocal8Bit().toStdString(), options))
        return false;
    viewport->createVideoTexture(unsigned(options.width), unsigned(options.height));
    if (!viewport->isRenderingToTexture()) {
        // The recorder was opened above but its thread is not running yet, so no finished signal
        // would come to clean up; the recording is ended by hand.
        mThread->abortRecording();
        mThread->finishRecording();
        return false;
    }
    const float step = 1.0f / float(options.fps);
    mThread->setProgress(ProgressBarQt::of(&mServices.context()), expectedFrameCount(duration, options.fps));
    // Loaded before the thread starts. A missing intro is logged and does not stop the recording.
    if (mIntro->isChecked() && !loadIntro(options))
        VeskCore::logLine("Video recording: the intro clip could not be read; recording without it.");

    VeskCore::Settings* settings = mServices.context().settings();
    // Incremental rendering is switched off only while the thread and the flight are started; the
    // user's value is put back right after.
    const bool incremental = settings ? settings->getBool("Rendering", "IncrementalRenderingEnabled") : false;
    if (settings)
        settings->setValue("Rendering", "IncrementalRenderingEnabled", false);
    // Set before the start, because updateVideoRendering() and stopVideoRendering() return at once
    // while it is false.
    mRecording = true;
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(false);
    // A frame request from the thread waits in the event queue until this method returns. By then
    // the flight runs; otherwise updateVideoRendering() would take it for ended and stop the
    // recording.
    mThread->start();
    viewport->startVideoAnimation(step);
    if (settings)
        settings->setValue("Rendering", "IncrementalRenderingEnabled", incremental);
    return true;
}

// Returns false when the clip is absent, cannot be copied or cannot be read. The frames are read
// at the size of the recording, to match the rendered ones.
bool VideoRecordingOptionsDialog::loadIntro(const VideoOptions& options)
{
    const QString resource = introClipResource();
    if (resource.isEmpty())
        return false;
    const QString copy = QString::fromStdString(mServices.context().tempPath()) + "PelvarLogoAnimation.mp4";
    // FFmpeg cannot open a Qt resource path, so the clip is first copied to disk. A copy left by
    // an earlier recording is used again.
    if (!QFileInfo::exists(copy) && !QFile::copy(resource, copy))
        return false;
    FFmpegFrameGrabber grabber;
    std::vector<VideoRecorderThread::ClipFrame> frames;
    if (grabber.readAllFrames(toEnginePath(copy), frames, options.width, options.height) < 0)
        return false;
    mThread->setIntroFrames(frames);
    return true;
}

void VideoRecordingOptionsDialog::updateVideoRendering()
{
    Viewport* viewport = mRender ? mRender->viewport().activeViewport() : nullptr;
    OgreScene* scene = mRender ? mRender->ogreScene() : nullptr;
    // A queued request can still arrive after the recording has ended, and is dropped here.
    if (!mRecording || !viewport || !scene)
        return;
    std::vector<Ogre::Image> frames;
    // One request renders at most kLowWaterMark frames and then returns, so that the event loop
    // can handle Cancel and repainting between batches.
    for (int i = 0; i < VideoRecorderThread::kLowWaterMark && viewport->isVideoAnimationRunning(); ++i) {
        scene->fireFrameStarted();
        viewport->renderNextVideoFrame();
        scene->fireFrameEnded();
        // Each picture is grabbed before the next turn renders over it.
        frames.push_back(toOgreImage(viewport->grabImage(false)));
    }
    if (!frames.empty())
        mThread->enqueueFrames(frames);
    // The stop is requested after the last batch was handed over, so those frames are in the
    // recorder before it learns that no more will come.
    if (!viewport->isVideoAnimationRunning())
        mThread->requestStop();
}

// Reached through the thread's finished signal or from the destructor. The check of mRecording
// makes a second call do nothing.
void VideoRecordingOptionsDialog::stopVideoRendering()
{
    if (!mRecording)
        return;
    // The active view is looked up again, as it may have gone since the start; the recorder is
    // ended in either case.
    if (Viewport* viewport = mRender ? mRender->viewport().activeViewport() : nullptr) {
        viewport->stopCameraAnimation();
        viewport->destroyVideoTexture();
    }
    mThread->requestStop();
    mThread->finishRecording();
    // Cleared before the emit, because the slot runs inside it and may open the login dialog,
    // whose event loop can deliver further calls to this object.
    mRecording = false;
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(true);
    emit videoRecordingFinished();
}

void VideoRecordingOptionsDialog::OnVideoRecordingFinished()
{
    const VeskCore::RunSummary summary = mThread->summary();
    VeskCore::logLine(summary.line());
    // An abort needs no box; a failed recording is not uploaded; otherwise
    // the user learns what was written, or the upload follows.
    if (!mRecordingAborted && summary.succeeded() && mAction->currentIndex() != 0)
        uploadRecording();
    else if (!mRecordingAborted && summary.succeeded())
        mServices.showInfoMessageBox(QString::fromStdString(summary.message), this);
    else if (!mRecordingAborted)
        mServices.showErrorMessageBox(QString::fromStdString(summary.message), this);
    // Only an abort gives Rejected. A failed recording or upload has been reported by now and
    // still closes with Accepted.
    done(mRecordingAborted ? QDialog::Rejected : QDialog::Accepted);
}

// Only notes the abort. OnVideoRecordingFinished() reads the flag when the recording ends, and the
// next start clears it.
void VideoRecordingOptionsDialog::OnVideoRecordingAborted() { mRecordingAborted = true; }
