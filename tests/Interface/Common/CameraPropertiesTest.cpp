// The camera properties dialog on cameras of a small project: photo and
// mask, position, calibration and statistics, and the camera's removal.
#include <gtest/gtest.h>

#include <cmath>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/CameraPropertiesDialog.h"
#include "Interface/Common/TupleDisplayWidget.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "VeskCore/BitArray2d.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/TempFolder.h"

namespace InterfaceTest {
// MainWindowFixture.cpp: the widget as shown, saved under VESK_SCREENSHOTS.
QImage screenshot(QWidget& widget, const QString& name);
} // namespace InterfaceTest

namespace {

// Returns the texts of a tuple's line edits in the order the child search finds them. A tuple that
// is not found gives the single entry "missing", so a renamed widget fails the comparison instead
// of crashing the test.
QStringList tupleValues(QDialog& dialog, const char* name)
{
    QStringList out;
    auto* tuple = dialog.findChild<TupleDisplayWidget*>(name);
    if (!tuple)
        return {"missing"};
    for (QLineEdit* field : tuple->findChildren<QLineEdit*>())
        out << field->text();
    return out;
}

// The same lookup for a single line edit; "missing" differs from the dialog's own "N/A", so an
// absent widget is not taken for an unavailable value.
QString field(QDialog& dialog, const char* name)
{
    auto* edit = dialog.findChild<QLineEdit*>(name);
    return edit ? edit->text() : QString("missing");
}

// Fixture that builds cameras from real image files in a temporary folder. The folder is declared
// first and so destroyed last, which keeps the photos on disk for as long as the document and the
// cloud exist.
struct CameraProperties : ::testing::Test {
    CameraProperties() : folder("cameraprops") { InterfaceTest::ensureApplication(); }
    // The destructor body runs before the members are destroyed, so the document is cleaned up
    // while the cloud, the context and the photo files still exist.
    ~CameraProperties() override { document.cleanup(); }

    // A 640 x 480 photo on disk; a thumbnail of the same size (left half
    // red, right half green) turned by the display rotation.
    WorkspaceCameraPtr makeCamera(const std::string& name, bool calibrated, float rotation = 0.0f)
    {
        const std::string photo = folder.path(name + ".png");
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::green);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 320; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        // The name always gets ".png" appended, so "IMG_0001.JPG" is written as
        // "IMG_0001.JPG.png". Qt picks the format from that suffix, and PNG is lossless, which
        // lets the tests compare colours exactly. The file must be written before loadImage() is
        // given its path.
        image.save(QString::fromStdString(photo));
        VeskCore::Pointer0<DozuViD::Camera> engine(new DozuViD::Camera);
        engine->setName(name);
        engine->loadImage(photo);
        if (calibrated) {
            VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
            Eigen::MatrixXd K(3, 3);
            // Filled row by row: focals 500 and 510, skew 0.25, optical centre (320, 240). The two
            // focals differ so that swapped fields would show.
            K << 500, 0.25, 320, 0, 510, 240, 0, 0, 1;
            calibration->setK(K);
            // The dialog shows the first, second and fifth values as radial distortion and the
            // third and fourth as tangential.
            calibration->setDistortion(0.1, -0.02, 0.003, 0.004, 0.5);
            engine->setCalibration(calibration);
        }
        engine->setImageRotation(rotation);
        WorkspaceCameraPtr camera(new WorkspaceCamera(engine, nullptr, 0, 0, folder.path("") + "/"));
        // Turned as the element turns its thumbnails.
        QTransform turn;
        turn.rotateRadians(-rotation, Qt::ZAxis);
        // transformed() enlarges the result to hold the whole turned image, so a quarter turn
        // makes the 640 x 480 photo 480 x 640.
        camera->thumbnail() = image.transformed(turn).convertToFormat(QImage::Format_ARGB32);
        return camera;
    }

    // Centre (3, 1234.5678, -0.5) looking along +z, two observations whose
    // recorded pixels lie 5 and 1 pixels from their projections.
    void orient(const WorkspaceCameraPtr& camera)
    {
        auto engine = camera->getCamera();
        const Eigen::Vector3d centre(3, 1234.5678, -0.5);
        engine->setRotation(Eigen::Matrix3d::Identity());
        // The translation is minus the rotation times the centre; with the identity rotation that
        // is just the negated centre. The projection is refreshed after both are set, because the
        // points below are projected with it.
        engine->setTranslation(-centre);
        engine->refreshProjection();
        const Eigen::Vector2d offsets[] = {{3, 4}, {0, 1}};
        for (int i = 0; i < 2; ++i) {
            auto* point = new DozuViD::Point;
            // At z = 10 the points lie 10.5 in front of the centre, which is at z = -0.5.
            point->setPosition(3 + i, 1234.5678 - i, 10);
            cloud->addPoint(point);
            Eigen::Vector2d uv;
            engine->projectPoint(Eigen::Vector3d(3 + i, 1234.5678 - i, 10), uv, false);
            // The recorded pixel is the projection moved by a known offset, so the reprojection
            // error is the offset's length whatever the calibration is: (3, 4) gives 5.
            engine->addPoint(point, uv + offsets[i]);
        }
    }

    VeskTest::TempFolder folder;
    ApplicationContext context;
    WorkspaceDocument document{context};
    VeskCore::Pointer0<DozuViD::PointCloud> cloud{new DozuViD::PointCloud};
};

TEST_F(CameraProperties, ShowsTheCalibrationPositionAndStatisticsOfAnOrientedCamera)
{
    WorkspaceCameraPtr camera = makeCamera("IMG_0001.JPG", true);
    camera->getCamera()->getCalibration()->setCameraMaker("Nikon");
    camera->getCamera()->getCalibration()->setCameraModel("D750");
    orient(camera);
    addCamera(document, camera);
    CameraPropertiesDialog dialog(document);
    EXPECT_EQ(dialog.objectName(), "CameraPropertiesDialog");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    // Before a camera is set, the field reads "N/A"; a camera without observations reads "0"
    // instead.
    EXPECT_EQ(field(dialog, "VisiblePoints"), "N/A");

    dialog.setCamera(camera);
    EXPECT_EQ(dialog.windowTitle(), "IMG_0001.JPG");
    // Right-aligned in four characters; six significant digits.
    EXPECT_EQ(tupleValues(dialog, "Position"), QStringList({"   3", "1234.57", "-0.5"}));
    EXPECT_EQ(tupleValues(dialog, "Resolution"), QStringList({"640", "480"}));
    EXPECT_EQ(tupleValues(dialog, "Focals"), QStringList({"500", "510"}));
    EXPECT_EQ(tupleValues(dialog, "OpticalCenter"), QStringList({"320", "240"}));
    EXPECT_EQ(tupleValues(dialog, "RadialDistortion"), QStringList({"0.1", "-0.02", "0.5"}));
    EXPECT_EQ(tupleValues(dialog, "TangentialDistortion"), QStringList({"0.003", "0.004"}));
    EXPECT_EQ(field(dialog, "Model"), "Nikon D750");
    EXPECT_EQ(field(dialog, "Skew"), "0.25");
    EXPECT_EQ(field(dialog, "VisiblePoints"), "2");
    // The mean of the two offset lengths, (5 + 1) / 2.
    EXPECT_EQ(field(dialog, "MeanReprojectionError"), "3");
    // No mask: no check box; the photo 320 pixels wide.
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("ShowMasked")->isHidden());
    const QPixmap shown = dialog.findChild<QLabel*>("Photo")->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(shown.width(), 320);
    EXPECT_EQ(shown.height(), 240);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = InterfaceTest::screenshot(dialog, "camera-properties");
    // The photo's red half is on the dialog, at its top.
    const QPoint photoAt = dialog.findChild<QLabel*>("Photo")->geometry().center() - QPoint(80, 0);
    // The shown photo is 320 pixels wide, so 80 left of its centre is the middle of the red half.
    // Setting the alpha bits leaves only the colour to compare.
    EXPECT_EQ(shot.pixel(photoAt) | 0xff000000u, qRgb(255, 0, 0));
}

TEST_F(CameraProperties, AnUnorientedCameraShowsNoPositionAndZeroStatistics)
{
    struct Case {
        std::string maker, model;
        bool calibrated;
        QString shownModel;
    };
    const Case cases[] = {
        {"", "", true, "N/A"},
        {"Canon", "", true, "Canon "},
        // Without a calibration the internals are not available.
        {"", "", false, "N/A"},
    };
    // One dialog serves all the rows, so the last one also checks that "N/A" replaces the focals
    // and skew left by the calibrated camera before it.
    CameraPropertiesDialog dialog(document);
    for (const Case& c : cases) {
        WorkspaceCameraPtr camera = makeCamera("loose", c.calibrated);
        // The maker is stored on the calibration, so a camera without one has nowhere to keep it.
        if (c.calibrated)
            camera->getCamera()->getCalibration()->setCameraMaker(c.maker);
        dialog.setCamera(camera);
        EXPECT_EQ(tupleValues(dialog, "Position"), QStringList({"N/A", "N/A", "N/A"}));
        EXPECT_EQ(field(dialog, "VisiblePoints"), "0");
        EXPECT_EQ(field(dialog, "MeanReprojectionError"), "0");
        // Maker and model are joined by a space, which stays when the model is empty: "Canon ".
        // With both empty the field reads "N/A".
        EXPECT_EQ(field(dialog, "Model"), c.shownModel);
        if (!c.calibrated) {
            EXPECT_EQ(tupleValues(dialog, "Focals"), QStringList({"N/A", "N/A"}));
            EXPECT_EQ(field(dialog, "Skew"), "N/A");
        }
    }
}

// Coordinates are those of the shown pixmap, half the photo's size when upright: (40, 120) is
// photo pixel (80, 240). The alpha is forced to opaque to match qRgb().
QRgb shownPixel(QDialog& dialog, int x, int y)
{
    return dialog.findChild<QLabel*>("Photo")->pixmap(Qt::ReturnByValue).toImage().pixel(x, y) | 0xff000000u;
}

TEST_F(CameraProperties, ShowMaskedBlacksThePixelsOutsideTheMaskInThePhotosOrientation)
{
    // The mask keeps the right half of the photo (x >= 320).
    VeskCore::BitArray2d mask(640, 480);
    for (std::uint32_t x = 320; x < 640; ++x)
        for (std::uint32_t y = 0; y < 480; ++y)
            mask.set(x, y, true);
    const QRgb black = qRgb(0, 0, 0);

    CameraPropertiesDialog dialog(document);
    auto* box = dialog.findChild<QCheckBox*>("ShowMasked");

    // Upright: the left half goes black once the box is checked.
    WorkspaceCameraPtr upright = makeCamera("upright", true);
    upright->getCamera()->setMask(mask);
    dialog.setCamera(upright);
    EXPECT_FALSE(box->isHidden());
    EXPECT_NE(shownPixel(dialog, 40, 120), black);
    box->setChecked(true);
    EXPECT_EQ(shownPixel(dialog, 40, 120), black);
    // Shown x = 280 is photo x = 560, inside the mask, so it keeps its green.
    EXPECT_EQ(shownPixel(dialog, 280, 120), qRgb(0, 255, 0));

    // Turned by a quarter: the thumbnail shows the photo's left half at the
    // bottom, and that is what goes black.
    WorkspaceCameraPtr turned = makeCamera("turned", true, static_cast<float>(M_PI / 2));
    turned->getCamera()->setMask(mask);
    // The box is still checked from the upright camera, so setting the new camera must apply the
    // mask without another toggle.
    dialog.setCamera(turned);
    const QImage shown = dialog.findChild<QLabel*>("Photo")->pixmap(Qt::ReturnByValue).toImage();
    ASSERT_EQ(shown.width(), 320);
    // The 480 x 640 thumbnail is shown 320 wide and about 427 high, so the rows are taken 20
    // pixels from each end, well clear of the boundary in the middle.
    EXPECT_EQ(shown.pixel(160, shown.height() - 20) | 0xff000000u, black);
    EXPECT_EQ(shown.pixel(160, 20) | 0xff000000u, qRgb(0, 255, 0));

    // A camera without a mask shows the plain photo, box checked or not.
    WorkspaceCameraPtr plain = makeCamera("plain", true);
    dialog.setCamera(plain);
    EXPECT_TRUE(box->isHidden());
    // The box is hidden but still checked, and the pixel that went black on the upright camera
    // stays red here.
    EXPECT_EQ(shownPixel(dialog, 40, 120), qRgb(255, 0, 0));
}

TEST_F(CameraProperties, TogglingRefreshesEveryFieldAndRemovalHidesTheDialog)
{
    WorkspaceCameraPtr shown = makeCamera("shown", true);
    WorkspaceCameraPtr other = makeCamera("other", true);
    addCamera(document, shown);
    addCamera(document, other);
    CameraPropertiesDialog dialog(document);
    dialog.setCamera(shown);
    dialog.show();

    // A change of the camera appears on the next refresh, a toggle included.
    orient(shown);
    dialog.findChild<QCheckBox*>("ShowMasked")->toggle();
    // The camera had no observations when it was set; the two added by orient() appear only
    // because the toggle reads the camera again.
    EXPECT_EQ(field(dialog, "VisiblePoints"), "2");

    // Removing a camera that is not shown must leave the dialog and its camera alone.
    removeCamera(document, other);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.camera(), shown.get());

    removeCamera(document, shown);
    EXPECT_FALSE(dialog.isVisible());
    // The local pointer still holds the camera, so the dialog lets go because of the removal from
    // the document, not because the object was destroyed.
    EXPECT_EQ(dialog.camera(), nullptr);

    // Shown again first, since the removal had already hidden the dialog and the check below would
    // otherwise pass without setCamera(nullptr) doing anything.
    dialog.show();
    dialog.setCamera(nullptr);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
