// The confidence statistics window on a cloud of known confidences: 255 bins
// from just below the smallest positive value to the largest, zeros left
// out, the sliders' selection and its text, and the removal below the
// minimum as one undo step, refused when fewer than 10 points would stay.
#include <algorithm>
#include <cmath>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Inspection/StereoPointCloudConfidenceStatisticsDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "DozuViD/Camera.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

namespace {

using Cloud = VeskBramor::StereoPointCloud;

// Points of confidence weight / 255 for weights 10, 20, ... 200, and two of
// confidence 0 (no visibility); without confidence every weight is 0; with
// equal, every weight is that one.
WorkspaceStereoPointCloudPtr confidenceCloud(bool withConfidence = true, int equal = 0)
{
    VeskCore::Pointer0<Cloud> cloud(new Cloud);
    const int n = 22;
    // The per-point arrays are all sized to the same n, so that column i and visibility entry i
    // describe one point.
    cloud->positions().resize(3, n);
    cloud->normals().resize(3, n);
    cloud->colors().resize(3, n);
    cloud->visibility().resize(n);
    for (int i = 0; i < n; ++i) {
        cloud->positions().col(i) << 0.1 * i, 0.0, 0.0;
        cloud->normals().col(i) << 0.f, 0.f, 1.f;
        cloud->colors().col(i) << 1, 2, 3;
        // Points 20 and 21 keep an empty visibility list.
        if (i < 20) {
            Cloud::VisibilityEntry entry;
            entry.camera = 0;
            // The largest weight is 10 * 20 = 200, so the cast to 8 bits loses nothing.
            entry.weight = withConfidence ? static_cast<std::uint8_t>(equal ? equal : 10 * (i + 1)) : 0;
            cloud->visibility()[i].push_back(entry);
        }
    }
    // Every visibility entry names camera 0, so the cloud needs this one camera for the index to
    // be valid.
    cloud->cameras().push_back(VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera));
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
    element->setName(withConfidence ? "Dense" : "Flat");
    return element;
}

// Members are built in the order declared and each takes earlier ones: the context points to
// settings and prompts, the document uses the context, the services the document. Reordering them
// would hand out objects not yet built. The dialog runner writes into prompts.lines, so dialogs
// and prompts end up in one list.
class ConfidenceStatistics : public ::testing::Test {
protected:
    ConfidenceStatistics() { InterfaceTest::ensureApplication(); }
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    InterfaceServices services{document};
};

// Each sample's value is the number of points in its bin, so the sum tells how many points were
// binned at all.
double total(const std::vector<QwtIntervalSample>& samples)
{
    double sum = 0;
    for (const QwtIntervalSample& s : samples)
        sum += s.value;
    return sum;
}

} // namespace

TEST_F(ConfidenceStatistics, BinsThePositiveConfidencesAndReportsTheSelection)
{
    StereoPointCloudConfidenceStatisticsDialog empty(services, nullptr);
    EXPECT_FALSE(empty.setPointCloud(nullptr)) << "no dense cloud";
    addStereoPointCloud(document, confidenceCloud(false));
    EXPECT_FALSE(empty.setPointCloud(nullptr)) << "no confidences";

    addStereoPointCloud(document, confidenceCloud());
    StereoPointCloudConfidenceStatisticsDialog dialog(services, nullptr);
    // The flat cloud was added first, so index 1 is the one with confidences.
    ASSERT_TRUE(dialog.setPointCloud(getStereoPointClouds(document, false)[1].get()));
    const std::vector<QwtIntervalSample>& samples = dialog.samples();
    ASSERT_EQ(samples.size(), 255u);
    EXPECT_EQ(total(samples), 20.0) << "confidence 0 is left out";
    EXPECT_EQ(samples[254].value, 1.0) << "the largest";
    EXPECT_EQ(samples[1].value, 1.0) << "the smallest, t = 1/256";
    EXPECT_EQ(samples[0].value, 0.0);
    // The scale starts at f, one 255th of the range below the smallest value. With lo = 0.039216
    // and hi = 0.784314, f = 0.036294, and the smallest value lies at (lo - f) / (hi - f) = 1/256
    // of the scale. Intervals and text are measured from f, so they run from 0 to hi - f =
    // 0.74802.
    const float hi = 200.0f / 255, lo = 10.0f / 255, f = lo - (hi - lo) / 255;
    EXPECT_NEAR(samples[254].interval.maxValue(), hi - f, 1e-6);
    EXPECT_EQ(dialog.informationLabel()->text(),
              QString("There are 20 points with confidence from 0 to %1.").arg(QString::number(hi - f, 'g', 6)));

    // The removal waits for a minimum above bin 1.
    EXPECT_FALSE(dialog.removeButton()->isEnabled());
    dialog.minimumSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Bin 0 is empty, so a minimum of 1 still selects all 20 points.
    EXPECT_EQ(dialog.minimumSlider()->value(), 1);
    EXPECT_FALSE(dialog.removeButton()->isEnabled());
    dialog.minimumSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(dialog.removeButton()->isEnabled());
    // A minimum of 2 drops bin 1 with its single point; the next weight, 20, lies at about 0.056
    // of the scale, near bin 14.
    EXPECT_EQ(dialog.informationLabel()->text().left(15), "There are 19 po");
    // A minimum above the maximum selects nothing.
    dialog.maximumSlider()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(dialog.informationLabel()->text().left(15), "There are 0 poi");
}

// Equal positive confidences leave no width to divide: every point still
// lands in one of the 255 bins.
TEST_F(ConfidenceStatistics, EqualConfidencesFallIntoOneBin)
{
    // Here hi equals lo, so the step below the smallest value is zero as well.
    addStereoPointCloud(document, confidenceCloud(true, 120));
    StereoPointCloudConfidenceStatisticsDialog dialog(services, nullptr);
    ASSERT_TRUE(dialog.setPointCloud(getStereoPointClouds(document, false)[0].get()));
    const std::vector<QwtIntervalSample>& samples = dialog.samples();
    ASSERT_EQ(samples.size(), 255u);
    EXPECT_EQ(total(samples), 20.0);
    const auto full = std::count_if(samples.begin(), samples.end(), [](const QwtIntervalSample& s) { return s.value > 0; });
    EXPECT_EQ(full, 1);
    for (const QwtIntervalSample& s : samples) {
        EXPECT_TRUE(std::isfinite(s.interval.minValue()) && std::isfinite(s.interval.maxValue()));
        // Each bin must keep a positive width even though the data has none.
        EXPECT_LT(s.interval.minValue(), s.interval.maxValue());
    }
}

TEST_F(ConfidenceStatistics, RemovesThePointsBelowTheMinimumAsOneStep)
{
    const WorkspaceStereoPointCloudPtr element = confidenceCloud();
    addStereoPointCloud(document, element);
    StereoPointCloudConfidenceStatisticsDialog dialog(services, nullptr);
    // Given null, the dialog takes the document's cloud by itself; it returned false above when
    // there was none with confidences.
    ASSERT_TRUE(dialog.setPointCloud(nullptr));
    // Bin 128 is about half way: the ten strongest points stay.
    dialog.minimumSlider()->setSliderPosition(128);
    // SliderMove turns the slider's position into its value and emits actionTriggered, as a user's
    // drag does.
    dialog.minimumSlider()->triggerAction(QAbstractSlider::SliderMove);
    ASSERT_TRUE(dialog.removeButton()->isEnabled());
    // Counting from here keeps the test independent of any steps that adding the cloud left.
    const int steps = document.undoStack()->count();
    dialog.removeButton()->click();
    ASSERT_EQ(document.undoStack()->count(), steps + 1);
    // Weight 100 lies at about 0.476 of the scale, near bin 121, and weight 110 at 0.528, near bin
    // 135. So 110 to 200 stay, exactly the ten points that are the fewest allowed. The two points
    // of confidence 0 go too, although no bin counts them.
    EXPECT_EQ(element->getStereoPointCloud()->positions().cols(), 10) << "zeros and the weak half go";
    EXPECT_EQ(dialog.minimumSlider()->value(), 0) << "the histogram of what stays";
    EXPECT_EQ(total(dialog.samples()), 10.0);
    document.undoStack()->undo();
    EXPECT_EQ(element->getStereoPointCloud()->positions().cols(), 22);

    // Nine or fewer left: refused.
    ASSERT_TRUE(dialog.setPointCloud(element.get()));
    // Weight 150 falls near bin 188 and 160 near bin 201, so only the five weights from 160 to 200
    // would stay.
    dialog.minimumSlider()->setSliderPosition(200);
    dialog.minimumSlider()->triggerAction(QAbstractSlider::SliderMove);
    // Empties the record, so that the next take holds only what the click causes.
    prompts.take();
    dialog.removeButton()->click();
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"question Error"});
    // Undoing does not lower the count, so it is still one above steps.
    EXPECT_EQ(document.undoStack()->count(), steps + 1) << "the undone step only";
    EXPECT_EQ(element->getStereoPointCloud()->positions().cols(), 22);
}
