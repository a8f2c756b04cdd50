// The camera strip: the selection mode keeps only the picked cameras, an
// empty pick keeps them all, the mode shows everything again with the kept
// set selected, and the context menu's properties entry.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>

#include "Interface/PhotoViews/CamerasGraphicsView.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/PhotoViews/CamerasViewerWidget.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// The application object before any widget.
struct WithApplication {
    // Done in a constructor so that a fixture can have it run before its own members are built.
    WithApplication() { InterfaceTest::ensureApplication(); }
};

// Base classes are constructed in the order listed and before any member, so the application
// exists when the strip, a widget, is created. Moving the call to SetUp would be too late, as that
// runs after the members.
struct CamerasViewer : ::testing::Test, WithApplication {
    CamerasViewer()
    {
        // The cameras differ only in their names, "camera 0" to "camera 4", which the tests
        // compare.
        for (int i = 0; i < 5; ++i)
            cameras << PhotoViewsTest::makeSyntheticCamera("camera " + std::to_string(i), Eigen::Matrix3d::Identity(),
                                                          Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        strip.setCameras(cameras);
        strip.setCurrentCamera(cameras[0]);
    }
    CamerasListWidget& list() { return *strip.camerasListWidget(); }
    std::vector<std::string> visible()
    {
        std::vector<std::string> out;
        for (const WorkspaceCameraPtr& camera : list().visibleCameras())
            out.push_back(camera->getName());
        return out;
    }
    // Replaces the selection with the given rows, which must exist in the list (0 to 4 here). More
    // than one row needs the selection mode to be on, because single selection cannot hold
    // several.
    void pick(std::initializer_list<int> rows)
    {
        list().clearSelection();
        for (int row : rows)
            list().item(row)->setSelected(true);
    }

    // The order of these members matters: the document takes the context and the strip takes the
    // document, so each has to be built before its user and destroyed after it.
    ApplicationContext context;
    WorkspaceDocument document{context};
    QVector<WorkspaceCameraPtr> cameras;
    CamerasViewerWidget strip{document};
};

TEST_F(CamerasViewer, SelectionModeKeepsOnlyThePickedCameras)
{
    QSignalSpy modes(&strip, &CamerasViewerWidget::camerasSelectionEnabledChanged);
    // Listens to the large view and not to the list, to show that the new current camera gets as
    // far as the displayed photo.
    QSignalSpy shown(strip.camerasGraphicsView(), &CamerasGraphicsView::currentCameraChanged);
    strip.selectCamerasButton()->click();
    ASSERT_TRUE(strip.isCamerasSelectionEnabled());
    EXPECT_EQ(list().selectionMode(), QAbstractItemView::ExtendedSelection);
    // Picked as 3 then 1, while the result is expected as 1 then 3: the list order counts, not the
    // order of picking.
    pick({3, 1});
    // The second click leaves the mode, and this is the moment the pick is applied to the list.
    strip.selectCamerasButton()->click();
    EXPECT_FALSE(strip.isCamerasSelectionEnabled());
    EXPECT_EQ(list().selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(visible(), (std::vector<std::string>{"camera 1", "camera 3"}));
    // The first kept camera in list order is current and shown.
    EXPECT_EQ(list().currentCamera(), cameras[1]);
    // Stops the test here if nothing was emitted, because last() must not be called on an empty
    // spy.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().at(0).value<WorkspaceCameraPtr>(), cameras[1]);
    // One signal for entering the mode and one for leaving it.
    EXPECT_EQ(modes.size(), 2);

    // Back in the mode: every camera shows again, the kept ones selected.
    strip.selectCamerasButton()->click();
    EXPECT_EQ(visible().size(), 5u);
    std::vector<std::string> selected;
    for (const WorkspaceCameraPtr& camera : list().selectedCameras())
        selected.push_back(camera->getName());
    EXPECT_EQ(selected, (std::vector<std::string>{"camera 1", "camera 3"}));
}

TEST_F(CamerasViewer, LeavingTheModeWithNothingPickedKeepsEveryCameraAndTheCurrentOne)
{
    // Camera 2 and not the first one, so that a fallback to the first camera in the list would
    // show up as a failure.
    strip.setCurrentCamera(cameras[2]);
    strip.selectCamerasButton()->click();
    // Makes the pick empty whatever was selected when the mode was entered.
    list().clearSelection();
    strip.selectCamerasButton()->click();
    EXPECT_EQ(visible().size(), 5u);
    EXPECT_EQ(list().currentCamera(), cameras[2]);
}

TEST_F(CamerasViewer, TogglingToTheSameStateEmitsNothing)
{
    QSignalSpy modes(&strip, &CamerasViewerWidget::camerasSelectionEnabledChanged);
    // The button starts unchecked, so this changes nothing. setChecked is used because a click
    // would always toggle.
    strip.selectCamerasButton()->setChecked(false);
    EXPECT_EQ(modes.size(), 0);
    strip.selectCamerasButton()->setChecked(true);
    // Repeats the state just set, so the count stays at 1.
    strip.selectCamerasButton()->setChecked(true);
    EXPECT_EQ(modes.size(), 1);
}

TEST_F(CamerasViewer, PropertiesEntryNeedsACameraUnderThePointer)
{
    // One camera: the space below its thumbnail is empty.
    strip.setCameras(QVector<WorkspaceCameraPtr>{cameras[0]});
    strip.resize(800, 500);
    strip.show();
    // Lets the pending show and layout events run, so that the item rectangle read next comes from
    // a laid-out list.
    QCoreApplication::processEvents();
    const QRect first = list().visualItemRect(list().item(0));
    strip.showCamerasListContextMenu(first.center());
    EXPECT_TRUE(strip.cameraPropertiesAction()->isEnabled());
    // Closes the menu before it is requested again for the other position.
    strip.contextMenu()->hide();
    // Same column as the thumbnail, two pixels above the lower edge of the viewport.
    const QPoint empty(first.center().x(), list().viewport()->height() - 2);
    // Confirms that the position really has no camera; the disabled entry below would otherwise
    // say nothing about empty space.
    ASSERT_FALSE(list().cameraAt(empty));
    strip.showCamerasListContextMenu(empty);
    EXPECT_FALSE(strip.cameraPropertiesAction()->isEnabled());
    strip.contextMenu()->hide();
    // Compares pointers, so the tool bar has to hold the graphics view's own three actions, in
    // this order and with nothing added.
    EXPECT_EQ(strip.toolBar()->actions(),
              (QList<QAction*>{strip.camerasGraphicsView()->fitInViewAction(),
                               strip.camerasGraphicsView()->zoomInAction(),
                               strip.camerasGraphicsView()->zoomOutAction()}));
}

} // namespace
