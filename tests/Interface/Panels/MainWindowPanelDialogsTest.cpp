// The project panel's dialogs as a user reaches them in the main window: a
// right click on a row, then "Properties" or "View" in its menu, or a double
// click on the row. One properties dialog per kind serves every element.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "Interface/Panels/ElementListModel.h"
#include "Interface/Shell/ProjectDock.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Common/ViewImageDialog.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using InterfaceTest::WindowFixture;

// The fixture fills the document before the window is shown, then keeps the project panel at hand.
// The tests work through two helpers: chooseFromRowMenu selects a row by way of clickRow and picks
// an entry of its menu, and shownDialog then looks for the dialog that came up. The document,
// window, prompts and dialogs come from WindowFixture.
class MainWindowPanelDialogs : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override
    {
        addSampleElements();
        for (const char* name : {"Hull", "Shell"}) {
            Eigen::MatrixXd v(3, 3);
            // The comma initializer fills row by row, so the columns read (0,0,0), (1,0,0) and
            // (0,1,0): one flat triangle, which the indices 0, 1, 2 join.
            v << 0, 1, 0, 0, 0, 1, 0, 0, 0;
            VeskBramor::StereoMesh::IndexVector t(3);
            t << 0, 1, 2;
            VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
                new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
            mesh->setName(name);
            addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh, {})));
        }
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> textured(new VeskBramor::StereoTexturedMesh);
        textured->setName("Skin");
        addStereoTexturedMesh(document, WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(textured, {})));
        showWindow();
        // The cast is unchecked, so the dock under ProjectDockId must be a ProjectDock. The window
        // has to exist by now, which is why showWindow comes first.
        panel = static_cast<ProjectDock*>(window->dockWidget(MainWindow::ProjectDockId))->tabWidget();
    }

    // The page's row clicked right of its check box, which makes it the
    // current row.
    QListView* clickRow(ProjectTabWidget::Page page, int row)
    {
        // The page is brought to the front before its view is measured, so that the click lands on
        // a view that is on show.
        panel->setCurrentIndex(page);
        QListView* view = panel->view(page);
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 40, rect.center().y()));
        return view;
    }

    // A right click on the row, then a click on the entry of the menu that
    // opens; false when no menu or no such live entry appeared.
    bool chooseFromRowMenu(ProjectTabWidget::Page page, int row, const QString& objectName)
    {
        QListView* view = clickRow(page, row);
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        const QPoint point(rect.left() + 40, rect.center().y());
        bool chosen = false;
        // The timer is armed before the event is sent. A menu that runs its own event loop keeps
        // sendEvent from returning, and then a call queued beforehand can still reach it.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // A hidden or disabled entry of the right name does not match, so the loop runs on to
            // the close below and the result stays false.
            for (QAction* action : menu->actions())
                if (action->objectName() == objectName && action->isVisible() && action->isEnabled()) {
                    // Set before the click, so the result tells that a live entry was found. A
                    // click that goes wrong is reported by the EXPECT_TRUE instead.
                    chosen = true;
                    EXPECT_TRUE(VeskTest::clickEntry(menu, action));
                    return;
                }
            // Without this a menu lacking the entry would stay open, and the caller would wait on
            // it if the menu blocks.
            menu->close();
        });
        // The event carries the point twice, in viewport and in screen coordinates. sendEvent
        // delivers it at once and takes no ownership, so it can live on the stack.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view->viewport(), &event);
        // If no menu opened, the timer may still be queued. Running it here matters because its
        // lambda refers to locals of this method.
        QApplication::processEvents();
        return chosen;
    }

    // The visible top-level dialog of that object name, or null.
    static QDialog* shownDialog(const QString& objectName)
    {
        // The list of top-level widgets includes hidden ones, so a dialog that was closed but not
        // deleted must be ruled out by its visibility.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == objectName && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        return nullptr;
    }

    // Borrowed from the project dock, and valid only as long as the window is.
    ProjectTabWidget* panel = nullptr;
};

} // namespace

TEST_F(MainWindowPanelDialogs, PropertiesFromEachPageShowTheClickedElementInTheKindsOneDialog)
{
    // The row counts are what SetUp leaves on the pages: the two meshes are Hull and Shell and the
    // textured one is Skin, while the other kinds come from addSampleElements.
    const struct {
        ProjectTabWidget::Page page;
        const char* entry;
        const char* dialog;
        int rows;
    } kinds[] = {
        {ProjectTabWidget::CamerasPage, "CameraListDelegate/Properties", "CameraPropertiesDialog", 4},
        {ProjectTabWidget::SparsePage, "PointCloudListDelegate/Properties", "PointCloudPropertiesDialog", 1},
        {ProjectTabWidget::DensePage, "StereoPointCloudListDelegate/Properties", "StereoPointCloudPropertiesDialog",
         1},
        {ProjectTabWidget::MeshesPage, "StereoMeshListDelegate/Properties", "StereoMeshPropertiesDialog", 2},
        {ProjectTabWidget::TexturedMeshesPage, "StereoTexturedMeshListDelegate/Properties",
         "StereoTexturedMeshPropertiesDialog", 1},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.dialog);
        auto* model = static_cast<ElementListModel*>(panel->view(kind.page)->model());
        // The name is read from the element itself, since a row's text can carry more than the
        // name, such as a count or a state in brackets.
        auto nameOf = [model](int row) {
            return QString::fromStdString(model->element(model->index(row, 0)).getObject()->getName());
        };
        ASSERT_EQ(model->rowCount(), kind.rows);
        const QString first = nameOf(0);
        ASSERT_TRUE(chooseFromRowMenu(kind.page, 0, kind.entry));
        QDialog* dialog = shownDialog(kind.dialog);
        ASSERT_NE(dialog, nullptr);
        // Being modeless, the dialog can stay open while another row's menu is used, which the
        // next step depends on.
        EXPECT_FALSE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle(), first);
        if (kind.rows > 1) {
            // The last row goes to the same dialog.
            const QString last = nameOf(kind.rows - 1);
            ASSERT_TRUE(chooseFromRowMenu(kind.page, kind.rows - 1, kind.entry));
            // The same pointer under a new title shows that the open dialog was given the other
            // element and no second one was made.
            EXPECT_EQ(shownDialog(kind.dialog), dialog);
            EXPECT_EQ(dialog->windowTitle(), last);
        }
        if (kind.page == ProjectTabWidget::CamerasPage)
            InterfaceTest::screenshot(*dialog, "panel-camera-properties");
        // Closed before the next kind. For the cameras this also means that the dialog found after
        // the double click below was opened by that double click.
        dialog->close();
    }

    // A double click right of the first 20 pixels opens the properties too.
    QListView* view = clickRow(ProjectTabWidget::CamerasPage, 2);
    const QRect rect = view->visualRect(view->model()->index(2, 0));
    const QPoint point(rect.left() + 40, rect.center().y());
    // QTest's events do not move the real cursor, so it is placed at the same point for code that
    // asks QCursor for the position.
    QCursor::setPos(view->viewport()->mapToGlobal(point));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
    QDialog* dialog = shownDialog("CameraPropertiesDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "photo_2");
    // Removing its camera hides it.
    removeCamera(document, document.getCameras(true)[2]);
    // The dialog is looked up by name again, not through the old pointer, so the check holds
    // whether it was hidden or deleted.
    EXPECT_EQ(shownDialog("CameraPropertiesDialog"), nullptr);
}

TEST_F(MainWindowPanelDialogs, ViewShowsTheCamerasPhotoModallyUnderItsName)
{
    QSize shown;
    QString title;
    // Size and title are copied out while the dialog is at hand, so nothing refers to it after the
    // menu helper returns. For another kind of dialog the cast gives null, both stay unset and the
    // checks below fail.
    dialogs.onExec = [&](QDialog& dialog) {
        auto* view = qobject_cast<ViewImageDialog*>(&dialog);
        if (view) {
            shown = view->view()->scene()->sceneRect().size().toSize();
            title = view->windowTitle();
        }
        return false;
    };
    ASSERT_TRUE(chooseFromRowMenu(ProjectTabWidget::CamerasPage, 1, "CameraListDelegate/View"));
    // Taking the log here also leaves it empty, so the last check of the test sees just what the
    // second attempt adds.
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog ViewImageDialog"});
    EXPECT_EQ(shown, QSize(64, 48));
    EXPECT_EQ(title, "photo_1");

    // Without the photos the entry is off.
    document.setPhotosAvailable(false);
    // False here means that the menu offered no visible and enabled View entry; the helper then
    // closed the menu.
    EXPECT_FALSE(chooseFromRowMenu(ProjectTabWidget::CamerasPage, 1, "CameraListDelegate/View"));
    EXPECT_TRUE(prompts.take().empty());
}
