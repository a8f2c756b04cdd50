// The tethered shooting dialog without a screen, on emulated cameras: the
// folder choice that unlocks shooting, shoot-all storing each camera's
// picture under its generated name, the checks that keep shoot-all from
// firing, propagation, failures reported in the log, and the paths that
// imagePaths() keeps.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include "Interface/Capture/DslrDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Platform/Camera/EmulatedCameraManager.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/ConditionWait.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using Platform::EmulatedCamera;
using Platform::EmulatedCameraManager;
using Platform::EmulatedCameraSetup;

namespace {

// Opens in binary mode so the comparison with the source picture is byte for byte. A file that
// cannot be opened yields an empty string, which then fails the comparison.
std::string dslrFileBytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DslrDialog_ : public ::testing::Test {
protected:
    // The members below are built before this body runs, so no widget can be a member here; the
    // dialogs are made inside the tests, once the application exists.
    DslrDialog_() { InterfaceTest::ensureApplication(); }

    // Two bodies by default; the setups are changed before open().
    std::vector<EmulatedCameraSetup> setups()
    {
        EmulatedCameraSetup first;
        first.description = "Body One";
        first.picture = picture;
        // The second body starts as a copy, so both cameras deliver the same picture. The first
        // keeps the emulated defaults for aperture and shutter, which the propagation test expects
        // as 5.6 and 125.
        EmulatedCameraSetup second = first;
        second.description = "Second Body Mark";
        second.iso = "800";
        second.aperture = "11";
        second.shutter = "500";
        return {first, second};
    }
    std::unique_ptr<DslrDialog> open(std::vector<EmulatedCameraSetup> bodies)
    {
        // The factory holds its own copy of the setups, so it does not depend on this function's
        // parameter.
        auto dialog = std::make_unique<DslrDialog>(InterfaceServices(document), [bodies] {
            return std::make_unique<EmulatedCameraManager>(bodies);
        });
        // Takes away what was recorded while the dialog was built, so a later check sees just its
        // own prompts.
        prompts.take();
        return dialog;
    }
    // Chooses the output folder through Browse.
    void chooseFolder(DslrDialog& dialog, const QString& folder)
    {
        // The answer has to be in place before the button signal, because the prompt is answered
        // while that signal is handled.
        prompts.files = {{folder}};
        dialog.findChild<QPushButton*>("Browse")->pressed();
    }
    EmulatedCamera& body(DslrDialog& dialog, unsigned i)
    {
        // The cast holds because the dialogs in these tests get an EmulatedCameraManager from
        // their factory. The index counts from 0, while file names and log messages count from 1:
        // body 0 is "cam1" and "Camera ID 1". The reference is used only while the dialog lives.
        return *static_cast<EmulatedCameraManager&>(dialog.cameraManager()).emulatedCamera(i);
    }
    QPushButton* rowButton(DslrDialog& dialog, const QString& name)
    {
        // Row buttons are found by object name with the row counted from 0, as in "Shoot0". An
        // unknown name gives null, which the callers would dereference.
        return dialog.cameraTable()->findChild<QPushButton*>(name);
    }

    // The order of these members matters: the picture is written from dir and jpeg, the context
    // takes the settings and prompts, and the document takes the context. Destruction runs in
    // reverse, so the folder outlives them all.
    VeskTest::TempFolder dir{"dslr"};
    // 4 + 3000 + 2 = 3006 bytes. The filler is not image data, so the tests compare bytes and
    // never decode it.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, 'p') + "\xFF\xD9";
    const std::string picture = dir.write("source.jpg", jpeg);
    // Only names the folder; a test that needs it to exist creates it first.
    const QString out = QString::fromStdString(dir.path("out"));
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
};

} // namespace

TEST_F(DslrDialog_, WithoutCamerasItSaysSoAndClosesRejected)
{
    // Built directly instead of through open(), which would take away the prompt checked next.
    DslrDialog dialog(InterfaceServices(document), [] { return std::make_unique<EmulatedCameraManager>(
                                                            std::vector<EmulatedCameraSetup>{}); });
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"question No cameras detected!"});
    // The reject is posted during construction and waits until exec() runs its event loop. Were it
    // not delivered, this call would block the test.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected) << "the posted reject ends its own loop";
    EXPECT_TRUE(dialog.imagePaths().isEmpty());
}

TEST_F(DslrDialog_, OnlyAWritableFolderUnlocksShooting)
{
    ASSERT_TRUE(QDir().mkpath(out));
    auto dialog = open(setups());
    EXPECT_EQ(dialog->windowTitle(), "DSLR remote shooting");
    ASSERT_EQ(dialog->cameraTable()->rowCount(), 2);
    EXPECT_EQ(dialog->cameraTable()->item(1, 0)->text(), "Second Body Mark");
    EXPECT_EQ(dialog->cameraTable()->item(1, 1)->text(), "800");
    EXPECT_EQ(dialog->cameraTable()->item(1, 2)->text(), "11");
    EXPECT_EQ(dialog->cameraTable()->item(1, 3)->text(), "500");

    const QString notAFolder = QString::fromStdString(dir.write("file.txt", "x"));
    // An empty name, a plain file and a folder that does not exist. They come before the valid
    // choice, so each one is checked against a dialog that is still locked.
    for (const QString& refused : {QString(), notAFolder, out + "/missing"}) {
        SCOPED_TRACE(refused.toStdString());
        chooseFolder(*dialog, refused);
        EXPECT_TRUE(dialog->outputDirectoryEdit()->text().isEmpty());
        EXPECT_FALSE(dialog->shootAllButton()->isEnabled());
        // isHidden() is used because the dialog itself is never shown; isVisible() would be false
        // for its children in either state.
        EXPECT_TRUE(dialog->cameraTable()->isHidden());
        EXPECT_TRUE(dialog->buttonBox()->isHidden());
    }
    chooseFolder(*dialog, out);
    EXPECT_EQ(dialog->outputDirectoryEdit()->text(), out);
    EXPECT_TRUE(dialog->shootAllButton()->isEnabled());
    EXPECT_FALSE(dialog->cameraTable()->isHidden());
    EXPECT_EQ(dialog->buttonBox()->button(QDialogButtonBox::Ok)->text(), "Start new project");
}

TEST_F(DslrDialog_, ShootAllStoresEveryCamerasPictureUnderItsName)
{
    ASSERT_TRUE(QDir().mkpath(out));
    auto dialog = open(setups());
    chooseFolder(*dialog, out);
    // Set before shooting, since the card counts below expect each picture to be gone from its
    // camera after the transfer.
    dialog->autoDeleteCheckBox()->setChecked(true);
    dialog->shootAllButton()->click();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog->imagePaths().size() == 2; }));
    // The cameras' pictures arrive in either order.
    QStringList paths = dialog->imagePaths();
    // Sorting puts cam1 before cam2, so one index fits the path, the name pattern and the camera.
    paths.sort();
    // Spaces in the description become underscores: "Second Body Mark" on the second camera gives
    // "cam2_Second_Body_Mark_", followed by the date and the time down to the second.
    const QRegularExpression names[] = {
        QRegularExpression("^cam1_Body_One_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.jpg$"),
        QRegularExpression("^cam2_Second_Body_Mark_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.jpg$")};
    for (int i = 0; i < 2; ++i) {
        const QFileInfo info(paths[i]);
        EXPECT_EQ(info.absolutePath(), out);
        EXPECT_TRUE(names[i].match(info.fileName()).hasMatch()) << info.fileName().toStdString();
        EXPECT_EQ(dslrFileBytes(paths[i]), jpeg);
        EXPECT_EQ(body(*dialog, i).cardPictureCount(), 0u) << "deleted from the card";
    }

    // Two pictures of one camera within a second both stay.
    rowButton(*dialog, "Shoot0")->click();
    rowButton(*dialog, "Shoot0")->click();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog->imagePaths().size() == 4; }));
    // removeDuplicates() returns how many entries it dropped, so 0 means that all four paths
    // differ even where the time in the name is the same.
    EXPECT_EQ(dialog->imagePaths().removeDuplicates(), 0);

    // A file deleted outside the program drops out; the order stays.
    const QStringList arrived = dialog->imagePaths();
    // Removing the second of four leaves entries before and after the gap, so the comparison also
    // catches a changed order. No events are processed in between: the list has to be right on the
    // next call.
    ASSERT_TRUE(QFile::remove(arrived[1]));
    QStringList expected = arrived;
    expected.removeAt(1);
    EXPECT_EQ(dialog->imagePaths(), expected);
}

TEST_F(DslrDialog_, ShootAllFiresNothingUnlessEveryCameraIsReady)
{
    ASSERT_TRUE(QDir().mkpath(out));
    std::vector<EmulatedCameraSetup> bodies = setups();
    // Only the second camera lacks a card, yet the first must not fire either. Readiness therefore
    // has to be settled for all cameras before the first shot.
    bodies[1].hasCard = false;
    auto dialog = open(bodies);
    chooseFolder(*dialog, out);
    dialog->shootAllButton()->click();
    // Lets anything already queued by the click run, so that a late shot would show in the counts.
    QCoreApplication::processEvents();
    EXPECT_EQ(body(*dialog, 0).shotCount(), 0);
    EXPECT_EQ(body(*dialog, 1).shotCount(), 0);
    EXPECT_TRUE(dialog->imagePaths().isEmpty());
}

TEST_F(DslrDialog_, PropagationCopiesTheSettingsTheSourceCanGive)
{
    std::vector<EmulatedCameraSetup> bodies = setups();
    // The source has no usable ISO but does have the other two values. The second body should keep
    // ISO 800, while its aperture goes from 11 to 5.6 and its shutter from 500 to 125.
    bodies[0].iso = Platform::kUnknownSetting;
    auto dialog = open(bodies);
    VeskTest::LogCapture log;
    // No folder has been chosen, so propagation must work without one.
    rowButton(*dialog, "Propagate0")->click();
    EmulatedCamera& other = body(*dialog, 1);
    EXPECT_EQ(other.isoSpeed(), "800") << "an automatic ISO is not copied";
    EXPECT_EQ(other.aperture(), "5.6");
    EXPECT_EQ(other.shutterSpeed(), "125");
    EXPECT_TRUE(log.contains("Propagation complete!"));
    EXPECT_EQ(dialog->cameraTable()->item(1, 2)->text(), "5.6") << "the table shows the new settings";
}

TEST_F(DslrDialog_, FailuresAreLoggedAndNothingIsRecorded)
{
    ASSERT_TRUE(QDir().mkpath(out));
    auto dialog = open(setups());
    EmulatedCamera& first = body(*dialog, 0);
    VeskTest::LogCapture log;

    // A picture arriving before a folder is chosen stays on the card.
    ASSERT_TRUE(first.shoot());
    // The shot was fired on the camera itself, not through the dialog, and its picture arrives
    // through the event loop, hence the wait.
    ASSERT_TRUE(VeskTest::processEventsUntil(
        [&] { return log.contains("WARNING: image not saved on PC. Destination path not writable or not set."); }));
    EXPECT_EQ(first.cardPictureCount(), 1u);
    EXPECT_TRUE(dialog->imagePaths().isEmpty());

    chooseFolder(*dialog, out);
    // Arms one failure for the next operation, so it is set again before each click. A refused
    // shot is logged during the click itself and needs no wait, unlike the two failures after it.
    first.failNext(EmulatedCamera::Failure::ShootRefused);
    rowButton(*dialog, "Shoot0")->click();
    EXPECT_TRUE(log.contains(
        "could not take picture from Camera ID 1 - check if the camera unexpectedly turned off."));

    first.failNext(EmulatedCamera::Failure::LostMidCapture);
    rowButton(*dialog, "Shoot0")->click();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] {
        return log.contains("Camera communication error detected. You should probably restart the DSLR utility.");
    }));

    // A download that breaks off leaves no file and no path.
    first.failNext(EmulatedCamera::Failure::FetchBreaks);
    rowButton(*dialog, "Shoot0")->click();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return log.contains("could not download the picture"); }));
    EXPECT_TRUE(dialog->imagePaths().isEmpty());
    // An empty folder also shows that the picture from before the folder choice was not fetched
    // afterwards.
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(dialog->cameraTable()->isHidden()) << "still usable";
}
