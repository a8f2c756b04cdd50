// The frame extraction dialog without a screen: the input's suffix and the
// output folder checked on OK, the question before frames of the same video
// may be overwritten, the settings shown and written at once (and kept as
// stored while the widgets cannot show them), and the choosers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>

#include "Interface/ImportExport/ExtractFramesFromVideoDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/TempFolder.h"

namespace {

class ExtractFramesDialog_ : public ::testing::Test {
protected:
    ExtractFramesDialog_() { InterfaceTest::ensureApplication(); }

    QString folder() const { return QString::fromStdString(temp.dir().string()); }

    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    VeskTest::TempFolder temp{"extract_frames_dialog"};
};

const char* const kInvalid = "error Select a valid input file and output directory.";
const char* const kOverwrite = "question It looks like you already extracted frames from this video in this directory. "
                               "Some files might be overwritten. Continue?";

} // namespace

// OK: the complete suffix, lower-cased, must name a video, and an output
// folder must be given; frames of the same base name in the folder ask
// first, and only Yes goes on.
TEST_F(ExtractFramesDialog_, OkChecksTheInputAndAsksBeforeOverwriting)
{
    temp.write("clip_frame0.png", "x");
    temp.write("clip_frames.txt", "x");
    temp.write("other_frame0.png", "x");
    const struct {
        const char* input;
        bool withOutput;
        const char* existing; // the prompt expected besides none
        int answer;
        bool accepted;
    } cases[] = {
        {"video.MP4", true, nullptr, 0, true},
        {"video.mov", true, nullptr, 0, true},
        {"video.final.mp4", true, kInvalid, 0, false},
        {"video.mkv", true, kInvalid, 0, false},
        {"", true, kInvalid, 0, false},
        {"video.avi", false, kInvalid, 0, false},
        {"clip.avi", true, kOverwrite, QMessageBox::No, false},
        {"clip.avi", true, kOverwrite, QMessageBox::Yes, true},
        {"clip.mov", true, kOverwrite, QMessageBox::Escape, false},
        {"CLIP.avi", true, nullptr, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ExtractFramesFromVideoDialog dialog{InterfaceServices(document)};
        // The fields are read-only for the user; the choosers fill them.
        dialog.inputEdit()->setText(c.input);
        dialog.outputEdit()->setText(c.withOutput ? folder() : QString());
        if (c.answer)
            prompts.buttons.push_back(c.answer);
        dialog.buttons()->button(QDialogButtonBox::Ok)->click();
        const std::vector<std::string> lines = prompts.take();
        if (c.existing)
            EXPECT_EQ(lines, std::vector<std::string>{c.existing});
        else
            EXPECT_TRUE(lines.empty());
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(dialog.inputEdit()->text(), c.input) << "the fields stay as they were";
    }
    EXPECT_TRUE(ExtractFramesFromVideoDialog::isSupportedVideo("/a.b/clip.MPEG"));
    EXPECT_FALSE(ExtractFramesFromVideoDialog::isSupportedVideo("/a/clip.final.mp4"));
}

// The stored values are shown without being written back; values the
// widgets cannot show stay stored until the user changes the widget; every
// change is written at once, and kept when the dialog is cancelled.
TEST_F(ExtractFramesDialog_, ShowsAndWritesTheSettingsAtOnce)
{
    settings.setValue("MovieFrameGrabber", "WantedFPS", 500.0);
    settings.setValue("MovieFrameGrabber", "MagImageSize", 1024);
    settings.setValue("MovieFrameGrabber", "outputType", 7);
    settings.setValue("MovieFrameGrabber", "DiffThreshold", 7.5);
    {
        ExtractFramesFromVideoDialog dialog{InterfaceServices(document)};
        EXPECT_EQ(dialog.fpsSpin()->value(), 300.0);
        EXPECT_EQ(settings.getDouble("MovieFrameGrabber", "WantedFPS"), 500.0) << "building writes nothing";
        EXPECT_EQ(dialog.wantedFps(), 500.0f);
        EXPECT_EQ(dialog.blurrinessGroup()->checkedButton(), nullptr);
        EXPECT_EQ(dialog.magImageSize(), 1024);
        EXPECT_EQ(dialog.outputTypeGroup()->checkedButton(), nullptr);
        EXPECT_EQ(dialog.outputType(), "png") << "an unknown type is logged and gives png";
        EXPECT_EQ(dialog.similaritySlider()->value(), 7);
        EXPECT_EQ(dialog.similarityLabel()->text(), "7.5 %");
        EXPECT_EQ(dialog.magCircleRadius(), 20);

        dialog.fpsSpin()->setValue(2.3);
        EXPECT_EQ(settings.getDouble("MovieFrameGrabber", "WantedFPS"), double(2.3f)) << "single precision";
        EXPECT_EQ(dialog.wantedFps(), 2.3f);
        dialog.blurrinessGroup()->button(512)->click();
        dialog.outputTypeGroup()->button(1)->click();
        dialog.similaritySlider()->setValue(0);
        EXPECT_EQ(dialog.similarityLabel()->text(), "0 %");
        dialog.buttons()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(settings.getInt("MovieFrameGrabber", "MagImageSize"), 512);
    EXPECT_EQ(settings.getInt("MovieFrameGrabber", "outputType"), 1);
    EXPECT_EQ(settings.getInt("MovieFrameGrabber", "DiffThreshold"), 0);
    ExtractFramesFromVideoDialog again{InterfaceServices(document)};
    EXPECT_EQ(again.outputType(), "jpg");
    EXPECT_EQ(again.diffThreshold(), 0.0f);
    EXPECT_TRUE(again.blurrinessGroup()->button(512)->isChecked());
}

// The input chooser fills an empty output field with the video's folder and
// leaves a chosen one; a cancelled chooser empties the input.
TEST_F(ExtractFramesDialog_, TheInputChooserFillsAnEmptyOutputFolder)
{
    ExtractFramesFromVideoDialog dialog{InterfaceServices(document)};
    const QString video = folder() + "/v/clip.mp4";
    prompts.files.push_back({video});
    dialog.inputButton()->click();
    EXPECT_EQ(dialog.inputFile(), video);
    EXPECT_EQ(dialog.outputDirectory(), folder() + "/v");
    prompts.files.push_back({folder() + "/w/other.avi"});
    dialog.inputButton()->click();
    EXPECT_EQ(dialog.outputDirectory(), folder() + "/v") << "a chosen folder stays";
    dialog.inputButton()->click();
    EXPECT_EQ(dialog.inputFile(), "");
    prompts.files.push_back({folder() + "/out"});
    dialog.outputButton()->click();
    EXPECT_EQ(dialog.outputDirectory(), folder() + "/out");
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"file Open video file", "file Open video file",
                                                        "file Open video file", "folder Choose the folder for the frames"}));
}
