// The new-project wizard over the main window: its pages and ids, the
// welcome page's options, and the save question before the open project is
// unloaded (answered by the recording prompts).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/Wizards/ProjectWizardWelcomePage.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

struct ProjectWizardFixture : ::testing::Test, InterfaceTest::WindowFixture {
    ProjectWizardFixture() { makeWindow(); }

    QCheckBox* box(ProjectWizard& wizard, const char* name)
    {
        auto* found = wizard.findChild<QCheckBox*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(ProjectWizardFixture, TheWelcomePageComesFirstUnlessTheParametersAreKnown)
{
    ProjectWizard wizard(window->services(), false, {"a.jpg"});
    EXPECT_EQ(wizard.windowTitle(), "Project Wizard");
    EXPECT_EQ(wizard.wizardStyle(), QWizard::ClassicStyle);
    EXPECT_TRUE(wizard.testOption(QWizard::NoBackButtonOnLastPage));
    EXPECT_TRUE(wizard.testOption(QWizard::NoCancelButtonOnLastPage));
    EXPECT_EQ(wizard.pageIds().welcome, 0);
    EXPECT_EQ(wizard.photos(), QStringList({"a.jpg"}));
    auto* welcome = qobject_cast<ProjectWizardWelcomePage*>(wizard.page(0));
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->styledTitle(), "New Project Wizard");
    EXPECT_EQ(welcome->title(), "<center><font color=#EA9101>New Project Wizard</font></center>");
    EXPECT_EQ(welcome->styledSubTitle(), "Automatic Structure and Motion Extraction");
    // The photos follow; pages of later work are not there yet (-1).
    EXPECT_EQ(wizard.pageIds().photos, 1);
    wizard.restart();
    EXPECT_EQ(wizard.nextId(), wizard.pageIds().photos);

    ProjectWizard known(window->services(), true);
    EXPECT_EQ(known.pageIds().welcome, -1);
    EXPECT_TRUE(known.pageIds().photos == 0 && known.knownCameraParameters());

    // The defaults the pages start from.
    EXPECT_TRUE(wizard.checkOnlineCalibration());
    EXPECT_EQ(wizard.rotationFormat(), 1);
    EXPECT_EQ(wizard.angleAxis1() * 100 + wizard.angleAxis2() * 10 + wizard.angleAxis3(), 12);
    EXPECT_FALSE(wizard.computeDense() || wizard.maskCameras() || wizard.orientationSucceeded());
}

TEST_F(ProjectWizardFixture, WelcomeOptionsEnableTheLaterPhasesInTurn)
{
    settings.setValue("Miravel", "UseMasking", false);
    ProjectWizard wizard(window->services(), false);
    // Built, the page has the masks used.
    EXPECT_TRUE(wizard.editedSettings().getBool("Miravel", "UseMasking"));
    QCheckBox* dense = box(wizard, "ComputeDense");
    QCheckBox* mesh = box(wizard, "ComputeMesh");
    QCheckBox* texture = box(wizard, "ComputeTexture");
    EXPECT_FALSE(mesh->isEnabled());
    EXPECT_FALSE(texture->isEnabled());

    dense->setChecked(true);
    EXPECT_TRUE(mesh->isEnabled());
    EXPECT_FALSE(texture->isEnabled());
    mesh->setChecked(true);
    texture->setChecked(true);
    EXPECT_TRUE(wizard.computeDense() && wizard.computeMesh() && wizard.computeTexture());

    // Unchecking the dense cloud clears and disables the two after it.
    dense->setChecked(false);
    EXPECT_FALSE(mesh->isChecked() || mesh->isEnabled());
    EXPECT_FALSE(texture->isChecked() || texture->isEnabled());
    EXPECT_FALSE(wizard.computeDense() || wizard.computeMesh() || wizard.computeTexture());

    // The two imports exclude each other; unchecking never checks the other.
    QCheckBox* points = box(wizard, "ImportControlPoints");
    QCheckBox* positions = box(wizard, "ImportCameraPositions");
    points->setChecked(true);
    positions->setChecked(true);
    EXPECT_FALSE(points->isChecked());
    EXPECT_TRUE(wizard.importCameraConstraints() && !wizard.importPointConstraints());
    positions->setChecked(false);
    EXPECT_FALSE(points->isChecked() || positions->isChecked());
    EXPECT_FALSE(wizard.importCameraConstraints() || wizard.importPointConstraints());

    // Masks, then the ignore box, then masks off: the ignore box stays
    // checked but disabled, and the orientation ignores the masks.
    QCheckBox* masks = box(wizard, "MaskImages");
    QCheckBox* ignore = box(wizard, "IgnoreMasking");
    masks->setChecked(true);
    EXPECT_TRUE(ignore->isEnabled() && wizard.maskCameras());
    ignore->setChecked(true);
    masks->setChecked(false);
    EXPECT_TRUE(ignore->isChecked());
    EXPECT_FALSE(ignore->isEnabled() || wizard.maskCameras());
    EXPECT_FALSE(wizard.editedSettings().getBool("Miravel", "UseMasking"));

    box(wizard, "CheckOnlineCalibration")->setChecked(false);
    EXPECT_FALSE(wizard.checkOnlineCalibration());

    wizard.restart();
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    const QImage shot = InterfaceTest::screenshot(wizard, "project-wizard-welcome");
    // The orange title is drawn at the top.
    bool orange = false;
    for (int y = 0; y < 60 && !orange; ++y)
        for (int x = 0; x < shot.width() && !orange; ++x) {
            const QColor c = shot.pixelColor(x, y);
            orange = c.red() > 200 && c.green() > 110 && c.green() < 180 && c.blue() < 80;
        }
    EXPECT_TRUE(orange);
}

TEST_F(ProjectWizardFixture, NextAsksToSaveBeforeUnloadingTheProject)
{
    addSampleElements();
    document.setChanged(true);
    ProjectWizard wizard(window->services(), false);
    wizard.restart();
    auto* welcome = qobject_cast<ProjectWizardWelcomePage*>(wizard.currentPage());
    ASSERT_NE(welcome, nullptr);

    // Cancel in the save question: the page and the project stay.
    prompts.buttons.push_back(QMessageBox::Cancel);
    EXPECT_FALSE(welcome->validatePage());
    ASSERT_EQ(prompts.take().size(), 1u);
    EXPECT_EQ(getNumberOfCameras(document, true), 4);

    // Don't save: the project is unloaded.
    prompts.buttons.push_back(QMessageBox::Discard);
    EXPECT_TRUE(welcome->validatePage());
    EXPECT_EQ(prompts.take().size(), 1u);
    EXPECT_EQ(getNumberOfCameras(document, true), 0);
    EXPECT_EQ(document.getNumberOfPointClouds(), 0);

    // Nothing to save: no question.
    EXPECT_TRUE(welcome->validatePage());
    EXPECT_TRUE(prompts.take().empty());
}

TEST_F(ProjectWizardFixture, FromAnExistingProjectThePointImportStartsCheckedAndItsFilesGo)
{
    const QString points2d = path("constraints_2d.txt");
    const QString points3d = path("constraints_3d.txt");
    InterfaceTest::touch(points2d);
    {
        auto wizard = std::make_unique<ProjectWizard>(window->services(), false);
        wizard->setFromExistingProject();
        wizard->setTemporaryConstraintFiles(points2d, points3d);
        wizard->restart();
        EXPECT_TRUE(box(*wizard, "ImportControlPoints")->isChecked());
        EXPECT_FALSE(box(*wizard, "ImportCameraPositions")->isChecked());
        EXPECT_TRUE(wizard->importPointConstraints());
        InterfaceTest::LogRecorder log;
        wizard.reset();
        // The existing file is removed; the missing one is only logged.
        EXPECT_FALSE(QFile::exists(points2d));
        EXPECT_FALSE(log.contains("Could not remove temporary 2D constraint path."));
        EXPECT_TRUE(log.contains("Could not remove temporary 3D constraint path."));
    }
    // A wizard of a new project leaves such files alone.
    InterfaceTest::touch(points2d);
    {
        ProjectWizard wizard(window->services(), false);
        wizard.setTemporaryConstraintFiles(points2d, points3d);
    }
    EXPECT_TRUE(QFile::exists(points2d));
}

} // namespace
