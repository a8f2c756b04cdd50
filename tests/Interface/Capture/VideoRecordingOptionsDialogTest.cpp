// The video recording dialog without a screen: the output name's checks on
// OK, a recording that cannot start (no view) reported with the dialog left
// open, the options of the widgets, and the upload actions not offered.
#include <gtest/gtest.h>

#include <climits>

#include <QComboBox>
#include <QGroupBox>
#include <QDialogButtonBox>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

#include "Interface/Capture/VideoRecordingOptionsDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Video/VideoOptions.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

class VideoRecordingDialog_ : public ::testing::Test {
protected:
    VideoRecordingDialog_() { InterfaceTest::ensureApplication(); }

    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
};

} // namespace

// Only a name whose complete suffix is mp4 or wmv (any case) is recorded;
// without a view nothing can start, which is said and leaves the dialog
// open for another try.
TEST_F(VideoRecordingDialog_, OkChecksTheOutputNameAndReportsAFailedStart)
{
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"", "error Please select a valid output file name."},
        {"/v/flight", "error Please select a valid output file name."},
        {"/v/flight.avi", "error Please select a valid output file name."},
        {"/v/flight.final.mp4", "error Please select a valid output file name."},
        {"/v/flight.MP4", "error Video recording initialization failed."},
        {"/v.d/flight.wmv", "error Video recording initialization failed."},
    };
    VideoRecordingOptionsDialog dialog(InterfaceServices(document), nullptr);
    // The name can be typed, not only chosen.
    QTest::keyClicks(dialog.outputEdit(), "/v/typed.mp4");
    EXPECT_EQ(dialog.outputEdit()->text(), "/v/typed.mp4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.outputEdit()->setText(c.name);
        dialog.buttons()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(prompts.take(), std::vector<std::string>{c.says});
        EXPECT_FALSE(dialog.isRecording());
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "still open";
    }
}

// The options follow the widgets: the resolution table, the frame rate,
// the bit rate in bits per second (clamped to 32 bits), the container of
// the name; the upload actions are listed but cannot be chosen.
TEST_F(VideoRecordingDialog_, OptionsFollowTheWidgets)
{
    VideoRecordingOptionsDialog dialog(InterfaceServices(document), nullptr);
    EXPECT_EQ(dialog.resolutionCombo()->currentText(), "1280 x 720 (16:9)");
    EXPECT_EQ(dialog.frameRateCombo()->currentText(), "30");
    VideoOptions o = dialog.options("/v/a.wmv");
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.bitRate, 80000000);
    EXPECT_EQ(o.bitsPerPixel, 24);
    EXPECT_EQ(o.quality, 1.0f);
    EXPECT_EQ(o.container, 0);
    EXPECT_EQ(o.action, 0);
    EXPECT_FALSE(o.interactionModeFlag);

    dialog.resolutionCombo()->setCurrentIndex(8);
    dialog.frameRateCombo()->setCurrentIndex(3);
    dialog.bitRateSpin()->setValue(INT_MAX);
    o = dialog.options("/v/a.avi");
    EXPECT_EQ(o.width, 1920);
    EXPECT_EQ(o.height, 1200);
    EXPECT_EQ(o.fps, 60);
    EXPECT_EQ(o.bitRate, INT_MAX);
    EXPECT_EQ(o.container, 1);
    EXPECT_EQ(dialog.options("").container, 2);
    EXPECT_EQ(dialog.options("/v/a.mp4").container, 2);

    auto* actions = qobject_cast<QStandardItemModel*>(dialog.actionCombo()->model());
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->rowCount(), 3);
    // Saving shows the file, uploading the video service's fields, both
    // for both.
    for (int action = 0; action < 3; ++action) {
        EXPECT_TRUE(actions->item(action)->isEnabled()) << action;
        dialog.actionCombo()->setCurrentIndex(action);
        EXPECT_EQ(dialog.outputEdit()->isHidden(), false) << action; // inside its group
        EXPECT_EQ(dialog.outputEdit()->parentWidget()->isHidden(), action == 2) << action;
        EXPECT_EQ(dialog.youTubeGroup()->isHidden(), action == 0) << action;
    }
    dialog.actionCombo()->setCurrentIndex(0);

    EXPECT_EQ(VideoRecordingOptionsDialog::expectedFrameCount(12.0f, 25), 301);
    EXPECT_EQ(VideoRecordingOptionsDialog::expectedFrameCount(3.0f, 30), 91);
}
