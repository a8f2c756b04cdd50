// Export > Mesh through the program's own dialogs (not the tests'
// recording ones), under Xvfb: while the export dialog and then its file
// dialog are open, each in a modal loop of its own, the 3-D view still
// draws when asked and shows its picture around them (not black), and all
// of it once they close.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/UserDialogs.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/Viewport/Viewport.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Interface/ImportExport/RedGrid.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"

namespace {

// Shows the program's window at a fixed place and size and counts the frames its view draws.
// Without a display the test is skipped, but TearDown still runs, so it has to cope with frames
// that were never made.
class AppView3DExportDialogs : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        ASSERT_TRUE(startShown(QSize(1800, 1000), QPoint(0, 0)));
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
    }
    void TearDown() override
    {
        // The frame counter was built on the fixture's widget, so it goes first.
        frames.reset();
        fixture.reset();
    }
    std::unique_ptr<VeskTest::ViewFrames> frames;
};

} // namespace

TEST_F(AppView3DExportDialogs, TheViewKeepsDrawingAroundTheMeshExportAndItsFileDialog)
{
    addStereoMesh(*document, redGrid(200));
    render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0, -0.01, 3), Eigen::Vector3d::Zero(),
                                                Eigen::Vector3d::UnitY());
    const VeskTest::Picture start = frames->grab("export-dialogs-start");
    ASSERT_TRUE(start.usable());
    // Kept as the measure for the last check, which allows a change of under one hundredth of this
    // count.
    const int red = VeskTest::countPure(start, qRed);
    ASSERT_GT(red, start.image().width() * start.image().height() / 10) << "the grid fills much of the view";

    UserDialogs dialogs;
    DialogRunner runner;
    app->context().setPrompts(&dialogs);
    app->context().setDialogs(&runner);

    // The view's pixels on the screen, whatever window shows them.
    const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    // Window 0 means the whole screen, so the grab includes whatever lies over the view, dialogs
    // too.
    const auto screenView = [&] {
        return widget->screen()->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
            .toImage();
    };
    struct Seen {
        QString kind;
        int outside = 0, changed = 0, red = 0;
    };
    std::vector<Seen> seen;
    // Each modal window once exposed: a frame asked for and drawn in its
    // loop, then the view around it (and the windows under it) compared
    // with the start.
    QList<QRect> covers;
    QWidget* last = nullptr;
    bool finished = false;
    // Declared after the locals its callback uses, so it is destroyed before them and cannot fire
    // once they are gone.
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A window that is not yet exposed is left for a later tick, 10 ms on.
        if (!modal || modal == last || !modal->isVisible() || !modal->windowHandle() ||
            !modal->windowHandle()->isExposed())
            return;
        // Stopped for the length of a pass, so that events handled while waiting for a frame
        // cannot start a second pass inside this one.
        driver.stop();
        last = modal;
        covers << modal->frameGeometry();
        const long at = frames->count();
        // Only an EXPECT: leaving the callback here would keep the timer stopped and the dialog
        // open, with nothing left to close it.
        EXPECT_TRUE(frames->waitForFrame()) << "no frame while " << modal->metaObject()->className() << " is open";
        const VeskTest::Picture shot = VeskTest::Picture::drawnSince(screenView(), at, frames->count());
        // The counts start at 0 and stay there if the shot is not usable, which the check on
        // outside reports later.
        Seen s{modal->metaObject()->className()};
        if (shot.usable()) {
            shot.save(QString("export-dialogs-%1").arg(s.kind));
            for (int y = 0; y < shot.image().height(); ++y)
                for (int x = 0; x < shot.image().width(); ++x) {
                    bool covered = false;
                    for (const QRect& r : covers)
                        covered = covered || r.adjusted(-2, -2, 2, 2).contains(onScreen.topLeft() + QPoint(x, y));
                    if (covered)
                        continue;
                    // The same x and y index both pictures, so the screen grab and the starting
                    // picture must agree in size.
                    const QRgb now = shot.image().pixel(x, y);
                    ++s.outside;
                    // Pure red has a grey of 87 and black has 0, so a view gone black counts as
                    // changed. A difference of exactly 8 still passes.
                    s.changed += std::abs(qGray(now) - qGray(start.image().pixel(x, y))) > 8;
                    s.red += qRed(now) > 200 && qGreen(now) < 60 && qBlue(now) < 60;
                }
        }
        seen.push_back(s);
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            files->reject();
        } else if (modal->objectName() == "ExportMVSMeshDialog" && seen.size() == 1) {
            // Export opens the file dialog; cancelled, the export dialog stays.
            QPushButton* ok = modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            // The click opens the file dialog in a nested loop and returns only when that closes.
            // Made directly, it would hold this callback before the timer restarts, and nothing
            // would cancel the file dialog.
            QTimer::singleShot(0, ok, [ok] { ok->click(); });
            last = nullptr;
        } else {
            // The second visit to the export dialog ends here with the timer left stopped. An
            // unexpected modal dialog lands here too and shows up in the checks on seen.
            static_cast<QDialog*>(modal)->reject();
            finished = true;
            return;
        }
        covers.removeLast();
        if (qobject_cast<QFileDialog*>(modal))
            last = nullptr;
        driver.start();
    });
    QMenu* exports = window->menu(MainWindow::ExportMenuId);
    QAction* entry = window->findChild<QAction*>("ExportMenu/Mesh");
    ASSERT_TRUE(exports && entry && entry->isEnabled());
    ASSERT_TRUE(openFromMenuBar(exports));
    // Started before the click, which may not return until the dialogs have closed. The open menu
    // is a popup and not a modal widget, so the timer passes over it.
    driver.start();
    ASSERT_TRUE(VeskTest::clickEntry(exports, entry));
    // finished is set while the export dialog's loop is still unwinding, so the wait also asks
    // that no modal window is left.
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return finished && !QApplication::activeModalWidget(); }));
    driver.stop();
    // The two set above are locals of this test, so the fixture's own go back in.
    app->context().setPrompts(&fixture->prompts);
    app->context().setDialogs(&fixture->dialogs);

    ASSERT_EQ(seen.size(), 3u) << "the export dialog, its file dialog, the export dialog again";
    EXPECT_EQ(seen[0].kind, "ExportMVSMeshDialog");
    EXPECT_EQ(seen[1].kind, "QFileDialog");
    EXPECT_EQ(seen[2].kind, "ExportMVSMeshDialog");
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.kind.toStdString());
        ASSERT_GT(s.outside, 0);
        // Fewer than one pixel in a hundred may differ: with 900000 compared, 8999 pass and 9000
        // fail.
        EXPECT_LT(s.changed, s.outside / 100) << "the view around the dialog changed";
        EXPECT_GT(s.red, 1000) << "the grid around the dialog";
    }
    const VeskTest::Picture after = frames->grab("export-dialogs-after");
    ASSERT_TRUE(after.usable());
    EXPECT_LT(VeskTest::changedPixels(after, start.image()), red / 100) << "the view once the dialogs closed";
}
