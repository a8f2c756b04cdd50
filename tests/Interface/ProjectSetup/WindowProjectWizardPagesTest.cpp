// The new-project wizard's input pages, in the wizard over the main window
// with the recording prompts: the photo list (counts, texts, duplicates,
// drops, unreadable files, abort), the calibration page (EXIF groups,
// assignment, add, modify, clone, the drone software's marks, the online
// lookup against a local stub) and the presets pages (the shipped presets,
// applying one, the last choice, none found). The photos are the rendered
// object ring's, with retagged copies where another camera is needed.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Interface/Wizards/WizardEditedSettings.h"
#include "Interface/ProjectSetup/Calibration/AddIntrinsicParameterDialog.h"
#include "Interface/ProjectSetup/Calibration/CalibrationsComboBox.h"
#include "Interface/ProjectSetup/Calibration/CalibrationsTableWidget.h"
#include "Interface/ProjectSetup/Calibration/IntrinsicParametersEditor.h"
#include "Interface/ProjectSetup/Calibration/ModifyIntrinsicParameterDialog.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/ProjectSetup/ProjectWizardAddPhotosPage.h"
#include "Interface/ProjectSetup/ProjectWizardCalibrationPageLite.h"
#include "Interface/ProjectSetup/ProjectWizardPresetsPage.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "InterfaceCore/InstallRegistry.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/NetworkMessageManager.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/PixelChecks.h"
#include "support/RenderedScene.h"

namespace {

using CameraPtr = ProjectWizard::CameraPtr;
using Editor = IntrinsicParametersEditor;

// Texts compared as UTF-8, so that failures read.
std::string pagesText(const QString& text) { return text.toStdString(); }
// Joining gives one string per list, so a single comparison covers number, order and text, and a
// failure prints both lists whole: {"a", "b"} becomes "a | b".
std::string pagesText(const QStringList& texts) { return texts.join(" | ").toStdString(); }

// The page's orange title is drawn at the top of the shot.
bool hasOrangeTitle(const QImage& shot)
{
    // Only the top 60 rows are searched, so orange further down the page doesn't count. The second
    // bound covers shots that are shorter than that; an empty image has height 0 and gives false.
    for (int y = 0; y < 60 && y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A band around orange, wide enough for smoothed letter edges: (255, 140, 0) passes,
            // while white fails on blue, yellow (255, 255, 0) on green being too high and red
            // (255, 0, 0) on green being too low.
            if (c.red() > 200 && c.green() > 110 && c.green() < 180 && c.blue() < 80)
                return true;
        }
    return false;
}

// Records the progress calls; presses abort after the given number of
// photos (0: never); holds the run after holdAfter photos until release().
class PagesProgressDisplay : public InterfaceTest::ProgressRecorder {
public:
    // Must run on another thread than the test's when a hold is asked for: the test thread polls
    // isHeld() and calls release() while this call waits. The base's update is not called, so
    // these calls show in the counter only.
    void update(const char*) override
    {
        // The increment's own result is compared, so a call acts on exactly one number. Counting
        // starts at 1, which is why 0 in abortAfter or holdAfter matches no call. The count runs
        // on over later loads unless a test sets it back to 0.
        const int done = ++updates;
        if (done == abortAfter && bar)
            bar->pressAbort();
        if (done == holdAfter) {
            // The lock is taken before held is set, so the test sees the hold only through the
            // mutex. The wait gives the mutex up while sleeping, which lets isHeld() and release()
            // in, and the condition keeps a spurious wake-up from ending the hold.
            std::unique_lock<std::mutex> lock(mHold);
            held = true;
            mReleased.wait(lock, [this] { return !held; });
        }
    }
    // Ends a hold that has already begun. Called too early it has no effect, because the later
    // update sets held again and then waits; a test therefore waits for isHeld() before calling
    // it.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mHold);
            held = false;
        }
        // Notified after the lock's scope has closed, so the woken thread can take the mutex at
        // once.
        mReleased.notify_all();
    }
    bool isHeld()
    {
        std::lock_guard<std::mutex> lock(mHold);
        return held;
    }
    // Not owned. The fixture sets it before a load can start; while it is null the abort is
    // skipped.
    ProgressBarQt* bar = nullptr;
    // Atomic because the run counts on its thread while the test reads the value or sets it back
    // to 0.
    std::atomic<int> updates{0};
    // A plain int, so change it only while no run is going on; holdAfter beside it is atomic.
    int abortAfter = 0;
    std::atomic<int> holdAfter{0};

private:
    std::mutex mHold;
    std::condition_variable mReleased;
    // Guarded by mHold: read and write it only with the mutex held.
    bool held = false;
};

// The order of the bases matters. They are constructed as listed, and WizardEditedSettings takes
// the settings that the window fixture before it has set up.
struct WizardPagesFixture : ::testing::Test, InterfaceTest::WindowFixture, WizardEditedSettings {
    WizardPagesFixture() : WizardEditedSettings(settings)
    {
        // The bar and the display are tied together and put into the context before the window is
        // made, so the window finds the progress in place from the start.
        display.bar = &progress;
        progress.setDisplay(&display);
        context.setProgress(&progress);
        makeWindow();
    }
    // The progress member is destroyed before the base classes, where the context lives, so the
    // context must let go of the pointer here or it would dangle during the rest of the teardown.
    ~WizardPagesFixture() override { context.setProgress(nullptr); }

    // A small photograph written under the name.
    QString smallPhoto(const QString& name)
    {
        const QString to = path(name);
        // Names such as "a/b.jpg" need their folder first, as saving an image does not create one.
        QDir().mkpath(QFileInfo(to).absolutePath());
        // The pixels are left unset, since only a readable JPEG of 64 x 48 is wanted. EXPECT is
        // used because gtest's ASSERT macros return without a value and so don't compile in a
        // function that returns one.
        EXPECT_TRUE(QImage(64, 48, QImage::Format_RGB32).save(to, "JPG")) << to.toStdString();
        return to;
    }

    // The first photos of the scene in its own order, named view_00.jpg, view_01.jpg and so on. A
    // scene with fewer cameras than count gives a shorter list, without a failure here.
    static QStringList scenePhotos(int count)
    {
        const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
        QStringList out;
        for (int i = 0; i < count && i < int(scene.cameras.size()); ++i)
            out << QString::fromStdString(scene.cameras[i].imagePath);
        return out;
    }

    // A copy of the photo under the name, retagged with exiftool.
    QString retagged(const QString& photo, const QString& name, const QStringList& tags)
    {
        const QString to = path(name);
        QDir().mkpath(QFileInfo(to).absolutePath());
        // QFile::copy doesn't overwrite, so a file left under the name would make the next step
        // fail.
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(photo, to)) << name.toStdString();
        // The copy takes over the source's permissions. A read-only scene photo would otherwise
        // give a copy that exiftool can't be relied on to rewrite.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        // Without tags this is a plain copy, and exiftool is not started.
        if (!tags.isEmpty()) {
            QProcess exiftool;
            // Each tag is one argument, so "-Model=Other Cam" needs no quotes for its blank, and a
            // tag with nothing after the equals sign is deleted from the copy. The overwrite
            // option keeps exiftool from leaving a backup file beside the photo.
            exiftool.start("exiftool", QStringList{"-q", "-overwrite_original"} + tags + QStringList{to});
            // A program that couldn't be started also makes waitForFinished return false, so a
            // machine without exiftool fails here, with the photo's name.
            EXPECT_TRUE(exiftool.waitForFinished(30000) && exiftool.exitCode() == 0) << name.toStdString();
        }
        return to;
    }

    // Null when the wizard's page under this id is of another class; tests that check the result
    // do so before using it.
    static ProjectWizardAddPhotosPage* photoPage(ProjectWizard& wizard)
    {
        return qobject_cast<ProjectWizardAddPhotosPage*>(wizard.page(wizard.pageIds().photos));
    }
    static ProjectWizardCalibrationPageLite* calibrationPage(ProjectWizard& wizard)
    {
        return qobject_cast<ProjectWizardCalibrationPageLite*>(wizard.page(wizard.pageIds().calibration));
    }

    // From the welcome page (nothing to save) to the photos page.
    static void toPhotos(ProjectWizard& wizard)
    {
        // restart() clears the wizard's history, so the welcome page is the only one behind the
        // photos page afterwards. A failed ASSERT below leaves only this helper, and the calling
        // test goes on.
        wizard.restart();
        wizard.next();
        ASSERT_EQ(wizard.currentId(), wizard.pageIds().photos);
    }
    // Next on the photos page: the photos load, then the wizard goes on.
    static void loadPhotos(ProjectWizard& wizard)
    {
        // next() only starts the load and returns with the photos page still current. The wait
        // keeps the event loop turning, which lets the finished run move the wizard on by itself.
        wizard.next();
        QTRY_VERIFY_WITH_TIMEOUT(wizard.currentId() != wizard.pageIds().photos, 20000);
    }

    // The names come in the order of the wizard's camera list, which lets tests check order and
    // renaming together.
    static QStringList cameraNames(ProjectWizard& wizard)
    {
        QStringList out;
        for (const CameraPtr& c : wizard.cameras())
            out << QString::fromStdString(c->getName());
        return out;
    }

    // Taking the lines empties the record, so each call sees only what was prompted since the last
    // one. Lines with another prefix are dropped as well: ask for "warning" before "files" if a
    // test needs both from the same stretch.
    std::vector<std::string> promptsOf(const std::string& prefix)
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" test; a prefix found later in a line doesn't count.
        for (const std::string& line : prompts.take())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    ProgressBarQt progress;
    PagesProgressDisplay display;
};

// The derived fixtures add nothing; they give each group of tests a suite name of its own, which a
// test filter can select.
struct PhotoListPage_ : WizardPagesFixture {};
struct CalibrationPage_ : WizardPagesFixture {};

// ---------------------------------------------------------------- photos

TEST_F(PhotoListPage_, NextNeedsThreePhotosAndTheSubtitleCountsThem)
{
    const QString first = smallPhoto("a/b.jpg");
    // The third argument lists photos from the start. It is passed with backslashes here to show
    // that the page turns them into slashes.
    ProjectWizard wizard(window->services(), false, {QString(first).replace('/', '\\')});
    edit(wizard);
    ProjectWizardAddPhotosPage* page = photoPage(wizard);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->styledTitle(), "Photos selection page");
    // The constructor's photos keep the first subtitle; backslashes turn.
    EXPECT_EQ(pagesText(page->photoPaths()), pagesText(QStringList({first})));
    EXPECT_EQ(pagesText(page->styledSubTitle()), pagesText("Add photos to be processed."));
    // Frames from a video: the window installed the extraction.
    EXPECT_FALSE(page->videoButton()->isHidden());
    EXPECT_TRUE(page->videoButton()->isEnabled());
    toPhotos(wizard);

    // The dialog's choice is added (the same file twice is listed twice)
    // and its folder remembered; an empty choice changes nothing.
    const QString folderText = path("photos");
    smallPhoto("photos/x.jpg");
    smallPhoto("photos/y.jpg");
    struct Step {
        QStringList chosen;
        int listed;
        bool complete;
        const char* subtitle;
    } steps[] = {
        {{}, 1, false, "Add photos to be processed."},
        {{folderText + "/x.jpg"}, 2, false, "2 images will be used during computation"},
        {{folderText + "/y.jpg", folderText + "/y.jpg"}, 4, true, "4 images will be used during computation"},
    };
    // The list starts at the constructor's one photo. The empty choice leaves 1, x.jpg makes 2,
    // and y.jpg chosen twice makes 4, which passes the three that Next needs. The first step still
    // shows the opening subtitle because nothing was added.
    for (const Step& step : steps) {
        // The answer is queued before the click, as the recording prompt hands it over while the
        // click is still being handled.
        prompts.files.push_back(step.chosen);
        page->addButton()->click();
        EXPECT_EQ(page->photoList()->count(), step.listed);
        EXPECT_EQ(page->isComplete(), step.complete);
        EXPECT_EQ(wizard.button(QWizard::NextButton)->isEnabled(), step.complete);
        EXPECT_EQ(pagesText(page->styledSubTitle()), pagesText(step.subtitle));
    }
    // Three openings are recorded, the one with the empty choice included.
    EXPECT_EQ(promptsOf("files"), std::vector<std::string>(3, "files Select one or more files to open."));
    EXPECT_EQ(QString::fromStdString(edited().getString("Directories", "ImageLoading")), folderText);

    // Removing: one left is "image", none the empty list's text.
    page->photoList()->selectAll();
    // With all four selected and the first taken out again, removing deletes three and leaves one,
    // which checks the singular text.
    page->photoList()->item(0)->setSelected(false);
    page->removeButton()->click();
    EXPECT_EQ(pagesText(page->styledSubTitle()), pagesText("1 image will be used during computation"));
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    page->photoList()->selectAll();
    page->removeButton()->click();
    EXPECT_EQ(pagesText(page->styledSubTitle()), pagesText("Add photos to be processed."));

    // The context menu offers removing only with a selection.
    auto menuTexts = [&] {
        QStringList texts;
        // The timer is set before the menu opens, because showContextMenu returns only once the
        // menu is closed. It fires inside the menu's own event loop, reads the entries and closes
        // it; without it the test would stand still. The captured list is still alive then.
        QTimer::singleShot(0, [&texts] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    texts << a->text();
                menu->close();
            }
        });
        page->showContextMenu(QPoint(5, 5));
        return texts;
    };
    EXPECT_EQ(menuTexts(), QStringList({"Add Photos"}));
    // Put straight into the list widget, so the name needs no file behind it; only a selected row
    // is wanted.
    page->photoList()->addItems({"a.jpg"});
    page->photoList()->selectAll();
    EXPECT_EQ(menuTexts(), QStringList({"Add Photos", "Remove Selected Photos"}));

    wizard.show();
    // Waits until the window is really on screen, so that the shot shows a page that has been laid
    // out and painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    EXPECT_TRUE(hasOrangeTitle(InterfaceTest::screenshot(wizard, "project-wizard-photos")));
}

TEST_F(PhotoListPage_, DroppedFilesAlreadyListedAreNotListedAgain)
{
    for (const char* name : {"a[1].jpg", "b.jpg", "c.jpg"})
        smallPhoto(name);
    ProjectWizard wizard(window->services(), false, {path("a[1].jpg")});
    edit(wizard);
    ProjectWizardAddPhotosPage* page = photoPage(wizard);
    toPhotos(wizard);
    // Sends one drag to the list: with urls as a file manager would, otherwise the same paths as
    // plain text. Both kinds must be accepted on entering, though only the first adds photos.
    auto drop = [&](const QStringList& files, bool urls = true) {
        QMimeData data;
        if (urls) {
            QList<QUrl> list;
            for (const QString& f : files)
                list << QUrl::fromLocalFile(f);
            data.setUrls(list);
        } else {
            data.setText(files.join("\n"));
        }
        // As a drag does: it enters (the page accepts it), then drops.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Item views receive their drag events on the viewport, not on the widget itself.
        // sendEvent returns after the event is handled, so the mime data on the stack lives long
        // enough.
        QApplication::sendEvent(page->photoList()->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page->photoList()->viewport(), &event);
    };
    // A name with wildcard characters is found as it stands.
    drop({path("a[1].jpg"), path("b.jpg"), path("b.jpg")});
    drop({path("b.jpg")});
    drop({path("c.jpg")}, false);
    // One photo was listed at the start. The first drop skips a[1].jpg and adds b.jpg twice, since
    // a drop is compared with the list as it stood before it; the second drop finds b.jpg listed,
    // and the text drop adds nothing. That leaves three.
    EXPECT_EQ(pagesText(page->photoPaths()), pagesText(QStringList({path("a[1].jpg"), path("b.jpg"), path("b.jpg")})));
    EXPECT_EQ(pagesText(page->styledSubTitle()), pagesText("3 images will be used during computation"));
}

TEST_F(PhotoListPage_, LoadingNamesCamerasUniquelyAndLeavesOutUnreadableFiles)
{
    const QStringList photos = scenePhotos(3);
    // Two different photos with the same file name in separate folders, so that the camera names
    // clash.
    const QString first = retagged(photos[0], "A/p.jpg", {});
    const QString second = retagged(photos[1], "B/p.jpg", {});
    QFile bad(path("bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a photo");
    bad.close();
    // A file that is no photograph is refused as it is listed, by name.
    ProjectWizard wizard(window->services(), false, {first, second, path("bad.jpg"), photos[2], photos[2]});
    edit(wizard);
    EXPECT_EQ(promptsOf("warning"),
              std::vector<std::string>{"warning This file is not a photograph and was not added:\nbad.jpg"});
    toPhotos(wizard);
    EXPECT_TRUE(photoPage(wizard)->isComplete());
    // Five files were given and bad.jpg was refused, so four remain; the photo given twice keeps
    // both of its rows.
    EXPECT_EQ(photoPage(wizard)->photoList()->count(), 4);
    // One that stops reading after it was listed is left out of the run.
    ASSERT_TRUE(QFile::copy(photos[2], path("gone.jpg")));
    // Added to the widget directly, past the check made when files are listed, and deleted
    // straight after. The run now has five entries, of which four can be read.
    photoPage(wizard)->photoList()->addItem(path("gone.jpg"));
    QFile::remove(path("gone.jpg"));
    loadPhotos(wizard);
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().calibration);
    // The first camera of a name keeps it and the next gets " (0)". This holds both for two files
    // called p.jpg in different folders and for view_02.jpg listed twice.
    EXPECT_EQ(pagesText(cameraNames(wizard)), pagesText(QStringList({"p.jpg", "p.jpg (0)", "view_02.jpg", "view_02.jpg (0)"})));
    // A pointer of its own: it keeps the first run's camera, whose place in
    // the wizard's list the next run takes.
    const CameraPtr camera = wizard.cameras().front();
    EXPECT_EQ(QString::fromStdString(camera->getImagePath()), first);
    EXPECT_EQ(camera->getWidth(), 640u);
    EXPECT_EQ(camera->getHeight(), 480u);
    // The file that stopped reading is named; the run's progress.
    EXPECT_EQ(promptsOf("warning"),
              std::vector<std::string>{"warning This file could no longer be read and was left out:\ngone.jpg"});
    const std::vector<std::string> calls = display.calls();
    // Stops the test before the fixed positions below are read from a list that is too short.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "start:Adding Photos to Workspace");
    EXPECT_EQ(calls[3], "finish");
    // One update for each listed photo, the one left out included: four cameras and gone.jpg.
    EXPECT_EQ(display.updates, 5);

    // Back and Next again: a new run over the emptied collection.
    wizard.back();
    loadPhotos(wizard);
    EXPECT_EQ(wizard.cameras().size(), 4u);
    // Comparing addresses proves a new camera only because the old one is still held by the test;
    // once freed, its address could be given out again.
    EXPECT_NE(wizard.cameras().front().get(), camera.get());
}

TEST_F(PhotoListPage_, AbortEndsTheRunWithTheCamerasMadeSoFar)
{
    const QStringList photos = scenePhotos(6);
    ProjectWizard wizard(window->services(), false, photos);
    edit(wizard);
    toPhotos(wizard);
    // The second update presses abort. What was made up to then is kept, so the wizard still goes
    // on, with two cameras out of six photos.
    display.abortAfter = 2;
    loadPhotos(wizard);
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().calibration);
    EXPECT_EQ(pagesText(cameraNames(wizard)), pagesText(QStringList({"view_00.jpg", "view_01.jpg"})));
    EXPECT_EQ(display.calls().back(), "finish");

    // The next press of Next loads every listed photo again.
    display.abortAfter = 0;
    // The photo list outlives the aborted run, so going back and pressing Next covers all six
    // again.
    wizard.back();
    loadPhotos(wizard);
    EXPECT_EQ(wizard.cameras().size(), 6u);
}

TEST_F(PhotoListPage_, GoingBackOrClosingDuringALoadDropsTheRun)
{
    const QStringList photos = scenePhotos(6);
    ProjectWizard wizard(window->services(), false, photos);
    edit(wizard);
    toPhotos(wizard);
    ProjectWizardAddPhotosPage* page = photoPage(wizard);
    // Starts a load and returns once it stands still at its second update of six. The counter must
    // go back to 0 first, because an earlier load in the same test has moved it past 2 and the
    // hold would not be reached.
    const auto holdALoad = [&] {
        display.updates = 0;
        display.holdAfter = 2;
        wizard.next();
        QTRY_VERIFY_WITH_TIMEOUT(display.isHeld(), 20000);
    };
    // True when the newest recorded call is the closing one. A later run appends its own calls, so
    // an older "finish" further up doesn't count.
    const auto runEnded = [&] { return !display.calls().empty() && display.calls().back() == "finish"; };

    // A Next during the run keeps the page.
    holdALoad();
    EXPECT_TRUE(page->isLoading());
    wizard.next();
    // Asked directly as well, because the page staying current could have another cause than this
    // refusal.
    EXPECT_FALSE(page->validatePage());
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().photos);

    // Back during the run: the run ends and hands nothing over, and the
    // wizard stays where the user took it.
    wizard.back();
    // Taken right after going back, while the run is still held, to compare with the page shown
    // once the run has ended.
    const int previous = wizard.currentId();
    ASSERT_NE(previous, wizard.pageIds().photos);
    // The page counts as idle as soon as the user leaves it, although the thread is still waiting
    // in its update.
    EXPECT_FALSE(page->isLoading());
    display.release();
    QTRY_VERIFY_WITH_TIMEOUT(runEnded(), 20000);
    // Delivers whatever the ended run has queued for this thread. Without it a late handover of
    // cameras would go unnoticed by the checks below.
    QApplication::processEvents();
    EXPECT_EQ(wizard.currentId(), previous);
    EXPECT_TRUE(wizard.cameras().empty());

    // Next again loads every listed photo.
    display.holdAfter = 0;
    wizard.next();
    ASSERT_EQ(wizard.currentId(), wizard.pageIds().photos);
    loadPhotos(wizard);
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().calibration);
    EXPECT_EQ(wizard.cameras().size(), 6u);

    // Closing the wizard during a run: nothing is handed over.
    wizard.back();
    // The cameras of the previous load were in the wizard before this run; the empty list expected
    // below shows that starting a load has cleared them.
    holdALoad();
    wizard.reject();
    display.release();
    QTRY_VERIFY_WITH_TIMEOUT(runEnded(), 20000);
    QApplication::processEvents();
    EXPECT_TRUE(wizard.cameras().empty());
    EXPECT_FALSE(page->isLoading());

    // A wizard deleted during a run waits for it to stop.
    auto other = std::make_unique<ProjectWizard>(window->services(), false, photos);
    edit(*other);
    toPhotos(*other);
    display.updates = 0;
    display.holdAfter = 2;
    other->next();
    QTRY_VERIFY_WITH_TIMEOUT(display.isHeld(), 20000);
    // Must come before the reset. The destructor waits on this thread for the run to stop, and
    // nobody else would release a run that is still held.
    display.release();
    other.reset();
    QTRY_VERIFY_WITH_TIMEOUT(runEnded(), 20000);
    display.holdAfter = 0;
}

// ----------------------------------------------------------- calibration

TEST_F(CalibrationPage_, SamplePhotosFormOneGroupWithACalibrationFromExif)
{
    const QStringList photos = scenePhotos(10);
    // The two odd photos are appended after the ten, so they become rows 10 and 11 of the table.
    const QString other = retagged(photos[0], "other/other.jpg", {"-Model=Other Cam"});
    // Both focal length tags are deleted, leaving nothing in the EXIF data to compute a starting
    // focal length from.
    const QString noFocal = retagged(photos[1], "other/nofocal.jpg", {"-FocalLength=", "-FocalLengthIn35mmFormat="});
    ProjectWizard wizard(window->services(), false, photos + QStringList{other, noFocal});
    edit(wizard);
    toPhotos(wizard);
    loadPhotos(wizard);
    ProjectWizardCalibrationPageLite* page = calibrationPage(wizard);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->styledTitle(), "Camera Calibration Page");
    EXPECT_EQ(pagesText(page->styledSubTitle()), pagesText("Assign camera calibration parameters (if available) to loaded pictures."));

    CalibrationsTableWidget* table = page->table();
    ASSERT_EQ(table->rowCount(), 12);
    ASSERT_EQ(table->columnCount(), 3);
    EXPECT_EQ(pagesText(table->horizontalHeaderItem(0)->text() + table->horizontalHeaderItem(1)->text() +
                  table->horizontalHeaderItem(2)->text()), pagesText("CameraCalibrationsExif"));
    EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEditable);
    const QString description = table->item(0, 2)->text();
    EXPECT_TRUE(description.startsWith("Scene Renderer")) << description.toStdString();

    // Ten photos of the renderer share one calibration, the other model and
    // the photo without a focal length one each.
    const CalibrationsManager& manager = page->calibrationsManager();
    const QString adjusted = "Adjusted (" + description + ")";
    const QString otherName = "Adjusted (" + table->item(10, 2)->text() + ")";
    const QString autoName = "Autocalibrated (" + table->item(11, 2)->text() + ")";
    // The names come sorted, not in the order of the photos: "Other Cam" stands before "Scene
    // Renderer" though its photo is row 10, and "Autocalibrated" follows "Adjusted".
    EXPECT_EQ(pagesText(manager.names()), pagesText(QStringList({otherName, adjusted, autoName})));
    EXPECT_TRUE(table->item(10, 2)->text().startsWith("Other Cam"));
    // Copied into a vector so that a table row can be used as the index of its camera.
    const std::vector<CameraPtr> cameras(wizard.cameras().begin(), wizard.cameras().end());
    for (int row = 0; row < 12; ++row) {
        const QString expected = row < 10 ? adjusted : row == 10 ? otherName : autoName;
        EXPECT_EQ(pagesText(page->comboBox(row)->currentText()), pagesText(expected)) << row;
        // Compares addresses, not values: photos of one group must share a single calibration
        // object, or an edit would reach only one of them.
        EXPECT_EQ(cameras[row]->getCalibration().get(), manager.calibration(expected).get()) << row;
    }
    // The EXIF focal length gives the renderer's true focal length.
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    // Both are focal lengths in pixels along x; two pixels are allowed for the rounding of the
    // EXIF value.
    EXPECT_NEAR(manager.calibration(adjusted)->getFocals()(0), scene.cameras[0].K(0, 0), 2.0);
    EXPECT_TRUE(manager.calibration(autoName)->isAutocalibrated());
    EXPECT_FALSE(manager.calibration(adjusted)->isAutocalibrated());
    EXPECT_TRUE(autoName.endsWith(" 640 x 480 px)")) << autoName.toStdString();
    // The page as a user reads it.
    wizard.resize(1100, 600);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    const VeskTest::Picture shot = VeskTest::Picture::madeByTheAction(wizard.grab().toImage());
    EXPECT_TRUE(shot.usable());
    shot.save("project-wizard-calibration");

    // The lookup's option is on, but no endpoint is set: the progress
    // display opens and closes at once, nothing is shown.
    const std::vector<std::string> calls = display.calls();
    // Guards the step back by four below. The load's own calls come first in the record, so only
    // its end belongs to the lookup.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              std::vector<std::string>({"start:Online Calibration", "ticks:Online Calibration",
                                        "ticks:Checking online calibration data...", "finish"}));
    EXPECT_TRUE(promptsOf("error").empty());
    EXPECT_FALSE(edited().getBool("Presets", "UsingHavrex"));
}

TEST_F(CalibrationPage_, TheDroneSoftwaresInstallationMarksItsCameras)
{
    const QStringList photos = scenePhotos(3);
    QStringList tagged;
    for (int i = 0; i < 3; ++i)
        tagged << retagged(photos[i], QString("gopro/g%1.jpg").arg(i), {"-Make=GoPro", "-Model=HERO9"});
    {
        // The inner block matters: QSettings writes its file at the latest when it is destroyed,
        // so the registry made in the loop reads a finished file.
        QSettings ini(path("install.ini"), QSettings::IniFormat);
        ini.setValue("Havrex/InstallLocation", "/opt/havrex");
    }
    // The round without the installation comes first, so its expected false can't be something the
    // other round left behind.
    for (const bool installed : {false, true}) {
        ProjectWizard wizard(window->services(), false, tagged);
        edit(wizard);
        wizard.setCheckOnlineCalibration(false);
        ProjectWizardCalibrationPageLite* page = calibrationPage(wizard);
        // Set before the photos load, because entering the calibration page already builds the
        // descriptions and models from it. An empty path gives a registry without the
        // installation.
        page->setInstallRegistry(std::make_unique<InstallRegistry>(installed ? path("install.ini") : QString()));
        toPhotos(wizard);
        loadPhotos(wizard);
        const QString description = page->table()->item(0, 2)->text();
        // The mark stands without a blank in the table's description, "HXHERO9", but with one in
        // the calibration's model, "HX HERO9".
        EXPECT_EQ(description.startsWith("HXHERO9"), installed) << description.toStdString();
        EXPECT_EQ(settings.getBool("Presets", "UsingHavrex"), installed);
        const CameraPtr camera = wizard.cameras().front();
        EXPECT_EQ(QString::fromStdString(camera->getCalibration()->getCameraModel()),
                  installed ? "HX HERO9" : "HERO9");
        EXPECT_EQ(page->calibrationsManager().size(), 1);
    }
}

TEST_F(CalibrationPage_, ChoicesAddModifyAndCloneReachThePhotos)
{
    ProjectWizard wizard(window->services(), false, scenePhotos(4));
    edit(wizard);
    wizard.setCheckOnlineCalibration(false);
    toPhotos(wizard);
    loadPhotos(wizard);
    ProjectWizardCalibrationPageLite* page = calibrationPage(wizard);
    CalibrationsTableWidget* table = page->table();
    CalibrationsManager& manager = page->calibrationsManager();
    const std::vector<CameraPtr> cameras(wizard.cameras().begin(), wizard.cameras().end());
    // The four photos carry the same EXIF data, so there is one calibration and the first name is
    // the only one.
    const QString exifName = manager.names().front();
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));

    // Add: the new calibration reaches every row's combo box, in order.
    dialogs.onExec = [](QDialog& dialog) {
        auto* add = qobject_cast<AddIntrinsicParameterDialog*>(&dialog);
        if (!add)
            return false;
        add->nameEdit()->setText("Lab calibration");
        add->editor()->field(Editor::Fx)->setText("900");
        add->editor()->field(Editor::Fy)->setText("900");
        add->accept();
        return true;
    };
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    EXPECT_EQ(promptsOf("dialog"), std::vector<std::string>({"dialog AddIntrinsicParameterDialog"}));
    ASSERT_TRUE(manager.contains("Lab calibration"));
    for (int row = 0; row < 4; ++row) {
        // The EXIF calibration and the new one. Adding offers a choice but changes no photo's
        // assignment.
        EXPECT_EQ(page->comboBox(row)->count(), 2) << row;
        EXPECT_EQ(pagesText(page->comboBox(row)->currentText()), pagesText(exifName)) << row;
    }

    // Rows 0 and 1 selected, then row 2's combo box opened and its next
    // entry chosen: the three rows take it, row 3 not.
    table->selectRow(0);
    table->selectRow(1);
    CalibrationsComboBox* combo = page->comboBox(2);
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(combo->view()->isVisible());
    // One step down is enough: the entries are sorted, so "Adjusted ..." is first and current, and
    // "Lab calibration" is next.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_FALSE(combo->view()->isVisible());
    const DozuViD::CameraCalibration* lab = manager.calibration("Lab calibration").get();
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(pagesText(page->comboBox(row)->currentText()), pagesText(row < 3 ? "Lab calibration" : exifName)) << row;
        // The cameras are checked besides the boxes, since a box could show the choice without the
        // photo having received it.
        EXPECT_EQ(cameras[row]->getCalibration().get() == lab, row < 3) << row;
    }

    // Modify: the shared calibration changes for all three photos.
    dialogs.onExec = [](QDialog& dialog) {
        auto* modify = qobject_cast<ModifyIntrinsicParameterDialog*>(&dialog);
        if (!modify)
            return false;
        // The dialog edits the calibration chosen in it by name, whatever rows are selected in the
        // table.
        modify->selectCalibration("Lab calibration");
        modify->editor()->field(Editor::Fx)->setText("1234");
        modify->accept();
        return true;
    };
    QTest::mouseClick(page->modifyButton(), Qt::LeftButton);
    for (int row = 0; row < 3; ++row)
        EXPECT_DOUBLE_EQ(cameras[row]->getCalibration()->getFocals()(0), 1234) << row;
    // Row 3 still has the EXIF calibration, so it shows that the change stayed within the shared
    // object.
    EXPECT_NE(cameras[3]->getCalibration()->getFocals()(0), 1234);

    // Clone from the context menu: a copy under the calibration's object
    // name (empty for one made from EXIF data), a blank and the photo;
    // cloning again reuses it.
    table->clearSelection();
    table->selectRow(3);
    // A plain pointer is enough: the manager still lists the EXIF calibration after the clone has
    // replaced it on the photo.
    const DozuViD::CameraCalibration* exif = cameras[3]->getCalibration().get();
    const QString cloneName = " " + table->item(3, 0)->text();
    // The first round makes the copy and the second finds its name taken and reuses it. Hence
    // three calibrations afterwards, from EXIF, lab and clone, and not four.
    for (int round = 0; round < 2; ++round) {
        // Built anew each round and owned here. Deleting the menu before its parent table is fine,
        // as Qt then takes it off the parent's list.
        std::unique_ptr<QMenu> menu(table->createContextMenu(table));
        ASSERT_EQ(menu->actions().size(), 3);
        EXPECT_EQ(menu->actions()[2]->text(), "Clone calibrations");
        // Triggers the entry without opening the menu, so no popup loop has to be ended.
        menu->actions()[2]->trigger();
    }
    EXPECT_EQ(manager.size(), 3);
    ASSERT_TRUE(manager.contains(cloneName));
    EXPECT_EQ(cameras[3]->getCalibration().get(), manager.calibration(cloneName).get());
    EXPECT_NE(cameras[3]->getCalibration().get(), exif);
    EXPECT_DOUBLE_EQ(cameras[3]->getCalibration()->getFocals()(0), exif->getFocals()(0));
    EXPECT_EQ(pagesText(page->comboBox(3)->currentText()), pagesText(cloneName));
    EXPECT_TRUE(page->validatePage());
    EXPECT_TRUE(hasOrangeTitle(InterfaceTest::screenshot(wizard, "project-wizard-calibration")));

    // Going back and forth builds the page afresh from the photos.
    wizard.back();
    wizard.next();
    QTRY_VERIFY_WITH_TIMEOUT(wizard.currentId() == wizard.pageIds().calibration, 20000);
    // Next on the photos page loads the photos again, so the cameras are new ones. The lab
    // calibration, the clone and the changed focal length are gone, which leaves the one from
    // EXIF.
    EXPECT_EQ(page->calibrationsManager().size(), 1);
}

// The exchange's settings and replies, as NetworkMessageManager keys them.
const char kPagesExchangeKey[] = "pages-exchange-key";
const int kPagesExchangeModulus = 199;

// Builds a reply the way the lookup undoes it: UTF-8 text, scrambled in place, then base64 as the
// body of an HTTP answer. Key and modulus must be the ones the test writes into the settings, or
// the page can't read the text.
QByteArray pagesKeyedReply(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    NetworkMessageManager::scramble(bytes, kPagesExchangeKey, kPagesExchangeModulus);
    return InterfaceTest::httpOk(bytes.toBase64());
}

// The lens is the photos' EXIF lens text ("26.1 mm") as the exchange
// writes it.
QString pagesCameraElement(const QString& model, double fx)
{
    // The marker %2 stands twice and one arg() fills both, so fx and fy are equal. The model is
    // passed in the exchange's form, capitals without blanks: "CAMONE" for the EXIF model "Cam
    // One".
    return QString("<camera cameraModel=\"%1\" lense=\"26.1MM\" w=\"640\" h=\"480\" ccdwidth=\"23.5\" fx=\"%2\" fy=\"%2\" "
                   "cx=\"321\" cy=\"239\" k1=\"-0.1\" k2=\"0.01\" k3=\"0.001\" p1=\"0.0\" p2=\"0.0\"/>")
        .arg(model)
        .arg(fx);
}

TEST_F(CalibrationPage_, TheOnlineLookupAppliesTheExchangesReplyOrSaysItFailed)
{
    const QStringList photos = scenePhotos(3);
    const QStringList models = {"Cam One", "Cam Two", "Cam Three"};
    // A different model on each photo gives three groups, so a mix-up between the reply's elements
    // would show.
    QStringList tagged;
    for (int i = 0; i < 3; ++i)
        tagged << retagged(photos[i], QString("models/m%1.jpg").arg(i), {"-Model=" + models[i]});
    const QString xml = "<?xml version=\"1.0\"?><calibrations>" + pagesCameraElement("CAMONE", 701) +
                        pagesCameraElement("CAMTWO", 702) + pagesCameraElement("CAMTHREE", 703) + "</calibrations>";
    // SHA-1 over the same UTF-8 bytes that are sent, as hex text. It travels in the reply as the
    // third field between "@" signs, ahead of the XML itself.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(xml.toUtf8(), QCryptographicHash::Sha1).toHex());
    InterfaceTest::HttpStub stub(pagesKeyedReply("OK@x@" + digest + "@" + xml));
    settings.setValue("Network", "Key", std::string(kPagesExchangeKey));
    settings.setValue("Network", "Salt", std::string("salt"));
    settings.setValue("Network", "Modulus", kPagesExchangeModulus);

    // The cases differ in what comes back. The wrong digest has the 40 characters of a real SHA-1
    // in hex, so it must be refused for its value and not for its length, while its XML is the
    // valid one.
    struct Case {
        const char* name;
        bool endpoint;
        QByteArray reply;
        bool applied;
        bool errorBox;
    } cases[] = {
        {"three elements", true, pagesKeyedReply("OK@x@" + digest + "@" + xml), true, false},
        {"wrong digest", true, pagesKeyedReply("OK@x@" + QString(40, 'a') + "@" + xml), false, true},
        {"no endpoint", false, QByteArray(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stub.setResponse(c.reply);
        // The stub counts over all the cases, so only the difference tells whether this one sent a
        // request.
        const int requestsBefore = stub.requests();
        // The address is set before the wizard is made. An empty one switches the lookup off
        // without a request or an error box.
        settings.setValue("Network", "Endpoint", c.endpoint ? stub.url() : std::string());
        ProjectWizard wizard(window->services(), false, tagged);
        edit(wizard);
        toPhotos(wizard);
        loadPhotos(wizard);
        ProjectWizardCalibrationPageLite* page = calibrationPage(wizard);
        ASSERT_EQ(page->calibrationsManager().size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(display.calls().back() == "finish", 10000);
        EXPECT_EQ(stub.requests() - requestsBefore, c.endpoint ? 1 : 0);
        const std::vector<CameraPtr> cameras(wizard.cameras().begin(), wizard.cameras().end());
        for (int i = 0; i < 3; ++i) {
            const DozuViD::CameraCalibration& calibration = *cameras[i]->getCalibration();
            if (c.applied) {
                // The reply's focal lengths are 701, 702 and 703 in the order of the photos, so
                // camera i must have 701 + i.
                EXPECT_DOUBLE_EQ(calibration.getFocals()(0), 701 + i) << i;
                EXPECT_DOUBLE_EQ(calibration.getPrincipalPoint()(0), 321) << i;
                EXPECT_TRUE(calibration.getAdjustInternalParameters()) << i;
                EXPECT_FALSE(calibration.getAdjustTangentialDistortion()) << i;
            } else {
                // The refused reply carries the same numbers, so finding one of them here would
                // mean it was applied in spite of the digest.
                EXPECT_NE(calibration.getFocals()(0), 701 + i) << i;
            }
        }
        if (c.endpoint) {
            const QByteArray body = stub.body();
            EXPECT_TRUE(body.contains("action=pullCalibration")) << body.toStdString();
        }
        const std::vector<std::string> errors = promptsOf("error");
        EXPECT_EQ(errors.size(), c.errorBox ? 1u : 0u);
        // The second condition keeps front() from reading an empty list when the count above has
        // already failed.
        if (c.errorBox && !errors.empty()) {
            EXPECT_EQ(errors.front(), "error " + CalibrationsManager::lookupErrorMessage().toStdString());
        }
    }
}

// --------------------------------------------------------------- presets

struct PresetsPage_ : WizardPagesFixture {
    // The base has already made the window by now; the folder counts for the wizards, which the
    // tests create later. It is new and empty, so no saved choice of an earlier run can move the
    // starting preset.
    PresetsPage_()
    {
        // The persisted settings the presets start from: none.
        QDir().mkpath(path("config"));
        context.setSettingsFolder(path("config").toStdString());
    }
    // Runs before the base's teardown, so the context no longer names this test's folder by then.
    ~PresetsPage_() override { context.setSettingsFolder(std::string()); }

    // Points the page at the shipped presets before it is entered, since it fills its lists on
    // entry. For an id of another kind of page it changes nothing and returns null.
    ProjectWizardPresetsPage* presetsPage(ProjectWizard& wizard, int id)
    {
        auto* page = qobject_cast<ProjectWizardPresetsPage*>(wizard.page(id));
        if (page)
            page->setPresetStore(PresetStore(QStringList{InterfaceTest::shippedPresets()}));
        return page;
    }
};

TEST_F(PresetsPage_, TheShippedPresetsAreListedAndApplyingOneWritesThePhasesKeys)
{
    ProjectWizard wizard(window->services(), false);
    edit(wizard);
    wizard.setComputeDense(true);
    const ProjectWizardPageIds& ids = wizard.pageIds();
    ProjectWizardPresetsPage* orientation = presetsPage(wizard, ids.orientationPresets);
    ProjectWizardPresetsPage* dense = presetsPage(wizard, ids.densePresets);
    ASSERT_TRUE(orientation && dense && presetsPage(wizard, ids.meshPresets));
    EXPECT_EQ(orientation->phase(), "Miravel");
    EXPECT_EQ(dense->styledTitle(), "Dense Point Cloud creation");

    // A preset file never changes masking.
    edited().setValue("Miravel", "UseMasking", false);
    edited().setValue("Miravel", "MaxResolution", 1234);
    wizard.restart();
    // Called directly in place of walking through the wizard, so no photos are needed.
    orientation->initializePage();
    EXPECT_EQ(orientation->categoryComboBox()->count(), 1);
    EXPECT_EQ(pagesText(orientation->categoryComboBox()->currentText()), pagesText("Close Range"));
    EXPECT_TRUE(orientation->categoryDescription()->text().startsWith("Use this preset category when scanning small"));
    QStringList presets;
    for (int i = 0; i < orientation->presetComboBox()->count(); ++i)
        presets << orientation->presetComboBox()->itemText(i);
    EXPECT_EQ(presets, QStringList({"Fast", "Default", "High Details"}));
    // The default position is the second preset; it is applied at once.
    EXPECT_EQ(pagesText(orientation->presetComboBox()->currentText()), pagesText("Default"));
    EXPECT_EQ(pagesText(orientation->presetDescription()->text()), pagesText("Default settings suitable for most use cases."));
    EXPECT_TRUE(orientation->isComplete());
    EXPECT_EQ(edited().getString("Miravel", "Preset"), "Default");
    EXPECT_EQ(edited().getString("Miravel", "PresetCategory"), "Close Range");
    EXPECT_NE(edited().getInt("Miravel", "MaxResolution"), 1234);

    // Fast: its file's values, the positions and the phase applied last.
    SettingsQt fast(false, true);
    PresetStore::applyPresetFile(InterfaceTest::shippedPresets() + "/Close Range/Miravel/1_Fast.xml", "Miravel",
                                 fast);
    orientation->presetComboBox()->setCurrentIndex(0);
    EXPECT_TRUE(orientation->presetDescription()->text().startsWith("Reduced resolution"));
    EXPECT_TRUE(orientation->validatePage());
    // Goes through every key the reference has in the phase, so a setting added to the preset file
    // later is checked without a change here.
    for (const QString& key : fast.categoryKeys("Miravel"))
        EXPECT_EQ(edited().getString("Miravel", key.toStdString()), fast.getString("Miravel", key.toStdString()))
            << key.toStdString();
    EXPECT_EQ(edited().getString("Miravel", "Preset"), "Fast");
    EXPECT_EQ(edited().getInt("Presets", "LastMiravelCategory"), 0);
    EXPECT_EQ(edited().getInt("Presets", "LastMiravelPreset"), 0);
    EXPECT_EQ(edited().getString("Presets", "LastPresetCategory"), "Miravel");
    EXPECT_FALSE(edited().getBool("Miravel", "UseMasking"));

    // The dense page starts on the positions chosen last; shape from
    // silhouette ends off.
    edited().setValue("Stereo", "UseShapeFromSilhouette", true);
    dense->initializePage();
    // Nothing was chosen on this page yet. It takes over position 0 from the orientation page, the
    // phase recorded as the last one applied.
    EXPECT_EQ(pagesText(dense->presetComboBox()->currentText()), pagesText("Fast"));
    EXPECT_EQ(pagesText(dense->presetDescription()->text()), pagesText("Low resolution and discretization level. Slightly faster than default."));
    EXPECT_EQ(edited().getString("Stereo", "Preset"), "Fast");
    EXPECT_FALSE(edited().getBool("Stereo", "UseShapeFromSilhouette"));
    EXPECT_EQ(edited().getString("Presets", "LastPresetCategory"), "Stereo");
    // Entering again restores the choice.
    orientation->presetComboBox()->setCurrentIndex(2);
    orientation->validatePage();
    orientation->initializePage();
    EXPECT_EQ(pagesText(orientation->presetComboBox()->currentText()), pagesText("High Details"));
}

TEST_F(PresetsPage_, AnotherModeIsWrittenAndTheWizardShowsItsPage)
{
    ProjectWizard wizard(window->services(), false, scenePhotos(3));
    edit(wizard);
    wizard.setCheckOnlineCalibration(false);
    ProjectWizardPresetsPage* orientation = presetsPage(wizard, wizard.pageIds().orientationPresets);
    toPhotos(wizard);
    loadPhotos(wizard);
    wizard.next();
    ASSERT_EQ(wizard.currentId(), wizard.pageIds().orientationPresets);
    EXPECT_EQ(orientation->modeSwitch()->mode(), 0);
    // Orientation only: the run follows.
    EXPECT_EQ(wizard.nextId(), wizard.pageIds().run);
    // Only chosen here, and Next is not pressed; the check on "Fast" below shows that changing the
    // mode writes it.
    orientation->presetComboBox()->setCurrentIndex(0);

    // Custom: written, the preset shown still applied, and the wizard goes
    // to the custom page.
    orientation->modeSwitch()->setMode(SettingsModeWidget::CustomMode);
    EXPECT_EQ(edited().getInt("Presets", "SettingsMode"), 2);
    EXPECT_FALSE(edited().getBool("Presets", "WasPresetsChoosen"));
    EXPECT_EQ(edited().getString("Miravel", "Preset"), "Fast");
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().orientationCustomSettings);
    // Goes back to the calibration page and not to the presets, because the custom page took the
    // presets page's place in the wizard's history.
    wizard.back();
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().calibration);
    edited().setValue("Presets", "SettingsMode", 0);
    wizard.next();
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().orientationPresets);
    // Entering the page sets the switch back without a change of mode.
    EXPECT_EQ(orientation->modeSwitch()->mode(), 0);
    // Setting the switch while entering must not be taken for the user's choice, or the wizard
    // would leave the page at once, as it did above.
    EXPECT_EQ(edited().getInt("Presets", "SettingsMode"), 0);

    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    EXPECT_TRUE(hasOrangeTitle(InterfaceTest::screenshot(wizard, "project-wizard-presets")));
}

TEST_F(PresetsPage_, ThePhasesPresetsPagesFollowOneAnotherAsTheOptionsSay)
{
    ProjectWizard wizard(window->services(), false, scenePhotos(3));
    edit(wizard);
    wizard.setCheckOnlineCalibration(false);
    const ProjectWizardPageIds& ids = wizard.pageIds();
    for (int id : {ids.orientationPresets, ids.densePresets, ids.meshPresets})
        presetsPage(wizard, id);
    toPhotos(wizard);
    // Masks and constraints off: the calibration page comes next.
    EXPECT_EQ(wizard.nextId(), ids.calibration);
    loadPhotos(wizard);
    EXPECT_EQ(wizard.nextId(), ids.orientationPresets);
    wizard.next();
    // Orientation only: the run is next (not built yet).
    EXPECT_EQ(wizard.nextId(), ids.run);
    // Changed while the orientation page is open: nextId() reads the options when asked, so the
    // same page now leads to the dense presets and no longer to the run.
    wizard.setComputeDense(true);
    wizard.setComputeMesh(true);
    wizard.next();
    EXPECT_EQ(wizard.currentId(), ids.densePresets);
    wizard.next();
    EXPECT_EQ(wizard.currentId(), ids.meshPresets);
    // Entering the page was enough to apply its preset; nothing has been chosen on it.
    EXPECT_EQ(edited().getString("Surface", "Preset"), "Default");
    // The texture phase has no presets page: its settings page, not built.
    wizard.setComputeTexture(true);
    EXPECT_EQ(wizard.nextId(), ids.textureSettings);
    // Another mode: the settings pages of the phases.
    edited().setValue("Presets", "SettingsMode", 1);
    wizard.back();
    EXPECT_EQ(wizard.nextId(), ids.meshSettings);
}

TEST_F(PresetsPage_, NoPresetsFoundIsAnErrorAndKeepsThePage)
{
    ProjectWizard wizard(window->services(), false);
    edit(wizard);
    // Fetched without presetsPage(), which would give the page the shipped presets.
    auto* page = qobject_cast<ProjectWizardPresetsPage*>(wizard.page(wizard.pageIds().meshPresets));
    ASSERT_NE(page, nullptr);
    // The store has a category folder, but no preset file in it, so the page has nothing to offer.
    QDir().mkpath(path("empty/Forest/Miravel"));
    page->setPresetStore(PresetStore(QStringList{path("empty")}));
    // A mark to show that the earlier name doesn't survive: with no preset found, the setting ends
    // up empty.
    edited().setValue("Surface", "Preset", std::string("before"));
    page->initializePage();
    EXPECT_EQ(promptsOf("error"),
              std::vector<std::string>({"error Presets not found. Please reinstall Ovt Corvane"}));
    EXPECT_EQ(page->categoryComboBox()->count(), 0);
    EXPECT_FALSE(page->isComplete());
    EXPECT_FALSE(page->validatePage());
    EXPECT_EQ(edited().getString("Surface", "Preset"), "");
}

} // namespace
