// The options dialog as a user reaches it (under Xvfb): Tools > Options on
// the program's window opens the four tabs; the viewport colour chosen on
// the Rendering tab turns the 3-D view red while the dialog is open, and
// "Restore Factory Default Settings" gives back the default file's values.
#include <functional>

#include <gtest/gtest.h>
#include <QDockWidget>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include "Interface/Options/ApplicationOptionsTab.h"
#include "Interface/Options/ColorButton.h"
#include "Interface/Options/CudaDeviceListWidget.h"
#include "Interface/Options/OptionsDialog.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/ApplicationFixture.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/ToolsMenu.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/PixelChecks.h"

namespace {

// Drives the running program through its main window, so what is checked has passed through the
// real menu, dialog, settings store and renderer. A test first hands its steps to
// whenOptionsOpen(), which parks them in the dialog runner, and then calls chooseOptions(); the
// steps run inside the dialog's execution, not where they are written. The flag optionsOpened is
// the proof that they ran, because expectations in a callback that is not called would fail
// nothing. Pictures are tied to the viewport's frame counter: it is read before a change, and
// frameAfter() waits until it has moved on.
class AppView3DOptions : public InterfaceTest::AppViewTest {
protected:
    // Both the skip and a failed assertion return from SetUp() and keep the test body from
    // running, but GoogleTest still calls TearDown(), which must therefore cope with a program
    // that was not started.
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        // The small window sits in the top left corner, which leaves the right part of the screen
        // free for the dialog.
        ASSERT_TRUE(startShown(QSize(560, 480), QPoint(0, 0)));
    }
    void TearDown() override
    {
        // The picker is static state of ColorButton and would outlive this test, along with the
        // lambda installed in it. It is emptied here so that the next test starts without a canned
        // colour.
        ColorButton::setPicker({});
        fixture.reset();
    }

    // The act runs on the dialog Tools > Options opens (optionsOpened then).
    void whenOptionsOpen(std::function<void(OptionsDialog* options)> act)
    {
        // The act is captured by value because the parameter is gone when this function returns,
        // long before the menu is clicked. The runner hands over each dialog it executes, so
        // others than the options dialog pass through the cast as null and are left alone.
        fixture->dialogs.onExec = [this, act](QDialog& dialog) {
            if (auto* options = qobject_cast<OptionsDialog*>(&dialog)) {
                // Set before the act, so that an act which gives up early still counts as an
                // opened dialog and the test reports the real failure instead.
                optionsOpened = true;
                act(options);
            }
            return false;
        };
    }
    // Written by the dialog callback and read by the test body after chooseOptions(), to tell a
    // dialog that did not open from one whose checks passed.
    bool optionsOpened = false;

    // Tools > Options with the mouse.
    void chooseOptions()
    {
        auto* tools = window->findChild<QMenu*>("ToolsMenu");
        QAction* entry = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId))->action("Options");
        // A failed assertion here leaves just this helper, not the test that called it. The
        // caller's own check of optionsOpened then ends the test.
        ASSERT_TRUE(tools && entry);
        ASSERT_TRUE(entry->isVisible() && entry->isEnabled());
        ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {tools}, entry));
    }

    // The view's next frame after the action, as the screen shows it.
    VeskTest::Picture frameAfter(long before, const QString& name)
    {
        // The caller must read the counter before it makes the change. Read afterwards, it could
        // already include the new frame, and the wait would run its full five seconds if nothing
        // else is drawn. The check does not abort, since the function has a picture to return in
        // either case.
        EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<long>(render->viewport().framesRendered()) > before; }, 5000))
            << "no frame after the change";
        // The picture is cut from the screen at the view's window, so whatever covers the view
        // would be in it. The two counter values go along to show that a frame was drawn between
        // the change and the grab.
        const VeskTest::Picture picture = VeskTest::Picture::drawnSince(
            widget->screen()->grabWindow(widget->winId()).toImage(), before,
            static_cast<long>(render->viewport().framesRendered()));
        picture.save(name);
        return picture;
    }
};

} // namespace

TEST_F(AppView3DOptions, OpensFourTabsTheViewportTurnsRedAtOnceAndFactoryDefaultsComeBack)
{
    SettingsQt& settings = *app->settings();
    // Answers the colour question at once with red. A real colour dialog would be modal and wait
    // for a user.
    ColorButton::setPicker([](const QColor&, QWidget*) { return QColor(255, 0, 0); });
    // Capturing by reference is sound here because the callback runs during chooseOptions() or the
    // wait after it, while the locals of this test are alive.
    whenOptionsOpen([&](OptionsDialog* options) {
        // Beside the main window, so that the view stays in sight.
        const QRect screen = window->screen()->geometry();
        // Puts the dialog's right edge about 20 pixels from the screen's. On a screen 1280 wide,
        // right() is 1279, so a dialog 600 wide lands at x = 659, clear of the window, which was
        // asked to be 560 wide at x = 0.
        options->move(screen.right() - options->sizeHint().width() - 20, 0);
        options->show();
        // The frame that the window manager adds is part of frameGeometry() below and may be
        // unknown until the window is on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(options));
        // The view is a child widget, so its corner is mapped to screen coordinates to be
        // comparable with the dialog's frame.
        const QRect view(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        EXPECT_FALSE(options->frameGeometry().intersects(view)) << "the dialog hides the view";
        QTabWidget* tabs = options->tabWidget();
        EXPECT_EQ(tabs->count(), 4);
        const QStringList names = {"Rendering", "Input", "Cuda", "Application"};
        for (int i = 0; i < tabs->count(); ++i) {
            EXPECT_EQ(tabs->tabText(i), names[i]);
            tabs->setCurrentIndex(i);
            // Lets the newly chosen page be laid out and painted before it is grabbed.
            QApplication::processEvents();
            const VeskTest::Picture shot = VeskTest::Picture::madeByTheAction(options->grab().toImage());
            EXPECT_TRUE(shot.usable()) << names[i].toStdString();
            shot.save("options-" + names[i].toLower());
        }
        // Checked after a walk over the tabs with the last one current, so a size that had shrunk
        // or grown with the current page would show here.
        EXPECT_EQ(options->size(), options->sizeHint()) << "the dialog follows its largest tab";

        // The viewport colour, clicked on the Rendering tab.
        tabs->setCurrentIndex(0);
        QApplication::processEvents();
        auto* colour = options->findChild<QPushButton*>("ViewportBackgroundColor");
        EXPECT_TRUE(colour);
        if (!colour)
            return;
        // The window is small: the docks of the right side that this test does
        // not use give their room to the view, whose frame is waited for.
        if (auto* dock = widget->window()->findChild<QDockWidget*>("MeasurementsDock")) {
            // Read before the dock is hidden, because hiding it resizes the view and that is the
            // change whose frame is awaited.
            const long resized = static_cast<long>(render->viewport().framesRendered());
            dock->hide();
            frameAfter(resized, "options-viewport-dark");
        }
        // The baseline for the red check: less than one percent of the view may count as red now.
        // Without it, a view that was red from the start would pass the check below.
        const QImage dark = widget->screen()->grabWindow(widget->winId()).toImage();
        EXPECT_LT(VeskTest::coverage(VeskTest::Picture::madeByTheAction(dark), dark.rect(), QColor(255, 0, 0), 30),
                  0.01);
        // Read again, after the resize has been drawn, so that a frame left over from hiding the
        // dock cannot be taken for the red one.
        const long before = static_cast<long>(render->viewport().framesRendered());
        QTest::mouseClick(colour, Qt::LeftButton);
        // No events are processed between the click and this line, so the button has to write its
        // setting within the click itself.
        EXPECT_EQ(settings.getString("Rendering", "ViewportBackgroundColor"), "#ff0000");
        const VeskTest::Picture red = frameAfter(before, "options-viewport-red");
        // The bound is a half and not the whole view because the grid and other items drawn over
        // the background keep their own colours.
        EXPECT_GT(VeskTest::coverage(red, red.image().rect(), QColor(255, 0, 0), 30), 0.5)
            << "the view's background (behind the grid) is red while the dialog is open";

        // Restoring the factory settings after changing a few.
        auto* application = options->findChild<ApplicationOptionsTab*>();
        EXPECT_TRUE(application);
        if (!application)
            return;
        // The restore button has to be on the visible page for the mouse click below to reach it.
        tabs->setCurrentWidget(application);
        application->upAxisComboBox()->setCurrentText("Y");
        // These two go straight into the store, past the controls, so the restore has to undo
        // values that the dialog's editors did not write.
        settings.setValue("Rendering", "KeyPointsSize", 3.0);
        settings.setValue("KeyBinding", "Camera_MoveUp", 90);
        EXPECT_EQ(settings.getString("Application", "UpAxis"), "Y");
        // The answer to the confirmation has to be queued before the click, since the question is
        // asked while the click is being handled.
        fixture->prompts.buttons = {QMessageBox::Yes};
        QTest::mouseClick(application->restoreDefaultsButton(), Qt::LeftButton);
        options->close();
    });
    chooseOptions();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return optionsOpened; })) << "Tools > Options opened nothing";

    // A second store with the default values serves as the expectation, so the test follows the
    // default file when a value in it changes. The live store is a different object and is
    // compared with it key by key, as text.
    const SettingsQt defaults(false, true);
    for (const char* category : {"Rendering", "KeyBinding", "Cuda"})
        for (const std::string& key : defaults.keys(category))
            EXPECT_EQ(settings.getString(category, key), defaults.getString(category, key)) << category << "/" << key;
    // The Application category is checked by two of its keys and not as a whole. The axis was "Y"
    // just before the restore, so "Z" cannot be a value that had stayed untouched.
    EXPECT_EQ(settings.getString("Application", "UpAxis"), "Z");
    EXPECT_EQ(settings.getString("Application", "Stylesheet"), ":/DarkGrey.css");
}

// Each change reaches the settings file as it is made; a font size typed
// outside its range is brought to its nearest end, the range shown; the
// update check is off until the user turns it on; a machine without a GPU
// keeps no device list.
TEST_F(AppView3DOptions, ChangesAreWrittenAsMadeAndTheFontSizeIsClampedToItsRange)
{
    SettingsQt& settings = *app->settings();
    // Without a store that writes to disk, the comparison with the settings file further down
    // would have nothing to read.
    ASSERT_TRUE(settings.isPersistent());
    // Asks a fresh store of defaults, so the answer does not depend on what the running program
    // has already changed.
    EXPECT_FALSE(SettingsQt(false, true).getBool("Application", "CheckForUpdatesOnStart"));
    if (CudaDeviceListWidget::deviceCount() == 0)
        EXPECT_EQ(settings.getString("Cuda", "DeviceList"), "-1");
    const auto persisted = [&](const char* key) {
        // Each call builds a new store and reads the file from the live store's folder. The result
        // is therefore what has reached the disk, not what the program holds in memory.
        SettingsQt file(false, true);
        file.readPersistedValues(settings.storageFolder());
        return file.getString("Application", key);
    };
    whenOptionsOpen([&](OptionsDialog* options) {
        options->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(options));
        auto* application = options->findChild<ApplicationOptionsTab*>();
        EXPECT_TRUE(application);
        if (!application)
            return;
        options->tabWidget()->setCurrentWidget(application);
        QCheckBox* updates = application->checkForUpdatesCheckBox();
        EXPECT_FALSE(updates->isChecked());
        updates->click();
        EXPECT_TRUE(updates->isChecked());
        EXPECT_TRUE(settings.getBool("Application", "CheckForUpdatesOnStart"));
        // The store in memory changes with the click, but the file may follow later, hence a wait
        // of up to ten seconds that reads it anew. A switch may be written as "1" or as "true",
        // and both are accepted.
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return persisted("CheckForUpdatesOnStart") == "1" ||
                                                               persisted("CheckForUpdatesOnStart") == "true"; },
                                                 std::chrono::seconds(10)))
            << "the change is not in the settings file: " << persisted("CheckForUpdatesOnStart") << " in "
            << settings.storageFolder().toStdString();

        QSpinBox* font = application->fontSizeSpinBox();
        EXPECT_EQ(font->toolTip(), "From 6 to 32");
        bool labelled = false;
        // The label is looked for by its text, so this fails when the range in the label no longer
        // matches the one in the tool tip.
        for (QLabel* label : application->findChildren<QLabel*>())
            labelled = labelled || label->text() == "Font Size (6 to 32):";
        EXPECT_TRUE(labelled);
        font->setFocus();
        // Typing has to replace the old number; without the selection the digits would be inserted
        // into it.
        font->selectAll();
        // A stock QSpinBox with a maximum of 32 refuses a key that takes the number past it: "5"
        // is accepted, "50" is not. For 500 to become 32, the box must let the digits through and
        // clamp them when Return commits the text.
        QTest::keyClicks(font, "500");
        QTest::keyClick(font, Qt::Key_Return);
        EXPECT_EQ(font->value(), 32);
        EXPECT_EQ(settings.getInt("Application", "FontSize"), 32);
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return persisted("FontSize") == "32"; }, std::chrono::seconds(10)));
        // The shell restyles the application through the services.
        EXPECT_EQ(QApplication::font().pixelSize(), 32);
        // Going back down shows that the font follows a second change as well, without a restart.
        font->setValue(12);
        EXPECT_EQ(QApplication::font().pixelSize(), 12);
        QComboBox* sheets = application->styleSheetComboBox();
        const QString sheetBefore = app->styleSheet();
        ASSERT_GE(sheets->count(), 2);
        // Picks an entry other than the current one, because choosing the same index again emits
        // no change. This is why at least two entries are required above.
        sheets->setCurrentIndex(sheets->currentIndex() == 0 ? 1 : 0);
        EXPECT_NE(app->styleSheet(), sheetBefore);
        // What is stored is the entry's data, not the name shown in the list.
        EXPECT_EQ(settings.getString("Application", "Stylesheet"), sheets->currentData().toString().toStdString());
        options->close();
    });
    chooseOptions();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return optionsOpened; })) << "Tools > Options opened nothing";
}
