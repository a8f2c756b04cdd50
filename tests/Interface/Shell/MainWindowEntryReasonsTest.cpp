// A disabled menu entry says why, as a person hovering it reads it: in its
// tool tip and in the status bar (under Xvfb, the pointer moved by xdotool).
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>

#include "Interface/Shell/EntryReasons.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "support/MenuClicks.h"

namespace {

using InterfaceTest::WindowFixture;

class MainWindowEntryReasons_ : public ::testing::Test, public WindowFixture {
protected:
    // Opens the menu from the menu bar (and the sub-menu holding the entry)
    // and hovers the entry.
    void hover(const QString& menuName, const QString& subMenuName, const QString& entryName)
    {
        auto* top = window->findChild<QMenu*>(menuName);
        ASSERT_TRUE(top) << menuName.toStdString();
        QAction* entry = findAction(top, entryName);
        ASSERT_TRUE(entry) << entryName.toStdString();
        ASSERT_TRUE(VeskTest::openMenu(window->menuBar(), top));
        QMenu* menu = top;
        if (!subMenuName.isEmpty()) {
            auto* sub = window->findChild<QMenu*>(subMenuName);
            ASSERT_TRUE(sub);
            ASSERT_TRUE(VeskTest::openSubMenu(top, sub));
            menu = sub;
        }
        ASSERT_TRUE(VeskTest::waitShown(menu, entry));
        ASSERT_TRUE(VeskTest::movePointer(menu, menu->actionGeometry(entry).center()));
    }
};

struct DisabledEntry {
    const char* menu;
    const char* subMenu;
    const char* entry;
    bool sampleProject; // the four cameras with a sparse and a dense cloud
    const char* reasonPart;
};

} // namespace

TEST_F(MainWindowEntryReasons_, HoveringADisabledEntryShowsWhyInItsTipAndTheStatusBar)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "runs under Xvfb (Interface.MainWindowUnderXvfb)";
    const DisabledEntry cases[] = {
        {"ProjectsMenu", "", "ProjectsMenu/DenseCloud", false, "no project"},
        {"ToolsMenu", "", "ToolsMenu/SingleSection", false, "no project"},
        {"ToolsMenu", "", "ToolsMenu/Sections", true, "at least 2"},
        {"ExportMenu", "", "ExportMenu/ControlPoints", true, "no control points"},
        {"ExportMenu", "", "ExportMenu/Mesh", true, "no mesh"},
        {"ToolsMenu", "ToolsMenu/MeshFiltersMenu", "ToolsMenu/MeshDecimation", true, "no mesh"},
    };
    for (const DisabledEntry& c : cases) {
        SCOPED_TRACE(c.entry);
        document.cleanup();
        if (c.sampleProject)
            addSampleElements();
        showWindow();
        QAction* entry = findAction(window.get(), c.entry);
        ASSERT_TRUE(entry);
        ASSERT_FALSE(entry->isEnabled());
        const QString before = window->statusBar()->currentMessage();
        hover(c.menu, c.subMenu, c.entry);
        if (HasFatalFailure())
            return;
        // Both the tip and the status bar read the reason.
        EXPECT_TRUE(VeskTest::processEventsUntil([&] {
            return window->statusBar()->currentMessage().contains(c.reasonPart);
        })) << "status bar: " << window->statusBar()->currentMessage().toStdString();
        EXPECT_NE(window->statusBar()->currentMessage(), before);
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return QToolTip::isVisible(); })) << "no tool tip";
        EXPECT_EQ(QToolTip::text(), window->statusBar()->currentMessage());
        // The tip is on the screen with its text drawn. It is mapped before
        // the X server shows it painted: the screen is read until it does.
        QRect tip;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w->geometry();
        ASSERT_FALSE(tip.isEmpty()) << "no tip on the screen";
        const QString name = QString("entry-reason-%1").arg(c.entry).replace('/', '-');
        int colours = 0;
        EXPECT_TRUE(VeskTest::processEventsUntil([&] {
            const VeskTest::Picture shot = VeskTest::Picture::madeByTheAction(InterfaceTest::screenGrab(name));
            colours = shot.usable() ? VeskTest::distinctColours(shot, tip) : 0;
            return colours > 4;
        })) << "the tip shows no text (" << colours << " colours)";
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        ASSERT_TRUE(VeskTest::processEventsUntil([] { return !QApplication::activePopupWidget(); }));
        QToolTip::hideText();
        window.reset();
    }
}

TEST_F(MainWindowEntryReasons_, AnEntryEnabledAgainGetsItsOwnTipsBack)
{
    showWindow();
    QAction* dense = findAction(window.get(), "ProjectsMenu/DenseCloud");
    ASSERT_TRUE(dense);
    EXPECT_FALSE(dense->isEnabled());
    EXPECT_TRUE(dense->toolTip().contains("no project")) << dense->toolTip().toStdString();
    addSampleElements();
    EXPECT_TRUE(dense->isEnabled());
    EXPECT_EQ(dense->toolTip(), "Create a Dense point cloud from current workspace");
    // Track Sections waits for the second control point.
    QAction* track = findAction(window.get(), "ToolsMenu/Sections");
    ASSERT_TRUE(track);
    EXPECT_FALSE(track->isEnabled());
    EXPECT_TRUE(track->toolTip().contains("(it has 0)")) << track->toolTip().toStdString();
    // Enabled by other means, no reason stays behind.
    QAction* exportMesh = findAction(window.get(), "ExportMenu/Mesh");
    ASSERT_FALSE(exportMesh->isEnabled());
    exportMesh->setEnabled(true);
    EXPECT_EQ(exportMesh->toolTip(), exportMesh->text());
    EXPECT_EQ(exportMesh->statusTip(), "Export a Mesh");
}

// On the empty project and on the small sample, every visible entry of the
// menu bar's menus that is disabled has its reason.
TEST_F(MainWindowEntryReasons_, EveryDisabledEntrySaysWhy)
{
    for (bool sample : {false, true}) {
        SCOPED_TRACE(sample ? "the sample project" : "the empty project");
        document.cleanup();
        if (sample)
            addSampleElements();
        makeWindow();
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* entry : menu->actions()) {
                if (entry->isSeparator() || !entry->isVisible())
                    continue;
                if (entry->menu()) {
                    walk(entry->menu());
                    continue;
                }
                if (!entry->isEnabled())
                    EXPECT_FALSE(EntryReasons::reason(entry).isEmpty()) << entry->objectName().toStdString();
            }
        };
        for (QAction* top : window->menuBar()->actions())
            if (top->menu() && top->isVisible())
                walk(top->menu());
    }
}
