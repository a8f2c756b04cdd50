// Frames from a video as a user gets them in the new-project wizard over
// the main window: the photo page's button, the extraction dialog filled
// and accepted, the grabber's frames listed on the page (10 s at 25 fps,
// one frame a second). A truncated clip is reported and lists and writes
// nothing; an abort from the progress display leaves nothing either.
#include <gtest/gtest.h>

#include <atomic>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Interface/ImportExport/ExtractFramesFromVideoDialog.h"
#include "Interface/ProjectSetup/ProjectWizardAddPhotosPage.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Video/FFmpegFrameGrabber.h"
#include "Video/VideoClips.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"

namespace {

class FrameExtractionWindow_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    FrameExtractionWindow_()
    {
        showWindow();
        settings.setValue("MovieFrameGrabber", "WantedFPS", 1.0);
        settings.setValue("MovieFrameGrabber", "DiffThreshold", 0);
    }

    // The button pressed; the dialog given the clip and the folder and
    // accepted with OK; then the grabber's run waited for.
    void extract(ProjectWizardAddPhotosPage& page, const QString& clip, const QString& out)
    {
        dialogs.onExec = [&](QDialog& d) {
            auto* dialog = qobject_cast<ExtractFramesFromVideoDialog*>(&d);
            if (!dialog)
                return false;
            dialog->inputEdit()->setText(clip);
            dialog->outputEdit()->setText(out);
            InterfaceTest::screenshot(*dialog, "frame_extraction_dialog");
            QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return dialog->result() == QDialog::Accepted;
        };
        ASSERT_TRUE(page.videoButton()->isVisible());
        QTest::mouseClick(page.videoButton(), Qt::LeftButton);
        ASSERT_TRUE(VeskTest::processEventsUntil(
            [&] { return !page.frameGrabber().isRunning() && page.videoButton()->isEnabled(); },
            std::chrono::seconds(120)))
            << "the extraction did not end";
    }

    static QStringList framesIn(const QString& folder)
    {
        return QDir(folder).entryList({"*_frame*"}, QDir::Files, QDir::Name);
    }

    // The new-project wizard shown at its photo page.
    ProjectWizardAddPhotosPage* showPhotoPage(ProjectWizard& wizard)
    {
        wizard.resize(900, 640);
        wizard.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&wizard));
        wizard.restart();
        wizard.next();
        return qobject_cast<ProjectWizardAddPhotosPage*>(wizard.currentPage());
    }
};

// Presses the display's abort at the given progress update.
class AbortingDisplay : public InterfaceTest::ProgressRecorder {
public:
    void update(const char*) override
    {
        if (++updates == abortAt)
            bar->pressAbort();
    }
    ProgressBarQt* bar = nullptr;
    int abortAt = 0;
    std::atomic<int> updates{0};
};

} // namespace

TEST_F(FrameExtractionWindow_, TheFramesOfAClipJoinThePhotoList)
{
    const QString clip = QString::fromStdString(VideoTest::blurredClip("clip.MP4"));
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg made no clip";
    const QString out = path("frames");
    QDir().mkpath(out);

    ProjectWizard wizard(window->services(), false, {});
    ProjectWizardAddPhotosPage* page = showPhotoPage(wizard);
    ASSERT_NE(page, nullptr);
    const QImage before = page->grab().toImage();
    extract(*page, clip, out);

    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog ExtractFramesFromVideoDialog"});
    QStringList expected;
    for (int k = 0; k < 10; ++k)
        expected << out + QString("/clip_frame%1.png").arg(k);
    EXPECT_EQ(page->photoPaths(), expected);
    EXPECT_EQ(framesIn(out).size(), 10);
    EXPECT_TRUE(page->isComplete());
    EXPECT_EQ(page->styledSubTitle(), "10 images will be used during computation");
    const VeskTest::Picture shot =
        VeskTest::Picture::changedFrom(InterfaceTest::screenshot(wizard, "frame_extraction_page"), before);
    EXPECT_TRUE(shot.usable());

    // A clip cut in half: the reason is shown, nothing is listed or written.
    const std::string bytes = [&] {
        std::ifstream in(clip.toStdString(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    const QString cut = path("cut.mp4");
    std::ofstream(cut.toStdString(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    extract(*page, cut, out);
    const std::vector<std::string> lines = prompts.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "dialog ExtractFramesFromVideoDialog");
    EXPECT_EQ(lines[1].rfind("error The video " + cut.toStdString(), 0), 0u) << lines[1];
    EXPECT_EQ(page->photoPaths(), expected);
    EXPECT_EQ(framesIn(out).size(), 10) << "no cut_frame file";
}

TEST_F(FrameExtractionWindow_, AnAbortFromTheProgressDisplayListsAndLeavesNothing)
{
    const QString clip = QString::fromStdString(VideoTest::blurredClip("clip.MP4"));
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg made no clip";
    const QString out = path("frames");
    QDir().mkpath(out);
    ProgressBarQt progress;
    AbortingDisplay display;
    display.bar = &progress;
    display.abortAt = 120;
    progress.setDisplay(&display);
    context.setProgress(&progress);

    ProjectWizard wizard(window->services(), false, {});
    ProjectWizardAddPhotosPage* page = showPhotoPage(wizard);
    ASSERT_NE(page, nullptr);
    extract(*page, clip, out);
    context.setProgress(nullptr);
    EXPECT_GE(display.updates.load(), 120);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog ExtractFramesFromVideoDialog"}) << "no error box";
    const std::vector<std::string> calls = display.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "start:Extracting Frames");
    EXPECT_EQ(calls.back(), "finish");
    EXPECT_TRUE(page->photoPaths().isEmpty());
    EXPECT_TRUE(framesIn(out).isEmpty());
}
