// Choosing cameras: the thumbnail dialog of the oriented cameras, the
// selection box's summary, and the texture camera table with its menu.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Interface/Common/CameraPropertiesDialog.h"
#include "Interface/PhotoViews/CameraSelectionDialog.h"
#include "Interface/PhotoViews/CameraSelectionWidget.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/PhotoViews/TextureCameraTable.h"
#include "Interface/Panels/PanelTestSupport.h"
#include "support/LogCapture.h"

namespace CameraSelectionTest {

// photo_0 ... photo_{n-1}, those of the listed numbers not oriented.
std::vector<WorkspaceCameraPtr> addCameras(PanelTest::Project& p, int n, std::initializer_list<int> loose = {})
{
    std::vector<WorkspaceCameraPtr> cameras;
    // A number found in loose makes the comparison false, and that false goes to addCamera as its
    // second argument. With n = 5 and loose = {2}, photo_2 gets false and the other four true. The
    // loose cameras stay in the returned vector, so cameras[i] is photo_i whatever is loose.
    for (int i = 0; i < n; ++i)
        cameras.push_back(p.addCamera("photo_" + std::to_string(i), std::find(loose.begin(), loose.end(), i) ==
                                                                         loose.end()));
    return cameras;
}

// Keeps the order of the handles, so comparing the result checks order as well as content.
std::vector<std::string> namesOf(const QVector<WorkspaceCameraPtr>& cameras)
{
    std::vector<std::string> names;
    for (const WorkspaceCameraPtr& camera : cameras)
        names.push_back(camera->getName());
    return names;
}

// Presses the real button, so the dialog's own check of the choice runs; calling accept() from
// here would go round it. The lookups are not tested for null, so the dialog needs a button box
// with an Ok button.
void clickOk(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

} // namespace CameraSelectionTest

using CameraSelectionTest::namesOf;
using Names = std::vector<std::string>;

TEST(CameraSelection, DialogListsTheOrientedCamerasAndReturnsTheChosenInListOrder)
{
    PanelTest::Project p;
    const auto cameras = CameraSelectionTest::addCameras(p, 5, {2});
    // The initial choice is given as 3, 2, 0. photo_2 has no row and drops out, and the other two
    // come back in row order.
    CameraSelectionDialog dialog(p.document, QVector<WorkspaceCameraPtr>{cameras[3], cameras[2], cameras[0]});
    CamerasListWidget* list = dialog.camerasList();
    EXPECT_EQ(list->count(), 4) << "photo_2 is not oriented";
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->preferredThumbnailsPerRow(), 3);
    EXPECT_EQ(list->preferredThumbnailsPerColumn(), 5);
    EXPECT_EQ(namesOf(dialog.selectedCameras()), (Names{"photo_0", "photo_3"}));

    // Ctrl-clicks in any order give the list's order.
    dialog.resize(700, 500);
    // The clicks below need real item rectangles, which exist once the window is shown and laid
    // out.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Item views take their mouse events on the viewport, and visualItemRect answers in viewport
    // coordinates, so the two fit without mapping.
    auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(row)).center());
    };
    // The rows are photo_0, photo_1, photo_3, photo_4, so row 3 is photo_4. This plain click drops
    // the initial selection; the two Ctrl clicks then add rows 0 and 1.
    click(3, {});
    click(0, Qt::ControlModifier);
    click(1, Qt::ControlModifier);
    EXPECT_EQ(namesOf(dialog.selectedCameras()), (Names{"photo_0", "photo_1", "photo_4"}));
    // A plain click on row 3 sets the anchor, and the Shift click on row 1 selects rows 1 to 3,
    // which leaves photo_0 out.
    click(3, {});
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(namesOf(dialog.selectedCameras()), (Names{"photo_1", "photo_3", "photo_4"}));

    // A spy records from its construction on, so it has to exist before the click.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    CameraSelectionTest::clickOk(dialog);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(p.prompts.take().empty());
}

// Both cameras are loose, so the list has no rows and nothing can be selected. Ok must then warn
// once and leave the dialog open.
TEST(CameraSelection, DialogRefusesAnEmptyChoice)
{
    PanelTest::Project p;
    CameraSelectionTest::addCameras(p, 2, {0, 1});
    CameraSelectionDialog dialog(p.document, QVector<WorkspaceCameraPtr>());
    EXPECT_EQ(dialog.camerasList()->count(), 0);
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    CameraSelectionTest::clickOk(dialog);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(p.prompts.take(), std::vector<std::string>{"warning Please select at least one camera."});
    // Cancel asks for no selection, so the dialog can still be left when its list is empty.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(CameraSelection, EngineCamerasSelectTheirWorkspaceCamerasAndTheLooseOneIsLogged)
{
    PanelTest::Project p;
    const auto cameras = CameraSelectionTest::addCameras(p, 4, {1});
    // The warning is logged while the dialog's constructor looks up the cameras, so the capture
    // has to be in place first.
    VeskTest::LogCapture log;
    CameraSelectionDialog dialog(p.document, std::vector<DozuViD::Camera*>{cameras[3]->getCamera().get(),
                                                                          cameras[1]->getCamera().get(),
                                                                          cameras[0]->getCamera().get()});
    EXPECT_EQ(namesOf(dialog.selectedCameras()), (Names{"photo_0", "photo_3"}));
    int warnings = 0;
    // Adds one for each matching line. Of the three engine cameras just photo_1 has no row, so the
    // total is 1.
    for (const std::string& line : log.lines())
        warnings += line.find("Warning: unable to find a WorkspaceCamera for a DozuViD::Camera") != std::string::npos;
    EXPECT_EQ(warnings, 1);

    // The constructor also takes owning handles in place of raw pointers and gives the same kind
    // of selection.
    CameraSelectionDialog shared(p.document, std::vector<VeskCore::Pointer0<DozuViD::Camera>>{cameras[2]->getCamera()});
    EXPECT_EQ(namesOf(shared.selectedCameras()), Names{"photo_2"});
}

// The table also fixes which text wins when two would fit: 0 of 0 reads as none rather than all,
// and 1 of 1 gives the name rather than "All cameras selected".
TEST(CameraSelection, WidgetSummarisesTheSelection)
{
    // n selected of the project's oriented cameras.
    struct Case {
        int oriented, selected;
        const char* text;
    } cases[] = {
        {0, 0, "No cameras selected"},
        {1, 1, "photo_0 selected"},
        {10, 10, "All cameras selected"},
        {10, 3, "3 cameras selected"},
    };
    for (const Case& c : cases) {
        PanelTest::Project p;
        const auto cameras = CameraSelectionTest::addCameras(p, c.oriented);
        CameraSelectionWidget widget(p.document);
        // A new widget starts with the oriented cameras all selected.
        EXPECT_EQ(widget.selectedCameras().size(), c.oriented);
        QVector<WorkspaceCameraPtr> chosen(cameras.begin(), cameras.begin() + c.selected);
        QSignalSpy changed(&widget, &CameraSelectionWidget::cameraSelectionChanged);
        widget.setSelectedCameras(chosen);
        // One signal is expected even where the chosen cameras equal the starting selection, as in
        // the 0 of 0 and 10 of 10 cases, so the setter does not compare before it signals.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(widget.summary().toStdString(), c.text);
        EXPECT_EQ(widget.findChild<QLabel*>("SelectionLabel")->text().toStdString(), c.text);
    }
}

// Runs the button twice, first with a cancelled dialog and then with an accepted one. The spy
// spans both rounds, so its count goes from 0 to 1.
TEST(CameraSelection, WidgetTakesTheDialogsChoiceAndKeepsItsOwnOnCancel)
{
    PanelTest::Project p;
    const auto cameras = CameraSelectionTest::addCameras(p, 5, {4});
    CameraSelectionWidget widget(p.document);
    EXPECT_EQ(widget.summary(), "All cameras selected");
    QSignalSpy changed(&widget, &CameraSelectionWidget::cameraSelectionChanged);
    auto* button = widget.findChild<QPushButton*>("SelectCamerasButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Select cameras");

    // The dialog starts on the current selection.
    std::vector<std::string> offered;
    // The handler runs in place of the modal loop, and its return value says whether the dialog
    // was accepted. The cast is unchecked and relies on the button opening a
    // CameraSelectionDialog.
    p.dialogs.onExec = [&](QDialog& dialog) {
        auto& selection = static_cast<CameraSelectionDialog&>(dialog);
        offered = namesOf(selection.selectedCameras());
        // The selection is changed before cancelling; otherwise an unchanged widget would prove
        // nothing.
        selection.camerasList()->selectOnlyCameras(QVector<WorkspaceCameraPtr>{cameras[1], cameras[3]});
        return false;
    };
    button->click();
    EXPECT_EQ(offered, (Names{"photo_0", "photo_1", "photo_2", "photo_3"}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(widget.summary(), "All cameras selected");

    p.dialogs.onExec = [&](QDialog& dialog) {
        static_cast<CameraSelectionDialog&>(dialog).camerasList()->selectOnlyCameras(
            QVector<WorkspaceCameraPtr>{cameras[3], cameras[1]});
        return true;
    };
    button->click();
    EXPECT_EQ(changed.count(), 1);
    // The handler chose 3 before 1; the widget receives them in list order.
    EXPECT_EQ(namesOf(widget.selectedCameras()), (Names{"photo_1", "photo_3"}));
    EXPECT_EQ(widget.summary(), "2 cameras selected");
}

// Rows are kept by name: a name already listed adds no row, while a name without a camera gets a
// row without an icon.
TEST(CameraSelection, TextureTableListsRemovesAndInformsByName)
{
    PanelTest::Project p;
    CameraSelectionTest::addCameras(p, 3, {1});
    TextureCameraTable table(p.document);
    table.showAllCameras();
    EXPECT_EQ(table.columnCount(), 1);
    EXPECT_EQ(table.cameraNames(), (QVector<QString>{"photo_0", "photo_2"}));
    EXPECT_FALSE(table.item(0, 0)->icon().isNull());
    EXPECT_FALSE(table.item(0, 0)->flags() & Qt::ItemIsEditable);

    table.addCamera("photo_0");
    EXPECT_EQ(table.rowCount(), 2);
    table.addCamera("elsewhere");
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.item(2, 0)->text(), "elsewhere");
    EXPECT_TRUE(table.item(2, 0)->icon().isNull());

    table.resize(300, 400);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QPoint onLast = table.visualItemRect(table.item(2, 0)).center();
    // The point lies 100 pixels under the centre of the last row, where there is no item, so no
    // menu is built.
    EXPECT_EQ(table.createContextMenu(QPoint(5, onLast.y() + 100)), nullptr) << "below the last row";

    // "Info" on a listed camera shows its properties; on a name without
    // camera nothing.
    WorkspaceCamera* shown = nullptr;
    p.dialogs.onExec = [&](QDialog& dialog) {
        shown = static_cast<CameraPropertiesDialog&>(dialog).camera();
        return false;
    };
    // The row is selected and the click point lies on it, so selection and position name the same
    // camera.
    table.selectRow(2);
    table.createContextMenu(onLast)->actions().back()->trigger();
    EXPECT_TRUE(p.prompts.take().empty());
    table.selectRow(1);
    const QPoint onSecond = table.visualItemRect(table.item(1, 0)).center();
    auto menu = table.createContextMenu(onSecond);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().front()->text(), "Remove");
    EXPECT_EQ(menu->actions().back()->text(), "Info");
    menu->actions().back()->trigger();
    EXPECT_EQ(p.prompts.take(), std::vector<std::string>{"dialog CameraPropertiesDialog"});
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getName(), "photo_2");

    QSignalSpy removed(&table, &TextureCameraTable::cameraRemoved);
    // The menu opened on photo_2 is used again. Removing row 1 of photo_0, photo_2, elsewhere
    // moves "elsewhere" up to row 1, which the checks confirm in both the name list and the items.
    menu->actions().front()->trigger();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(table.cameraNames(), (QVector<QString>{"photo_0", "elsewhere"}));
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(1, 0)->text(), "elsewhere");

    // Clearing drops the rows but keeps the single column, so the table can be filled again.
    table.clearCameras();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 1);
}
