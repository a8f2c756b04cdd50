// Camera scenes over the photos of the rendered object ring: photo pixels as
// scene units, one shared pixmap per photo, the photo-less scene, and the
// interactive scene's reports.
#include <QDir>
#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "Interface/PhotoViews/CameraGraphicsScene.h"
#include "Interface/PhotoViews/CamerasGraphicsView.h"
#include "Interface/PhotoViews/GenericCameraGraphicsScene.h"
#include "Interface/PhotoViews/InteractiveCameraGraphicsScene.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"

using PhotoViewsTest::sendMouse;

// Every test in this file starts from the same state: an empty pixmap cache, a temporary folder of
// its own and three cameras from object_ring. A failed assertion in SetUp skips the test body, so
// the tests can use the fixture's members without checking them again.
class PhotoScenes : public ::testing::Test {
protected:
    void SetUp() override
    {
        InterfaceTest::ensureApplication();
        // QPixmapCache is shared by the whole process. Without the clearing, pixmaps left by an
        // earlier test could decide the cacheKey comparisons, and results would depend on the test
        // order.
        QPixmapCache::clear();
        ASSERT_TRUE(temp.isValid());
        tempFolder = (temp.path() + "/").toStdString();
        photos = PhotoViewsTest::loadScenePhotos("object_ring", 3, tempFolder);
        // loadScenePhotos returns fewer cameras without complaint when the scene has fewer views,
        // so this check backs the fixed indices 0 to 2 used below.
        ASSERT_EQ(photos.cameras.size(), 3);
    }
    // Declared before the photos, so it is destroyed after them: the folder is still there while
    // the cameras are released.
    QTemporaryDir temp;
    std::string tempFolder;
    PhotoViewsTest::ScenePhotos photos;
};

namespace {

// The sections' kind of view: its own scene class through the factory.
class InteractiveView : public CamerasGraphicsView {
public:
    using CamerasGraphicsView::CamerasGraphicsView;
    // The view calls this when it needs a scene for a camera. Only the left button is passed as
    // accepted, which is what the right-button checks below rely on.
    CameraGraphicsScene* createScene(const WorkspaceCameraPtr& camera, QObject* parent) override
    {
        return new InteractiveCameraGraphicsScene(camera, Qt::LeftButton, parent);
    }
};

// An item that takes every button and counts the presses it gets.
class PressCounter : public QGraphicsEllipseItem {
public:
    using QGraphicsEllipseItem::QGraphicsEllipseItem;
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        ++presses;
        // Accepting makes the item the mouse grabber, so the matching release goes to it as well.
        // The base handler is not called because it would ignore the press for an item that is
        // neither movable nor selectable.
        event->accept();
    }
};

} // namespace

TEST_F(PhotoScenes, SceneIsThePhotoInItsPixels)
{
    const WorkspaceCameraPtr& camera = photos.cameras[0];
    CameraGraphicsScene scene(camera);
    // Read from disk independently of the scene. Index 0 names the same view in both lists because
    // loadScenePhotos appends the cameras in the scene's order.
    const QImage photo(QString::fromStdString(photos.scene.cameras[0].imagePath));
    ASSERT_FALSE(photo.isNull());
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, photo.width(), photo.height()));
    const QImage shown = scene.pixmap().toImage();
    ASSERT_EQ(shown.size(), photo.size());
    // Two opposite corners and the middle of a 640 x 480 photo. The mask forces the expected alpha
    // to opaque, so the comparison is about colour only.
    for (const QPoint p : {QPoint(0, 0), QPoint(320, 240), QPoint(639, 479)})
        EXPECT_EQ(shown.pixel(p), photo.pixel(p) | 0xff000000u) << p.x() << "," << p.y();

    // Drawn one photo pixel per scene unit.
    QImage drawn(photo.size(), QImage::Format_RGB32);
    QPainter painter(&drawn);
    // Source and target rectangles have the same size, so render() scales by 1 and pixel (100,
    // 200) must come out unchanged.
    scene.render(&painter, QRectF(drawn.rect()), scene.sceneRect());
    painter.end();
    EXPECT_EQ(drawn.pixel(100, 200), shown.pixel(100, 200));
}

TEST_F(PhotoScenes, SecondSceneOfAPhotoTakesTheCachedPixmap)
{
    CamerasGraphicsView first, second;
    first.changeCamera(photos.cameras[1]);
    second.changeCamera(photos.cameras[1]);
    GenericCameraGraphicsScene generic(photos.cameras[1]);
    // Equal cache keys mean that the pixmaps share the same data, which is stronger than having
    // equal pixels: loading the file twice would give two keys.
    const qint64 key = first.currentScene()->pixmap().cacheKey();
    EXPECT_EQ(second.currentScene()->pixmap().cacheKey(), key);
    EXPECT_EQ(generic.pixmap().cacheKey(), key);
    // Only the pixmap is shared. Each view still owns a separate scene, so items added in one do
    // not show up in the other.
    EXPECT_NE(first.sceneForCamera(photos.cameras[1]), second.sceneForCamera(photos.cameras[1]));
    // Setting the same camera again takes the cache too.
    first.currentScene()->setCamera(photos.cameras[1]);
    EXPECT_EQ(first.currentScene()->pixmap().cacheKey(), key);
}

TEST_F(PhotoScenes, CamerasOfTheSameNameKeepTheirOwnPhotos)
{
    // Two projects' cameras named alike, with different photos.
    for (const char* folder : {"a", "b"})
        ASSERT_TRUE(QDir(temp.path()).mkpath(folder));
    // These are copies, so changing the path and the name below leaves the fixture's scene as it
    // was.
    VeskTest::SceneCamera first = photos.scene.cameras[0], second = photos.scene.cameras[2];
    const QString firstPath = temp.path() + "/a/photo.jpg", secondPath = temp.path() + "/b/photo.jpg";
    // QFile::copy does not create folders, hence the mkpath calls before it.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(first.imagePath), firstPath));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(second.imagePath), secondPath));
    first.imagePath = firstPath.toStdString();
    second.imagePath = secondPath.toStdString();
    first.name = second.name = "photo.jpg";
    const WorkspaceCameraPtr a = PhotoViewsTest::makeSceneCamera(first, tempFolder);
    const WorkspaceCameraPtr b = PhotoViewsTest::makeSceneCamera(second, tempFolder);
    ASSERT_EQ(a->getName(), b->getName());

    CameraGraphicsScene sceneA(a), sceneB(b);
    // A cache keyed by the camera name alone would hand the first photo to both scenes and fail
    // here.
    EXPECT_NE(sceneA.pixmap().cacheKey(), sceneB.pixmap().cacheKey());
    // Pixels are compared instead of keys, because the copied file and its original have different
    // paths and may be loaded separately.
    EXPECT_EQ(sceneA.pixmap().toImage(), CameraGraphicsScene(photos.cameras[0]).pixmap().toImage());
    EXPECT_EQ(sceneB.pixmap().toImage(), CameraGraphicsScene(photos.cameras[2]).pixmap().toImage());
}

TEST_F(PhotoScenes, CameraWithoutPictureLeavesTheSceneWithoutBackground)
{
    VeskCore::Pointer0<DozuViD::Camera> engine(new DozuViD::Camera);
    engine->setName("missing.jpg");
    // The camera states a valid size although no such file exists, so the empty pixmap below comes
    // from the absent picture and not from a zero size.
    engine->setImagePath((temp.path() + "/missing.jpg").toStdString(), 640, 480);
    const WorkspaceCameraPtr missing(new WorkspaceCamera(engine, nullptr, 0, 0, tempFolder));

    CameraGraphicsScene scene(missing);
    EXPECT_TRUE(scene.pixmap().isNull());
    scene.addRect(0, 0, 10, 5);
    EXPECT_EQ(scene.sceneRect(), scene.itemsBoundingRect()); // none of its own

    GenericCameraGraphicsScene generic(photos.cameras[0]);
    ASSERT_EQ(generic.sceneRect(), QRectF(0, 0, 640, 480));
    // Switching from a real photo has to drop the old pixmap and also the 640 x 480 scene
    // rectangle. If the rectangle stayed, it would differ from the bounds of the small 10 x 5 item
    // added next.
    generic.setCamera(missing);
    EXPECT_TRUE(generic.pixmap().isNull());
    generic.addRect(0, 0, 10, 5);
    EXPECT_EQ(generic.sceneRect(), generic.itemsBoundingRect());
}

TEST_F(PhotoScenes, InteractiveSceneReportsAcceptedButtonsInsideThePhoto)
{
    InteractiveView view;
    view.resize(400, 300);
    view.show();
    view.changeCamera(photos.cameras[0]);
    // The cast succeeds only if the view built its scene through the overridden createScene.
    auto* scene = qobject_cast<InteractiveCameraGraphicsScene*>(view.currentScene());
    ASSERT_TRUE(scene);
    view.fitInView();
    view.zoomOut(); // at the fit already: the whole photo with a margin
    // The circle spans 300 to 340 by 220 to 260, so its centre is (320, 240), the point clicked
    // below. The scene owns the item once it is added.
    auto* item = new PressCounter(300, 220, 40, 40);
    item->setAcceptedMouseButtons(Qt::AllButtons);
    scene->addItem(item);
    QSignalSpy pressed(scene, &InteractiveCameraGraphicsScene::mousePressed);
    QSignalSpy released(scene, &InteractiveCameraGraphicsScene::mouseReleased);

    QWidget* viewport = view.viewport();
    const QPoint onItem = view.mapFromScene(320, 240);
    // The right button is not accepted: nothing reported, the item still
    // gets the press.
    sendMouse(viewport, QEvent::MouseButtonPress, onItem, Qt::RightButton, Qt::RightButton);
    // The release ends the item's mouse grab before the left button is tried.
    sendMouse(viewport, QEvent::MouseButtonRelease, onItem, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(item->presses, 1);

    sendMouse(viewport, QEvent::MouseButtonPress, onItem, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, onItem, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).value<WorkspaceCameraPtr>(), photos.cameras[0]);
    // The position went through whole viewport pixels. At a scale of about 0.6, half a pixel of
    // rounding is some 0.8 scene units, which the tolerance of 2 covers.
    EXPECT_NEAR(pressed.at(0).at(1).toPointF().x(), 320, 2);
    EXPECT_NEAR(pressed.at(0).at(1).toPointF().y(), 240, 2);
    EXPECT_EQ(released.count(), 1);
    // The item got this press too: reporting a press does not take it away from the items.
    EXPECT_EQ(item->presses, 2);

    // Moves are reported while an accepted button is held.
    QSignalSpy moved(scene, &InteractiveCameraGraphicsScene::mouseMoved);
    const QPoint elsewhere = view.mapFromScene(100, 100);
    sendMouse(viewport, QEvent::MouseMove, elsewhere, Qt::NoButton, Qt::NoButton);
    // For a move the held buttons decide, as the button argument is NoButton. Holding only the
    // right one is not enough.
    sendMouse(viewport, QEvent::MouseMove, elsewhere, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(moved.count(), 0);
    sendMouse(viewport, QEvent::MouseMove, elsewhere, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(moved.count(), 1);

    // A press on the margin beside the photo.
    const QPointF outside = view.mapToScene(QPoint(1, 1));
    // Makes sure that viewport pixel (1, 1) really falls beside the photo; otherwise the unchanged
    // count below would prove nothing.
    ASSERT_FALSE(scene->sceneRect().contains(outside));
    sendMouse(viewport, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(1, 1), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(pressed.count(), 1);

    // A scene outside a cameras view reports nothing.
    InteractiveCameraGraphicsScene loose(photos.cameras[0]);
    QSignalSpy loosePressed(&loose, &InteractiveCameraGraphicsScene::mousePressed);
    // No viewport can translate a widget event for this scene, so the scene event is built by
    // hand. The left button and a point inside the photo meet the other conditions, which leaves
    // the absent view as the reason for the silence.
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    press.setScenePos(QPointF(100, 100));
    QApplication::sendEvent(&loose, &press);
    EXPECT_EQ(loosePressed.count(), 0);
}
