// "GPS Coordinates" from the Tools menu over the main window, on a real X
// server: the project's cameras on the map in their coordinate system with
// each one's GPS residual, or the loading text when the project has none.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "Interface/Common/GPSPreviewWidget.h"
#include "Interface/Common/MapWidget.h"
#include "Interface/ControlPoints/GPSCoordinatesDialog.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ToolsMenu.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Output/WktParser.h"
#include "DozuViD/Camera.h"
#include "Workspace/WorkspaceCamera.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

const char* const kUtm33n =
    "PROJCS[\"WGS_1984_UTM_Zone_33N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
    "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_"
    "Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_"
    "Meridian\",15.0],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";

class GpsCoordinatesWindow : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "the map needs a real X server";
        // Three cameras 300 m apart along a road, 100 m up.
        for (int i = 0; i < 3; ++i)
            addCamera(document, PhotoViewsTest::makeSyntheticCamera(
                "IMG_" + std::to_string(i), Eigen::Matrix3d::Identity(), Eigen::Matrix3d::Identity(),
                -Eigen::Vector3d(500000.0 + 300.0 * i, 5000000.0, 100.0)));
        showWindow();
    }

    // Runs the dialog from its slot, or from its menu entry; the check sees
    // it shown.
    void openDialog(const std::function<void(GPSCoordinatesDialog&)>& check, bool fromMenu = false)
    {
        bool ran = false;
        dialogs.onExec = [&](QDialog& d) {
            auto* dialog = dynamic_cast<GPSCoordinatesDialog*>(&d);
            if (!dialog)
                return false;
            ran = true;
            EXPECT_EQ(dialog->windowTitle(), "GPS Coordinates");
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            check(*dialog);
            dialog->close();
            return false;
        };
        if (fromMenu)
            chooseFromSubMenu("ToolsMenu", "ToolsMenu/ControlPointsMenu", "ToolsMenu/GPSCoordinates");
        else
            static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId))->showGPSCoordinatesDialogActionTriggered();
        dialogs.onExec = nullptr;
        EXPECT_TRUE(ran) << "no GPS Coordinates dialog ran";
    }
};

} // namespace

TEST_F(GpsCoordinatesWindow, ShowsTheProjectsCamerasOnTheMap)
{
    document.setProjectionMethod(kUtm33n);
    openDialog([](GPSCoordinatesDialog& dialog) {
        MapWidget* map = dialog.map();
        ASSERT_TRUE(VeskTest::processEventsUntil([map] { return !map->loadingWidget()->isVisible(); }))
            << "the map stayed on its loading text";
        EXPECT_EQ(map->gpsPreview()->cameraCount(), 3);
        EXPECT_EQ(map->pageHtml().count("addMarker( map, markers, 45.1"), 3);
        ASSERT_TRUE(map->isMapShown()) << "the page did not load";
        // Three red pins where the page drew them.
        const auto grab = [map] { return map->screen()->grabWindow(map->winId()).toImage(); };
        const auto pins = [&grab] {
            const QImage now = grab();
            return VeskTest::isUniform(now) ? 0
                                            : VeskTest::countPure(VeskTest::Picture::madeByTheAction(now), qRed);
        };
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return pins() >= 250; })) << "no markers on the screen";
        const VeskTest::Picture shot = VeskTest::grabWindow(dialog);
        ASSERT_TRUE(shot.usable());
        shot.save("gps-coordinates-dialog");
        EXPECT_GT(VeskTest::greySpread(shot), 5.0);
    });
}

// From its entry under Control Points: each camera's GPS residual in the
// project's unit, a dash for a photograph without GPS position.
TEST_F(GpsCoordinatesWindow, TheMenuEntryListsEachCamerasGpsResidualInTheProjectsUnit)
{
    document.setProjectionMethod(kUtm33n);
    document.setUnitOfMeasurement("m");
    // camera.jpg is tagged 46.5 N, 11.25 E, 1200 m; its camera stands 3 m
    // east and 4 m north of that.
    const QString photo = path("tagged.jpg");
    ASSERT_TRUE(InterfaceTest::taggedPhoto("camera.jpg", photo));
    double e = 46.5, n = 11.25;
    WktParser(kUtm33n).geographicToProjected(e, n);
    WorkspaceCameraPtr tagged = PhotoViewsTest::makeSyntheticCamera(
        "TAGGED", Eigen::Matrix3d::Identity(), Eigen::Matrix3d::Identity(), -Eigen::Vector3d(e + 3, n + 4, 1200));
    ASSERT_TRUE(tagged->getCamera()->setImagePath(photo.toStdString(), 640, 480));
    addCamera(document, tagged);
    // A change of the project: the menu follows it.
    document.setChanged(true);
    openDialog(
        [](GPSCoordinatesDialog& dialog) {
            QTreeWidget* rows = dialog.residuals();
            EXPECT_EQ(rows->headerItem()->text(1), "GPS residual (m)");
            EXPECT_EQ(rows->topLevelItemCount(), 4);
            for (int i = 0; i < rows->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = rows->topLevelItem(i);
                EXPECT_EQ(row->text(1), row->text(0) == "TAGGED" ? "5.000" : "-") << row->text(0).toStdString();
            }
            VeskTest::grabWindow(dialog).save("gps-coordinates-residuals");
        },
        true);
}

TEST_F(GpsCoordinatesWindow, WithoutACoordinateSystemTheLoadingTextStays)
{
    openDialog([](GPSCoordinatesDialog& dialog) {
        MapWidget* map = dialog.map();
        QSignalSpy shown(map, &MapWidget::pageShown);
        QApplication::processEvents();
        EXPECT_TRUE(map->pageHtml().isEmpty());
        EXPECT_EQ(map->gpsPreview()->cameraCount(), 0);
        EXPECT_EQ(shown.count(), 0);
        EXPECT_TRUE(map->loadingWidget()->isVisible());
        EXPECT_FALSE(map->gpsPreview()->isVisible());
        const VeskTest::Picture shot = VeskTest::grabWindow(dialog);
        ASSERT_TRUE(shot.usable());
        shot.save("gps-coordinates-dialog-no-system");
    });
}
