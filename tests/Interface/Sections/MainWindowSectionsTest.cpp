// The section tools as a person uses them, under Xvfb with the 3-D view:
// Tools > Sections on the object ring's mesh cuts it into level curves in
// one undo step, drawn in the view; on a dense cloud of the same surfaces
// it opens the drawing window, whose Autocompute All traces every slice,
// exports a DXF that ezdxf reads and imports the lines in one undo step
// that survives saving and loading the project.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "Interface/Common/SliderInputDialog.h"
#include "Interface/Sections/SectionsDialog.h"
#include "Interface/Sections/SectionsDrawingDialog.h"
#include "Interface/Sections/SectionsDrawingGraphicsScene.h"
#include "Interface/Sections/TrackSectionsDialog.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/ApplicationFixture.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/ToolsMenu.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Output/DxfWriter.h"
#include "Rendering/DrawingElementRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/SectionsRenderObject.h"
#include "Rendering/TransformsRenderTool.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/ExternalTools.h"
#include "support/PixelChecks.h"
#include "support/RenderedScene.h"
#include "support/ScreenGrabs.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"

namespace {

// The DXF as ezdxf reads it (when installed): audit clean, a layer per
// plane named by its level (a level plane) or "Section <index>", and
// polylines.
void expectDxfLayers(const QString& dxf, const std::vector<SectionPlane>& planes)
{
    int status = 0;
    VeskTest::runCommand("/usr/bin/python3 -c 'import ezdxf'", status);
    if (status != 0)
        return;
    const std::string output = VeskTest::runCommand(
        "/usr/bin/python3 -c \"import sys, ezdxf; d = ezdxf.readfile(sys.argv[1]); "
        "print(len(d.audit().errors), sorted(l.dxf.name for l in d.layers if l.dxf.name != 'Defpoints'), "
        "len(d.modelspace().query('POLYLINE')) > 0)\" '" + dxf.toStdString() + "'",
        status);
    std::set<std::string> names = {"0"};
    for (std::size_t s = 0; s < planes.size(); ++s)
        names.insert(planes[s].normal == Eigen::Vector3d::UnitZ() ? DxfWriter::levelLayerName(planes[s].centre.z())
                                                                  : "Section " + std::to_string(s));
    QStringList layers;
    for (const std::string& name : names)
        layers << QString("'%1'").arg(QString::fromStdString(name));
    EXPECT_EQ(output, QString("0 [%1] True\n").arg(layers.join(", ")).toStdString());
}

using InterfaceTest::ApplicationFixture;
using VeskTest::Picture;

template <class Widget>
Widget* shownTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Widget*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

class SectionsOnTheRing : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        scene = VeskTest::loadScene("object_ring");
        ASSERT_TRUE(mesh.readPly(scene.meshPath)) << scene.meshPath;
        ASSERT_TRUE(startShown(QSize(1280, 800)));
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
    }

    void TearDown() override
    {
        frames.reset();
        fixture.reset();
    }

    Eigen::Vector3d lowest() { return mesh.getVertices().rowwise().minCoeff(); }
    Eigen::Vector3d highest() { return mesh.getVertices().rowwise().maxCoeff(); }

    void addMesh()
    {
        const auto& faces = mesh.getFaces();
        VeskBramor::StereoMesh::IndexVector triangles(faces.size());
        for (Eigen::Index i = 0; i < triangles.size(); ++i)
            triangles(i) = std::uint32_t(faces.data()[i]);
        VeskCore::Pointer0<VeskBramor::StereoMesh> engine(new VeskBramor::StereoMesh(
            mesh.getVertices(), triangles, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(engine));
        element->setName("Ring mesh");
        addStereoMesh(*document, element);
    }

    // The mesh's vertices as a dense cloud (grey).
    void addCloud()
    {
        const Eigen::MatrixXd& v = mesh.getVertices();
        VeskBramor::StereoPointCloud::ByteMatrix colours(3, v.cols());
        colours.setConstant(200);
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> engine(
            new VeskBramor::StereoPointCloud(v, colours, Eigen::MatrixXf(), std::uint32_t(v.cols()), {}));
        WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(engine));
        element->setName("Ring cloud");
        addStereoPointCloud(*document, element);
    }

    // The ring cloud seen from above, and Tools > Sections > Single Section
    // open on it.
    void openSectionsOnTheCloud(SectionsDialog*& dialog)
    {
        addCloud();
        lookFromAbove();
        ASSERT_TRUE(frames->waitForFrame());
        chooseTool("SingleSection");
        ASSERT_TRUE(
            VeskTest::processEventsUntil([&] { return (dialog = shownTopLevel<SectionsDialog>()) != nullptr; }));
    }

    // The objects standing on the ground, seen from the side and above.
    void lookFromAbove()
    {
        const Eigen::MatrixXd& v = mesh.getVertices();
        const double ground = lowest().z() + 0.05 * (highest().z() - lowest().z());
        Eigen::Vector3d lo = Eigen::Vector3d::Constant(1e300), hi = -lo;
        for (Eigen::Index i = 0; i < v.cols(); ++i)
            if (v(2, i) > ground) {
                lo = lo.cwiseMin(v.col(i));
                hi = hi.cwiseMax(v.col(i));
            }
        const Eigen::Vector3d c = (lo + hi) / 2;
        const double size = (hi - lo).norm();
        render->viewport().activeViewport()->lookAt(c + Eigen::Vector3d(0, -1.6 * size, 0.7 * size), c, Eigen::Vector3d::UnitZ());
    }

    // Tools, then the entry, with the mouse.
    void chooseTool(const char* key)
    {
        auto* tools = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
        QAction* entry = tools->action(key);
        ASSERT_TRUE(entry && entry->isVisible() && entry->isEnabled()) << key;
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {tools}, entry));
    }

    // Z0, Z1 over the mesh's heights and count planes between them.
    static void setHeights(SectionsDialog& dialog, double z0, double z1, int count)
    {
        dialog.limitBox(2, false)->setValue(z0);
        dialog.limitBox(2, true)->setValue(z1);
        dialog.countBox()->setValue(count);
    }

    VeskTest::RenderedScene scene;
    VeskIO::MeshReader mesh;
    std::unique_ptr<VeskTest::ViewFrames> frames;
    QTemporaryDir dir;
};

} // namespace

// Tools > Sections on the mesh: the dialog shows its planes as a ghost;
// OK cuts four level curves through the ring, each on its plane, in one
// undo step, and the view draws them.
TEST_F(SectionsOnTheRing, SectionsCutTheMeshIntoLevelCurvesInOneStep)
{
    addMesh();
    lookFromAbove();
    ASSERT_TRUE(frames->waitForFrame());
    const Picture before = frames->grab("sections-ring-before");
    ASSERT_TRUE(before.usable());
    UndoStack& stack = *document->undoStack();
    const int steps = stack.count();

    chooseTool("SingleSection");
    SectionsDialog* dialog = nullptr;
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return (dialog = shownTopLevel<SectionsDialog>()) != nullptr; }));
    EXPECT_EQ(dialog->targetBox()->currentText(), "Ring mesh");
    ASSERT_NE(dialog->ghost(), nullptr);
    EXPECT_TRUE(render->scene().ghosts().contains(dialog->ghost()));
    EXPECT_FALSE(window->menuBar()->isEnabled()) << "the menu bar waits while the planes are placed";
    ASSERT_NE(dialog->gizmo(), nullptr);
    EXPECT_EQ(render->transformsTools().tool(), dialog->gizmo());

    // Moving the gizmo moves the limits with it; Z restores a level stack.
    const double x0 = dialog->limitBox(0, false)->value();
    dialog->gizmo()->setTargetPosition(dialog->gizmo()->targetPosition() + Eigen::Vector3d(0.5, 0, 0));
    EXPECT_NEAR(dialog->limitBox(0, false)->value(), x0 + 0.5, 1e-3);
    dialog->gizmo()->setTargetPosition(dialog->gizmo()->targetPosition() - Eigen::Vector3d(0.5, 0, 0));
    dialog->vectorWidgetTriggered(Eigen::Vector3d::UnitX());
    EXPECT_LT((dialog->worldPlanes()[0].normal - Eigen::Vector3d::UnitX()).norm(), 1e-9);
    dialog->vectorWidgetTriggered(Eigen::Vector3d::UnitZ());
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(dialog->angleBox(axis)->value(), 0.0, 1e-9);

    const double z0 = lowest().z(), z1 = highest().z(), span = z1 - z0;
    setHeights(*dialog, z0 + 0.2 * span, z0 + 0.8 * span, 4);
    const std::vector<SectionPlane> planes = dialog->worldPlanes();
    ASSERT_GE(planes.size(), 4u);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !dialog || !dialog->isVisible(); }));
    EXPECT_TRUE(window->menuBar()->isEnabled());
    EXPECT_EQ(render->transformsTools().tool(), nullptr) << "the gizmo is released";

    ASSERT_EQ(stack.count(), steps + 1) << "one undo step";
    const QVector<WorkspaceDrawingElementPtr> elements = document->drawingElements();
    ASSERT_EQ(elements.size(), int(planes.size())) << "every plane crosses the ring";
    for (int i = 0; i < elements.size(); ++i) {
        const SectionPlane& plane = planes[std::size_t(i)];
        EXPECT_EQ(elements[i]->getName(), QString("Level Curve %1").arg(plane.centre.z(), 0, 'g', 6).toStdString());
        ASSERT_FALSE(elements[i]->polylines().isEmpty());
        for (const auto& polyline : elements[i]->polylines())
            for (const Eigen::Vector3d& p : polyline->points())
                EXPECT_NEAR(p.z(), plane.centre.z(), 1e-9);
    }

    const Picture after = frames->grab("sections-ring-level-curves");
    ASSERT_TRUE(after.usable());
    EXPECT_GT(VeskTest::changedPixels(after, before.image()), 200) << "the level curves are drawn";

    stack.undo();
    EXPECT_EQ(getNumberOfDrawingElements(*document), 0);
    stack.redo();
    EXPECT_EQ(getNumberOfDrawingElements(*document), int(planes.size()));
}

// Tools > Sections on the mesh, Export: the planes' cut of the mesh goes to
// the file the user names, as DXF (a layer per level, read back by ezdxf)
// or as text (every point on its plane), no step is added and the dialog
// stays open; a cloud's export is its drawing window's.
TEST_F(SectionsOnTheRing, SectionsDialogExportsTheMeshsCutToTheNamedFile)
{
    addMesh();
    chooseTool("SingleSection");
    SectionsDialog* dialog = nullptr;
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return (dialog = shownTopLevel<SectionsDialog>()) != nullptr; }));
    ASSERT_EQ(dialog->targetBox()->currentText(), "Ring mesh");
    ASSERT_TRUE(dialog->exportButton()->isEnabled());
    const double z0 = lowest().z(), z1 = highest().z(), span = z1 - z0;
    setHeights(*dialog, z0 + 0.2 * span, z0 + 0.8 * span, 3);
    const std::vector<SectionPlane> planes = dialog->worldPlanes();
    ASSERT_GE(planes.size(), 3u);
    UndoStack& stack = *document->undoStack();
    const int steps = stack.count();

    const QString text = dir.filePath("ring sections.txt"), dxf = dir.filePath("ring sections.dxf");
    fixture->prompts.files = {{text}, {dxf}};
    fixture->prompts.take();
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << text.toStdString();
    std::set<int> levels;
    int rows = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        const double z = fields[2].toDouble();
        int on = -1;
        for (std::size_t k = 0; k < planes.size(); ++k)
            if (std::abs(z - planes[k].centre.z()) < 1e-9)
                on = int(k);
        EXPECT_GE(on, 0) << "a point off every plane: " << line.toStdString();
        levels.insert(on);
        ++rows;
    }
    EXPECT_GT(rows, 30);
    EXPECT_EQ(levels.size(), planes.size()) << "every plane crosses the ring";

    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo(dxf).size() > 0) << dxf.toStdString();
    const std::vector<std::string> told = fixture->prompts.take();
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[0].rfind("savefile ", 0), 0u) << told[0];
    EXPECT_EQ(told[1], "info The sections were exported to " + text.toStdString() + ".");
    EXPECT_EQ(told[3], "info The sections were exported to " + dxf.toStdString() + ".");
    expectDxfLayers(dxf, planes);
    EXPECT_EQ(stack.count(), steps) << "an export adds no step";
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !dialog || !dialog->isVisible(); }));
}

// Tools > Sections on the dense cloud opens the drawing window over the
// slices; Autocompute All traces them, the DXF export has a layer per
// slice, and the import is one undo step kept through save and load.
TEST_F(SectionsOnTheRing, DrawingWindowTracesExportsAndImportsTheCloudsSlices)
{
    SectionsDialog* dialog = nullptr;
    openSectionsOnTheCloud(dialog);
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->targetBox()->currentText(), "Ring cloud");
    const double z0 = lowest().z(), z1 = highest().z(), span = z1 - z0;
    setHeights(*dialog, z0 + 0.3 * span, z0 + 0.7 * span, 3);
    dialog->depthBox()->setValue(0.08 * span);
    const std::size_t slices = dialog->worldPlanes().size();
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    SectionsDrawingDialog* drawing = nullptr;
    ASSERT_TRUE(
        VeskTest::processEventsUntil([&] { return (drawing = shownTopLevel<SectionsDrawingDialog>()) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(drawing));
    // The first show fits the slice into the maximised window.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return drawing->viewScale() > 2.0; }));
    EXPECT_FALSE(dialog->okButton()->isEnabled()) << "OK waits for the drawing window";
    ASSERT_EQ(drawing->slicePlanes().size(), slices);
    EXPECT_GT(drawing->scene()->referencePoints().size(), 100) << "the slice's cloud points are projected";
    // Drawn the right way up: the point highest in the slice's coordinates
    // (its z for a vertical slice) is the highest on the screen.
    {
        const QVector<QPointF> points = drawing->scene()->referencePoints();
        const auto byY = [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); };
        const QPointF low = *std::min_element(points.begin(), points.end(), byY);
        const QPointF high = *std::max_element(points.begin(), points.end(), byY);
        ASSERT_GT(high.y() - low.y(), 0.0);
        EXPECT_LT(drawing->view()->mapFromScene(high).y(), drawing->view()->mapFromScene(low).y());
        const QPointF left = *std::min_element(points.begin(), points.end(),
                                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        EXPECT_LT(drawing->view()->mapFromScene(left).x(), drawing->view()->mapFromScene(high).x() + 1)
            << "x still runs to the right";
    }

    // Autocompute All at a distance of 0.2, No to the import question,
    // which comes once and first, not in the middle of the run.
    fixture->prompts.take();
    std::vector<std::string> askedBefore;
    fixture->dialogs.onExec = [&](QDialog& d) {
        if (auto* slider = qobject_cast<SliderInputDialog*>(&d)) {
            slider->setValue(20);
            askedBefore = fixture->prompts.lines;
        }
        return true;
    };
    fixture->prompts.buttons = {QMessageBox::No};
    drawing->action(SectionsDrawingDialog::Action::Previous)->trigger();
    drawing->action(SectionsDrawingDialog::Action::AutocomputeAll)->trigger();
    const auto asked = [](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("question Import data to workspace", 0) == 0;
        });
    };
    EXPECT_EQ(asked(askedBefore), 1) << "asked before the distance and the run";
    EXPECT_EQ(asked(fixture->prompts.lines), 1) << "asked once";
    for (std::size_t s = 0; s < slices; ++s)
        EXPECT_FALSE(drawing->slicePolylines()[int(s)].isEmpty()) << "slice " << s << " traced";
    // The 3-D view previews the lines of every slice.
    int drawn = 0;
    for (const SectionPolylines& lines : drawing->slicePolylines())
        for (const QVector<QPointF>& line : lines)
            drawn += line.size() >= 2 ? 1 : 0;
    EXPECT_EQ(drawing->previewElement()->polylines().size(), drawn);
    EXPECT_EQ(std::count_if(render->scene().ghosts().begin(), render->scene().ghosts().end(),
                            [](SingleManualObject* g) { return dynamic_cast<DrawingElementRenderObject*>(g); }),
              1);
    const Picture traced = VeskTest::grabWindow(*drawing);
    traced.save("sections-drawing-window");
    ASSERT_TRUE(traced.usable());
    EXPECT_GT(VeskTest::countNear(traced, traced.image().rect(), QColor(200, 200, 200), 12), 50)
        << "the slice's points are drawn";

    // Autocompute Current traces the slice shown on a worker.
    drawing->action(SectionsDrawingDialog::Action::Previous)->trigger();
    const int shown = drawing->currentStep();
    const SectionPolylines tracedBefore = drawing->slicePolylines()[shown];
    drawing->action(SectionsDrawingDialog::Action::AutocomputeCurrent)->trigger();
    EXPECT_TRUE(drawing->slicePolylines()[shown].isEmpty()) << "cleared until the trace is in";
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !drawing->slicePolylines()[shown].isEmpty(); }));
    EXPECT_EQ(drawing->slicePolylines()[shown], tracedBefore) << "the same distance traces the same lines";

    // The DXF: a layer per slice named by its level, polylines, audit clean.
    const QString dxf = dir.filePath("ring.dxf");
    fixture->prompts.files = {{dxf}};
    fixture->prompts.take();
    drawing->action(SectionsDrawingDialog::Action::Export)->trigger();
    EXPECT_TRUE(drawing->exportDone());
    expectDxfLayers(dxf, drawing->slicePlanes());

    // Import: one step; Yes closes the window, the sections dialog with it.
    UndoStack& stack = *document->undoStack();
    const int steps = stack.count();
    fixture->prompts.buttons = {QMessageBox::Yes};
    drawing->action(SectionsDrawingDialog::Action::Import)->trigger();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !shownTopLevel<SectionsDrawingDialog>(); }));
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return !shownTopLevel<SectionsDialog>(); }));
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_TRUE(std::none_of(render->scene().ghosts().begin(), render->scene().ghosts().end(),
                             [](SingleManualObject* g) { return dynamic_cast<DrawingElementRenderObject*>(g); }))
        << "the preview goes with the window";
    ASSERT_EQ(getNumberOfDrawingElements(*document), int(slices));
    stack.undo();
    EXPECT_EQ(getNumberOfDrawingElements(*document), 0);
    stack.redo();
    ASSERT_EQ(getNumberOfDrawingElements(*document), int(slices));
    std::vector<std::string> names;
    for (const WorkspaceDrawingElementPtr& e : document->drawingElements())
        names.push_back(e->getName());

    const QString project = dir.filePath("ring.psz");
    ASSERT_TRUE(document->save(project, true, false).ok);
    ASSERT_TRUE(document->load(project, true));
    const QVector<WorkspaceDrawingElementPtr> loaded = document->drawingElements();
    ASSERT_EQ(loaded.size(), int(slices)) << "the import survives save and load";
    for (int i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i]->getName(), names[std::size_t(i)]);
        EXPECT_FALSE(loaded[i]->polylines().isEmpty());
    }
}

// Tools > Track Sections along two control points: the ghost shows the
// planes and OK cuts the mesh into drawing elements across the track.
// Cancelling the sections closes their drawing window, which has a close
// control of its own.
TEST_F(SectionsOnTheRing, CancellingTheSectionsClosesTheirDrawing)
{
    SectionsDialog* dialog = nullptr;
    openSectionsOnTheCloud(dialog);
    ASSERT_TRUE(dialog);
    const double z0 = lowest().z(), span = highest().z() - z0;
    setHeights(*dialog, z0 + 0.3 * span, z0 + 0.7 * span, 2);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    SectionsDrawingDialog* drawing = nullptr;
    ASSERT_TRUE(
        VeskTest::processEventsUntil([&] { return (drawing = shownTopLevel<SectionsDrawingDialog>()) != nullptr; }));
    EXPECT_TRUE(drawing->windowFlags() & Qt::WindowCloseButtonHint);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return !shownTopLevel<SectionsDrawingDialog>(); }))
        << "the drawing stays open";
}

TEST_F(SectionsOnTheRing, TrackSectionsCutAcrossTheTrack)
{
    addMesh();
    const Eigen::Vector3d lo = lowest(), hi = highest(), c = (lo + hi) / 2;
    for (int i = 0; i < 2; ++i) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->position() = Eigen::Vector3d(i == 0 ? lo.x() : hi.x(), c.y(), c.z());
        point->setName(i == 0 ? "West" : "East");
        addControlPoint(*document, point);
    }
    chooseTool("Sections");
    TrackSectionsDialog* dialog = nullptr;
    ASSERT_TRUE(
        VeskTest::processEventsUntil([&] { return (dialog = shownTopLevel<TrackSectionsDialog>()) != nullptr; }));
    EXPECT_EQ(dialog->track().size(), 2);
    ASSERT_EQ(dialog->trackSections().size(), 6u) << "five along the segment and one at its end";
    ASSERT_NE(dialog->ghost(), nullptr);
    EXPECT_EQ(dialog->ghost()->sections().size(), 6u);
    const double size = (hi - lo).norm();
    dialog->widthBox()->setValue(std::min(1000.0, 2 * size));
    dialog->heightBox()->setValue(std::min(1000.0, 2 * size));
    const int steps = document->undoStack()->count();
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !shownTopLevel<TrackSectionsDialog>(); }));
    EXPECT_EQ(document->undoStack()->count(), steps + 1);
    const QVector<WorkspaceDrawingElementPtr> elements = document->drawingElements();
    ASSERT_GE(elements.size(), 3) << "the inner planes cross the ring";
    for (const WorkspaceDrawingElementPtr& e : elements)
        EXPECT_EQ(e->getName().rfind("Drawing Element ", 0), 0u);
}
