// The matches viewer's parts on small synthetic projects: the scene's
// inside-the-photograph rule and its photographs, the view's zoom limits,
// the selection page's choice of the right camera, and the view page's
// pairings, thinning and error text.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSlider>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "Interface/Inspection/MatchesViewerCamerasSelectionPage.h"
#include "Interface/Inspection/MatchesViewerGraphicsScene.h"
#include "Interface/Inspection/MatchesViewerGraphicsView.h"
#include "Interface/Inspection/MatchesViewerViewPage.h"
#include "Interface/Inspection/MatchesViewerWizard.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/TempFolder.h"

namespace {
// Photographs get names of their own: the scene caches them by name.
int gMatchesViewerPhotos = 0;
} // namespace

// Supplies synthetic cameras and sparse points with geometry simple enough to work out every
// expected number by hand. A test builds cameras, links them with points, and hands them either
// straight to a scene or view, or through the document to the wizard.
class MatchesViewerParts : public ::testing::Test {
protected:
    // The scenes, views and wizards that the tests create need a running QApplication.
    MatchesViewerParts() { InterfaceTest::ensureApplication(); }

    // A camera looking down +z from (x, 0, 0) with a photograph of that
    // size on disk (none when width is 0).
    WorkspaceCameraPtr camera(const std::string& name, double x = 0.0, int width = 64, int height = 48)
    {
        // The calibration stays 64 x 48 with focal length 50 and centre (32, 24), whatever size
        // the photograph has. A point at (0.1, 0, 2) seen from x = 0 therefore projects to u = 50
        // * 0.1 / 2 + 32 = 34.5, v = 24.
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        Eigen::Matrix3d K;
        K << 50, 0, 32, 0, 50, 24, 0, 0, 1;
        calibration->setK(Eigen::MatrixXd(K));
        calibration->setWidth(64);
        calibration->setHeight(48);
        VeskCore::Pointer0<DozuViD::Camera> c(new DozuViD::Camera);
        // The running number goes into the inner camera's name and the file name, so two calls
        // with the same name never share a photograph on disk.
        c->setName(name + "_" + std::to_string(++gMatchesViewerPhotos));
        const std::string path = folder.path(c->getName() + ".png");
        // With width 0 the path is still set below but no file is written, which is how a test
        // gets a camera whose photograph cannot be loaded.
        if (width > 0) {
            QImage photo(width, height, QImage::Format_RGB32);
            photo.fill(QColor(200, 120, 40));
            photo.save(QString::fromStdString(path));
        }
        c->setImagePath(path, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        c->setCalibration(calibration);
        c->setRotation(Eigen::MatrixXd(Eigen::Matrix3d::Identity()));
        // The translation is -R * centre; with the identity rotation, a centre at (x, 0, 0) gives
        // (-x, 0, 0).
        c->setTranslation(Eigen::VectorXd(Eigen::Vector3d(-x, 0, 0)));
        WorkspaceCameraPtr element(new WorkspaceCamera(c, nullptr, 0, 0));
        // The workspace element carries the plain name without the number, so tests can rely on it
        // for sorting by name.
        element->setName(name);
        return element;
    }

    // A sparse point at X seen by the cameras, each observation moved by
    // the offset given for it.
    DozuViD::Point* point(const Eigen::Vector3d& X, const std::vector<WorkspaceCameraPtr>& seeing,
                          const std::vector<Eigen::Vector2d>& offsets = {})
    {
        // The fixture owns the point. Cameras are handed the raw pointer, so the vector holds
        // unique_ptrs: its growth moves the owners and leaves the points where they are.
        points.push_back(std::make_unique<DozuViD::Point>());
        DozuViD::Point* p = points.back().get();
        p->getPosition() = X;
        for (std::size_t k = 0; k < seeing.size(); ++k) {
            Eigen::Vector2d uv;
            seeing[k]->getCamera()->projectPoint(X, uv, false);
            // The offsets may be fewer than the cameras; the remaining observations stay exactly
            // on the projection. An offset's length is thus the reprojection error of that
            // observation in pixels.
            if (k < offsets.size())
                uv += offsets[k];
            // The observation is recorded on both sides, in the camera with its pixel position and
            // in the point as a seeing camera.
            seeing[k]->getCamera()->addPoint(p, uv);
            p->addCamera(seeing[k]->getCamera().get());
        }
        return p;
    }

    VeskTest::TempFolder folder{"matches_viewer"};
    // The order of these members matters: the context takes the addresses of the settings and the
    // progress recorder, and the document is built on the context, so each must be declared before
    // its user.
    SettingsQt settings{false, true};
    InterfaceTest::ProgressRecorder progress;
    ApplicationContext context{&settings, &progress, nullptr, nullptr};
    WorkspaceDocument document{context};
    std::vector<std::unique_ptr<DozuViD::Point>> points;

    static int markerCount(const QGraphicsScene& scene)
    {
        // Markers are ellipses or rectangles; match lines and other items in the scene match
        // neither cast and are left out. The || makes a marker count once.
        int n = 0;
        for (QGraphicsItem* item : scene.items())
            n += qgraphicsitem_cast<QGraphicsEllipseItem*>(item) || qgraphicsitem_cast<QGraphicsRectItem*>(item);
        return n;
    }
};

TEST_F(MatchesViewerParts, SceneDrawsOnlyPositionsInsideTheirPhotographRoundingHalvesUp)
{
    MatchesViewerGraphicsScene scene(camera("left", 0, 64, 48), camera("right", 1, 80, 40));
    // The photographs stand side by side: 64 + 80 = 144 wide, and as high as the taller one, 48.
    // The right one is shifted by the left one's width.
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 144, 48));
    EXPECT_EQ(scene.rightTransform().dx(), 64.0);
    struct Case {
        QPointF left, right;
        bool leftInside, rightInside;
    } cases[] = {
        {{63.5, 10}, {10, 10}, false, true},     // 63.5 goes to 64: outside
        {{63.4999, 10}, {10, 10}, true, true},   // goes to 63
        {{-0.5, -0.5}, {10, 10}, true, true},    // goes to 0
        {{-0.51, 10}, {10, 10}, false, true},
        {{10, 10}, {79.4, 39.4}, true, true},    // the right photograph's own size
        {{10, 10}, {10, 39.5}, true, false},     // inside the left one's height, not the right one's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left.x()) + "," + std::to_string(c.right.y()));
        // A match needs both ends inside and is otherwise dropped whole, while single keypoints
        // are judged one by one. With the left end at -0.51, which rounds to -1, the match draws
        // nothing, yet the keypoint calls still leave the right marker.
        const bool drawn = c.leftInside && c.rightInside;
        scene.clear();
        scene.addMatch(c.left, c.right, Qt::red);
        EXPECT_EQ(scene.matchLineCount(), drawn ? 1 : 0);
        EXPECT_EQ(markerCount(scene), drawn ? 2 : 0);
        scene.clear();
        scene.addLeftKeypoint(c.left, Qt::black);
        scene.addRightKeypoint(c.right, Qt::black);
        EXPECT_EQ(markerCount(scene), int(c.leftInside) + int(c.rightInside));
    }
    // A right marker sits in the right photograph's place.
    scene.clear();
    scene.addMatch(QPointF(1, 2), QPointF(3, 4), Qt::red);
    QList<QPointF> at;
    for (QGraphicsItem* item : scene.items())
        at.append(item->pos());
    // The list also holds the position of the line item, so the test looks for the two marker
    // positions instead of comparing the whole list. The right one is 3 + 64 = 67.
    EXPECT_TRUE(at.contains(QPointF(1, 2)));
    EXPECT_TRUE(at.contains(QPointF(67, 4)));
}

TEST_F(MatchesViewerParts, AMissingPhotographKeepsTheSceneAsItWas)
{
    MatchesViewerGraphicsScene scene(camera("left", 0, 64, 48), camera("right", 1, 64, 48));
    const QRectF before = scene.sceneRect();
    // The right photograph exists and is larger, so a scene that took over just that half of the
    // pair would change its rectangle.
    scene.setCameras(camera("gone", 0, 0, 0), camera("other", 1, 100, 100));
    EXPECT_TRUE(scene.leftImage().isNull());
    EXPECT_EQ(scene.sceneRect(), before);
    // Nothing of the photographs is painted.
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // Source and target rectangles are equal, so scene and canvas coordinates coincide. Pixel
        // (10, 10) lies where the left photograph would be, and its orange fill would show against
        // the white.
        scene.render(&painter, QRectF(0, 0, 200, 100), QRectF(0, 0, 200, 100));
    }
    EXPECT_EQ(canvas.pixel(10, 10), QColor(Qt::white).rgb());
}

TEST_F(MatchesViewerParts, CamerasOfTheSameNameShowTheirOwnPhotographs)
{
    // As two projects opened one after the other may name their photos.
    MatchesViewerGraphicsScene first(camera("view", 0, 64, 48), camera("other", 1, 64, 48));
    MatchesViewerGraphicsScene second(camera("view", 0, 32, 20), camera("other", 1, 40, 30));
    // The first scene is checked after the second has loaded its pictures, so a mix-up between the
    // two would show here.
    EXPECT_EQ(first.leftImage().size(), QSize(64, 48));
    EXPECT_EQ(second.leftImage().size(), QSize(32, 20));
    EXPECT_EQ(second.sceneRect(), QRectF(0, 0, 72, 30));
}

TEST_F(MatchesViewerParts, ViewZoomsBetweenTheFittedScaleAndThirtyTimesIt)
{
    MatchesViewerGraphicsView view(camera("left", 0, 64, 48), camera("right", 1, 64, 48));
    view.resize(400, 200);
    view.show();
    view.fitInView();
    const double fitted = view.zoom();
    ASSERT_GT(fitted, 0.0);
    for (int i = 0; i < 40; ++i)
        view.zoomIn();
    // A step multiplies by 1.25, so the limit is hit at the 16th step (1.25^15 is about 28.4,
    // 1.25^16 about 35.5) and the other steps must change nothing. One step out then gives 30 /
    // 1.25 = 24.
    EXPECT_DOUBLE_EQ(view.zoom(), 30.0 * fitted);
    view.zoomOut();
    EXPECT_DOUBLE_EQ(view.zoom(), 24.0 * fitted);
    for (int i = 0; i < 40; ++i)
        view.zoomOut();
    EXPECT_DOUBLE_EQ(view.zoom(), fitted);
    // Zooming in first leaves the view 25% away from the fitted scale, far beyond the 1% tolerance
    // below, so the check fails unless the resize really fits again.
    view.zoomIn();
    view.resize(400, 201);
    QApplication::processEvents();
    EXPECT_NEAR(view.zoom(), fitted, 0.01 * fitted) << "a resize fits again";
    ASSERT_EQ(view.contextMenu()->actions().size(), 3);
    EXPECT_EQ(view.contextMenu()->actions()[1]->text(), "Zoom in (25%)");
    // A new pair replaces (and deletes) the scene.
    QPointer<QGraphicsScene> old(view.scene());
    view.setCameras(camera("a", 0), camera("b", 1));
    EXPECT_TRUE(old.isNull());
}

TEST_F(MatchesViewerParts, TheRightCameraIsTheFirstPartnerByNameOnceALeftOneIsChosen)
{
    const WorkspaceCameraPtr zeta = camera("zeta", 0), beta = camera("beta", 0.2), alpha = camera("alpha", 0.4),
                             unoriented = camera("gamma", 0.6), lonely = camera("lonely", 0.8);
    // zeta shares one point with beta and another with alpha, lonely has a point that no other
    // camera sees, and gamma sees none.
    point({0.1, 0.0, 2.0}, {zeta, beta});
    point({0.2, 0.1, 2.0}, {zeta, alpha});
    point({0.3, 0.0, 2.0}, {lonely});
    for (const WorkspaceCameraPtr& c : {zeta, beta, alpha, unoriented, lonely})
        addCamera(document, c);
    InterfaceServices services(document);
    MatchesViewerWizard wizard(services);
    MatchesViewerCamerasSelectionPage* page = wizard.camerasSelectionPage();
    // The left list is filled once the wizard is constructed, before restart. It keeps the project
    // order and leaves out gamma, which has no points; lonely stays although it has no partner.
    EXPECT_EQ(page->leftList()->allCameras(), (QList<WorkspaceCameraPtr>{zeta, beta, alpha, lonely}));
    wizard.restart();
    // On entry: the first left camera, the first visible partner in project order.
    EXPECT_EQ(wizard.leftCamera(), zeta);
    // beta comes before alpha in the project, although alpha sorts first by name; the two rules
    // therefore give different answers here and after the later reselection.
    EXPECT_EQ(wizard.rightCamera(), beta);
    EXPECT_EQ(page->rightList()->visibleCameras(), (QList<WorkspaceCameraPtr>{beta, alpha}));
    EXPECT_TRUE(page->isComplete());
    page->leftList()->setCurrentCamera(beta);
    EXPECT_EQ(wizard.rightCamera(), zeta);
    // Chosen again: the partner whose name sorts first.
    page->leftList()->setCurrentCamera(zeta);
    EXPECT_EQ(wizard.rightCamera(), alpha);
    // No partner: nothing on the right and Next stays off.
    page->leftList()->setCurrentCamera(lonely);
    EXPECT_TRUE(page->rightList()->visibleCameras().isEmpty());
    EXPECT_FALSE(wizard.rightCamera());
    EXPECT_FALSE(page->isComplete());
}

TEST_F(MatchesViewerParts, ViewPageCountsEveryPairingAndShowsTheLargestErrorKept)
{
    const WorkspaceCameraPtr left = camera("left", 0), right = camera("right", 0.2);
    // One point seen twice by the left camera: two matches.
    DozuViD::Point* twice = point({0.1, 0.0, 2.0}, {left, right}, {{0.5, 0}, {0, 0}});
    // The second observation, at (10, 10), is added to the camera alone. Two left observations
    // against one right one give two pairings of the same point.
    left->getCamera()->addPoint(twice, Eigen::Vector2d(10, 10));
    // Far outside the photograph: counted and measured, not drawn.
    point({0.0, 0.1, 2.0}, {left, right}, {{12345.6 * 2, 0}, {0, 0}});
    point({0.05, 0.05, 2.0}, {left});
    point({0.15, 0.05, 2.0}, {right}, {{0, 1.0}});
    addCamera(document, left);
    addCamera(document, right);
    InterfaceServices services(document);
    MatchesViewerWizard wizard(services);
    // The cameras are set directly and the page is initialized by hand, so the selection page's
    // own choice plays no part.
    wizard.setLeftCamera(left);
    wizard.setRightCamera(right);
    MatchesViewerViewPage* page = wizard.viewPage();
    page->initializePage();
    const ImageMatches& lists = page->imageMatches();
    ASSERT_EQ(lists.matches.size(), 3u);
    EXPECT_EQ(lists.leftOnly.size(), 1u);
    ASSERT_EQ(lists.rightOnly.size(), 1u);
    // A match's error is the mean of its two sides: (0.5 + 0) / 2 = 0.25, and for the far point
    // 24691.2 / 2 = 12345.6. A point seen on one side has just that side's error.
    EXPECT_NEAR(lists.matches[0].error, 0.25, 1e-9);
    EXPECT_NEAR(lists.matches[2].error, 12345.6, 1e-6);
    EXPECT_NEAR(lists.rightOnly[0].error, 1.0, 1e-9);
    EXPECT_EQ(page->subTitle(), "Showing 3 matches.");
    // The labels count observations, not pairings: the left camera has four, with the doubly seen
    // point counted twice, and the right camera has three.
    EXPECT_EQ(page->leftPointsLabel()->text(), "Visible points: 4");
    EXPECT_EQ(page->rightPointsLabel()->text(), "Visible points: 3");
    // The largest of the shown points' errors, with their count and mean.
    EXPECT_EQ(page->errorLabel()->text().toStdString(), "1.235e+04 px of 5 points shown (mean 2472 px)");
    MatchesViewerGraphicsScene* scene = page->graphicsView()->matchesScene();
    // The far point's left end falls outside its photograph, so three matches give two lines.
    EXPECT_EQ(scene->matchLineCount(), 2);
    EXPECT_EQ(progress.calls(), (std::vector<std::string>{"start:Computing matches", "ticks:Computing matches",
                                                          "finish"}));
    // The counts fit a share taken from each list and rounded down: 34% of three matches is 1 and
    // 67% is 2, while 67% of a list with one point is still 0. At 100 the far match enters the
    // error and the mean but adds no line.
    struct Case {
        int density;
        const char* error;
        int lines;
    } cases[] = {{0, "no point shown", 0},
                 {34, "0.25 px of 1 points shown (mean 0.25 px)", 1},
                 // the second pairing: (10, 10) against (34.5, 24)
                 {67, "14.11 px of 2 points shown (mean 7.179 px)", 2},
                 {100, "1.235e+04 px of 5 points shown (mean 2472 px)", 2}};
    for (const Case& c : cases) {
        page->densitySlider()->setValue(c.density);
        EXPECT_EQ(page->errorLabel()->text().toStdString(), c.error) << c.density;
        EXPECT_EQ(scene->matchLineCount(), c.lines) << c.density;
    }
}
