// The project panel in the main window as a person sees it (under Xvfb):
// the pages list the project's elements, and a click on a row's box hides
// the element in the 3-D view or shows it (with the rule across kinds).
#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/ProjectDock.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/ScreenGrabs.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using InterfaceTest::WindowFixture;

using VeskTest::countPure;
using VeskTest::Picture;

// Pixels of one pure colour: the project's points and nothing else.
int pixelsOf(const Picture& picture, bool red)
{
    using Channel = int (*)(QRgb);
    // The flag picks the channel that countPure looks at: true counts the red points of the dense
    // cloud, false the green ones of the sparse cloud.
    return countPure(picture, red ? Channel(qRed) : Channel(qGreen));
}

// Runs the main window with a real Ogre scene and judges the 3-D view by counting coloured pixels
// in grabbed frames. SetUp builds render document, window and scene in that order and waits until
// the view can draw; TearDown takes them apart in an order of its own. The tests add a green and a
// red cloud, click check boxes and compare the counts.
class View3DProjectPanel : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp at once and the test body is not run, but TearDown still is. It then
        // meets null pointers, on which reset does nothing.
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "The 3-D view needs an X display: run under xvfb-run (the CTest entry labelled gl)";
        // The point sizes are fixed because the pixel counts in the test depend on them.
        settings.setValue("Rendering", "PointCloudPointSize", 6.0);
        settings.setValue("Rendering", "StereoPointCloudPointSize", 6.0);
        // The axes' triad is red and green too.
        settings.setValue("Rendering", "ShowRefSystemOverlay", false);
        render = std::make_unique<RenderDocument>(document);
        context.setViewport(render.get());
        ASSERT_TRUE(render->initializeOgre(OgreScene::defaultPluginFolder()));
        MainWindow& main = makeWindow();
        main.setRenderDocument(render.get());
        // The link /proc/self/exe leads to the running test binary, so the folder passed on is the
        // binary's own, whatever the working directory. This ties the fixture to Linux.
        render->initializeScene(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
        main.resize(1280, 800);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        widget = main.getCentralWidget()->ogreRenderWidget();
        ASSERT_NE(widget, nullptr);
        // An exposed window need not have its render window yet, so events are processed until it
        // is there. The viewport check and the frame grabber come after this wait.
        ASSERT_TRUE(VeskTest::processEventsUntil([this] { return widget->renderWindow() != nullptr; }));
        ASSERT_NE(render->viewport().activeViewport(), nullptr);
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
        panel = static_cast<ProjectDock*>(main.dockWidget(MainWindow::ProjectDockId))->tabWidget();
    }

    // The window belongs to the base class and would outlive this class's members, so leaving the
    // work to the destructors would free the render document while the window still uses it. Here
    // the grabber goes first, then the window, and the context is turned back to the fixture's own
    // viewport before the render document it pointed to is freed.
    void TearDown() override
    {
        frames.reset();
        window.reset();
        context.setViewport(&viewport);
        render.reset();
    }

    // Nine points 2 m apart in the z = 0 plane, shifted along x.
    static Eigen::MatrixXd grid(double shift)
    {
        // One point per column: i % 3 steps along x and i / 3 along y, 0.8 apart. With shift 0.8,
        // point 5 is at (2.4, 0, 0).
        Eigen::MatrixXd points(3, 9);
        for (int i = 0; i < 9; ++i)
            points.col(i) = Eigen::Vector3d(shift + 0.8 * (i % 3), -0.8 + 0.8 * (i / 3), 0.0);
        return points;
    }

    // The green grid spans x from -2.4 to -0.8 and the red one from 0.8 to 2.4, so the clouds lie
    // on either side of the origin and neither covers the other.
    void addColouredClouds()
    {
        VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
        const Eigen::MatrixXd green = grid(-2.4);
        for (int i = 0; i < 9; ++i) {
            auto* point = new DozuViD::Point;
            point->setPosition(green(0, i), green(1, i), green(2, i));
            point->setColor(0, 255, 0);
            sparse->addPoint(point);
        }
        WorkspacePointCloudPtr tie(new WorkspacePointCloud(sparse, {}));
        tie->setName("Green points");
        addPointCloud(document, tie);

        VeskCore::Pointer0<VeskBramor::StereoPointCloud> dense(new VeskBramor::StereoPointCloud);
        dense->setName("Red points");
        dense->positions() = grid(0.8);
        // setZero also sizes the matrix. With the third row set to one, the normals are (0, 0, 1),
        // towards the test's camera.
        dense->normals().setZero(3, 9);
        dense->normals().row(2).setOnes();
        // Writing to a column does not grow a matrix, so it is sized first.
        dense->colors().resize(3, 9);
        for (int i = 0; i < 9; ++i)
            dense->colors().col(i) << 255, 0, 0;
        addStereoPointCloud(document, WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(dense, {})));
    }

    Picture grabView(const QString& name) { return frames->grab(name); }

    // A click on the row's check box, as a person makes it.
    void clickCheckBox(QListView* view, int row)
    {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        // The box's place is worked out from the style, not fixed in pixels. With a frame margin
        // of 2 and a box 16 wide, the click lands 3 + 8 = 11 pixels from the row's left edge.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int size = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(rect.left() + margin + size / 2, rect.center().y()));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<RenderDocument> render;
    OgreRenderWidget* widget = nullptr;
    std::unique_ptr<VeskTest::ViewFrames> frames;
    ProjectTabWidget* panel = nullptr;
};

} // namespace

TEST_F(View3DProjectPanel, ListsTheElementsAndTheirBoxesHideAndShowThemInTheView)
{
    // The sample elements go in first, so the coloured clouds are at row 1 of their pages, the row
    // used throughout the test.
    addSampleElements();
    addColouredClouds();
    // Looking down from z = 9 with y up puts the green points on the left and the red ones on the
    // right, both facing the camera.
    render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0.0, 0.0, 9.0), Eigen::Vector3d::Zero(),
                                     Eigen::Vector3d::UnitY());

    QStringList titles;
    for (int i = 0; i < panel->count(); ++i)
        titles << panel->itemText(i);
    EXPECT_EQ(titles, QStringList({"Cameras (4 out of 4)", "Sparse Point Cloud (2)", "Dense Point Clouds (2)",
                                   "Meshes (0)", "Textured Meshes (0)"}));
    QListView* dense = panel->view(ProjectTabWidget::DensePage);
    ASSERT_EQ(dense->model()->rowCount(), 2);
    EXPECT_EQ(dense->model()->index(1, 0).data().toString(), "Red points (Unstructured)");
    EXPECT_EQ(panel->view(ProjectTabWidget::SparsePage)->model()->index(1, 0).data().toString(), "Green points");

    panel->setCurrentIndex(ProjectTabWidget::DensePage);
    Picture image = grabView("panel-both-clouds");
    // These counts are the baseline for the later frames. Nine full squares of 6 by 6 pixels would
    // give 324; the bound of 81 is a quarter of that, which leaves room for rounded or blended
    // points.
    const int red = pixelsOf(image, true), green = pixelsOf(image, false);
    EXPECT_GT(red, 9 * 9) << "nine red points of 6 pixels";
    EXPECT_GT(green, 9 * 9) << "nine green points of 6 pixels";
    EXPECT_EQ(dense->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // Unchecked: the red points go, the green ones stay.
    clickCheckBox(dense, 1);
    EXPECT_EQ(dense->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    image = grabView("panel-dense-hidden");
    EXPECT_EQ(pixelsOf(image, true), 0);
    // A tenth either way is allowed, so 300 green pixels may become 270 to 330. A hidden cloud, in
    // contrast, must leave exactly none.
    EXPECT_NEAR(pixelsOf(image, false), green, green / 10);
    InterfaceTest::screenGrab("panel-dense-hidden-window");

    // Checked again: the red points come back and, by the rule across
    // kinds, the sparse clouds are hidden.
    clickCheckBox(dense, 1);
    image = grabView("panel-dense-shown");
    EXPECT_NEAR(pixelsOf(image, true), red, red / 10);
    EXPECT_EQ(pixelsOf(image, false), 0);
    EXPECT_EQ(panel->view(ProjectTabWidget::SparsePage)->model()->index(1, 0).data(Qt::CheckStateRole).toInt(),
              Qt::Unchecked);
    EXPECT_EQ(panel->currentIndex(), ProjectTabWidget::DensePage) << "the dock shows the page of the shown kind";
}
