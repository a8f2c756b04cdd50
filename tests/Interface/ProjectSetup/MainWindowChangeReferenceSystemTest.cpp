// "Change Coordinate Reference System" from the Tools menu over the main
// window: an unknown code is refused naming it, a UTM zone's neighbour and
// a state plane in US survey feet convert the project to the millimetre of
// cs2cs as one undoable step each, a local project is only named once the
// user confirms that its coordinates are not converted; the docks show the
// project's system.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "Interface/Common/CoordinateSystemLabel.h"
#include "Interface/ControlPoints/ControlPointsDock.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/ProjectSetup/ChangeReferenceSystemDialog.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ProjectDock.h"
#include "Interface/Shell/UserDialogs.h"
#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "Output/EpsgCode.h"
#include "Output/WktParser.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/DatumShiftSystems.h"
#include "support/ExternalTools.h"
#include "support/PixelChecks.h"
#include "support/TempFolder.h"

#include <functional>
#include <sstream>

namespace {

QString zoneText(int code) { return QString::fromStdString(EpsgCode::utmZoneText(code)); }

class ChangeReferenceSystem_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    ChangeReferenceSystem_()
    {
        // Three cameras near the meridian between zones 11 and 12, 100 m up.
        const WktParser zone11(EpsgCode::utmZoneText(32611));
        for (int i = 0; i < 3; ++i) {
            double e = 34.0 + 0.001 * i, n = -114.02 + 0.0015 * (i % 2);
            zone11.geographicToProjected(e, n);
            centres.emplace_back(e, n, 100.0 + i);
            addCamera(document, PhotoViewsTest::makeSyntheticCamera("IMG_" + std::to_string(i),
                                                                    Eigen::Matrix3d::Identity(),
                                                                    Eigen::Matrix3d::Identity(), -centres.back()));
        }
        document.setUnitOfMeasurement("m");
        showWindow();
    }
    ~ChangeReferenceSystem_() override { document.cleanup(); }

    // Runs the dialog from the menu: each text typed in turn and OK pressed
    // (atOk called just before); whether it was accepted at the end.
    bool changeTo(const QStringList& texts, QString* shownSystem = nullptr,
                  const std::function<void(ChangeReferenceSystemDialog&)>& atOk = {})
    {
        bool accepted = false;
        dialogs.onExec = [&](QDialog& d) {
            auto* dialog = dynamic_cast<ChangeReferenceSystemDialog*>(&d);
            if (!dialog)
                return false;
            EXPECT_EQ(dialog->windowTitle(), "Change Coordinate Reference System");
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            if (shownSystem)
                *shownSystem = dialog->currentSystem()->text();
            for (const QString& text : texts) {
                dialog->systemText()->setText(text);
                if (atOk)
                    atOk(*dialog);
                QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            }
            accepted = dialog->result() == QDialog::Accepted;
            return accepted;
        };
        chooseFromSubMenu("ToolsMenu", "ToolsMenu/ControlPointsMenu", "ToolsMenu/ChangeReferenceSystem");
        dialogs.onExec = nullptr;
        return accepted;
    }
    Eigen::Vector3d centreOf(int i) const
    {
        return document.getCameras(true)[i]->getCamera()->getCenter();
    }
    QString projectDockText() const
    {
        return window->findChild<ProjectDock*>()->coordinateSystemLabel()->text();
    }

    std::vector<Eigen::Vector3d> centres;
};

} // namespace

TEST_F(ChangeReferenceSystem_, AUtmZoneConvertsTheProjectAsOneUndoableStepAndAnUnknownCodeIsRefused)
{
    document.setProjectionMethod(zoneText(32611));
    EXPECT_EQ(projectDockText(), "Coordinate system: WGS 84 / UTM zone 11N (EPSG:32611), unit: m");
    EXPECT_EQ(window->findChild<ControlPointsDock*>()->coordinateSystemLabel()->text(), projectDockText());
    prompts.take();

    QString shown;
    const int resets = viewport.resets;
    EXPECT_TRUE(changeTo({"EPSG:4326", "EPSG:32612"}, &shown));
    EXPECT_EQ(viewport.resets, resets + 1) << "the converted project fills the view";
    EXPECT_EQ(shown, "WGS 84 / UTM zone 11N (EPSG:32611)");
    const std::vector<std::string> lines = prompts.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "dialog ChangeReferenceSystemDialog");
    bool refused = false;
    for (const std::string& line : lines)
        refused = refused || (line.rfind("warning The coordinate system EPSG:4326 cannot be used", 0) == 0);
    EXPECT_TRUE(refused) << lines.back();

    EXPECT_EQ(document.projectionMethod(), zoneText(32612));
    EXPECT_EQ(document.unitOfMeasurement(), "m");
    ASSERT_EQ(document.undoStack()->count(), 1);
    const WktParser zone11(EpsgCode::utmZoneText(32611)), zone12(EpsgCode::utmZoneText(32612));
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
        double e = centres[i].x(), n = centres[i].y();
        zone11.projectedToGeographic(e, n);
        zone12.geographicToProjected(e, n);
        worst = std::max(worst, (centreOf(i) - Eigen::Vector3d(e, n, centres[i].z())).norm());
    }
    std::cout << "zone 11N to 12N: worst camera " << worst * 1000 << " mm from its direct conversion" << std::endl;
    EXPECT_LT(worst, 1e-3);
    EXPECT_EQ(projectDockText(), "Coordinate system: WGS 84 / UTM zone 12N (EPSG:32612), unit: m");

    document.undoStack()->undo();
    EXPECT_EQ(document.projectionMethod(), zoneText(32611));
    for (int i = 0; i < 3; ++i)
        EXPECT_LT((centreOf(i) - centres[i]).norm(), 1e-6) << i;
    EXPECT_EQ(projectDockText(), "Coordinate system: WGS 84 / UTM zone 11N (EPSG:32611), unit: m");
}

TEST_F(ChangeReferenceSystem_, ALocalProjectIsOnlyNamedAndWellKnownTextThatDoesNotParseIsRefused)
{
    EXPECT_EQ(projectDockText(), "Coordinate system: Local coordinates, unit: m");
    EXPECT_FALSE(changeTo({"PROJCS[\"nothing\""}));
    bool refused = false;
    for (const std::string& line : prompts.take())
        refused = refused || line.rfind("warning The coordinate system \"PROJCS[\"nothing\"\" cannot be used", 0) == 0;
    EXPECT_TRUE(refused);
    EXPECT_EQ(document.undoStack()->count(), 0);

    prompts.buttons.push_back(QMessageBox::Yes);
    EXPECT_TRUE(changeTo({"32611"}));
    EXPECT_EQ(document.projectionMethod(), zoneText(32611));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(centreOf(i), centres[i]) << "named, not moved";
    EXPECT_EQ(document.undoStack()->count(), 1);
}

// A project oriented from photos alone (cameras 2.858 apart, no system)
// given a system in US survey feet under "Or convert into": the real
// question box says that its coordinates are neither converted nor in
// feet, and No leaves the project as it was with the dialog open; Yes
// names the system on coordinates that stay as they were.
TEST_F(ChangeReferenceSystem_, ALocalProjectIsNamedOnlyOnceTheUserConfirmsItsCoordinatesAreNotConverted)
{
    const Eigen::Vector3d local[] = {{0, 0, 0}, {2.858, 0, 0}, {5.1, 0.7, 0.2}};
    for (int i = 0; i < 3; ++i) {
        centres[std::size_t(i)] = local[i];
        document.getCameras(true)[i]->getCamera()->setTranslation(-local[i]);
    }
    ASSERT_EQ(document.projectionMethod(), "");
    prompts.take();

    // Qt's own box over the dialog, seen on the screen, answered No.
    UserDialogs real;
    context.setPrompts(&real);
    QString boxText;
    ChangeReferenceSystemDialog* dialog = nullptr;
    QRect area;
    QImage before;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        driver.stop();
        boxText = box->text() + "\n" + box->informativeText();
        // The screen around the dialog under X; elsewhere the box as it
        // paints itself.
        const VeskTest::Picture shot =
            QGuiApplication::platformName() == "xcb"
                ? VeskTest::Picture::changedFrom(
                      dialog->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(),
                      before)
                : VeskTest::Picture::madeByTheAction(box->grab().toImage());
        EXPECT_TRUE(shot.usable());
        shot.save("change-system-local-project");
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(changeTo({"EPSG:2230"}, nullptr, [&](ChangeReferenceSystemDialog& shown) {
        dialog = &shown;
        area = shown.frameGeometry().adjusted(-200, -100, 200, 250);
        before = shown.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        driver.start();
    })) << "No keeps the dialog open";
    context.setPrompts(&prompts);
    EXPECT_TRUE(boxText.contains("no position in any coordinate system")) << boxText.toStdString();
    EXPECT_TRUE(boxText.contains("not converted into NAD83 / California zone 6 (ftUS) (EPSG:2230) and are not in its "
                                 "unit (ft)"))
        << boxText.toStdString();
    EXPECT_EQ(document.projectionMethod(), "");
    EXPECT_EQ(document.unitOfMeasurement(), "m");
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_EQ(projectDockText(), "Coordinate system: Local coordinates, unit: m");

    prompts.buttons.push_back(QMessageBox::Yes);
    ASSERT_TRUE(changeTo({"EPSG:2230"}));
    bool asked = false;
    for (const std::string& line : prompts.take())
        asked = asked || line.rfind("question The project has no position in any coordinate system", 0) == 0;
    EXPECT_TRUE(asked);
    EXPECT_EQ(ProjectCoordinateSystem::epsgCode(document.projectionMethod()), 2230);
    EXPECT_EQ(document.unitOfMeasurement(), "ft");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(centreOf(i), centres[std::size_t(i)]) << "named, not moved";
    EXPECT_EQ(document.undoStack()->count(), 1);
}

// The Herz-Jesus portal's project as the batch job oriented it from its
// eight photographs alone (kept by tools.BatchMeshesHerzJesusManifold),
// given a system in US survey feet: No leaves it local, Yes names the
// system on cameras that stay where they were.
TEST_F(ChangeReferenceSystem_, TheHerzJesusProjectFromItsPhotosAloneIsNamedOnlyOnceTheUserConfirms)
{
    const QString project = qEnvironmentVariable("VESK_HERZ_JESUS_PROJECT");
    if (project.isEmpty() || !QFileInfo::exists(project))
        GTEST_SKIP() << "VESK_HERZ_JESUS_PROJECT names no project: run it through ctest, after "
                        "tools.BatchMeshesHerzJesusManifold";
    ASSERT_TRUE(document.load(project, false));
    ASSERT_EQ(document.projectionMethod(), "");
    ASSERT_EQ(document.getCameras(true).size(), 8u);
    std::vector<Eigen::Vector3d> loaded;
    for (int i = 0; i < 8; ++i)
        loaded.push_back(centreOf(i));
    const int steps = document.undoStack()->count();
    const QString unit = document.unitOfMeasurement(), shown = projectDockText();
    EXPECT_TRUE(shown.startsWith("Coordinate system: Local coordinates")) << shown.toStdString();
    prompts.take();

    prompts.buttons.push_back(QMessageBox::No);
    EXPECT_FALSE(changeTo({"EPSG:2230"})) << "No keeps the dialog open";
    bool asked = false;
    for (const std::string& line : prompts.take())
        asked = asked || line.rfind("question The project has no position in any coordinate system", 0) == 0;
    EXPECT_TRUE(asked);
    EXPECT_EQ(document.projectionMethod(), "");
    EXPECT_EQ(document.unitOfMeasurement(), unit);
    EXPECT_EQ(document.undoStack()->count(), steps);
    EXPECT_EQ(projectDockText(), shown);

    prompts.buttons.push_back(QMessageBox::Yes);
    ASSERT_TRUE(changeTo({"EPSG:2230"}));
    EXPECT_EQ(ProjectCoordinateSystem::epsgCode(document.projectionMethod()), 2230);
    EXPECT_EQ(document.unitOfMeasurement(), "ft");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(centreOf(i), loaded[std::size_t(i)]) << "named, not moved";
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
}

namespace {

// cs2cs from one system to another over "x y z" points.
std::vector<Eigen::Vector3d> changeCs2cs(const std::string& from, const std::string& to,
                                         const std::vector<Eigen::Vector3d>& points)
{
    std::ostringstream lines;
    lines.precision(17);
    for (const Eigen::Vector3d& p : points)
        lines << p.x() << " " << p.y() << " " << p.z() << "\\n";
    int status = 0;
    const std::string output =
        VeskTest::runCommand("printf -- '" + lines.str() + "' | cs2cs -f %.10f " + from + " " + to, status);
    std::vector<Eigen::Vector3d> result;
    std::istringstream in(output);
    double x = 0, y = 0, z = 0;
    std::string line;
    while (std::getline(in, line))
        if (std::istringstream(line) >> x >> y >> z)
            result.emplace_back(x, y, z);
    return result;
}

} // namespace

TEST_F(ChangeReferenceSystem_, IntoUsSurveyFeetAndBackEveryCameraFollowsCs2csAndUndoGivesBackThePoses)
{
    int status = 0;
    VeskTest::runCommand("command -v cs2cs", status);
    if (status != 0)
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    // The cameras over Riverside (UTM 11N, California zone 6), turned, at
    // about 1040 m; one without a place yet.
    const WktParser zone11(EpsgCode::utmZoneText(32611));
    const Eigen::Matrix3d turn = Eigen::AngleAxisd(0.3, Eigen::Vector3d(0.2, 0.1, 1).normalized()).toRotationMatrix();
    for (int i = 0; i < 3; ++i) {
        double e = 33.95 + 0.002 * i, n = -117.39 + 0.003 * (i % 2);
        zone11.geographicToProjected(e, n);
        centres[std::size_t(i)] = Eigen::Vector3d(e, n, 1040.0 + 7 * i);
        DozuViD::Camera& camera = *document.getCameras(true)[i]->getCamera();
        camera.setRotation(turn);
        camera.setTranslation(-(turn * centres[std::size_t(i)]));
    }
    addCamera(document, PhotoViewsTest::makeSyntheticCamera("IMG_late", Eigen::Matrix3d::Identity(),
                                                            Eigen::Matrix3d::Identity(),
                                                            Eigen::Vector3d::Constant(std::nan(""))));
    document.setProjectionMethod(zoneText(32611));
    std::vector<Eigen::MatrixXd> rotations;
    std::vector<Eigen::VectorXd> translations;
    for (int i = 0; i < 3; ++i) {
        rotations.push_back(document.getCameras(true)[i]->getCamera()->getRotation());
        translations.push_back(document.getCameras(true)[i]->getCamera()->getTranslation());
    }

    ASSERT_TRUE(changeTo({"EPSG:2230"}));
    EXPECT_EQ(projectDockText(), "Coordinate system: NAD83 / California zone 6 (ftUS) (EPSG:2230), unit: ft");
    EXPECT_EQ(document.unitOfMeasurement(), "ft");
    const std::vector<Eigen::Vector3d> feet = changeCs2cs("EPSG:32611", "EPSG:2230", centres);
    ASSERT_EQ(feet.size(), 3u);
    const double usFoot = 1200.0 / 3937.0;
    for (int i = 0; i < 3; ++i) {
        // cs2cs keeps the height in metres; the project's is in feet.
        const Eigen::Vector3d expected(feet[std::size_t(i)].x(), feet[std::size_t(i)].y(),
                                       feet[std::size_t(i)].z() / usFoot);
        EXPECT_LT((centreOf(i) - expected).norm() * usFoot, 1e-3) << i;
    }

    ASSERT_TRUE(changeTo({"EPSG:32611"}));
    EXPECT_EQ(document.unitOfMeasurement(), "m");
    for (int i = 0; i < 3; ++i)
        EXPECT_LT((centreOf(i) - centres[std::size_t(i)]).norm(), 1e-3) << i;
    ASSERT_EQ(document.undoStack()->count(), 2);

    document.undoStack()->undo();
    document.undoStack()->undo();
    EXPECT_EQ(document.projectionMethod(), zoneText(32611));
    EXPECT_EQ(document.unitOfMeasurement(), "m");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(document.getCameras(true)[i]->getCamera()->getRotation(), rotations[std::size_t(i)]) << i;
        EXPECT_EQ(document.getCameras(true)[i]->getCamera()->getTranslation(), translations[std::size_t(i)]) << i;
    }
}

// Well-known text with its own datum shift (TOWGS84) typed into the dialog:
// the cameras land where cs2cs puts them with the same text, the project
// keeps the text as given through a save and a load, and converts back out
// of it as cs2cs does.
TEST_F(ChangeReferenceSystem_, ADatumShiftTypedAsTextConvertsAsCs2csAndIsKeptThroughASave)
{
    int status = 0;
    VeskTest::runCommand("command -v cs2cs", status);
    if (status != 0)
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    const VeskTest::DatumShiftSystem shifted = VeskTest::datumShiftSystems()[0];
    const WktParser zone11(EpsgCode::utmZoneText(32611));
    for (int i = 0; i < 3; ++i) {
        double e = shifted.lat + 0.002 * i, n = shifted.lon + 0.003 * (i % 2);
        zone11.geographicToProjected(e, n);
        centres[std::size_t(i)] = Eigen::Vector3d(e, n, shifted.h + 7 * i);
        DozuViD::Camera& camera = *document.getCameras(true)[i]->getCamera();
        camera.setTranslation(-centres[std::size_t(i)]);
    }
    document.setProjectionMethod(zoneText(32611));

    ASSERT_TRUE(changeTo({QString::fromStdString(shifted.wkt)}));
    EXPECT_EQ(document.projectionMethod().toStdString(), shifted.wkt);
    EXPECT_EQ(projectDockText(), "Coordinate system: UTM 11N on a custom datum, unit: m");
    const std::vector<Eigen::Vector3d> expected = changeCs2cs("EPSG:32611", "'" + shifted.wkt + "'", centres);
    ASSERT_EQ(expected.size(), 3u);
    std::vector<Eigen::Vector3d> moved;
    for (int i = 0; i < 3; ++i) {
        moved.push_back(centreOf(i));
        EXPECT_LT((moved.back() - expected[std::size_t(i)]).norm(), 1e-3) << i;
        // The shift moves the cameras by hundreds of metres.
        EXPECT_GT((moved.back() - centres[std::size_t(i)]).norm(), 300.0) << i;
    }

    VeskTest::TempFolder folder("crs");
    settings.setValue("Application", "SaveImagesAsPaths", true);
    const QString path = QString::fromStdString(folder.path("shifted.cvn"));
    ASSERT_TRUE(document.save(path, true, false));
    document.cleanup();
    ASSERT_TRUE(document.load(path, true));
    EXPECT_EQ(document.projectionMethod().toStdString(), shifted.wkt);

    ASSERT_TRUE(changeTo({"EPSG:32611"}));
    const std::vector<Eigen::Vector3d> back = changeCs2cs("'" + shifted.wkt + "'", "EPSG:32611", moved);
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT((centreOf(i) - back[std::size_t(i)]).norm(), 1e-3) << i;
}

// A project converted into a system far from it gets a warning naming the
// system's area of use; the change is made all the same.
TEST_F(ChangeReferenceSystem_, AProjectOutsideTheTargetsAreaOfUseIsWarnedOf)
{
    document.setProjectionMethod(zoneText(32611));
    prompts.take();
    ASSERT_TRUE(changeTo({"EPSG:25832"}));
    bool warned = false;
    for (const std::string& line : prompts.take())
        warned = warned || line.rfind("warning 3 of 3 positions lie outside the area of use of ETRS89 / UTM zone 32N "
                                      "(EPSG:25832) (Europe between 6°E and 12°E",
                                      0) == 0;
    EXPECT_TRUE(warned);
    EXPECT_EQ(document.undoStack()->count(), 1);
}

// A system whose own datum shift leads to NAD27 converts the project, and
// the user is told that the files for other programs hold no shift.
TEST_F(ChangeReferenceSystem_, AShiftToAnotherSystemThanWgs84IsWarnedOf)
{
    document.setProjectionMethod(zoneText(32611));
    prompts.take();
    ASSERT_TRUE(changeTo({QString::fromStdString(VeskTest::boundToAnotherSystem("NAD27"))}));
    bool warned = false;
    for (const std::string& line : prompts.take())
        warned = warned || (line.rfind("warning ", 0) == 0 &&
                            line.find("Its datum shift leads to NAD27, not to WGS 84: the files for other programs "
                                      "hold no datum shift.") != std::string::npos);
    EXPECT_TRUE(warned);
    EXPECT_EQ(document.undoStack()->count(), 1);
}
