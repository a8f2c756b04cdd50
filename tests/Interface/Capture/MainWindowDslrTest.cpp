// Utilities > DSLR remote shooting as a person uses it, on a real X server
// with emulated cameras: the experimental warning, the dialog shown with
// its camera table once a folder is chosen, shoot-all, and "Start new
// project" handing the pictures to the new-project wizard; without a
// camera the dialog says so and no project starts.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "Interface/Capture/DslrDialog.h"
#include "Interface/Shell/DslrTetheredCamera.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/UtilsMenu.h"
#include "Platform/Camera/EmulatedCameraManager.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"

namespace {

class Utils_Dslr : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    Utils_Dslr()
    {
        showWindow();
        // Replaces the start of a project by recording its photos, so the size of the list is the
        // number of projects started.
        menu().setNewProjectTarget([this](const QStringList& photos) { projects.push_back(photos); });
    }
    // The cast relies on the window keeping a UtilsMenu under this id.
    UtilsMenu& menu() { return *static_cast<UtilsMenu*>(window->menu(MainWindow::UtilsMenuId)); }
    void useCameras(std::vector<Platform::EmulatedCameraSetup> bodies)
    {
        // Has to run before the menu entry is chosen. The factory keeps its own copy of the setups
        // and can build a manager from it each time it is called.
        menu().setTetheredCamera(std::make_unique<DslrTetheredCamera>(window->services(), [bodies] {
            return std::make_unique<Platform::EmulatedCameraManager>(bodies);
        }));
    }
    std::vector<QStringList> projects;
};

} // namespace

TEST_F(Utils_Dslr, ShotsOfAllCamerasStartANewProject)
{
    const QString picture = path("source.jpg");
    // A real image, since the test ends by decoding the stored files and checking their size.
    QImage(64, 48, QImage::Format_RGB32).save(picture, "JPG");
    Platform::EmulatedCameraSetup body;
    body.picture = picture.toStdString();
    useCameras({body, body});
    const QString out = path("shots");
    ASSERT_TRUE(QDir().mkpath(out));
    // Both answers are prepared before the menu is used: Ok for the experimental warning, and the
    // folder for the later click on Browse.
    prompts.buttons = {QMessageBox::Ok};
    prompts.files = {{out}};
    // Kept outside the handler so the paths can be compared after the menu call has returned.
    QStringList taken;
    // Stands in for the dialog's modal loop: it does what a person would do and returns whether
    // the dialog was accepted. A dialog of another type is answered with false.
    dialogs.onExec = [&](QDialog& shown) {
        auto* dialog = qobject_cast<DslrDialog*>(&shown);
        if (!dialog)
            return false;
        // The handler has to show the dialog itself. The screenshots need a window that is really
        // on screen, so it waits until the window is exposed.
        dialog->show();
        EXPECT_TRUE(VeskTest::processEventsUntil(
            [&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }));
        const QImage waiting = InterfaceTest::screenshot(*dialog, "dslr-waiting-for-folder");
        QTest::mouseClick(dialog->findChild<QPushButton*>("Browse"), Qt::LeftButton);
        // Checked without waiting, because the folder prompt is answered during the click.
        // isVisible() is meaningful here since the dialog is shown.
        EXPECT_TRUE(dialog->cameraTable()->isVisible());
        const QImage ready = InterfaceTest::screenshot(*dialog, "dslr-cameras-listed");
        EXPECT_GT(VeskTest::changedPixels(VeskTest::Picture::changedFrom(ready, waiting), waiting), 2000)
            << "the camera table is shown";
        QTest::mouseClick(dialog->shootAllButton(), Qt::LeftButton);
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return dialog->imagePaths().size() == 2; }));
        // Read before Ok is clicked, while the dialog is certainly still open.
        taken = dialog->imagePaths();
        QTest::mouseClick(dialog->buttonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        return dialog->result() == QDialog::Accepted;
    };
    chooseFromMenu("UtilsMenu", "UtilsMenu/Dslr");
    // Also fixes the order: the warning comes before the dialog, and the folder is asked for
    // inside it. Shooting and accepting add no further prompt.
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"question Experimental feature warning", "dialog DslrDialog",
                                                        "folder Select output directory"}));
    ASSERT_EQ(projects.size(), 1u);
    // Same paths in the same order as the dialog listed them.
    EXPECT_EQ(projects[0], taken);
    ASSERT_EQ(taken.size(), 2);
    for (const QString& photo : taken)
        EXPECT_EQ(QImage(photo).size(), QSize(64, 48));
}

TEST_F(Utils_Dslr, WithoutACameraTheDialogSaysSo)
{
    useCameras({});
    // Two questions are expected, so two answers are prepared: one for the warning and one for the
    // missing cameras.
    prompts.buttons = {QMessageBox::Ok, QMessageBox::Ok};
    chooseFromMenu("UtilsMenu", "UtilsMenu/Dslr");
    // The missing cameras are reported while the dialog is being built, so that question is
    // recorded before the dialog itself runs.
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"question Experimental feature warning",
                                                        "question No cameras detected!", "dialog DslrDialog"}));
    EXPECT_TRUE(projects.empty());
}
