// The camera navigator dock in the main window as a user meets it: its tab
// beside the log, the strip of the project's photos, a click that flies the
// view there (through a recording camera-workflow hook) and the frame that
// follows the camera the view flew to; the strip narrowed to the selection
// retitles the dock's bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "Interface/Panels/CameraNavigator.h"
#include "Interface/Panels/CameraNavigatorDock.h"
#include "Interface/Common/DockWidgetTitleBar.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Common/CameraWorkflow.h"
#include "support/ConditionWait.h"

namespace {

using InterfaceTest::WindowFixture;

class MainWindowCameraNavigator : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override
    {
        showWindow();
        window->setCameraWorkflow(&workflow);
        workflow.setMove([this](WorkspaceCamera* camera) { flights.push_back(camera); });
        dock = static_cast<CameraNavigatorDock*>(window->dockWidget(MainWindow::CameraNavigatorDockId));
        navigator = dock->cameraNavigator();
        addSampleElements();
    }

    CameraWorkflow workflow{nullptr};
    std::vector<WorkspaceCamera*> flights;
    CameraNavigatorDock* dock = nullptr;
    CameraNavigator* navigator = nullptr;
};

} // namespace

TEST_F(MainWindowCameraNavigator, StripShowsThePhotosAndAClickFliesTheView)
{
    EXPECT_EQ(dock->objectName(), "CameraNavigatorDock");
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(dock->toggleViewAction()->isVisible());
    clickTab("Camera Navigator");
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return navigator->isVisible(); }));
    const QList<QLabel*> labels = navigator->labels();
    ASSERT_EQ(labels.size(), 4);
    QApplication::processEvents();

    // Each thumbnail shows its photo (photo_i is filled with 40 i, 90, 160).
    const QImage shot = InterfaceTest::screenshot(*window, "camera-navigator");
    const qreal ratio = shot.devicePixelRatio();
    for (int i = 0; i < labels.size(); ++i) {
        ASSERT_TRUE(labels[i]->isVisible()) << i;
        const QPoint centre = labels[i]->mapTo(window.get(), labels[i]->rect().center());
        EXPECT_EQ(QColor(shot.pixel(centre * ratio)), QColor(40 * i, 90, 160)) << i;
    }

    // A click on the third thumbnail flies the view there and frames it.
    QTest::mouseClick(labels[2], Qt::LeftButton, {}, labels[2]->rect().center());
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_EQ(flights[0]->getName(), "photo_2");
    EXPECT_EQ(navigator->selectedLabel(), labels[2]);
    // The view flying to another camera moves the frame.
    workflow.moveActiveViewportToCamera(navigator->cameraOf(labels[0]));
    EXPECT_EQ(navigator->selectedLabel(), labels[0]);
    EXPECT_TRUE(labels[2]->styleSheet().isEmpty());
    const QImage framed = InterfaceTest::screenshot(*window, "camera-navigator-framed");
    auto at = [&](QLabel* label, QPoint offset) {
        return QColor(framed.pixel(label->mapTo(window.get(), offset) * framed.devicePixelRatio()));
    };
    EXPECT_EQ(at(labels[0], QPoint(0, 20)), QColor(255, 125, 0));
    EXPECT_EQ(at(labels[0], QPoint(20, labels[0]->height() - 1)), QColor(255, 125, 0));
    EXPECT_EQ(at(labels[2], QPoint(0, 20)), QColor(80, 90, 160)) << "the old frame is gone";

    // Narrowed to the cameras that see a selection: the bar says so.
    auto* bar = qobject_cast<DockWidgetTitleBar*>(dock->titleBarWidget());
    ASSERT_NE(bar, nullptr);
    navigator->setFilteredCameras({navigator->cameraOf(labels[1])});
    EXPECT_EQ(bar->title(), "Camera Navigator (viewed by selection)");
    EXPECT_FALSE(labels[0]->isVisible());
    navigator->setFilteredCameras({});
    EXPECT_EQ(bar->title(), "Camera Navigator");
    EXPECT_TRUE(labels[0]->isVisible());
}
