/*
 * Renders drawing elements in a real Ogre scene and checks the pixels as well as the geometry,
 * scene node and material behind them. The first two tests start a bare scene, put a render object
 * in it by address and take it out again before it is destroyed. The last goes through a
 * RenderDocument, which makes and drops the render object as the workspace document changes. The
 * line width lives in the shared Line material, so a width read back is the one written last.
 */
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/CaptureTestSupport.h"
#include "Rendering/DrawingElementRenderObject.h"
#include "Rendering/ManualObjectReadback.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SceneTestSupport.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspaceDocumentKinds.h"

using RenderingTest::GrabCamera;
using RenderingTest::StartedScene;

namespace {

using DrawingPolylinePtr = VeskCore::Pointer0<Drawing::Polyline>;

DrawingPolylinePtr drawingPolyline(std::initializer_list<Eigen::Vector3d> points)
{
    Drawing::Polyline::Points list(points.begin(), points.end());
    return DrawingPolylinePtr(new Drawing::Polyline(list));
}

// Reads the width from the first pass of the Line material. The result is -1 when the vertex
// program has no such constant, which matches none of the expected widths.
float drawingLineThickness()
{
    Ogre::MaterialPtr line = Ogre::MaterialManager::getSingleton().getByName("Line");
    const auto parameters = line->getTechnique(0)->getPass(0)->getVertexProgramParameters();
    const Ogre::GpuConstantDefinition* definition = parameters->_findNamedConstantDefinition("thickness");
    return definition ? *parameters->getFloatPointer(definition->physicalIndex) : -1.0f;
}

} // namespace

// The polylines are drawn at their Eigen projections, near the origin and
// georeferenced: the selected one in orange, the others in the element's
// colour; without a selection all in the element's colour.
TEST(DrawingElementRenderObjects, PolylinesLandAtTheirProjections)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d::Zero().eval(), Eigen::Vector3d(5e6, 5e6, 300)}) {
        SCOPED_TRACE(offset.transpose());
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        // At 5e6 a float steps by 0.5, so an offset such as 0.2 survives only if the origin is
        // subtracted in double before the conversion to float.
        started.scene.setRenderOrigin(offset + Eigen::Vector3d(0.2, 0.1, -0.3));
        const RenderFrame& frame = started.scene.renderFrame();
        WorkspaceDrawingElement element;
        element.setName("Sketch");
        element.setColor(QColor(0, 255, 0));
        const DrawingPolylinePtr lower = drawingPolyline({offset + Eigen::Vector3d(-1, -1, 0), offset + Eigen::Vector3d(1, -1, 0)});
        const DrawingPolylinePtr upper = drawingPolyline({offset + Eigen::Vector3d(-1, 1, 0), offset + Eigen::Vector3d(0, 1.2, 0),
                                                          offset + Eigen::Vector3d(1, 1, 0)});
        element.addPolyline(lower);
        element.addPolyline(upper);
        // Declared after the scene and the element it points to, so it is destroyed before both.
        DrawingElementRenderObject drawing(&element, "Dock", frame);
        EXPECT_EQ(drawing.name(), "Dock_Sketch");
        EXPECT_EQ(drawing.type(), RenderObjectType::DrawingElement);
        started.scene.addRenderObject(&drawing);
        drawing.setSelectedPolyline(upper);

        const Eigen::Vector3d world = frame.worldFromProject(offset);
        const Eigen::Vector3d eye = world + Eigen::Vector3d(0.1, -0.2, 5);
        const GrabCamera view{eye, RenderingTest::grabLookAt(eye, world, Eigen::Vector3d::UnitY())};
        // Truncates the projection to a whole pixel without a bounds check, so p has to be in
        // view.
        const auto pixelAt = [&](const QImage& image, const Eigen::Vector3d& p) {
            const Eigen::Vector2d at = view.project(frame.worldFromProject(p));
            return image.pixel(int(at.x()), int(at.y()));
        };
        QImage image = RenderingTest::grabFrame(started.scene, view);
        const QRgb ordinary = pixelAt(image, offset + Eigen::Vector3d(0.3, -1, 0));
        EXPECT_LT(qRed(ordinary), 10);
        EXPECT_GT(qGreen(ordinary), 245);
        // Halfway along the upper line's first segment, from (-1, 1) to (0, 1.2), hence y = 1.1.
        const QRgb selected = pixelAt(image, offset + Eigen::Vector3d(-0.5, 1.1, 0));
        EXPECT_NEAR(qRed(selected), 204, 6);
        EXPECT_NEAR(qGreen(selected), 77, 6);
        EXPECT_NEAR(qBlue(selected), 26, 6);
        // Between the lines the background is black; the mask drops the alpha byte of the QRgb.
        EXPECT_EQ(pixelAt(image, offset + Eigen::Vector3d(0.3, 0, 0)) & 0xFFFFFF, 0u);

        drawing.setSelectedPolyline(DrawingPolylinePtr());
        image = RenderingTest::grabFrame(started.scene, view);
        EXPECT_GT(qGreen(pixelAt(image, offset + Eigen::Vector3d(-0.5, 1.1, 0))), 245);
        started.scene.removeRenderObject(&drawing);
    }
}

// The node carries the centre and half-extent of all points; a polyline of
// one point draws nothing; the line width reaches the line material;
// highlighting whitens the element and gives its colour back.
TEST(DrawingElementRenderObjects, FrameWidthAndHighlight)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const RenderFrame& frame = started.scene.renderFrame();
    WorkspaceDrawingElement element;
    element.setColor(QColor(10, 20, 30));
    element.addPolyline(drawingPolyline({Eigen::Vector3d(10, 0, 0)}));
    element.addPolyline(drawingPolyline({Eigen::Vector3d(10, 0, 0), Eigen::Vector3d(12, 4, 0)}));
    DrawingElementRenderObject drawing(&element, "", frame);
    EXPECT_EQ(drawing.name(), "_Drawing Element");
    started.scene.addRenderObject(&drawing);
    // The centre is the mean of the points, not the middle of their box: x = (10 + 10 + 12) / 3, y
    // = (0 + 0 + 4) / 3. The single point counts although it draws nothing and repeats another
    // point.
    EXPECT_TRUE(drawing.sceneNode()->getPosition().positionEquals(frame.toOgre(Eigen::Vector3d(10.0 + 2.0 / 3.0, 4.0 / 3.0, 0))));
    element.polylines().removeFirst();
    // The list was changed directly on the element, so the render object has to be told to
    // rebuild.
    drawing.update(true);
    EXPECT_TRUE(drawing.sceneNode()->getPosition().positionEquals(frame.toOgre(Eigen::Vector3d(11, 2, 0))));
    // The half-extents are 1 in x and 2 in y; the larger one becomes the scale.
    EXPECT_FLOAT_EQ(drawing.sceneNode()->getScale().x, 2.0f);
    ASSERT_EQ(RenderingTest::sectionCount(*drawing.manualObject()), 1u);
    const std::vector<Ogre::Vector3> at = RenderingTest::positions(*drawing.manualObject(), 0);
    // Vertices are stored as (point - centre) / scale: (10 - 11) / 2 = -0.5 and (0 - 2) / 2 = -1.
    // Index 2 is the first vertex at the segment's other end.
    EXPECT_TRUE(at[0].positionEquals(Ogre::Vector3(-0.5f, -1.0f, 0.0f)));
    EXPECT_TRUE(at[2].positionEquals(Ogre::Vector3(0.5f, 1.0f, 0.0f)));
    EXPECT_EQ(drawing.manualObject()->getRenderQueueGroup(), 100);
    // Widths reach the material multiplied by 1e-5, so this is a width of 0.3 before any is set.
    // The tolerance must stay far below these tiny values, or wrong widths would pass.
    EXPECT_NEAR(drawingLineThickness(), 0.000003f, 1e-12f);
    drawing.setLineWidth(0.1);
    EXPECT_NEAR(drawingLineThickness(), 0.000001f, 1e-12f);

    // White is written into the workspace element itself, so the render object has to remember the
    // former colour to restore it.
    drawing.setHighlighted(true);
    EXPECT_EQ(element.color(), QColor(Qt::white));
    drawing.setHighlighted(false);
    EXPECT_EQ(element.color(), QColor(10, 20, 30));

    drawing.setDrawingElement(nullptr);
    EXPECT_EQ(RenderingTest::sectionCount(*drawing.manualObject()), 1u) << "no element: the last drawing stays";
    started.scene.removeRenderObject(&drawing);
}

// A drawing element added to the document gets its render object, with
// the line width of the Rendering settings (0.1 by default).
TEST(DrawingElementRenderObjects, TheRenderDocumentDrawsAddedDrawings)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    // The context points to settings and prompts, and the render document refers to the document,
    // so the order of declaration lets each outlive its user.
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
    ASSERT_TRUE(render.initializeOgre(OgreScene::defaultPluginFolder()));
    // Ogre needs a render window before it can load GPU resources, so this comes before the scene
    // is initialised.
    ASSERT_NE(render.viewport().createRenderWindow(0, RenderingTest::kGrabWidth, RenderingTest::kGrabHeight), nullptr);
    render.initializeScene(RenderingTest::programFolder());

    WorkspaceDrawingElementPtr element(new WorkspaceDrawingElement(
        drawingPolyline({Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0)})));
    element->setName("Outline");
    addDrawingElement(document, element);
    auto* drawing = dynamic_cast<DrawingElementRenderObject*>(render.scene().renderObject(WorkspaceObject(element)));
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->name(), "_Outline");
    // A bare render object starts at 0.3, as the test above shows, so 0.1 comes from the settings.
    EXPECT_DOUBLE_EQ(drawing->lineWidth(), 0.1);
    EXPECT_EQ(drawing->drawingElement(), element.get());
    EXPECT_EQ(RenderingTest::sectionCount(*drawing->manualObject()), 1u);
    // The local pointer still owns the element, so it can serve as the lookup key after the
    // removal.
    document.removeElement(WorkspaceObject(element));
    EXPECT_EQ(render.scene().renderObject(WorkspaceObject(element)), nullptr);
}
