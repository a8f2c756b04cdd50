// Help > User Manual in the program's window and its style: the page's
// text reads on the help window's background, and Escape closes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include "Interface/Common/HelpWindow.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/HelpMenu.h"
#include "Interface/Shell/MainWindow.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"
#include "support/TestPaths.h"

namespace {

class AppView3DHelp : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        ASSERT_TRUE(startShown(QSize(1024, 700)));
    }
};

// The share of the picture's pixels whose grey differs from the commonest
// grey (the background) by at least half the range.
double readableShare(const QImage& image)
{
    std::map<int, int> greys;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++greys[qGray(image.pixel(x, y))];
    int background = 0, most = 0;
    for (const auto& [grey, count] : greys)
        if (count > most) {
            most = count;
            background = grey;
        }
    int far = 0;
    for (const auto& [grey, count] : greys)
        if (std::abs(grey - background) >= 128)
            far += count;
    return double(far) / (double(image.width()) * image.height());
}

} // namespace

TEST_F(AppView3DHelp, TheManualReadsOnItsBackgroundAndEscapeClosesIt)
{
    auto* help = static_cast<HelpMenu*>(window->menu(MainWindow::HelpMenuId));
    help->setManualPage(QString(VESK_TEST_SOURCE_DIR) + "/../doc/manual/index.html");
    QAction* manual = window->findChild<QAction*>("HelpMenu/UserManual");
    ASSERT_TRUE(manual);
    ASSERT_TRUE(openFromMenuBar(help));
    ASSERT_TRUE(VeskTest::clickEntry(help, manual));
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return help->helpWindow() && help->helpWindow()->isVisible(); }));
    HelpWindow* page = help->helpWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    const VeskTest::Picture shot = VeskTest::grabWindow(*page);
    ASSERT_TRUE(shot.usable());
    shot.save("help-manual");
    // Body text at a glance: a few per cent of the window is text far from
    // its background.
    EXPECT_GT(readableShare(shot.image()), 0.02);

    // The key from the X server, to whichever window has the focus.
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "Escape"}), 0);
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return !page->isVisible(); })) << "Escape did not close it";
}
