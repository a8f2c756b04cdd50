// The Scene menu, the 3-D view's context menu and the screenshot dialog as
// a person uses them (under Xvfb): entries chosen from the menu bar, the
// tool bar and a right click, checked by the view's pixels, the camera and
// the files written.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include <OgreCamera.h>
#include <OgreRenderWindow.h>
#include <OgreViewport.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/SceneMenu.h"
#include "Interface/Shell/ScreenShotDialog.h"
#include "Interface/Shell/ScreenShotRules.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/ScreenGrabs.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/PixelChecks.h"
#include "support/TestPaths.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/SceneCapture.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using InterfaceTest::WindowFixture;

using VeskTest::brightest;
using VeskTest::colourAt;
using VeskTest::countBlobs;
using VeskTest::Picture;

// The main window with its 3-D view over the fixture's document, the grid
// and the axes triad hidden so that only the project's elements are drawn.
class View3DScene : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "The 3-D view needs an X display: run under xvfb-run (the CTest entry labelled gl)";
        settings.setValue("Rendering", "PointCloudPointSize", 7.0);
        settings.setValue("Rendering", "StereoPointCloudPointSize", 7.0);
        // The axes' triad and its letters would count as blobs.
        settings.setValue("Rendering", "ShowRefSystemOverlay", false);
        render = std::make_unique<RenderDocument>(document);
        context.setViewport(render.get());
        ASSERT_TRUE(render->initializeOgre(OgreScene::defaultPluginFolder()));
        MainWindow& main = makeWindow();
        main.getCentralWidget()->setRenderDocument(render.get());
        render->initializeScene(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
        main.resize(1280, 800);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        main.activateWindow();
        QApplication::setActiveWindow(&main);
        widget = main.getCentralWidget()->ogreRenderWidget();
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(VeskTest::processEventsUntil([this] { return widget->renderWindow() != nullptr; }));
        ASSERT_NE(render->viewport().activeViewport(), nullptr);
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
        render->setDisplayOptions(DisplayOptions::with(&DisplayOptions::grid, false));
    }

    void TearDown() override
    {
        // The view goes before the project is emptied (the fixture's end),
        // as in the application.
        frames.reset();
        window.reset();
        context.setViewport(&viewport);
        render.reset();
    }

    SceneMenu& scene() { return *static_cast<SceneMenu*>(window->menu(MainWindow::SceneMenuId)); }
    OgreCameraController& controller() { return *render->viewport().cameraController(); }

    // Scene, then the sub-menu, then the entry, with the mouse; the open
    // sub-menu is on the screen.
    void choose(const char* subMenu, const char* key)
    {
        QMenu* top = &scene();
        auto* sub = window->findChild<QMenu*>(QString("SceneMenu/") + subMenu + "Menu");
        QAction* entry = scene().action(key);
        ASSERT_TRUE(sub && entry);
        ASSERT_TRUE(entry->isVisible() && entry->isEnabled()) << key;
        ASSERT_TRUE(VeskTest::openMenu(window->menuBar(), top));
        ASSERT_TRUE(VeskTest::openSubMenu(top, sub));
        // The entry's right end, past its text, in the menu's light colour
        // (over the dark view), once the menu is drawn.
        const QRect rect = sub->actionGeometry(entry);
        const QPoint end = sub->mapToGlobal(QPoint(rect.right() - 3, rect.center().y()));
        QImage shot;
        (void)VeskTest::processEventsUntil([&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return qGray(shot.pixel(end)) > 150;
        });
        InterfaceTest::screenGrab(QString("SceneMenu_") + key);
        EXPECT_GT(qGray(shot.pixel(end)), 150) << "the sub-menu is not on the screen";
        ASSERT_TRUE(VeskTest::clickEntry(sub, entry));
    }

    Picture grabView(const QString& name) { return frames->grab(name); }

    // The pixel of a world point in the widget through the view's
    // perspective camera.
    QPointF project(const Eigen::Vector3d& world)
    {
        const Eigen::Vector3d c =
            controller().cameraOrientation().conjugate() * (world - controller().cameraPosition());
        const double t = std::tan(controller().fieldOfView() / 2.0);
        const double aspect = double(widget->width()) / double(widget->height());
        const double x = (c.x() / -c.z()) / (t * aspect), y = (c.y() / -c.z()) / t;
        return QPointF((x + 1.0) / 2.0 * widget->width(), (1.0 - y) / 2.0 * widget->height());
    }

    void lookFromAbove()
    {
        render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0.0, 0.0, 10.0), Eigen::Vector3d::Zero(),
                                         Eigen::Vector3d::UnitY());
        controller().setTarget(Eigen::Vector3d::Zero());
    }

    WorkspacePointCloudPtr addSparse(const std::vector<Eigen::Vector3d>& points, const std::string& name)
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (const Eigen::Vector3d& p : points) {
            auto* point = new DozuViD::Point;
            point->setPosition(p.x(), p.y(), p.z());
            point->setColor(255, 255, 255);
            cloud->addPoint(point);
        }
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
        element->setName(name);
        addPointCloud(document, element);
        return element;
    }
    // Green points.
    WorkspaceStereoPointCloudPtr addDense(const std::vector<Eigen::Vector3d>& points, const std::string& name)
    {
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        const auto n = Eigen::Index(points.size());
        cloud->positions().resize(3, n);
        cloud->colors().resize(3, n);
        cloud->normals().resize(3, n);
        for (Eigen::Index i = 0; i < n; ++i) {
            cloud->positions().col(i) = points[std::size_t(i)];
            cloud->colors().col(i) << 0, 255, 0;
            cloud->normals().col(i) << 0.0f, 0.0f, 1.0f;
        }
        WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
        element->setName(name);
        addStereoPointCloud(document, element);
        return element;
    }
    // A square of side 2 around the centre in the z = 0 plane, its
    // vertices red; wound anticlockwise (its front) or clockwise as seen
    // from above.
    WorkspaceStereoMeshPtr addSquare(const Eigen::Vector2d& centre, bool clockwise, const std::string& name)
    {
        Eigen::MatrixXd corners(3, 4);
        corners << -1, 1, 1, -1, -1, -1, 1, 1, 0, 0, 0, 0;
        corners.row(0).array() += centre.x();
        corners.row(1).array() += centre.y();
        VeskBramor::StereoMesh::IndexVector indices(6);
        if (clockwise)
            indices << 0, 2, 1, 0, 3, 2;
        else
            indices << 0, 1, 2, 0, 2, 3;
        VeskBramor::StereoMesh::ByteMatrix colours(3, 4);
        colours.colwise() = (VeskBramor::StereoMesh::ByteMatrix(3, 1) << 220, 30, 30).finished().col(0);
        Eigen::MatrixXf normals = Eigen::MatrixXf::Zero(3, 4);
        normals.row(2).setOnes();
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
            new VeskBramor::StereoMesh(corners, indices, normals, colours))));
        element->setName(name);
        addStereoMesh(document, element);
        return element;
    }

    // A square of side 2 around the centre in the z = 0 plane, facing up,
    // textured with one blue texel.
    WorkspaceStereoTexturedMeshPtr addTexturedSquare(const Eigen::Vector2d& centre, const std::string& name)
    {
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(new VeskBramor::StereoTexturedMesh);
        mesh->mVertices.resize(3, 4);
        mesh->mVertices << -1, 1, 1, -1, -1, -1, 1, 1, 0, 0, 0, 0;
        mesh->mVertices.row(0).array() += centre.x();
        mesh->mVertices.row(1).array() += centre.y();
        mesh->mTriangles.resize(6);
        mesh->mTriangles << 0, 1, 2, 0, 2, 3;
        mesh->mNormals = Eigen::MatrixXf::Zero(3, 4);
        mesh->mNormals.row(2).setOnes();
        mesh->mTexCoords = Eigen::MatrixXf::Constant(2, 4, 0.5f);
        mesh->mTexture = {0xFF2040E0u};
        mesh->mTextureWidth = 1;
        mesh->mTextureHeight = 1;
        WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(mesh));
        element->setName(name);
        addStereoTexturedMesh(document, element);
        return element;
    }

    std::unique_ptr<RenderDocument> render;
    OgreRenderWidget* widget = nullptr;
    std::unique_ptr<VeskTest::ViewFrames> frames;
};

// Sees the right button's release reach the widget: a click the widget
// answered with nothing.
struct RightReleases : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            ++count;
        return false;
    }
    int count = 0;
};

// A right click at the widget point through the X server, as a mouse does;
// while the menu it opens runs, drive is called on it. Returns once the
// menu was driven and closed, or the click reached the widget and opened
// nothing.
void rightClickAndDrive(QWidget* widget, QPoint at, const std::function<void(QMenu*)>& drive)
{
    RightReleases releases;
    widget->installEventFilter(&releases);
    bool driven = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || driven)
            return;
        driven = true;
        drive(menu);
    });
    poll.start(20);
    const QPoint global = widget->mapToGlobal(at);
    QProcess::execute("xdotool", {"mousemove", QString::number(global.x()), QString::number(global.y()), "click",
                                  "3"});
    EXPECT_TRUE(VeskTest::processEventsUntil(
        [&] { return (driven || releases.count > 0) && !QApplication::activePopupWidget(); }))
        << "the click reached neither a menu nor the view";
    poll.stop();
    widget->removeEventFilter(&releases);
}

// Opens the sub-menu entry of the popup with the mouse.
QMenu* openSubMenu(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->text() == title && action->menu()) {
            EXPECT_TRUE(VeskTest::openSubMenu(menu, action->menu()));
            return action->menu();
        }
    return nullptr;
}

} // namespace

// The six standard views look at the project from its sides along the up
// axis (Z here), and the points are drawn where that camera projects them;
// the projection switches to orthographic and back.
TEST_F(View3DScene, StandardViewsAndProjectionFromTheMenu)
{
    // The last two points differ only in height.
    const std::vector<Eigen::Vector3d> points = {{-3, -2, 0}, {3, -2, 0}, {0, 3, 0}, {3, 2, 0}, {3, 2, 6}};
    addSparse(points, "Tie points");
    const struct {
        const char* key;
        Eigen::Vector3d from;
    } views[] = {{"UpView", {0, 0, 1}},  {"DownView", {0, 0, -1}}, {"BackView", {0, 1, 0}},
                 {"FrontView", {0, -1, 0}}, {"LeftView", {1, 0, 0}},  {"RightView", {-1, 0, 0}}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.key);
        choose("Camera", view.key);
        // The camera looks along its -z: it stands on the side of its +z.
        const Eigen::Vector3d direction = controller().cameraOrientation() * Eigen::Vector3d::UnitZ();
        EXPECT_GT(direction.dot(view.from), 0.999) << direction.transpose();
    }
    choose("Camera", "UpView");
    const Picture above = grabView("scene-up-view");
    for (const Eigen::Vector3d& p : points)
        EXPECT_GT(brightest(above, project(p), 2), 200) << p.transpose();

    Ogre::Camera* camera = render->viewport().activeViewport()->ogreViewport()->getCamera();
    choose("Camera", "Orthographic");
    EXPECT_TRUE(scene().action("Orthographic")->isChecked());
    EXPECT_EQ(camera->getProjectionType(), Ogre::PT_ORTHOGRAPHIC);
    EXPECT_TRUE(controller().isOrthographic());
    // Seen from above, the raised point covers the one below it only
    // without perspective.
    EXPECT_EQ(countBlobs(above), 5);
    EXPECT_EQ(countBlobs(grabView("scene-orthographic")), 4);
    choose("Camera", "Orthographic");
    EXPECT_EQ(camera->getProjectionType(), Ogre::PT_PERSPECTIVE);
}

// The styles from the menu and from the tool bar steer the view's camera
// controller and are kept in the settings; one is checked at a time.
TEST_F(View3DScene, CameraStylesFromTheMenuAndTheToolBar)
{
    choose("Camera", "PivotStyle");
    EXPECT_EQ(controller().cameraStyle(), 2);
    EXPECT_EQ(settings.getInt("Rendering", "CameraStyle"), 2);
    QToolBar* bar = window->toolBar(MainWindow::SceneToolBarId);
    QWidget* button = bar->widgetForAction(scene().action("FreeLookStyle"));
    ASSERT_TRUE(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(controller().cameraStyle(), 0);
    EXPECT_EQ(settings.getInt("Rendering", "CameraStyle"), 0);
    EXPECT_TRUE(scene().action("FreeLookStyle")->isChecked());
    EXPECT_FALSE(scene().action("PivotStyle")->isChecked());
    choose("Camera", "OrbitStyle");
    EXPECT_EQ(controller().cameraStyle(), 1);
    InterfaceTest::screenGrab("scene-toolbar");
}

// Show-only from the menu leaves only its kind drawn; a right click in the
// view opens the context menu, whose "Show only" list draws one element
// alone; while the Scene menu is disabled a right click opens nothing.
TEST_F(View3DScene, ShowOnlyFromTheMenuAndTheContextMenu)
{
    const Eigen::Vector3d sparse(-2, 0, 0), first(2, 0, 0), second(0, 1.5, 0);
    addSparse({sparse, sparse + Eigen::Vector3d(0, 0.01, 0)}, "Tie points");
    addDense({first, first + Eigen::Vector3d(0.01, 0, 0)}, "First dense");
    addDense({second, second + Eigen::Vector3d(0.01, 0, 0)}, "Second dense");
    lookFromAbove();
    const Picture all = grabView("scene-all");
    EXPECT_GT(brightest(all, project(sparse), 3), 200);
    EXPECT_GT(brightest(all, project(first), 3, qGreen), 200);

    choose("Rendering", "ShowDense");
    Picture shown = grabView("scene-show-dense");
    EXPECT_LT(brightest(shown, project(sparse), 3), 60) << "the sparse cloud is hidden";
    EXPECT_GT(brightest(shown, project(first), 3, qGreen), 200);
    EXPECT_GT(brightest(shown, project(second), 3, qGreen), 200);

    const QPoint click(widget->width() / 2, widget->height() / 2 + 60);
    bool structure = false;
    rightClickAndDrive(widget, click, [&](QMenu* menu) {
        QStringList titles;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                titles << action->text();
        structure = titles == QStringList{"Camera", "Rendering", "Bounding Box"};
        QMenu* rendering = openSubMenu(menu, "Rendering");
        QMenu* only = rendering ? openSubMenu(rendering, "Show only") : nullptr;
        InterfaceTest::screenGrab("scene-context-menu");
        QAction* entry = nullptr;
        for (QAction* action : only ? only->actions() : QList<QAction*>())
            if (action->text() == "Second dense")
                entry = action;
        if (!entry) {
            menu->close();
            return;
        }
        EXPECT_TRUE(VeskTest::clickEntry(only, entry));
    });
    EXPECT_TRUE(structure) << "Camera, Rendering and Bounding Box";
    shown = grabView("scene-show-only-second");
    EXPECT_LT(brightest(shown, project(first), 3, qGreen), 60) << "the first dense cloud is hidden";
    EXPECT_GT(brightest(shown, project(second), 3, qGreen), 200);

    scene().setEnabled(false);
    bool opened = false;
    rightClickAndDrive(widget, click, [&](QMenu* menu) {
        opened = true;
        menu->close();
    });
    EXPECT_FALSE(opened);
    scene().setEnabled(true);
}

// Wireframe, uniform colouring and face culling from the menu reach every
// mesh: the square's middle turns to the background, to its palette colour,
// and the square seen from its back disappears only while culling is on.
// Wireframe and colouring reach the textured mesh too: its middle opens,
// and without colouring it loses its texture.
TEST_F(View3DScene, MeshDisplayModesFromTheMenu)
{
    const Eigen::Vector2d front(-1.5, 0), back(1.5, 0), textured(0, -2.5);
    addSparse({{0, 3, 0}}, "Tie points");
    addSquare(front, false, "Front");
    addSquare(back, true, "Back");
    addTexturedSquare(textured, "Textured");
    lookFromAbove();
    auto middle = [this](const Eigen::Vector2d& c) { return project(Eigen::Vector3d(c.x(), c.y(), 0.0)); };
    auto grey = [](const Picture& picture, QPointF p) { return qGray(colourAt(picture, p)); };
    const Picture plain = grabView("scene-meshes");
    EXPECT_EQ(colourAt(plain, middle(front)), 0xDC1E1Eu);
    EXPECT_EQ(colourAt(plain, middle(back)), 0xDC1E1Eu);
    EXPECT_EQ(colourAt(plain, middle(textured)), 0x2040E0u) << "its texture";

    choose("Rendering", "Culling");
    Picture image = grabView("scene-culling");
    EXPECT_EQ(colourAt(image, middle(front)), 0xDC1E1Eu);
    EXPECT_LT(grey(image, middle(back)), 60) << "seen from its back: culled";
    choose("Rendering", "Culling");
    image = grabView("scene-no-culling");
    EXPECT_EQ(colourAt(image, middle(back)), 0xDC1E1Eu);

    choose("Rendering", "Wireframe");
    image = grabView("scene-wireframe");
    EXPECT_LT(grey(image, middle(front)), 60) << "a wireframe square is open in the middle";
    const QPointF edge = project(Eigen::Vector3d(front.x(), front.y() - 1.0, 0.0));
    EXPECT_GT(brightest(image, edge, 2, qRed), 150) << "its edge is drawn";
    EXPECT_LT(grey(image, middle(textured)), 60) << "the textured square too";
    EXPECT_GT(brightest(image, project(Eigen::Vector3d(textured.x(), textured.y() - 1.0, 0.0)), 2, qBlue), 150);
    choose("Rendering", "Wireframe");

    // Uniform colouring needs the light first (the buttons' states).
    choose("Rendering", "Light");
    EXPECT_TRUE(*render->displayOptions().lighting);
    // Colouring off: the textured mesh without its texture.
    choose("Rendering", "MeshColor");
    EXPECT_FALSE(*render->displayOptions().meshColours);
    image = grabView("scene-no-colouring");
    EXPECT_NE(colourAt(image, middle(textured)), 0x2040E0u);
    EXPECT_LT(std::abs(qBlue(colourAt(image, middle(textured))) - qRed(colourAt(image, middle(textured)))),
              40)
        << "grey, not blue";
    choose("Rendering", "UniformColor");
    image = grabView("scene-uniform");
    // Each mesh in its own palette colour.
    EXPECT_NE(colourAt(image, middle(front)), 0xDC1E1Eu);
    EXPECT_NE(colourAt(image, middle(back)), 0xDC1E1Eu);
    EXPECT_NE(colourAt(image, middle(front)), colourAt(image, middle(back)));
    EXPECT_TRUE(*render->displayOptions().uniformColours);
}

// The screenshot dialog writes the view at the chosen size: a transparent
// PNG keeps alpha 0 where nothing is drawn, a JPEG is opaque and smaller at
// a lower quality, the filter's extension is appended, and a size above
// what the adapter renders is refused with a warning before any file is
// asked for.
TEST_F(View3DScene, ScreenshotDialogWritesTheViewAtItsSize)
{
    addSquare(Eigen::Vector2d(0, 0), false, "Square");
    addSparse({{0, 3, 0}}, "Tie points");
    lookFromAbove();
    const QString folder = path("shots");
    QDir().mkpath(folder);

    ScreenShotDialog dialog(window.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const Ogre::RenderWindow* view = render->viewport().activeViewport()->renderWindow();
    EXPECT_EQ(dialog.widthBox()->value(), int(view->getWidth()));
    EXPECT_EQ(dialog.heightBox()->value(), int(view->getHeight()));
    EXPECT_TRUE(dialog.keepAspectRatioBox()->isChecked());
    EXPECT_TRUE(dialog.transparentBox()->isChecked());
    EXPECT_EQ(dialog.qualitySlider()->value(), 100);
    const double ratio = double(view->getWidth()) / double(view->getHeight());
    InterfaceTest::screenGrab("screenshot-dialog");

    auto type = [](QSpinBox* box, int value) {
        box->selectAll();
        QTest::keyClicks(box, QString::number(value));
    };
    auto ok = [&dialog] {
        QPushButton* button = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    // Typed width: the height follows the view's ratio.
    type(dialog.widthBox(), 640);
    EXPECT_EQ(dialog.heightBox()->value(), int(640 / ratio));

    // Transparent PNG, the name without its extension.
    prompts.files.push_back({folder + "/view"});
    ok();
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"savefile Save Image"});
    EXPECT_FALSE(dialog.isVisible());
    QImage saved(folder + "/view.png");
    ASSERT_TRUE(Picture::madeByTheAction(saved).usable());
    saved.save(QString::fromStdString(VeskTest::screenshotPath("screenshot-written.png")));
    EXPECT_EQ(saved.size(), QSize(640, int(640 / ratio)));
    EXPECT_TRUE(saved.hasAlphaChannel());
    EXPECT_EQ(qAlpha(saved.pixel(3, 3)), 0) << "the background is transparent";
    const QPoint centre(saved.width() / 2, saved.height() / 2);
    EXPECT_EQ(qAlpha(saved.pixel(centre)), 255);
    EXPECT_EQ(saved.pixel(centre) & 0xFFFFFF, 0xDC1E1Eu);
    EXPECT_EQ(settings.getString("Directories", "Screenshot"), folder.toStdString());

    // Opaque JPEG at two qualities, ratio unlocked: the lower one strays
    // further from the view.
    const QImage reference = render->capture().grabImage(300, 200, false).convertToFormat(QImage::Format_RGB32);
    auto error = [&reference](const QImage& image) {
        double sum = 0.0;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x) {
                const QRgb a = reference.pixel(x, y), b = image.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        return sum / (3.0 * reference.width() * reference.height());
    };
    std::map<int, double> errors;
    for (int quality : {100, 10}) {
        dialog.show();
        if (dialog.keepAspectRatioBox()->isChecked())
            QTest::mouseClick(dialog.keepAspectRatioBox(), Qt::LeftButton);
        if (dialog.transparentBox()->isChecked())
            QTest::mouseClick(dialog.transparentBox(), Qt::LeftButton);
        type(dialog.widthBox(), 300);
        type(dialog.heightBox(), 200);
        dialog.qualitySlider()->setValue(quality);
        const QString name = folder + QString("/q%1.jpg").arg(quality);
        prompts.files.push_back({name});
        ok();
        const QImage jpeg(name);
        ASSERT_TRUE(Picture::madeByTheAction(jpeg).usable()) << quality;
        EXPECT_EQ(jpeg.size(), QSize(300, 200));
        EXPECT_FALSE(jpeg.hasAlphaChannel());
        errors[quality] = error(jpeg);
    }
    EXPECT_LT(errors[100], 1.0);
    EXPECT_GT(errors[10], 2.0 * errors[100] + 0.5) << "the quality reaches the JPEG writer";

    // The TIFF filter appends its first extension.
    dialog.show();
    prompts.files.push_back({folder + "/view.tif", "Tiff Image ( *.tiff *.tif )"});
    ok();
    EXPECT_TRUE(QFileInfo::exists(folder + "/view.tif.tiff"));
    EXPECT_EQ(prompts.take(), std::vector<std::string>(3, "savefile Save Image")) << "no warning";

    // Above the adapter's limit: a warning, no file dialog, still open.
    const unsigned limit = render->capture().maxImageSize();
    ASSERT_GT(limit, 0u);
    ASSERT_LT(limit, unsigned(ScreenShotRules::kMaximumSide)) << "llvmpipe renders less than the dialog offers";
    dialog.show();
    type(dialog.widthBox(), int(limit) + 1);
    type(dialog.heightBox(), 16);
    prompts.files.push_back({folder + "/huge.png"});
    ok();
    const std::vector<std::string> lines = prompts.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("warning The graphics adapter renders images of at most", 0), 0u) << lines[0];
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(QFileInfo::exists(folder + "/huge.png"));
    prompts.files.clear();

    // A folder that cannot be written: a warning, the folder setting kept,
    // the dialog open for another try. Cancelling the file dialog closes it
    // without a file.
    type(dialog.widthBox(), 64);
    type(dialog.heightBox(), 64);
    prompts.files.push_back({"/proc/forbidden/view"});
    ok();
    EXPECT_EQ(prompts.take().back(), "warning The image could not be saved to /proc/forbidden/view.jpg: No such file or directory.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(settings.getString("Directories", "Screenshot"), folder.toStdString());
    ok();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings.getString("Directories", "Screenshot"), folder.toStdString());
}

