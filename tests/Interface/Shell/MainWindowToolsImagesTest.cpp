// Replacing the project's photos and loading its masks from the Tools
// menu, as a user does it: the menu, the file and folder choices, the
// background work and the one undo step, checked on the project's cameras.
#include <gtest/gtest.h>

#include <fstream>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "DozuViD/Camera.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Common/PhotoRelocation.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "VeskCore/BitArray2d.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"

namespace {

// Scripts a whole user action: a test queues the dialog answers in prompts.files, picks an entry
// with choose(), reads the dialog log back with prompts.take(), and waits for the undo stack
// before it looks at the cameras. The wait matters because the work goes on after the menu click
// has returned.
class ToolsImages_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    ToolsImages_()
    {
        // The sample has to be in the document before its changed flag is cleared below: that call
        // is the change the menu reacts to, and choose() refuses an entry that is still disabled.
        addSampleElements();
        showWindow();
        // The menu follows the first change; the sample is made before it.
        document.setChanged(false);
        context.setProgress(&progress);
    }
    // progress is a member and dies before the WindowFixture base, so the context must let go of
    // its address here or it would keep a dangling pointer during the rest of the teardown.
    ~ToolsImages_() override { context.setProgress(nullptr); }
    ToolsMenu& tools() { return *static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId)); }
    // The key is the entry's bare name, such as "ChangeMasks". Answers must be queued before the
    // call, since the click at the end opens the dialogs. The ASSERT macros need a void function
    // and end only this helper, not the calling test.
    void choose(const QString& key)
    {
        auto* top = window->findChild<QMenu*>("ToolsMenu");
        auto* sub = window->findChild<QMenu*>("ToolsMenu/WorkspaceMenu");
        QAction* entry = tools().action(key);
        ASSERT_TRUE(entry->isVisible() && entry->isEnabled()) << key.toStdString();
        ASSERT_TRUE(VeskTest::openMenu(window->menuBar(), top));
        ASSERT_TRUE(VeskTest::openSubMenu(top, sub));
        // The sub-menu is drawn over the dark 3-D view: its entry is light.
        const QImage shot = InterfaceTest::screenGrab("ToolsWorkspaceMenu_" + key);
        // actionGeometry() is in the sub-menu's coordinates; the grabbed picture is indexed with
        // screen positions, hence the mapping.
        const QPoint at = sub->mapToGlobal(sub->actionGeometry(entry).center());
        if (QGuiApplication::platformName() == "xcb") {
            EXPECT_GT(qGray(shot.pixel(at)), 150) << "the sub-menu is not on the screen";
        }
        ASSERT_TRUE(VeskTest::clickEntry(sub, entry));
    }
    // Photos of the sample's cameras written anew: folder/<name>.<suffix>.
    void writePhotos(const QString& folder, const QString& prefix, const QString& suffix, int scale,
                     std::vector<int> which = {0, 1, 2, 3})
    {
        // QImage::save() does not create folders, so the folder has to exist first. mkpath() also
        // succeeds when it is already there.
        QDir().mkpath(path(folder));
        for (int i : which) {
            // Scale 1 gives 64 x 48, the size the sample's cameras have; scale 2 gives 128 x 96
            // and so forces a rescaled calibration.
            QImage image(64 * scale, 48 * scale, QImage::Format_RGB32);
            image.fill(QColor(200, 40 * i, 90));
            ASSERT_TRUE(image.save(path(QString("%1/%2%3.%4").arg(folder, prefix).arg(i).arg(suffix))));
        }
    }
    std::vector<std::string> photoPaths()
    {
        // The paths come in document order, so two results can be compared element by element.
        std::vector<std::string> out;
        for (const WorkspaceCameraPtr& camera : document.getCameras(false))
            out.push_back(camera->getCamera()->getImagePath());
        return out;
    }
    std::vector<std::string> expected(const QString& folder, const QString& prefix, const QString& suffix)
    {
        // Mirrors the file pattern of writePhotos() for all four cameras, whatever subset was
        // written: ("moved", "photo_", "jpg") ends with moved/photo_3.jpg.
        std::vector<std::string> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(path(QString("%1/%2%3.%4").arg(folder, prefix).arg(i).arg(suffix)).toStdString());
        return out;
    }
    bool waitForSteps(int count)
    {
        // The test is for equality, and the count includes steps that have been undone, so it does
        // not fall back after an undo.
        return VeskTest::processEventsUntil([&] { return document.undoStack()->count() == count; });
    }

    // The context holds this object's address from constructor to destructor.
    InterfaceTest::ProgressRecorder progress;
};

} // namespace

// Only photo_0 is located by hand. Its answer supplies the new folder and the new extension, from
// which the other three files are found without a dialog.
TEST_F(ToolsImages_, PhotosInAnotherFolderWithAnotherExtensionAreFoundAfterTheFirst)
{
    const std::vector<std::string> before = photoPaths();
    writePhotos("moved", "photo_", "jpg", 1);
    // The outer list has one item per dialog, the inner list the paths chosen in that dialog.
    prompts.files = {{path("moved/photo_0.jpg")}};
    choose("ChangeImages");
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"file Locate file photo_0"});
    ASSERT_TRUE(waitForSteps(1));
    EXPECT_EQ(photoPaths(), expected("moved", "photo_", "jpg"));
    EXPECT_EQ(document.getCameras(false).front()->getName(), "photo_0.jpg");
    EXPECT_FALSE(document.getCameras(false).front()->thumbnail().isNull());
    // The new photos have the old size, so the focal length stays at 80.
    EXPECT_EQ(document.getCameras(false).front()->getCamera()->getK()(0, 0), 80.0);
    EXPECT_TRUE(document.isChanged());
    EXPECT_EQ(document.undoStack()->undoText(), "Change Workspace Images");
    // The runner's display: started with an empty bar, then one tick a photo.
    EXPECT_EQ(progress.calls(),
              (std::vector<std::string>{"start:Updating workspace images...", "ticks:Updating workspace images...",
                                        "ticks:Updating workspace images...", "finish"}));

    // One step back gives every camera its photo and name again.
    document.undoStack()->undo();
    EXPECT_EQ(photoPaths(), before);
    EXPECT_EQ(document.getCameras(false).front()->getName(), "photo_0");
}

TEST_F(ToolsImages_, RenamedPhotosAtTwiceTheResolutionRescaleTheCalibration)
{
    // photo_N becomes shot_N: the first located by hand gives the rule.
    writePhotos("renamed", "shot_", "png", 2);
    prompts.files = {{path("renamed/shot_0.png")}};
    choose("ChangeImages");
    // Both dialogs have been shown by the time the click returns; the log is read without waiting
    // for the background work.
    EXPECT_EQ(prompts.take(),
              (std::vector<std::string>{"file Locate file photo_0",
                                        "warning It appears some images have a resolution different from the "
                                        "original ones. Please note that different sensors usually have different "
                                        "calibration parameters and this can lead to incorrect results."}));
    ASSERT_TRUE(waitForSteps(1));
    EXPECT_EQ(photoPaths(), expected("renamed", "shot_", "png"));
    // Camera 2 was found through the rule, not by hand, so this shows that derived photos get a
    // rescaled calibration too.
    const auto camera = document.getCameras(false)[2]->getCamera();
    EXPECT_EQ(camera->getWidth(), 128u);
    EXPECT_EQ(camera->getHeight(), 96u);
    // Width and height both double (128/64 and 96/48), so the focal length goes from 80 to 160 and
    // the principal point lands at the new centre, (64, 48).
    const Eigen::MatrixXd K = camera->getK();
    EXPECT_NEAR(K(0, 0), 160.0, 1e-9);
    EXPECT_NEAR(K(0, 2), 64.0, 1e-9);
    EXPECT_NEAR(K(1, 1), 160.0, 1e-9);
    EXPECT_NEAR(K(1, 2), 48.0, 1e-9);
    // A world point projects where it did, scaled by two.
    document.undoStack()->undo();
    // The matrix is copied while the step is undone, so it still holds the old projection after
    // the redo.
    const Eigen::MatrixXd P0 = document.getCameras(false)[2]->getCamera()->getProjectionMatrix();
    EXPECT_NEAR(document.getCameras(false)[2]->getCamera()->getK()(0, 0), 80.0, 1e-9);
    document.undoStack()->redo();
    const Eigen::MatrixXd P1 = document.getCameras(false)[2]->getCamera()->getProjectionMatrix();
    Eigen::Vector4d X(0.1, 0.2, 0.3, 1.0);
    const Eigen::Vector3d a = P0 * X, b = P1 * X;
    // Projections are homogeneous: dividing by the third component gives pixels and cancels any
    // common factor of the two matrices.
    EXPECT_NEAR(b(0) / b(2), 2 * a(0) / a(2), 1e-6);
    EXPECT_NEAR(b(1) / b(2), 2 * a(1) / a(2), 1e-6);
}

TEST_F(ToolsImages_, CancellingAtTheThirdPhotoChangesNothing)
{
    const std::vector<std::string> before = photoPaths();
    // photo_2 is left out, so the rule finds photo_1 and then has nothing for the third camera.
    writePhotos("partial", "photo_", "jpg", 1, {0, 1, 3});
    // One answer for two dialogs: the second finds the list used up, which counts as cancelling.
    prompts.files = {{path("partial/photo_0.jpg")}};
    choose("ChangeImages");
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"file Locate file photo_0", "file Locate file photo_2"}));
    // There is no step to wait for, so pending events are run first; a step pushed late would then
    // show in the count.
    VeskTest::processPendingEvents();
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_EQ(photoPaths(), before);
    EXPECT_FALSE(document.isChanged());
}

TEST_F(ToolsImages_, AFileWhoseSizeCannotBeReadIsAskedForAgain)
{
    writePhotos("moved", "photo_", "png", 1);
    QFile bad(path("moved/notes.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image");
    // Closing flushes the text to disk before the dialog's answer makes the program read it.
    bad.close();
    prompts.files = {{path("moved/notes.txt")}, {path("moved/photo_0.png")}};
    choose("ChangeImages");
    // The same photo is asked for twice: the text file is rejected and teaches the rule nothing.
    // The .png extension of the second answer is what the other photos use.
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"file Locate file photo_0", "file Locate file photo_0"}));
    ASSERT_TRUE(waitForSteps(1));
    EXPECT_EQ(photoPaths(), expected("moved", "photo_", "png"));
}

TEST(ToolsImagesRule, TheRenamingRuleComesFromTheLocatedFile)
{
    struct Case {
        const char* newName;
        const char* oldName;
        const char* oldPrefix;
        const char* newPrefix;
    };
    // Whether the underscore belongs to the prefix differs between the first two rows, but
    // replacing the old prefix by the new one gives the new name in both: IMG_0001 to DSC_0001,
    // photo_0 to shot_0. Names with nothing in common leave both prefixes empty.
    for (const Case& c : std::vector<Case>{{"DSC_0001", "IMG_0001", "IMG", "DSC"},
                                           {"shot_0", "photo_0", "photo_", "shot_"},
                                           {"IMG_0001", "IMG_0001", "IMG", "IMG"},
                                           {"abc", "xyz", "", ""}}) {
        QString oldPrefix, newPrefix;
        // The new name goes in first, but the old prefix comes out first.
        PhotoRelocation::inferPrefixes(c.newName, c.oldName, oldPrefix, newPrefix);
        EXPECT_EQ(oldPrefix.toStdString(), c.oldPrefix) << c.newName;
        EXPECT_EQ(newPrefix.toStdString(), c.newPrefix) << c.newName;
    }
    PhotoRelocation rule;
    EXPECT_TRUE(rule.candidate("IMG_0002").isEmpty()) << "no folder yet: the user is asked";
    // One located file sets the folder, the extension with its case, and the prefix pair. IMG_0002
    // then becomes DSC + _0002 + .JPG in /data/new.
    rule.learn("/data/new/DSC_0001.JPG", "IMG_0001");
    EXPECT_EQ(rule.candidate("IMG_0002"), "/data/new/DSC_0002.JPG");
    // A name without the old prefix is looked for as it is.
    EXPECT_EQ(rule.candidate("other_7"), "/data/new/other_7.JPG");
    rule.forgetFolder();
    EXPECT_TRUE(rule.candidate("IMG_0003").isEmpty());
}

namespace {

void saveBim(const QString& file, const VeskCore::BitArray2d& mask)
{
    // Binary mode keeps the mask's bytes from being altered by newline translation; the stream
    // closes on return, before the masks are loaded.
    std::ofstream out(file.toStdString(), std::ios::binary);
    ASSERT_TRUE(mask.save(out));
}

} // namespace

TEST_F(ToolsImages_, MasksAreFoundByNameAndSizeAndMarkTheProjectModified)
{
    const QString dir = path("masks");
    QDir().mkpath(dir);
    // photo_0: a .bim and a grey _mask.png; the png comes later and wins.
    VeskCore::BitArray2d full(64, 48);
    // Every bit is set so that the winner can be told apart: at (50, 10) this mask has 1 and the
    // png below has 0.
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            full.set(x, y, true);
    saveBim(dir + "/photo_0.png.bim", full);
    QImage grey(64, 48, QImage::Format_Grayscale8);
    grey.fill(128);
    // The left half gets 129 and the right half stays 128, one value on each side of the
    // threshold.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x)
            grey.setPixel(x, y, qRgb(129, 129, 129));
    ASSERT_TRUE(grey.save(dir + "/photo_0_mask.png"));
    // photo_1: the photo's own name, three channels: a mask (blue above 128).
    QImage rgb(64, 48, QImage::Format_RGB32);
    // As a grey value this blue is about 31, under the threshold, so the photo counts as masked
    // only if the blue channel itself is read.
    rgb.fill(QColor(0, 0, 200));
    ASSERT_TRUE(rgb.save(dir + "/photo_1.png"));
    // photo_2: its own name with an alpha channel: not a mask.
    QImage rgba(64, 48, QImage::Format_ARGB32);
    // Same blue as photo_1 and fully opaque: the alpha channel alone makes the difference.
    rgba.fill(QColor(0, 0, 200, 255));
    ASSERT_TRUE(rgba.save(dir + "/photo_2.png"));
    // photo_3: a mask of another size: ignored.
    QImage small(32, 24, QImage::Format_Grayscale8);
    // White throughout, so nothing but the size can rule it out.
    small.fill(255);
    ASSERT_TRUE(small.save(dir + "/photo_3_mask.png"));

    prompts.files = {{dir}};
    choose("ChangeMasks");
    // take() empties the log, which lets the wait below look for the closing message alone.
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"folder Locate Masks Directory"});
    ASSERT_TRUE(waitForSteps(1));
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !prompts.lines.empty(); })) << "no message";
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"info 2 masks out of 4 imported."});
    EXPECT_TRUE(document.isChanged());
    EXPECT_EQ(document.undoStack()->undoText(), "Change Masks");
    EXPECT_EQ(progress.calls(), (std::vector<std::string>{"start:Updating masks", "ticks:Updating masks",
                                                          "ticks:Updating masks", "finish"}));

    // The camera pointers are kept so that the same cameras can be asked again after the undo.
    const auto cameras = document.getCameras(false);
    const VeskCore::BitArray2d& m0 = cameras[0]->getCamera()->getMask();
    ASSERT_EQ(m0.getWidth(), 64u);
    EXPECT_EQ(m0.get(10, 10), 1) << "129 is in the mask";
    EXPECT_EQ(m0.get(50, 10), 0) << "128 is not";
    EXPECT_EQ(cameras[0]->getCamera()->getUndistortedMask().getWidth(), 64u);
    EXPECT_EQ(cameras[1]->getCamera()->getMask().get(5, 5), 1);
    EXPECT_FALSE(cameras[2]->getCamera()->hasMask());
    EXPECT_FALSE(cameras[3]->getCamera()->hasMask());

    document.undoStack()->undo();
    EXPECT_FALSE(cameras[0]->getCamera()->hasMask());
    EXPECT_FALSE(cameras[1]->getCamera()->hasMask());

    // A folder without masks: the error, no step.
    QDir().mkpath(path("empty"));
    prompts.files = {{path("empty")}};
    choose("ChangeMasks");
    // The log was not emptied after the click, so the folder dialog is its first line and the
    // error its second.
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return prompts.lines.size() >= 2; }));
    EXPECT_EQ(prompts.take(),
              (std::vector<std::string>{"folder Locate Masks Directory",
                                        "error Could not find any mask in the specified folder. A mask has its "
                                        "photo's size and is named after the photo: its name with _mask.png, "
                                        "_mask.jpg, _mask.tif or .bim added (\"view_00.jpg_mask.png\" or "
                                        "\"view_00_mask.png\"), or its base name with an image extension "
                                        "(\"view_00.png\")."}));
    // The undone import still counts, hence 1 and not 0.
    EXPECT_EQ(document.undoStack()->count(), 1);
}

// Masks as the sample scene writes them: the photo's base name with an
// image extension of the mask's own, in a masks folder.
TEST_F(ToolsImages_, MasksNamedAfterThePhotosBaseNameAreTaken)
{
    const QString dir = path("scene-masks");
    QDir().mkpath(dir);
    QImage white(64, 48, QImage::Format_Grayscale8);
    white.fill(255);
    // Three different extensions, none required to match the photo's own; photo_3 gets no file.
    // The name is printed because a failing save points to a missing Qt image plugin for that
    // format.
    for (const char* name : {"photo_0.jpg", "photo_1.tif", "photo_2.bmp"})
        ASSERT_TRUE(white.save(dir + "/" + name)) << name;
    prompts.files = {{dir}};
    choose("ChangeMasks");
    ASSERT_TRUE(waitForSteps(1));
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return prompts.lines.size() >= 2; })) << "no message";
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"folder Locate Masks Directory", "info 3 masks out of 4 imported."}));
    const auto cameras = document.getCameras(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cameras[i]->getCamera()->getMask().get(5, 5), 1) << i;
    EXPECT_FALSE(cameras[3]->getCamera()->hasMask());
}
