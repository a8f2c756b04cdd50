// The camera navigator: the strip follows the project's oriented cameras,
// hovering captions a thumbnail, a left click frames it and asks for the
// flight, the filter narrows the strip and retitles its dock, and the menu's
// actions are undo steps or dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHoverEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "Commands/RotateCameraCommand.h"
#include "Interface/Panels/CameraNavigator.h"
#include "Interface/Common/CameraPropertiesDialog.h"
#include "Interface/Panels/PanelTestSupport.h"
#include "Interface/Common/CameraWorkflow.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace CameraNavigatorTest {

// The navigator in a host widget (standing for its dock), shown at the
// size.
struct Strip {
    explicit Strip(PanelTest::Project& p, QSize size = QSize(600, 90))
        : navigator(new CameraNavigator(p.document, &host))
    {
        auto* layout = new QVBoxLayout(&host);
        // Without margins the navigator fills the host, so resizing the host sets the height the
        // strip can use.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        host.resize(size);
        host.show();
        // The sizes count only once the window is laid out and shown. EXPECT is used because the
        // ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // Camera names in the order of the labels, so comparing the list checks both membership and
    // order.
    QStringList names() const
    {
        QStringList result;
        for (QLabel* label : navigator->labels())
            result << QString::fromStdString(navigator->cameraOf(label)->getName());
        return result;
    }
    // Must stay declared before the navigator: members are initialized in this order, and the
    // navigator's constructor is given the host's address.
    QWidget host;
    // Owned by the host, its parent widget through the layout, and deleted with it.
    CameraNavigator* navigator;
};

// Rows holding orange pixels in the middle column: the caption box's height.
int captionRows(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb c = image.pixel(image.width() / 2, y);
        // Each channel has its own tolerance, as smoothed edges blend colours. The test's blue
        // fill (30, 80, 140) does not count: its red is 204 away from 0xEA.
        rows += std::abs(qRed(c) - 0xEA) < 30 && std::abs(qGreen(c) - 0x91) < 30 && qBlue(c) < 40;
    }
    return rows;
}

// A label without a pixmap gives a null image. Images are compared because QPixmap has no equality
// operator.
QImage shown(const QLabel* label) { return label->pixmap() ? label->pixmap()->toImage() : QImage(); }

// Delivers the event at once, before returning. It carries a type but no position, and sendEvent
// does not take ownership, so it can live on the stack.
void send(QObject* target, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(target, &event);
}

// Sends a release without a press before it. True needs both a handled and an accepted event, so a
// button the label ignores gives false.
bool leftRelease(QLabel* label, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), button, Qt::NoButton, Qt::NoModifier);
    return QApplication::sendEvent(label, &release) && release.isAccepted();
}

} // namespace CameraNavigatorTest

using CameraNavigatorTest::Strip;

TEST(CameraNavigator, StripFollowsTheOrientedCamerasOfTheProject)
{
    PanelTest::Project p;
    p.addCamera("before", true);
    // Built after the first camera was added, so that camera gets no label.
    Strip strip(p);
    CameraNavigator& n = *strip.navigator;
    EXPECT_TRUE(n.labels().isEmpty()) << "only cameras added afterwards";
    const auto a = p.addCamera("A", true);
    const auto loose = p.addCamera("loose", false);
    const auto b = p.addCamera("B", true);
    EXPECT_EQ(strip.names(), QStringList({"A", "B"}));
    const int height = n.thumbnailHeight();
    EXPECT_GT(height, 40);
    // The photos are 64 x 48, and the product is taken before the integer division: a height of 60
    // would give a width of 80.
    EXPECT_EQ(n.plainPixmap(n.labelOf(a.get())).size(), QSize(height * 64 / 48, height));

    // A turn rebuilds the thumbnail from the turned image.
    p.document.pushCommand(new RotateCameraCommand(&p.document, b, static_cast<float>(M_PI / 2)));
    // After a quarter turn the sides swap while the height stays: 60 would now give a width of 45.
    EXPECT_EQ(n.plainPixmap(n.labelOf(b.get())).size(), QSize(height * 48 / 64, height));

    // The camera without thumbnail changes nothing: not framed, not turned,
    // not removed; the frame stays where it was.
    n.setSelectedCamera(a.get());
    n.setSelectedCamera(loose.get());
    EXPECT_EQ(n.selectedLabel(), n.labelOf(a.get()));
    EXPECT_FALSE(n.selectedLabel()->styleSheet().isEmpty());
    p.document.pushCommand(new RotateCameraCommand(&p.document, loose, static_cast<float>(M_PI / 2)));
    removeCamera(p.document, loose);
    EXPECT_EQ(strip.names(), QStringList({"A", "B"}));

    // Removing the framed camera leaves no frame; the next one frames the
    // new label alone.
    removeCamera(p.document, a);
    // The selection is cleared with the label, so no pointer to a removed label is handed out.
    EXPECT_EQ(n.selectedLabel(), nullptr);
    EXPECT_EQ(strip.names(), QStringList({"B"}));
    n.setSelectedCamera(b.get());
    EXPECT_EQ(n.selectedLabel(), n.labelOf(b.get()));

    // A strip lower than 10 pixels still makes thumbnails 10 pixels tall.
    // (The scroll area's own minimum is higher: lift it.)
    n.findChild<QScrollArea*>()->setMinimumHeight(1);
    // A layout raises its window's minimum size to fit the contents unless the window has one of
    // its own, so the host needs this as well as the scroll area.
    strip.host.setMinimumHeight(1);
    strip.host.resize(600, 4);
    // Changed minimum sizes post layout requests; they are handled here, before the heights are
    // read.
    QApplication::processEvents();
    EXPECT_EQ(n.thumbnailHeight(), 10);
    EXPECT_EQ(n.plainPixmap(n.labelOf(b.get())).height(), 10);
}

TEST(CameraNavigator, CaptionIsTheBaseNameInAFontOfAtMostFifteenPercent)
{
    PanelTest::Project p;
    // Twice as wide as tall, in a colour far from the caption's orange.
    auto thumbnail = [](int height) {
        QPixmap pixmap(height * 2, height);
        pixmap.fill(QColor(30, 80, 140));
        return pixmap;
    };
    using CameraNavigatorTest::captionRows;
    const QPixmap at60 = thumbnail(60), at100 = thumbnail(100);
    // 12 points on 60 pixels are 9 (0.15 x 60); on 100 pixels they stay 12.
    EXPECT_EQ(captionRows(CameraNavigator::captionPixmap(at60, "IMG", 12)),
              captionRows(CameraNavigator::captionPixmap(at60, "IMG", 9)));
    // The limits are 15 and 18 here, both above 12, so the font stays at 12 and the box is equally
    // high on both pixmaps.
    EXPECT_EQ(captionRows(CameraNavigator::captionPixmap(at100, "IMG", 12)),
              captionRows(CameraNavigator::captionPixmap(thumbnail(120), "IMG", 12)));
    EXPECT_GT(captionRows(CameraNavigator::captionPixmap(at100, "IMG", 12)),
              captionRows(CameraNavigator::captionPixmap(at60, "IMG", 12)));
    // Guards the equalities above, which would also hold if no caption were drawn and both counts
    // were 0.
    EXPECT_GT(captionRows(CameraNavigator::captionPixmap(at60, "IMG", 9)), 0);

    // The name loses its folders and everything from its first dot.
    const QImage base = CameraNavigator::captionPixmap(at60, "IMG_0001", 12).toImage();
    EXPECT_EQ(CameraNavigator::captionPixmap(at60, "IMG_0001.JPG", 12).toImage(), base);
    EXPECT_EQ(CameraNavigator::captionPixmap(at60, "photos/IMG_0001.tar.gz", 12).toImage(), base);
    // Shows that the comparison can tell names apart; otherwise the two equalities above would
    // prove little.
    EXPECT_NE(CameraNavigator::captionPixmap(at60, "IMG_0002.JPG", 12).toImage(), base);
    // A long name keeps its end: digits are equally wide.
    const QImage threes = CameraNavigator::captionPixmap(at60, QString(60, '3') + "_7", 12).toImage();
    const QImage eights = CameraNavigator::captionPixmap(at60, QString(60, '8') + "_7", 12).toImage();
    // The names differ in all but their last two characters, so some of the leading digits must
    // still be visible.
    EXPECT_NE(threes, eights);
    // The right end shows the shared "_7" and is the same in both.
    EXPECT_EQ(threes.copy(100, 0, 16, 60), eights.copy(100, 0, 16, 60));
    // The left end is the same too, so none of the differing digits is drawn there: the cut is
    // made at the front of the name.
    EXPECT_EQ(threes.copy(4, 0, 14, 60), eights.copy(4, 0, 14, 60));

    // The strip reads Application/FontSize.
    p.settings.setValue("Application", "FontSize", 9);
    Strip strip(p, QSize(600, 120));
    const auto camera = p.addCamera("IMG_0001.JPG", true);
    QLabel* label = strip.navigator->labelOf(camera.get());
    const QPixmap plain = strip.navigator->plainPixmap(label);
    // Both sides start from the same plain pixmap, so the limit by height is equal and the font
    // size and the shortened name are what is compared.
    EXPECT_EQ(strip.navigator->captionedPixmap(label).toImage(),
              CameraNavigator::captionPixmap(plain, "IMG_0001", 9).toImage());
}

TEST(CameraNavigator, HoverCaptionsAndALeftClickFramesAndAsksForTheFlight)
{
    PanelTest::Project p;
    Strip strip(p);
    CameraNavigator& n = *strip.navigator;
    const auto a = p.addCamera("A", true), b = p.addCamera("B", true);
    QLabel* onA = n.labelOf(a.get());
    QLabel* onB = n.labelOf(b.get());
    using CameraNavigatorTest::shown;

    CameraNavigatorTest::send(onA, QEvent::HoverEnter);
    EXPECT_EQ(shown(onA), n.captionedPixmap(onA).toImage());
    // Without this the check above would also pass if the captioned pixmap were the plain one.
    EXPECT_NE(shown(onA), n.plainPixmap(onA).toImage());
    CameraNavigatorTest::send(onA, QEvent::HoverLeave);
    EXPECT_EQ(shown(onA), n.plainPixmap(onA).toImage());
    CameraNavigatorTest::send(onA, QEvent::HoverEnter);
    // Losing the focus drops the caption as leaving does, here without a HoverLeave.
    CameraNavigatorTest::send(onA, QEvent::FocusOut);
    EXPECT_EQ(shown(onA), n.plainPixmap(onA).toImage());

    std::vector<WorkspaceCamera*> selected;
    QObject::connect(&n, &CameraNavigator::selectedCameraChanged,
                     [&](WorkspaceCamera* camera) { selected.push_back(camera); });
    // The right button is left unhandled: no signal and no new frame.
    EXPECT_FALSE(CameraNavigatorTest::leftRelease(onB, Qt::RightButton));
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(CameraNavigatorTest::leftRelease(onB));
    EXPECT_EQ(selected, std::vector<WorkspaceCamera*>{b.get()});
    // The click frames the label by itself; no workflow is connected yet.
    EXPECT_EQ(n.selectedLabel(), onB);
    EXPECT_TRUE(onB->styleSheet().contains("border-color: rgb(255,125,0)"));
    // Moves the frame to A, which must clear B's style sheet, as one label is framed at a time.
    n.setSelectedCamera(a.get());
    EXPECT_TRUE(onB->styleSheet().isEmpty());
    EXPECT_EQ(selected.size(), 1u) << "framing from outside tells nothing";

    // The same through the camera workflow, as the dock joins them: a
    // click flies there, the flight frames the camera.
    CameraWorkflow workflow(nullptr);
    std::vector<WorkspaceCamera*> flights;
    workflow.setMove([&](WorkspaceCamera* camera) { flights.push_back(camera); });
    // The navigator's signal starts the flight and the flight calls back into the navigator. This
    // does not loop, because setSelectedCamera emits nothing.
    workflow.setNavigator([&](WorkspaceCamera* camera) { n.setSelectedCamera(camera); }, nullptr);
    QObject::connect(&n, &CameraNavigator::selectedCameraChanged, &workflow,
                     &CameraWorkflow::moveActiveViewportToCamera);
    QTest::mouseClick(onB, Qt::LeftButton);
    // Exactly one flight for one click, though the call came back to the navigator on the way.
    EXPECT_EQ(flights, std::vector<WorkspaceCamera*>{b.get()});
    // A flight started elsewhere moves the frame from B to A without a click.
    workflow.moveActiveViewportToCamera(a.get());
    EXPECT_EQ(n.selectedLabel(), onA);
}

TEST(CameraNavigator, FilterShowsTheListedCamerasAndRetitlesTheDock)
{
    PanelTest::Project p;
    Strip strip(p);
    CameraNavigator& n = *strip.navigator;
    const auto a = p.addCamera("A", true), b = p.addCamera("B", true), c = p.addCamera("C", true);
    const auto loose = p.addCamera("loose", false);
    // isVisibleTo asks whether a label would show if the host did, so labels hidden by the filter
    // are left out but those merely scrolled out of sight are not.
    auto visible = [&] {
        QStringList names;
        for (QLabel* label : n.labels())
            if (label->isVisibleTo(&strip.host))
                names << QString::fromStdString(n.cameraOf(label)->getName());
        return names;
    };
    // The title depends on a count: one listed camera against three oriented ones gives the longer
    // title. The third case lists three, so it gets the plain title although the loose camera has
    // no label and just A and C show.
    struct Case {
        std::vector<WorkspaceCamera*> filter;
        QStringList shown;
        QString title;
    } cases[] = {
        {{b.get()}, {"B"}, "Camera Navigator (viewed by selection)"},
        {{}, {"A", "B", "C"}, "Camera Navigator"},
        // As many as the oriented cameras: the plain title, whichever they are.
        {{c.get(), a.get(), loose.get()}, {"A", "C"}, "Camera Navigator"},
        {{a.get(), c.get()}, {"A", "C"}, "Camera Navigator (viewed by selection)"},
    };
    // The cases run in order on one navigator, so each call must replace the filter before it. The
    // last one leaves A and C listed for the steps below.
    for (const Case& k : cases) {
        n.setFilteredCameras(k.filter);
        EXPECT_EQ(visible(), k.shown) << k.title.toStdString();
        EXPECT_EQ(strip.host.windowTitle(), k.title);
    }
    // A camera added under a filter shows; the filter is applied again only
    // on the next call.
    const auto d = p.addCamera("D", true);
    QApplication::processEvents();
    EXPECT_EQ(visible(), QStringList({"A", "C", "D"}));
    // The stored list still holds A and C, as adding D did not change it. Passing it in again
    // hides D.
    n.setFilteredCameras(n.filteredCameras());
    EXPECT_EQ(visible(), QStringList({"A", "C"}));
}

TEST(CameraNavigator, MenuActsOnItsCamera)
{
    PanelTest::Project p;
    Strip strip(p);
    CameraNavigator& n = *strip.navigator;
    const auto a = p.addCamera("A", true), b = p.addCamera("B", true);
    // Gives the cameras an entry in the recorded visibility, shown, which is why "Visible" starts
    // out checked.
    p.drawAll();
    n.setVisibility(&p.visibility);
    CameraWorkflow workflow(nullptr);
    std::vector<WorkspaceCamera*> flights;
    workflow.setMove([&](WorkspaceCamera* camera) { flights.push_back(camera); });
    n.setCameraWorkflow(&workflow);
    QLabel* onA = n.labelOf(a.get());

    auto menu = n.createContextMenu(onA);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(PanelTest::entries(*menu),
              "MoveHere View PickControlPoint Rename RotateLeft RotateRight Visible[x] ExportCamerasAndPoints Remove "
              "Properties");
    QStringList texts;
    // Separators are kept with a leading bar, so the grouping and a separator's own text are
    // compared along with the entries.
    for (QAction* action : menu->actions())
        if (action->isVisible())
            texts << (action->isSeparator() ? QString("|") + action->text() : action->text());
    EXPECT_EQ(texts, QStringList({"Move Here", "View", "|wat", "Pick Control Point", "Rename", "Rotate Left",
                                  "Rotate Right", "Visible", "|", "Export cameras and points", "|", "Remove", "|",
                                  "Properties"}));
    // A null label, as for a spot without a thumbnail, gives no menu.
    EXPECT_EQ(n.createContextMenu(nullptr), nullptr);

    PanelTest::entry(*menu, "MoveHere")->trigger();
    EXPECT_EQ(flights, std::vector<WorkspaceCamera*>{a.get()});
    // Triggering a checked entry unchecks it first, so the call recorded last is a hide.
    PanelTest::entry(*menu, "Visible")->trigger();
    EXPECT_EQ(p.visibility.calls.back(), "hide A");

    // Builds a new menu for each choice, so its entries match the project at that moment.
    auto choose = [&](QLabel* label, const char* key) {
        PanelTest::entry(*n.createContextMenu(label), key)->trigger();
    };
    PanelTest::expectOneUndoStep(p, [&] { choose(onA, "RotateLeft"); }, "Rotate Camera");
    const auto* turn = dynamic_cast<const RotateCameraCommand*>(p.document.undoStack()->command(0));
    // The cast gives null for a command of another type; the test stops here before reading the
    // angle.
    ASSERT_NE(turn, nullptr);
    // A left turn is negative: minus a quarter turn, -pi/2.
    EXPECT_FLOAT_EQ(turn->angle(), -1.5707964f);

    // "Rename" pushes what was confirmed, even an empty text; a cancel
    // pushes nothing.
    QString offered;
    // Runs in place of the user while a dialog is executed: true confirms it, false cancels it.
    // The cast to QInputDialog holds because "Rename" is the one entry chosen while this handler
    // is set.
    p.dialogs.onExec = [&](QDialog& dialog) {
        auto& ask = static_cast<QInputDialog&>(dialog);
        offered = ask.windowTitle() + "|" + ask.labelText() + "|" + ask.textValue();
        ask.setTextValue("");
        return true;
    };
    // Earlier choices have already pushed steps, so the counts are compared with this start.
    const int steps = p.document.undoStack()->count();
    choose(n.labelOf(b.get()), "Rename");
    EXPECT_EQ(offered, "Rename Camera|Name|B");
    EXPECT_EQ(p.document.undoStack()->count(), steps + 1);
    EXPECT_EQ(p.document.undoStack()->undoText(), "Rename Camera");
    p.dialogs.onExec = [](QDialog&) { return false; };
    choose(n.labelOf(b.get()), "Rename");
    // Still one step more than at the start: the confirmed rename counts, the cancelled one does
    // not.
    EXPECT_EQ(p.document.undoStack()->count(), steps + 1);

    // "View" shows the photo modally under the camera's name; "Properties"
    // opens a dialog of its own that goes when closed.
    p.prompts.take();
    QString title;
    // The title is read while the dialog is open, as it need not exist after the choice returns.
    p.dialogs.onExec = [&](QDialog& dialog) {
        title = dialog.windowTitle();
        return false;
    };
    choose(onA, "View");
    EXPECT_EQ(p.prompts.take(), std::vector<std::string>{"dialog ViewImageDialog"});
    EXPECT_EQ(title, "A");
    choose(onA, "Properties");
    // This dialog is not modal: the call returns with it open, and it is found as a child of the
    // host.
    auto* properties = strip.host.findChild<CameraPropertiesDialog*>();
    ASSERT_NE(properties, nullptr);
    EXPECT_TRUE(properties->isVisible());
    EXPECT_EQ(properties->camera(), a.get());
    EXPECT_TRUE(properties->testAttribute(Qt::WA_DeleteOnClose));
    properties->close();
    // close() merely schedules the deletion, so the pending deletes are delivered by hand before
    // the search. The pointer must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(strip.host.findChild<CameraPropertiesDialog*>(), nullptr);

    PanelTest::expectOneUndoStep(p, [&] { choose(onA, "Remove"); }, "Remove Camera", PanelTest::UndoCheck::Elements);
    // The removed camera has no label any more, so onA is not used from here on.
    EXPECT_EQ(n.labelOf(a.get()), nullptr);

    // Without photos "View" is off; a loose camera never has a label.
    p.document.setPhotosAvailable(false);
    // Built after the photos became unavailable, since the entry's state is read from this new
    // menu.
    const auto menuOnB = n.createContextMenu(n.labelOf(b.get()));
    EXPECT_FALSE(PanelTest::entry(*menuOnB, "View")->isEnabled());
}

TEST(CameraNavigator, OpeningTheMenuDropsEveryHoverCaption)
{
    PanelTest::Project p;
    Strip strip(p);
    CameraNavigator& n = *strip.navigator;
    const auto a = p.addCamera("A", true), b = p.addCamera("B", true);
    QLabel* onA = n.labelOf(a.get());
    QLabel* onB = n.labelOf(b.get());
    CameraNavigatorTest::send(onA, QEvent::HoverEnter);
    // The caption must be showing before the menu opens, or the last check would hold without
    // anything being dropped.
    ASSERT_EQ(CameraNavigatorTest::shown(onA), n.captionedPixmap(onA).toImage());
    QStringList opened;
    // Opening the menu blocks in its own event loop until it closes. The timer has to be set
    // beforehand: it fires inside that loop, notes the entries and closes the menu, which lets the
    // emit below return.
    QTimer::singleShot(0, [&] {
        // If no menu is open, nothing is noted and the check of the first entry fails on an empty
        // string instead of a null pointer being used.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                if (action->isVisible() && !action->isSeparator())
                    opened << action->text();
            menu->close();
        }
    });
    // Emits the label's signal directly, so no real right click or pointer position is needed.
    emit onB->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(opened.value(0), "Move Here");
    // The menu was opened on B and A got no leave event, so it is the opening itself that restores
    // A's plain thumbnail.
    EXPECT_EQ(CameraNavigatorTest::shown(onA), n.plainPixmap(onA).toImage());
}
