// The camera thumbnail list: its items (camera handle, tool tip, captioned
// thumbnail), the grid and size hints, the queries and bulk operations by
// camera, highlights, the camera signals, the list beside a photo view, and
// the list's model under the model tester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include "DozuViD/CameraCalibration.h"
#include "Interface/PhotoViews/CViewerWidget.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/PhotoViews/GenericCamerasGraphicsView.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/WorkspaceObject.h"
#include "support/TempFolder.h"

namespace CamerasListTest {

// One flat colour for the photos, so a thumbnail pixel that differs from it was painted by the
// list.
constexpr QRgb photoColour = qRgb(200, 40, 40);

// Cameras of plain photos written to a folder of their own.
struct Photos {
    // The application must exist before a widget or pixmap is made. Tests therefore declare Photos
    // ahead of the list, which also means that the list is destroyed before the folder.
    Photos() : folder("cameraslist") { InterfaceTest::ensureApplication(); }

    // Builds a camera from a real image file. The file is named by a counter and not by the
    // camera, so cameras may share a name and the very long names used below never reach the file
    // system.
    WorkspaceCameraPtr camera(const std::string& name, int width = 64, int height = 48)
    {
        const std::string photo = folder.path(std::to_string(made++) + ".png");
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(photoColour);
        // The file must be written before loadImage reads it. PNG loses nothing, so the colour
        // survives exactly.
        image.save(QString::fromStdString(photo));
        VeskCore::Pointer0<DozuViD::Camera> engine(new DozuViD::Camera);
        engine->setName(name);
        engine->loadImage(photo);
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        Eigen::MatrixXd K(3, 3);
        // Rows of a pinhole matrix whose focal length is the photo's width and whose principal
        // point is its centre: 64 x 48 gives focal length 64 and centre (32, 24).
        K << width, 0, width / 2.0, 0, width, height / 2.0, 0, 0, 1;
        calibration->setK(K);
        engine->setCalibration(calibration);
        return WorkspaceCameraPtr(new WorkspaceCamera(engine, nullptr, 0, 0, folder.path("") + "/"));
    }

    VeskTest::TempFolder folder;
    // Number of the next photo file; it grows with each camera made.
    int made = 0;
};

std::vector<std::string> names(const QList<WorkspaceCameraPtr>& cameras)
{
    std::vector<std::string> result;
    for (const WorkspaceCameraPtr& camera : cameras)
        result.push_back(camera->getName());
    return result;
}

// The thumbnail is stored as a pixmap under the decoration role; it is turned into an image so
// that single pixels can be read.
QImage decoration(const QListWidgetItem* item) { return item->data(Qt::DecorationRole).value<QPixmap>().toImage(); }

// Room the size hints add to the width of the cells. It is read from the running style, because
// these metrics differ between styles.
int spacingWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                            QApplication::style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing); }
int spacingHeight() { return QApplication::style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing); }

} // namespace CamerasListTest

using CamerasListTest::names;
using CamerasListTest::Photos;
using Cameras = QList<WorkspaceCameraPtr>;
using CameraVector = QVector<WorkspaceCameraPtr>;
using Items = QList<QListWidgetItem*>;

TEST(CamerasList, EmptyListThenTheGridOfTheLargestThumbnails)
{
    Photos photos;
    CamerasListWidget list;
    // Attached while the list is still empty, so that it watches the later inserts and the clear.
    // In fatal mode the first inconsistency ends the run.
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(list.thumbnailBoundingBox(), QSize(0, 0));
    EXPECT_EQ(list.sizeHint(), QSize(CamerasListTest::spacingWidth(), CamerasListTest::spacingHeight()));
    EXPECT_TRUE(list.allCameras().isEmpty());
    EXPECT_TRUE(list.selectedCameras<CameraVector>().isEmpty());
    EXPECT_TRUE(list.hiddenCameras<Items>().isEmpty());
    EXPECT_FALSE(list.firstCamera());
    EXPECT_FALSE(list.lastCamera());
    EXPECT_FALSE(list.currentCamera());
    // A row that does not exist, negative or past the end, gives a null camera.
    EXPECT_FALSE(list.camera(0));
    EXPECT_FALSE(list.camera(-1));
    EXPECT_EQ(list.indexOfCamera(photos.camera("a")), -1);

    // A landscape and a portrait photo: the grid takes the width of one and
    // the height of the other.
    QSignalSpy boxes(&list, &CamerasListWidget::thumbnailBoundingBoxChanged);
    list.addCamera(photos.camera("wide", 64, 48));
    list.addCamera(photos.camera("tall", 48, 64));
    // Photos are scaled into 180 x 180 with their proportions kept: 64 x 48 grows by 180 / 64 =
    // 2.8125, and 48 x 2.8125 = 135.
    EXPECT_EQ(list.item(0)->sizeHint(), QSize(180, 135));
    EXPECT_EQ(list.item(1)->sizeHint(), QSize(135, 180));
    EXPECT_EQ(list.thumbnailBoundingBox(), QSize(180, 180));
    EXPECT_EQ(list.gridSize(), QSize(180, 180));
    // The box went from empty to 180 x 135 with the first camera, and to 180 x 180 with the
    // second.
    EXPECT_EQ(boxes.count(), 2);

    QSignalSpy rows(&list, &CamerasListWidget::preferredThumbnailsPerRowChanged);
    list.setPreferredThumbnailsPerRow(0);
    EXPECT_EQ(rows.count(), 0) << "0 is 1, which it was";
    list.setPreferredThumbnailsPerRow(3);
    list.setPreferredThumbnailsPerColumn(2);
    // Three cells across and two down: 3 x 180 = 540 and 2 x 180 = 360, plus the style's spacing.
    EXPECT_EQ(list.sizeHint(), QSize(540 + CamerasListTest::spacingWidth(), 360 + CamerasListTest::spacingHeight()));
    // The minimum is a single cell, whatever the preferred counts are.
    EXPECT_EQ(list.minimumSizeHint(),
              QSize(180 + CamerasListTest::spacingWidth(), 180 + CamerasListTest::spacingHeight()));
    // Values below 1 are raised to 1. Coming from 3 this is a real change, hence the second
    // signal.
    list.setPreferredThumbnailsPerRow(-4);
    EXPECT_EQ(list.preferredThumbnailsPerRow(), 1);
    EXPECT_EQ(rows.count(), 2);

    // An invalid size changes nothing; a new one rebuilds every thumbnail.
    list.setThumbnailSize(-1, 100);
    // The width of -1 rejects the whole call; the valid height of 100 is not taken either.
    EXPECT_EQ(list.thumbnailSize(), QSize(180, 180));
    list.setThumbnailSize(90, 90);
    // At 90 x 90 the shorter side is 48 x 90 / 64 = 67.5, which is expected as 67.
    EXPECT_EQ(list.item(0)->sizeHint(), QSize(90, 67));
    EXPECT_EQ(list.item(1)->sizeHint(), QSize(67, 90));
    EXPECT_EQ(list.gridSize(), QSize(90, 90));

    // Clearing resets the box and tells no camera change.
    QSignalSpy current(&list, &CamerasListWidget::currentCameraChanged);
    // A current row is needed here, or clear would have no current camera to lose and the
    // unchanged count below would mean nothing.
    list.setCurrentRow(1);
    ASSERT_EQ(current.count(), 1);
    list.clear();
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(list.thumbnailBoundingBox(), QSize(0, 0));
    EXPECT_EQ(list.gridSize(), QSize(0, 0));
}

// Null handles get no row, while a camera given twice gets two.
TEST(CamerasList, ItemsHoldTheirCameraInRowOrder)
{
    Photos photos;
    CamerasListWidget list;
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const WorkspaceCameraPtr p = photos.camera("P"), q = photos.camera("Q"), r = photos.camera("R"),
                             s = photos.camera("S");
    list.addCameras(Cameras{WorkspaceCameraPtr(), s});
    // Inserting at row 0 keeps the order of the inserted cameras and pushes S down to row 3.
    list.insertCameras(0, Cameras{p, q, r});
    EXPECT_EQ(names(list.allCameras()), (std::vector<std::string>{"P", "Q", "R", "S"}));
    list.insertCamera(4, p);
    EXPECT_EQ(list.count(), 5) << "the same camera is listed again";
    // P now stands in rows 0 and 4; the search gives the first of them.
    EXPECT_EQ(list.indexOfCamera(p), 0);
    EXPECT_EQ(list.lastCamera(), p);
    EXPECT_EQ(list.firstCamera(), p);

    const QListWidgetItem* item = list.item(3);
    // The whole flag word is compared, so a flag gained or lost fails here. The bulk operations
    // test starts from the same value.
    EXPECT_EQ(int(item->flags()), 161);
    // The item carries its camera as a WorkspaceObject under this data role; going back through
    // that type must give the very same handle.
    const WorkspaceObject held(item->data(289));
    ASSERT_TRUE(held.isCamera());
    EXPECT_EQ(held.toCamera(), s);
    EXPECT_EQ(item->toolTip().toStdString(), s->getCamera()->getImagePath());
    // The item has no text of its own, since the name is painted into the thumbnail.
    EXPECT_TRUE(item->text().isEmpty());
    EXPECT_EQ(CamerasListWidget::camera(item), s);
    EXPECT_FALSE(CamerasListWidget::camera(static_cast<QListWidgetItem*>(nullptr)));

    // Both rows of P become current in turn; the last stays.
    QSignalSpy current(&list, &CamerasListWidget::currentCameraChanged);
    list.setCurrentCamera(p);
    EXPECT_EQ(list.currentRow(), 4);
    ASSERT_EQ(current.count(), 2);
    EXPECT_EQ(current.at(1).at(0).value<WorkspaceCameraPtr>(), p);
    // A camera that is not listed leaves the current row where it was.
    list.setCurrentCamera(photos.camera("not listed"));
    EXPECT_EQ(list.currentRow(), 4);

    // Replacing the cameras tells no change of the current camera for the
    // items it removes, only the box's reset and growth.
    QSignalSpy boxes(&list, &CamerasListWidget::thumbnailBoundingBoxChanged);
    // Forgets the two changes recorded above, so that the next check counts setCameras alone.
    current.clear();
    list.setCameras(CameraVector{q});
    EXPECT_EQ(current.count(), 0);
    // The box ends at 180 x 135, where it began, yet both steps are signalled. Listeners therefore
    // see the empty box in between.
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.at(0).at(0).toSize(), QSize(0, 0));
    EXPECT_EQ(boxes.at(1).at(0).toSize(), QSize(180, 135));
}

// The calls mix camera lists, camera vectors and item lists, so the different container forms are
// exercised along with the operations.
TEST(CamerasList, BulkOperationsSetTheListedRowsAndTheOthersTheOtherWay)
{
    Photos photos;
    CamerasListWidget list;
    // Two rows have to be selected at the same time further down, which a single selection mode
    // would not allow.
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    const Cameras all{photos.camera("A"), photos.camera("B"), photos.camera("C")};
    list.setCameras(all);
    const Cameras b{all[1]};
    // Taken after setCameras, which replaces the items; a pointer fetched before it would belong
    // to an item already removed.
    const Items bItem{list.item(1)};

    // Several queries ask for the opposite state, such as the hidden rows after showing none, so
    // the rows not named in the call are checked too.
    struct Case {
        const char* name;
        std::function<void()> apply;
        std::function<Cameras()> query;
        std::vector<std::string> expected;
    } cases[] = {
        {"showOnly B", [&] { list.showOnlyCameras(b); }, [&] { return list.visibleCameras(); }, {"B"}},
        {"showOnly none", [&] { list.showOnlyCameras(Cameras()); }, [&] { return list.hiddenCameras(); },
         {"A", "B", "C"}},
        {"hideOnly B", [&] { list.hideOnlyCameras(CameraVector{all[1]}); }, [&] { return list.visibleCameras(); },
         {"A", "C"}},
        {"hideOnly none", [&] { list.hideOnlyCameras(Items()); }, [&] { return list.visibleCameras(); },
         {"A", "B", "C"}},
        {"enableOnly B", [&] { list.enableOnlyCameras(bItem); }, [&] { return list.disabledCameras(); }, {"A", "C"}},
        {"enableOnly none", [&] { list.enableOnlyCameras(Cameras()); }, [&] { return list.disabledCameras(); },
         {"A", "B", "C"}},
        {"disableOnly B", [&] { list.disableOnlyCameras(b); }, [&] { return list.enabledCameras(); }, {"A", "C"}},
        {"disableOnly none", [&] { list.disableOnlyCameras(CameraVector()); },
         [&] { return list.enabledCameras(); }, {"A", "B", "C"}},
        {"selectOnly A C", [&] { list.selectOnlyCameras(Cameras{all[2], all[0]}); },
         [&] { return list.selectedCameras(); }, {"A", "C"}},
        {"selectOnly none", [&] { list.selectOnlyCameras(CameraVector()); },
         [&] { return list.unselectedCameras(); }, {"A", "B", "C"}},
    };
    // The cases share one list and their order matters. "showOnly none" hides everything, so
    // "hideOnly B" must bring A and C back, not merely hide B. In the same way "disableOnly B"
    // starts from three disabled rows.
    for (const Case& c : cases) {
        c.apply();
        EXPECT_EQ(names(c.query()), c.expected) << c.name;
    }
    // The other container forms give the same rows.
    list.disableOnlyCameras(b);
    EXPECT_EQ(list.enabledCameras<CameraVector>().size(), 2);
    // Item lists come in row order too, and hold the list's own items.
    EXPECT_EQ(list.enabledCameras<Items>(), (Items{list.item(0), list.item(2)}));
    EXPECT_EQ(list.disabledCameras<Items>(), bItem);
    // Only the enabled flag moves.
    EXPECT_EQ(int(list.item(1)->flags()), 161 & ~int(Qt::ItemIsEnabled));
}

TEST(CamerasList, ThumbnailsAreCaptionedAndHighlightsReplaceEachOther)
{
    Photos photos;
    CamerasListWidget list;
    const std::string tail = "_0042.jpg";
    // Both long names have 80 digits and the 9 characters of the tail, far too wide for a
    // thumbnail of 180 pixels. They differ in the digit alone.
    list.addCameras(Cameras{photos.camera("a"), photos.camera(std::string(80, '3') + tail),
                            photos.camera(std::string(80, '8') + tail)});

    // The caption: white text on a half-dark box at the bottom, the photo
    // untouched above it.
    const QImage plain = CamerasListTest::decoration(list.item(0));
    // The pixel positions below assume this size, so the test stops if it is different.
    ASSERT_EQ(plain.size(), QSize(180, 135));
    EXPECT_EQ(plain.pixel(90, 40), CamerasListTest::photoColour);
    int white = 0, dark = 0;
    // The window covers rows 100 to 122 and columns 60 to 119, the middle of the caption, where
    // the short name stands.
    for (int y = 100; y < 135 - 12; ++y)
        for (int x = 60; x < 120; ++x) {
            const QRgb c = plain.pixel(x, y);
            white += qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
            // Black at half opacity over (200, 40, 40) gives about (100, 20, 20); the margin of 3
            // allows for rounding.
            dark += std::abs(qRed(c) - 100) <= 3 && std::abs(qGreen(c) - 20) <= 3;
        }
    // Low thresholds are enough to show that text and box are there, without depending on the
    // font's exact shapes.
    EXPECT_GT(white, 5);
    EXPECT_GT(dark, 5);

    // Long names lose their start: both captions begin alike (the
    // ellipsis) and end alike (the shared tail), yet differ. Digits are
    // equally wide, so both texts stand in the same place.
    const QImage xs = CamerasListTest::decoration(list.item(1)), ms = CamerasListTest::decoration(list.item(2));
    // The height is 135 - 14 - 100 = 21, so the rectangle covers rows 100 to 120 and columns 12 to
    // 167.
    const QRect caption(12, 100, 156, 135 - 14 - 100);
    // Cuts the caption's rows from column from up to, but not including, column to. Images compare
    // pixel by pixel.
    auto columns = [&](const QImage& image, int from, int to) {
        return image.copy(from, caption.y(), to - from, caption.height());
    };
    // The full width must differ, because the digits next to the ellipsis differ; without this
    // check two blank captions would pass the next two.
    EXPECT_NE(columns(xs, 12, 168), columns(ms, 12, 168));
    EXPECT_EQ(columns(xs, 12, 30), columns(ms, 12, 30));
    EXPECT_EQ(columns(xs, 140, 168), columns(ms, 140, 168));

    // Fill and frame; then the frame alone, which drops the fill.
    const QColor frame(0, 255, 0), fill(0, 0, 255, 128);
    list.highlightCamera(list.camera(0), CamerasListWidget::HighlightFrame | CamerasListWidget::HighlightFill, frame,
                         fill);
    QImage lit = CamerasListTest::decoration(list.item(0));
    // Columns 2 and 177 lie equally far inside the left and right edges of a 180 pixel image. The
    // frame is opaque, so its colour is matched exactly.
    EXPECT_EQ(lit.pixel(2, 60), frame.rgb());
    EXPECT_EQ(lit.pixel(177, 60), frame.rgb());
    // The fill is half transparent and mixes with the photo, so the test asks for a change and not
    // for a certain colour.
    EXPECT_NE(lit.pixel(90, 40), CamerasListTest::photoColour);
    list.highlightItem(list.item(0), CamerasListWidget::HighlightFrame, frame, QColor());
    lit = CamerasListTest::decoration(list.item(0));
    EXPECT_EQ(lit.pixel(2, 60), frame.rgb());
    // The exact photo colour is back, so the second highlight was drawn on a clean thumbnail and
    // not on top of the first.
    EXPECT_EQ(lit.pixel(90, 40), CamerasListTest::photoColour);
    EXPECT_EQ(CamerasListTest::decoration(list.item(1)), xs) << "other items keep theirs";
    // A null item must be accepted without effect.
    list.highlightItem(nullptr, CamerasListWidget::HighlightFrame, frame, QColor());

    list.highlightCameras(Items{list.item(1), list.item(2)}, CamerasListWidget::HighlightFrame, frame, QColor());
    // Item 0 still has its frame from before, so clearing has to reach all three rows and not just
    // the two highlighted last.
    list.clearHighlights();
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(CamerasListTest::decoration(list.item(row)).pixel(2, 60), CamerasListTest::photoColour) << row;
}

TEST(CamerasList, ClicksComeBackCarryingTheirCamera)
{
    Photos photos;
    CamerasListWidget list;
    list.setCameras(Cameras{photos.camera("A"), photos.camera("B")});
    // Wide enough for two cells of 180 side by side, with a margin left over: (410, 210) lies to
    // the right of and below both.
    list.resize(420, 220);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy clicked(&list, &CamerasListWidget::cameraClicked);
    QSignalSpy pressed(&list, &CamerasListWidget::cameraPressed);
    QSignalSpy doubled(&list, &CamerasListWidget::cameraDoubleClicked);
    QSignalSpy current(&list, &CamerasListWidget::currentCameraChanged);
    const QPoint onB = list.visualItemRect(list.item(1)).center();
    EXPECT_EQ(list.cameraAt(onB), list.camera(1));
    EXPECT_FALSE(list.cameraAt(410, 210));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onB);
    // A double click brings presses of its own and may bring clicks, so those spies are asked for
    // at least one entry, while the double click signal must come exactly once.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, onB);
    ASSERT_GE(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<WorkspaceCameraPtr>(), list.camera(1));
    EXPECT_EQ(pressed.at(0).at(0).value<WorkspaceCameraPtr>(), list.camera(1));
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.at(0).at(0).value<WorkspaceCameraPtr>(), list.camera(1));
    ASSERT_GE(current.count(), 1);
    // The current camera may change more than once on the way, so the last change is the one
    // compared.
    EXPECT_EQ(current.last().at(0).value<WorkspaceCameraPtr>(), list.camera(1));
    EXPECT_EQ(list.currentCamera(), list.camera(1));
}

// The list beside the view drives it: the scene shown is that of the current camera.
TEST(CamerasList, ViewerShowsTheListsCurrentCamera)
{
    Photos photos;
    CViewerWidget viewer;
    const WorkspaceCameraPtr a = photos.camera("A"), b = photos.camera("B", 30, 40);
    viewer.setCameras(CameraVector{a, WorkspaceCameraPtr(), b});
    // The null handle in the middle gets no row.
    EXPECT_EQ(viewer.camerasList()->count(), 2);
    viewer.setCurrentCamera(b);
    ASSERT_NE(viewer.view()->scene(), nullptr);
    // The scene has the size of the photo in pixels, 30 x 40, and not that of its thumbnail.
    EXPECT_EQ(viewer.view()->scene()->sceneRect(), QRectF(0, 0, 30, 40));
    // Two cameras are listed but the view holds one scene, so being listed is not enough to make
    // one.
    EXPECT_EQ(viewer.view()->scenes().size(), 1);
    viewer.setCameras(Cameras{a});
    // The viewer was showing B, which is no longer listed; the scene must now be A's, with A's
    // size.
    viewer.setCurrentCamera(a);
    EXPECT_EQ(viewer.view()->scene()->sceneRect(), QRectF(0, 0, 64, 48));
}
