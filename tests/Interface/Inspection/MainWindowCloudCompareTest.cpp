// The cloud comparison as a user reaches it (under Xvfb): Tools >
// Registration > Point cloud comparison on two dense clouds of the object
// ring's surfaces, one of them with the points of one side lifted. The
// window shows the histogram and the median distance, the 3-D view shows
// the lifted side red and the rest blue, and closing the window gives
// every dense cloud its own colours back.
#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QPointer>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <qwt_plot.h>

#include "Interface/Inspection/CloudCompareDialog.h"
#include "Interface/Registration/IcpScene.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/ApplicationFixture.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Rendering/OgreCameraController.h"
#include "Interface/Shell/ToolsMenu.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/PixelChecks.h"
#include "support/RenderedScene.h"

namespace {

using InterfaceTest::ApplicationFixture;

// The comparison ramp's two ends.
const QColor kNear(0, 25, 255), kFar(255, 25, 0);

int countOf(const VeskTest::Picture& picture, const QColor& colour)
{
    return VeskTest::countNear(picture, picture.image().rect(), colour, 60);
}

class AppViewRingCompare : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        scene = VeskTest::loadScene("object_ring");
        // Room on the screen right of the window for the comparison window.
        ASSERT_TRUE(startShown(QSize(1100, 800), QPoint(0, 0), [this] {
            app->settings()->setValue("Rendering", "PointCloudPointSize", 3.0);
        }));
    }
    void TearDown() override { fixture.reset(); }

    // Tools > Registration > Point cloud comparison with the mouse; the
    // window once its first comparison has ended well.
    CloudCompareDialog* openFromMenu()
    {
        CloudCompareDialog* dialog = nullptr;
        [&] {
            auto* tools = window->findChild<QMenu*>("ToolsMenu");
            auto* registration = window->findChild<QMenu*>("ToolsMenu/RegistrationMenu");
            QAction* entry = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId))->action("CloudCompare");
            ASSERT_TRUE(tools && registration && entry);
            ASSERT_TRUE(entry->isVisible() && entry->isEnabled());
            ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {tools, registration}, entry));
            ASSERT_TRUE(VeskTest::processEventsUntil([&] {
                dialog = window->findChild<CloudCompareDialog*>();
                return dialog && dialog->isVisible() && dialog->lastSummary().succeeded();
            })) << (dialog ? dialog->lastSummary().line() : std::string("no window"));
        }();
        return dialog;
    }

    // The view's next frame as the screen shows it.
    VeskTest::Picture frame(const QString& name)
    {
        const long before = static_cast<long>(render->viewport().framesRendered());
        render->viewport().requestFrame();
        EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<long>(render->viewport().framesRendered()) > before; }, 5000));
        const VeskTest::Picture picture = VeskTest::Picture::drawnSince(
            widget->screen()->grabWindow(widget->winId()).toImage(), before,
            static_cast<long>(render->viewport().framesRendered()));
        picture.save(name);
        return picture;
    }

    VeskTest::RenderedScene scene;
};

} // namespace

TEST_F(AppViewRingCompare, TheWindowColoursByDistanceAndClosingRestoresEveryCloud)
{
    VeskIO::MeshReader mesh;
    ASSERT_TRUE(mesh.readPly(scene.meshPath)) << scene.meshPath;
    const Eigen::Matrix3Xd vertices = mesh.getVertices();
    ASSERT_GT(vertices.cols(), 1000);
    // The model: the same surfaces sheared upwards, from 0 at the left end
    // to a twentieth of the scene's extent at the right one.
    const Eigen::Vector3d low = vertices.rowwise().minCoeff(), high = vertices.rowwise().maxCoeff();
    const double lift = 0.05 * (high - low).norm();
    const auto along = [&](Eigen::Index i) { return (vertices(0, i) - low.x()) / (high.x() - low.x()); };
    Eigen::Matrix3Xd lifted = vertices;
    for (Eigen::Index i = 0; i < lifted.cols(); ++i)
        lifted(2, i) += lift * along(i);
    const std::uint8_t grey[3][3] = {{128, 128, 128}, {110, 120, 130}, {140, 130, 90}};
    std::vector<WorkspaceStereoPointCloudPtr> clouds = {
        IcpTest::addCloud(*document, "Reference", vertices), IcpTest::addCloud(*document, "Model", lifted),
        IcpTest::addCloud(*document, "Bystander", vertices.leftCols(500))};
    std::vector<VeskBramor::StereoPointCloud::Matrix3Xb> own;
    for (std::size_t c = 0; c < clouds.size(); ++c) {
        auto cloud = clouds[c]->getStereoPointCloud();
        cloud->colors().resize(3, cloud->positions().cols());
        for (int k = 0; k < 3; ++k)
            cloud->colors().row(k).setConstant(grey[c][k]);
        own.push_back(cloud->getAllColors());
    }
    // Looking at the ring through one of its cameras (OGRE's camera looks
    // down its -z with y up).
    const VeskTest::SceneCamera& view = scene.cameras[0];
    const Eigen::Matrix3d axes = view.R.transpose() * Eigen::Vector3d(1, -1, -1).asDiagonal();
    render->viewport().cameraController()->setCameraPose(view.centre(), Eigen::Quaterniond(axes));
    const VeskTest::Picture before = frame("cloud-compare-before");
    ASSERT_TRUE(before.usable());
    EXPECT_LT(countOf(before, kNear) + countOf(before, kFar), 50);

    CloudCompareDialog* dialog = openFromMenu();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->referenceCombo()->currentText(), "Reference");
    EXPECT_EQ(dialog->modelCombo()->currentText(), "Model");
    EXPECT_EQ(dialog->modelCombo()->count(), 2);
    const QString summary = dialog->summaryText()->toPlainText();
    EXPECT_TRUE(summary.startsWith("Reference - Model ---> mean ")) << summary.toStdString();
    for (const char* figure : {" - median ", " - RMS ", " - maximum "})
        EXPECT_TRUE(summary.contains(figure)) << figure << ": " << summary.toStdString();
    EXPECT_TRUE(summary.contains(" points of Reference (the reference) and ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(" kept, the outliers beyond ")) << summary.toStdString();
    // How to measure the same in CloudCompare (FiguresMatchCloudCompare
    // checks the figures agree).
    EXPECT_TRUE(summary.contains("with Cloud/Cloud Dist. (local model: Least Square Plane, 6 neighbours) on as many "
                                 "samples of each cloud (Subsample, random), run each way, keeping the distances "
                                 "below the cut."))
        << summary.toStdString();
    EXPECT_TRUE(dialog->plot()->itemList().size() == 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->move(window->frameGeometry().right() + 10, 0);
    ASSERT_TRUE(VeskTest::processEventsUntil(
        [&] { return !dialog->frameGeometry().intersects(window->frameGeometry()); }));
    const QImage shown = InterfaceTest::screenshot(*dialog, "cloud-compare-window");
    EXPECT_FALSE(shown.isNull());

    // Blue where the clouds meet (left), red where they lie apart (right);
    // the bystander is hidden.
    const VeskTest::Picture compared = frame("cloud-compare-coloured");
    ASSERT_TRUE(compared.usable());
    // (The six-neighbour planes measure the ring's sparse vertices a little
    // nearer than planes through three did: about 280 pixels of pure red;
    // the view before the comparison has fewer than 50 of either.)
    EXPECT_GT(countOf(compared, kNear), 300);
    EXPECT_GT(countOf(compared, kFar), 200);
    // In the engine cloud: the left tenth near the blue end, the right
    // tenth far redder.
    const VeskBramor::StereoPointCloud::Matrix3Xb colours = clouds[0]->getStereoPointCloud()->getAllColors();
    double leftRed = 0, leftBlue = 0, rightRed = 0;
    int left = 0, right = 0;
    for (Eigen::Index i = 0; i < vertices.cols(); ++i) {
        if (along(i) < 0.1) {
            ++left;
            leftRed += colours(0, i);
            leftBlue += colours(2, i);
        } else if (along(i) > 0.9) {
            ++right;
            rightRed += colours(0, i);
        }
    }
    ASSERT_GT(left, 0);
    ASSERT_GT(right, 0);
    EXPECT_GT(leftBlue / left, 200.0);
    EXPECT_LT(leftRed / left, 55.0);
    EXPECT_GT(rightRed / right, leftRed / left + 80.0);

    // Closing gives every cloud its own colours back.
    QPointer<CloudCompareDialog> open(dialog);
    dialog->close();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return open.isNull(); }));
    for (std::size_t c = 0; c < clouds.size(); ++c)
        EXPECT_TRUE(clouds[c]->getStereoPointCloud()->getAllColors() == own[c]) << c;
    const VeskTest::Picture after = frame("cloud-compare-closed");
    ASSERT_TRUE(after.usable());
    EXPECT_LT(countOf(after, kNear) + countOf(after, kFar), 50);

    // Editing the project while the window is open closes it, with the
    // same restoring.
    static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId))->action("CloudCompare")->trigger();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] {
        dialog = window->findChild<CloudCompareDialog*>();
        return dialog && dialog->isVisible() && dialog->lastSummary().succeeded();
    }));
    EXPECT_FALSE(clouds[0]->getStereoPointCloud()->getAllColors() == own[0]);
    open = dialog;
    clouds[2]->setName("Renamed bystander");
    document->setChanged(true);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return open.isNull(); }));
    for (std::size_t c = 0; c < clouds.size(); ++c)
        EXPECT_TRUE(clouds[c]->getStereoPointCloud()->getAllColors() == own[c]) << c;
}
