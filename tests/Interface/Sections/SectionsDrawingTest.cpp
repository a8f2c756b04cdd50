// The sections drawing scene and window without a 3-D view: the tools'
// mouse and key handling, removing, closing and smoothing lines, slices,
// the dial's snapping, export and import through the prompts, and the
// unsaved-work question.
#include <gtest/gtest.h>

#include <QAction>
#include <QDial>
#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "Interface/Sections/SectionsDrawingDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Sections/SectionsDrawingGraphicsScene.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceDrawingElement.h"

namespace {

using Polylines = QVector<QVector<QPointF>>;

// Delivers the event straight to the scene, so positions are scene coordinates and no view has to
// map them. The call is synchronous: its effects can be checked on the next line, and the event
// may live on the stack. button is the one that caused the event, buttons those held during it, so
// a drag's move has no button but a held left one.
void sendMouse(QGraphicsScene& scene, QEvent::Type type, const QPointF& at, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    event.setButton(button);
    event.setButtons(buttons);
    QCoreApplication::sendEvent(&scene, &event);
}

// On release the button is named as the cause but no longer counted as held, as Qt reports it for
// a real mouse.
void click(QGraphicsScene& scene, const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(scene, QEvent::GraphicsSceneMousePress, at, button, button);
    sendMouse(scene, QEvent::GraphicsSceneMouseRelease, at, button, Qt::NoButton);
}

// Sends the press without a release, so what a key does has to happen on the press.
void key(QGraphicsScene& scene, Qt::Key k)
{
    QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene, &event);
}

// A 100 x 100 plane: the pick tolerance is 0.3 % of its diagonal (0.42).
struct ApplicationFirst {
    ApplicationFirst() { InterfaceTest::ensureApplication(); }
};

// The base comes first so that the application exists before the scene is constructed. The scene
// starts with an empty rectangle, and setPlane() gives it its size. The tests treat the plane as
// centred on the origin: x = 60 lies outside, while (-20, -20) is inside.
struct SceneFixture : ApplicationFirst {
    SceneFixture() { scene.setPlane(100, 100); }
    SectionsDrawingGraphicsScene scene{0, 0, 0, 0, nullptr};
};

} // namespace

TEST(SectionsDrawingScene, CreateLineCommitsWithTwoPointsAndIgnoresTheOutside)
{
    SceneFixture f;
    SectionsDrawingGraphicsScene& scene = f.scene;
    QSignalSpy changed(&scene, &SectionsDrawingGraphicsScene::changed);
    QSignalSpy finished(&scene, &SectionsDrawingGraphicsScene::finished);
    scene.setTool(CreateLine);

    // Right-click release with one point drawn discards it.
    click(scene, QPointF(1, 1));
    // The right button ends the line instead of adding (2, 2) to it. One point makes no line, so
    // nothing is committed either.
    click(scene, QPointF(2, 2), Qt::RightButton);
    EXPECT_EQ(scene.currentLineSize(), 0);
    EXPECT_TRUE(scene.polylines().isEmpty());

    // Outside the plane nothing happens, not even a signal.
    const int seen = changed.count();
    click(scene, QPointF(60, 0));
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(0, 70), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(scene.currentLineSize(), 0);
    EXPECT_EQ(changed.count(), seen);

    // Return with one point: finished, the point stays current.
    click(scene, QPointF(1, 1));
    // Return announces the end but leaves a single point in place. That point becomes the first
    // vertex of the drag below.
    key(scene, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(scene.currentLineSize(), 1);
    // A freehand drag adds a point every 10 pen widths (Manhattan).
    sendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton);
    // The press has already added a second (1, 1). This move is 9 away from it and adds nothing;
    // the next is 13 away and adds the third point.
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(10, 1), Qt::NoButton, Qt::LeftButton);
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(14, 1), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(scene.currentLineSize(), 3);
    // Changing the tool commits the line of two or more points.
    scene.setTool(MovePoint);
    ASSERT_EQ(scene.polylines().size(), 1);
    // The repeated (1, 1) is kept: one comes from the click, the other from the press that began
    // the drag. Drawing does not merge equal points.
    EXPECT_EQ(scene.polylines()[0], (QVector<QPointF>{{1, 1}, {1, 1}, {14, 1}}));

    // A handle cannot be dragged by events outside the rectangle.
    sendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(60, 60), Qt::LeftButton, Qt::LeftButton);
    // The press hit no handle, so the move has nothing to drag and the last vertex stays where it
    // was.
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(70, 70), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(scene.polylines()[0].last(), QPointF(14, 1));
}

TEST(SectionsDrawingScene, RemoveSplitAndCloseKeepTheLinesConsistent)
{
    SceneFixture f;
    SectionsDrawingGraphicsScene& scene = f.scene;
    // The first line is open with three points, the second has just two, which covers both sides
    // of the closing rule.
    scene.setSections({{{0, 0}, {10, 0}, {10, 10}}, {{-20, -20}, {-10, -20}}});
    // Closing appends a copy of the first point. The second call finds first and last equal and
    // must leave the line alone, or it would grow to five points.
    scene.closePolylines();
    scene.closePolylines();
    Polylines lines = scene.polylines();
    ASSERT_EQ(lines[0].size(), 4) << "closed once";
    EXPECT_EQ(lines[0].last(), QPointF(0, 0));
    EXPECT_EQ(lines[1].size(), 2) << "a two-point line is never closed";

    // Split inserts a point beside the segment, within the tolerance.
    scene.setTool(SplitLine);
    // The click lies 0.3 from the segment on y = 0, inside the tolerance of 0.42. The new vertex
    // is placed on the segment at (5, 0), not at the click, so splitting does not bend the line.
    click(scene, QPointF(5, 0.3));
    lines = scene.polylines();
    ASSERT_EQ(lines[0].size(), 5);
    EXPECT_NEAR(lines[0][1].x(), 5.0, 1e-5);
    EXPECT_NEAR(lines[0][1].y(), 0.0, 1e-5);
    // This click is 3 away from the lower side and about 1.4 from the closing diagonal, both
    // beyond the tolerance.
    click(scene, QPointF(5, 3));
    EXPECT_EQ(scene.polylines()[0].size(), 5) << "too far from every segment";

    // Removing the closed line's shared first point leaves the open rest;
    // removing a point of a two-point line deletes the line.
    scene.setTool(RemovePoint);
    // The click is about 0.14 from (0, 0), which a closed line stores at both ends. Both copies
    // must go; removing one would leave a line that still runs back to the removed corner.
    click(scene, QPointF(0.1, 0.1));
    lines = scene.polylines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], (QVector<QPointF>{{5, 0}, {10, 0}, {10, 10}}));
    // Only one point would remain, and that is no line, so the whole line goes and the list
    // shrinks from two to one.
    click(scene, QPointF(-10, -20));
    EXPECT_EQ(scene.polylines().size(), 1);
}

TEST(SectionsDrawingScene, SmoothingDropsNearDuplicatesAndSamplesTwiceAsDensely)
{
    // handles is the number of vertices expected after smoothing.
    struct Case {
        const char* name;
        QVector<QPointF> points;
        int handles;
    };
    // Smoothing needs four points once near duplicates are merged, so the third case falls to
    // three and gets no spline. The last two cases differ in how far the second point is from the
    // first: about 0.028 is merged, 0.04 is kept. Both offsets have a Manhattan length of 0.04, so
    // the pair also shows that the distance is not measured that way.
    const std::vector<Case> cases = {
        {"four points", {{0, 0}, {10, 5}, {20, 0}, {30, 5}}, 9},
        {"three points stay", {{0, 0}, {10, 5}, {20, 0}}, 3},
        {"a near duplicate merged first", {{0, 0}, {0.02, 0.02}, {10, 5}, {20, 0}}, 3},
        {"a farther point counts", {{0, 0}, {0.04, 0.0}, {10, 5}, {20, 0}}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene for each case, so that the item count below cannot include handles from
        // the case before.
        SceneFixture f;
        f.scene.setSections({c.points});
        f.scene.smoothPolylines();
        const Polylines lines = f.scene.polylines();
        ASSERT_EQ(lines.size(), 1);
        ASSERT_EQ(lines[0].size(), c.handles);
        // The spline passes through its points: the ends and, at k = 2i,
        // every kept point.
        EXPECT_NEAR(lines[0].first().x(), c.points.first().x(), 1e-9);
        // Together with the check of the first point this pins the ends even where points were
        // merged: of the pair at the start, the one at x = 0 survives, not the one at 0.02.
        EXPECT_NEAR(lines[0].last().x(), c.points.last().x(), 1e-9);
        // Hidden items are skipped, and the rest must equal the vertex count. A handle left over
        // from before smoothing, or a new vertex without one, would break the match.
        int items = 0;
        for (QGraphicsItem* item : f.scene.items())
            items += item->isVisible() ? 1 : 0;
        EXPECT_EQ(items, c.handles) << "every handle is in the scene, editable";
    }
}

TEST(SectionsDrawingScene, ClearKeepsOrDropsTheReferencePoints)
{
    SceneFixture f;
    SectionsDrawingGraphicsScene& scene = f.scene;
    QSignalSpy changed(&scene, &SectionsDrawingGraphicsScene::changed);
    scene.addReferencePoint(QPointF(1, 2), Qt::red);
    scene.setSections({{{0, 0}, {1, 1}}});
    const int before = changed.count();
    // The lines go and changed is emitted once, while the reference point is kept.
    scene.clear(true);
    EXPECT_EQ(changed.count(), before + 1);
    EXPECT_EQ(scene.referencePoints().size(), 1);
    // The reference point is held as data apart from the scene's items, so it survives although no
    // item is left.
    EXPECT_TRUE(scene.items().isEmpty());
    // Dropping the reference point does not emit changed: the count stays at the one from the call
    // above.
    scene.clear(false);
    EXPECT_EQ(changed.count(), before + 1);
    EXPECT_TRUE(scene.referencePoints().isEmpty());
}

namespace {

// A window over three slices at z = 0, 1 and 2, numbered 0 to 2 by currentStep(). It is built in
// the constructor's body because the planes have to be filled first, and it is declared after
// services and document so that it is destroyed before them.
class SectionsWindow : public ::testing::Test, ApplicationFirst {
protected:
    SectionsWindow()
    {
        for (double z : {0.0, 1.0, 2.0}) {
            SectionPlane plane;
            plane.centre = {0, 0, z};
            plane.width = 10;
            plane.height = 10;
            plane.depth = 0.5;
            planes.push_back(plane);
        }
        window = std::make_unique<SectionsDrawingDialog>(services, nullptr);
        window->setSlices(nullptr, planes, SectionSliceKind::LevelCurves);
        window->show();
    }
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    InterfaceServices services{document};
    std::vector<SectionPlane> planes;
    std::unique_ptr<SectionsDrawingDialog> window;
    // The directory and all that was exported into it are deleted along with the fixture.
    QTemporaryDir dir;
};

} // namespace

TEST_F(SectionsWindow, SlicesKeepTheirLinesAndTheEndsStop)
{
    EXPECT_EQ(window->currentStep(), 0);
    // At the first slice Previous does nothing; it does not wrap round to the last.
    window->action(SectionsDrawingDialog::Action::Previous)->trigger();
    EXPECT_EQ(window->currentStep(), 0);

    // A line of two points being drawn stays on the slice left; one of a
    // single point is dropped.
    SectionsDrawingGraphicsScene& scene = *window->scene();
    window->action(SectionsDrawingDialog::Action::Create)->trigger();
    click(scene, QPointF(1, 1));
    click(scene, QPointF(2, 1));
    // Leaving a slice finishes the line in progress under the same rule as changing the tool: two
    // points are enough to keep it.
    window->action(SectionsDrawingDialog::Action::Next)->trigger();
    EXPECT_EQ(window->slicePolylines()[0], (Polylines{{{1, 1}, {2, 1}}}));
    window->action(SectionsDrawingDialog::Action::Create)->trigger();
    click(scene, QPointF(3, 3));
    // Slice 1 had a single point, so it stays empty. That matters below, where the copy has to be
    // the only source of its lines.
    window->action(SectionsDrawingDialog::Action::Next)->trigger();
    EXPECT_TRUE(window->slicePolylines()[1].isEmpty());
    EXPECT_EQ(window->currentStep(), 2);
    window->action(SectionsDrawingDialog::Action::Next)->trigger();
    EXPECT_EQ(window->currentStep(), 2);
    window->copyToNextSlice();
    EXPECT_EQ(window->currentStep(), 2) << "nothing after the last slice";

    window->action(SectionsDrawingDialog::Action::Previous)->trigger();
    window->action(SectionsDrawingDialog::Action::Previous)->trigger();
    // Copies the lines of slice 0 to slice 1 and also moves there, so the scene now shows the
    // copy.
    window->copyToNextSlice();
    EXPECT_EQ(window->currentStep(), 1);
    EXPECT_EQ(window->slicePolylines()[1], window->slicePolylines()[0]);
    EXPECT_EQ(scene.polylines(), window->slicePolylines()[0]);
    // The preview holds the lines of every slice in 3-D.
    EXPECT_EQ(window->previewElement()->polylines().size(), 2);
}

TEST_F(SectionsWindow, DialSnapsWithinFiveDegrees)
{
    // The snap reaches 5 degrees inclusive, as 40 and 50 go to 45 while 39 and 51 stay. There is
    // no snapping across the full turn: 357 is 3 short of 360 and is kept.
    const std::pair<int, int> cases[] = {{3, 0}, {357, 357}, {40, 45}, {39, 39}, {50, 45}, {51, 51}, {95, 90}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(SectionsDrawingDialog::snappedAngle(value), expected) << value;
        // The dial must be corrected too, not just the angle derived from it, or the knob would
        // show 3 while the drawing stands at 0.
        window->orientationDial()->setValue(value);
        EXPECT_EQ(window->orientationDial()->value(), expected) << value;
        EXPECT_EQ(window->rotationAngle(), expected) << value;
    }
}

TEST_F(SectionsWindow, ExportsByExtensionAndImportsAsOneStep)
{
    window->scene()->setSections({{{0, 0}, {1, 0}, {1, 1}}});
    const QString txt = dir.filePath("lines.TXT"), dxf = dir.filePath("lines.dxf");
    // One answer for each of the four exports below, used in order. The upper-case TXT must count
    // as text, csv is refused without leaving a file, and the last path is in a directory that
    // does not exist, so writing it has to fail.
    prompts.files = {{txt}, {dir.filePath("lines.csv")}, {dxf}, {dir.filePath("none/lines.dxf")}};
    for (int i = 0; i < 4; ++i)
        window->action(SectionsDrawingDialog::Action::Export)->trigger();
    EXPECT_TRUE(QFileInfo::exists(txt));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("lines.csv")));
    EXPECT_TRUE(QFileInfo::exists(dxf));
    // Still true after the last export failed: an earlier success is not taken back.
    EXPECT_TRUE(window->exportDone());
    const std::vector<std::string> lines = prompts.take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "info Export complete"), lines.end());
    // The failed export names its reason.
    const std::string failed = "warning Failed to export to DXF: ";
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&failed](const std::string& line) {
                               // The message has to start with the prefix and be longer than it,
                               // which checks that a reason follows without fixing its wording.
                               return line.rfind(failed, 0) == 0 && line.size() > failed.size();
                           }),
              lines.end());

    // The import ends with a question; the answer must be queued before the action is triggered.
    prompts.buttons = {QMessageBox::No};
    window->action(SectionsDrawingDialog::Action::Import)->trigger();
    EXPECT_TRUE(window->importDone());
    EXPECT_TRUE(window->isVisible()) << "No keeps the window";
    ASSERT_EQ(getNumberOfDrawingElements(document), 1);
    EXPECT_EQ(document.drawingElements()[0]->getName(), "Level Curve 0");
    // The import is a single entry on the undo stack, so one undo takes the new element out again.
    EXPECT_EQ(document.undoStack()->count(), 1);
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfDrawingElements(document), 0);
}

TEST_F(SectionsWindow, ClosingWithUnsavedLinesAsks)
{
    EXPECT_TRUE(window->close()) << "nothing drawn: no question";
    window->show();
    // The lines are drawn on slice 1, so the check for unsaved work cannot get by with looking at
    // the first slice.
    window->action(SectionsDrawingDialog::Action::Next)->trigger();
    window->scene()->setSections({{{0, 0}, {1, 0}}});
    // Empties the record, so that the count at the end covers just the two closes below.
    prompts.take();
    // The answers are used in order: No for the first close, Yes for the second.
    prompts.buttons = {QMessageBox::No, QMessageBox::Yes};
    EXPECT_FALSE(window->close()) << "No keeps the window";
    EXPECT_TRUE(window->isVisible());
    // Even the refused close has filed the scene's lines under their slice.
    EXPECT_EQ(window->slicePolylines()[1].size(), 1) << "the lines kept";
    EXPECT_TRUE(window->close());
    const std::vector<std::string> lines = prompts.take();
    // Answering No does not silence the question; the second close asks again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "question There is unsaved work"), 2);
}
