// "Change Coordinate Reference system" from the Tools menu over the main
// window: an unknown code is refused naming it, a UTM zone's neighbour
// converts the project to the millimetre as one undoable step, a local
// project is only named; the docks show the project's system.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "Interface/Common/CoordinateSystemLabel.h"
#include "Interface/ControlPoints/ControlPointsDock.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/ProjectSetup/ChangeReferenceSystemDialog.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ProjectDock.h"
#include "Output/EpsgCode.h"
#include "Output/WktParser.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocumentKinds.h"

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

    // Runs the dialog from the menu: each text typed in turn and OK pressed;
    // whether it was accepted at the end.
    bool changeTo(const QStringList& texts, QString* shownSystem = nullptr)
    {
        bool accepted = false;
        dialogs.onExec = [&](QDialog& d) {
            auto* dialog = dynamic_cast<ChangeReferenceSystemDialog*>(&d);
            if (!dialog)
                return false;
            EXPECT_EQ(dialog->windowTitle(), "Change Coordinate Reference system");
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            if (shownSystem)
                *shownSystem = dialog->currentSystem()->text();
            for (const QString& text : texts) {
                dialog->systemText()->setText(text);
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
    EXPECT_TRUE(changeTo({"EPSG:4326", "EPSG:32612"}, &shown));
    EXPECT_EQ(shown, "WGS 84 / UTM zone 11N (EPSG:32611)");
    const std::vector<std::string> lines = prompts.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "dialog ChangeReferenceSystemDialog");
    bool refused = false;
    for (const std::string& line : lines)
        refused = refused || (line.rfind("warning Unknown EPSG code \"EPSG:4326\"", 0) == 0);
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
        refused = refused || line.rfind("warning The coordinate system \"PROJCS[\"nothing\"\" is not", 0) == 0;
    EXPECT_TRUE(refused);
    EXPECT_EQ(document.undoStack()->count(), 0);

    EXPECT_TRUE(changeTo({"32611"}));
    EXPECT_EQ(document.projectionMethod(), zoneText(32611));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(centreOf(i), centres[i]) << "named, not moved";
    EXPECT_EQ(document.undoStack()->count(), 1);
}
