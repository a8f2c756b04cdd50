// The camera flight recorded from the key-point panel's Record button, with
// the program's 3-D view on a real X server: the key points added from the
// view, the recording dialog filled and accepted, the frames rendered off
// screen and encoded; checked with the ffmpeg tools. A 12 s flight at 25
// fps gives 301 frames; the last frame is the view at the flight's end
// (PSNR against an off-screen render of it); an abort deletes the file.
#include <gtest/gtest.h>

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Capture/VideoRecordingOptionsDialog.h"
#include "Interface/Panels/CameraKeypointsDock.h"
#include "Interface/Panels/CameraKeypointsWidget.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/Viewport/Viewport.h"
#include "Video/VideoClips.h"
#include "Video/VideoRecorderThread.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "support/TempFolder.h"

namespace {

// Peak signal-to-noise ratio over red, green and blue, in dB.
double psnr(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const double dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
            sum += dr * dr + dg * dg + db * db;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

// Frame n of the video, decoded by the ffmpeg program.
QImage videoFrame(const std::string& video, int n, const std::string& png)
{
    int status = 0;
    VeskTest::runCommand("ffmpeg -v error -y -i '" + video + "' -vf 'select=eq(n\\," + std::to_string(n) +
                             ")' -vsync 0 -frames:v 1 '" + png + "'",
                         status);
    return status == 0 ? QImage(QString::fromStdString(png)) : QImage();
}

class AppViewVideoRecording : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        ASSERT_TRUE(startShown(QSize(1024, 700), QPoint(-1, -1), [this] {
            app->settings()->setValue("Rendering", "PointCloudPointSize", 9.0);
        }));
        addColouredGrid();
        dock = window->findChild<CameraKeypointsDock*>();
        ASSERT_NE(dock, nullptr);
        dock->show();
        dock->raise();
        panel = dock->keypointsWidget();
        tracker = window->cameraKeyPointsTracker();
        ASSERT_NE(tracker, nullptr);
        // Under the application's temporary folder, which it gives TMPDIR.
        out = std::make_unique<VeskTest::TempFolder>("video_recording");
    }

    void TearDown() override
    {
        out.reset();
        AppViewTest::TearDown();
    }

    // A 21 x 21 grid of points on z = 0, coloured by position.
    void addColouredGrid()
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (int i = -10; i <= 10; ++i)
            for (int j = -10; j <= 10; ++j) {
                auto* point = new DozuViD::Point;
                point->setPosition(i * 0.1, j * 0.1, 0.0);
                point->setColor(128 + 6 * i, 128 + 6 * j, 110);
                cloud->addPoint(point);
            }
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
        element->setName("Grid");
        addPointCloud(*document, element);
    }

    // Five poses circling the grid, added with the panel's button: key
    // points 3 s apart, a 12 s flight.
    void addFlight()
    {
        Viewport* viewport = render->viewport().activeViewport();
        for (int k = 0; k < 5; ++k) {
            const double a = 0.3 * k;
            viewport->lookAt(Eigen::Vector3d(2.0 * std::sin(a), -2.0 * std::cos(a), 1.5), Eigen::Vector3d::Zero(),
                             Eigen::Vector3d::UnitZ());
            QApplication::processEvents();
            QTest::mouseClick(panel->addButton(), Qt::LeftButton);
        }
        ASSERT_EQ(tracker->size(), 5);
        ASSERT_FLOAT_EQ(tracker->duration(), 12.0f);
    }

    // Record pressed; the dialog set to 720 x 480 at 25 fps, the file chosen
    // and OK pressed; `during` runs at every frame request of the recorder
    // until the recording ends.
    void record(const std::string& file, const std::function<void(VideoRecordingOptionsDialog&, int)>& during = {})
    {
        fixture->dialogs.onExec = [&](QDialog& d) {
            auto* dialog = qobject_cast<VideoRecordingOptionsDialog*>(&d);
            if (!dialog)
                return false;
            // Shown as its modal run shows it.
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            dialog->resolutionCombo()->setCurrentIndex(0);
            dialog->frameRateCombo()->setCurrentIndex(0);
            fixture->prompts.files.push_back({QString::fromStdString(file)});
            QTest::mouseClick(dialog->outputButton(), Qt::LeftButton);
            InterfaceTest::screenshot(*dialog, "video_recording_dialog");
            int requests = 0;
            QObject::connect(&dialog->recorder(), &VideoRecorderThread::newFrameNeeded, dialog,
                             [&] {
                                 if (during && dialog->isRecording())
                                     during(*dialog, ++requests);
                             },
                             Qt::QueuedConnection);
            QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            EXPECT_TRUE(dialog->isRecording());
            EXPECT_TRUE(VeskTest::processEventsUntil([&] { return !dialog->isRecording(); }, std::chrono::minutes(5)))
                << "the recording did not end";
            return dialog->result() == QDialog::Accepted;
        };
        ASSERT_TRUE(panel->recordButton()->isVisible());
        ASSERT_TRUE(panel->recordButton()->isEnabled());
        QTest::mouseClick(panel->recordButton(), Qt::LeftButton);
        fixture->dialogs.onExec = nullptr;
    }

    CameraKeypointsDock* dock = nullptr;
    CameraKeypointsWidget* panel = nullptr;
    CameraKeyPointsTracker* tracker = nullptr;
    std::unique_ptr<VeskTest::TempFolder> out;
};

} // namespace

TEST_F(AppViewVideoRecording, RecordsTheFlightFrameByFrame)
{
    addFlight();
    EXPECT_EQ(VideoRecordingOptionsDialog::expectedFrameCount(tracker->duration(), 25), 301);
    const std::string file = out->path("flight.mp4");
    record(file);
    const std::vector<std::string> prompts = fixture->prompts.take();
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), "savefile Video save file"), prompts.end());
    EXPECT_EQ(prompts.back(), "info 301 frames written to " + file + ".");
    for (const std::string& line : prompts)
        EXPECT_NE(line.rfind("error", 0), 0u) << line;
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(file)));
    EXPECT_EQ(VideoTest::probe(file, "nb_read_frames"), "301");
    EXPECT_EQ(VideoTest::probe(file, "width"), "720");
    EXPECT_EQ(VideoTest::probe(file, "height"), "480");
    EXPECT_FALSE(render->viewport().activeViewport()->isRenderingToTexture()) << "the off-screen target is gone";

    // The flight moved: its first frame is not its last.
    const VeskTest::Picture last =
        VeskTest::Picture::madeByTheAction(videoFrame(file, 300, out->path("last.png")));
    ASSERT_TRUE(last.usable());
    last.save("video_recording_last_frame");
    const QImage first = videoFrame(file, 0, out->path("first.png"));
    EXPECT_LT(psnr(first, last.image()), 25.0);

    // The view where the flight ended, rendered off screen at the video's
    // size, is what the last frame shows.
    Viewport* viewport = render->viewport().activeViewport();
    viewport->createVideoTexture(720, 480);
    render->ogreScene()->fireFrameStarted();
    viewport->renderFrame();
    render->ogreScene()->fireFrameEnded();
    const VeskTest::Picture view = VeskTest::Picture::madeByTheAction(viewport->grabImage(false));
    viewport->destroyVideoTexture();
    ASSERT_TRUE(view.usable());
    view.save("video_recording_view");
    EXPECT_GE(psnr(view.image(), last.image()), 35.0);
}

// At every frame rate of the dialog the flight gives the frames the
// recorder counts on, the first at the first key point and the last at the
// last one: no frame dropped to a step rounded in float (6 s at 30 fps once
// logged "180 of 181 frames").
TEST_F(AppViewVideoRecording, EveryFrameRateRendersTheCountedFramesFromTheFirstPoseToTheLast)
{
    addFlight();
    Viewport* viewport = render->viewport().activeViewport();
    OgreCameraController* controller = viewport->cameraController();
    ASSERT_NE(controller, nullptr);
    const Eigen::Vector3d start = tracker->keyPoint(0).position, end = tracker->keyPoint(4).position;
    viewport->createVideoTexture(160, 120);
    for (int fps : VideoRecordingOptionsDialog::kFrameRates) {
        viewport->startVideoAnimation(1.0f / float(fps));
        int frames = 0;
        Eigen::Vector3d first = Eigen::Vector3d::Constant(1e9), last = first;
        while (viewport->isVideoAnimationRunning() && frames < 2000) {
            render->ogreScene()->fireFrameStarted();
            viewport->renderNextVideoFrame();
            render->ogreScene()->fireFrameEnded();
            (frames++ == 0 ? first : last) = controller->cameraPosition();
        }
        EXPECT_EQ(frames, VideoRecordingOptionsDialog::expectedFrameCount(tracker->duration(), fps)) << fps << " fps";
        EXPECT_LT((first - start).norm(), 1e-6) << fps << " fps: the first frame is the flight's start";
        EXPECT_LT((last - end).norm(), 1e-6) << fps << " fps: the last frame is the flight's end";
        viewport->stopCameraAnimation();
    }
    viewport->destroyVideoTexture();
}

// An abort from the progress display's button during the recording ends it
// and deletes the file; the dialog closes without accepting.
TEST_F(AppViewVideoRecording, AnAbortDeletesTheFile)
{
    addFlight();
    ProgressBarQt* progress = ProgressBarQt::of(&window->services().context());
    ASSERT_NE(progress, nullptr);
    const std::string file = out->path("aborted.mp4");
    bool pressed = false;
    record(file, [&](VideoRecordingOptionsDialog& dialog, int requests) {
        if (requests == 10 && !pressed) {
            EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(file)));
            pressed = true;
            progress->pressAbort();
            EXPECT_TRUE(dialog.recordingAborted());
        }
    });
    EXPECT_TRUE(pressed) << "the recording ended before the abort";
    for (const std::string& line : fixture->prompts.take())
        EXPECT_EQ(line.rfind("info", 0) == 0 || line.rfind("error", 0) == 0, false) << "no box after an abort: " << line;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
    EXPECT_FALSE(render->viewport().activeViewport()->isRenderingToTexture());
    EXPECT_FALSE(render->viewport().activeViewport()->isVideoAnimationRunning());
}

// "Export the video to YouTube": the upload fields are checked, the flight
// is recorded into the temporary file, the kept sign-in lasts, the file goes
// to the video service with its title and tags, the box gives the watch
// link, and the temporary file is deleted.
TEST_F(AppViewVideoRecording, ExportToTheVideoServiceUploadsTheTemporaryFileAndDeletesIt)
{
    addFlight();
    InterfaceTest::HttpStub stub(InterfaceTest::httpOk(R"({"id":"Vid_42-x"})"));
    VeskCore::Settings* settings = app->settings();
    settings->setValue("YouTube", "UploadUrl", stub.urlOf("/upload"));
    settings->setValue("YouTube", "WatchUrl", std::string("https://video.example/watch?v="));
    settings->setValue("YouTube", "AccessToken", std::string("A1"));
    settings->setValue("YouTube", "AccessTokenExpiry", std::to_string(QDateTime::currentSecsSinceEpoch() + 3600));
    const QString temporary = QString::fromStdString(window->services().context().tempPath()) + "tmpYT.mp4";
    qint64 recordedSize = 0;

    fixture->dialogs.onExec = [&](QDialog& d) {
        auto* dialog = qobject_cast<VideoRecordingOptionsDialog*>(&d);
        if (!dialog)
            return false;
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->actionCombo()->setCurrentIndex(2);
        EXPECT_FALSE(dialog->outputEdit()->isVisible()) << "no local file for an upload only";
        EXPECT_TRUE(dialog->youTubeGroup()->isVisible());
        dialog->resolutionCombo()->setCurrentIndex(0);
        dialog->frameRateCombo()->setCurrentIndex(0);
        InterfaceTest::screenshot(*dialog, "video_recording_upload_dialog");
        // An empty title is refused before anything starts.
        dialog->titleEdit()->clear();
        QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_FALSE(dialog->isRecording());
        const std::vector<std::string> refused = fixture->prompts.take();
        EXPECT_EQ(refused.empty() ? std::string() : refused.back(), "error Please insert title, description and tags before uploading to YouTube.");
        dialog->titleEdit()->setText("Ring \"flight\"");
        EXPECT_EQ(dialog->videoFileName(), temporary);
        // A new sign-in asked for, with no sign-in address: refused before
        // a frame is rendered, saying why.
        dialog->forceLoginCheck()->setChecked(true);
        QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_FALSE(dialog->isRecording());
        EXPECT_FALSE(QFileInfo::exists(temporary));
        const std::vector<std::string> noSignIn = fixture->prompts.take();
        EXPECT_EQ(noSignIn.empty() ? std::string() : noSignIn.back(),
                  "error The video cannot be uploaded, so nothing was recorded: The sign-in address is not set.");
        dialog->forceLoginCheck()->setChecked(false);
        QObject::connect(&dialog->recorder(), &VideoRecorderThread::finished, dialog, [&] {
            recordedSize = QFileInfo(temporary).size();
        });
        QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(dialog->isRecording());
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return !dialog->isRecording(); }, std::chrono::minutes(5)))
            << "the recording did not end";
        return dialog->result() == QDialog::Accepted;
    };
    QTest::mouseClick(panel->recordButton(), Qt::LeftButton);
    fixture->dialogs.onExec = nullptr;

    EXPECT_GT(recordedSize, 1000) << "the flight was recorded into the temporary file";
    ASSERT_EQ(stub.requests(), 1);
    const QByteArray request = stub.requestLog().front();
    EXPECT_NE(request.indexOf("Authorization: Bearer A1"), -1);
    EXPECT_NE(request.indexOf("Ring \\\"flight\\\""), -1) << "the title as JSON";
    EXPECT_NE(request.indexOf("photogrammetry"), -1) << "the tags";
    EXPECT_GE(request.size(), recordedSize) << "the whole file went";
    const std::vector<std::string> prompts = fixture->prompts.take();
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts.back().rfind("info Upload to YouTube completed successfully!", 0), 0u) << prompts.back();
    EXPECT_NE(prompts.back().find("https://video.example/watch?v=Vid_42-x"), std::string::npos) << prompts.back();
    EXPECT_FALSE(QFileInfo::exists(temporary)) << "the temporary file is deleted";
}

TEST(VideoUploadMessage, AFailedUploadNamesItsReason)
{
    const QString failed = VideoRecordingOptionsDialog::uploadMessage({}, {}, "the answer names no video");
    EXPECT_TRUE(failed.startsWith("The YouTube upload failed: the answer names no video.")) << failed.toStdString();
    EXPECT_TRUE(VideoRecordingOptionsDialog::uploadMessage("Vid", {}).startsWith("Upload to YouTube completed"));
}
