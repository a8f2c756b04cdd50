/*
 * Renders a small textured quad off screen and compares pixels at known points with the colours of
 * its texels. The quad is built by one helper; another places a camera straight above it, grabs a
 * frame and projects quad points in doubles to find the pixel to read. On top of this the tests
 * cover georeferenced positions, reading mesh arrays in place, display flags, selection tint, a
 * collapsed mesh and a refused texture. The last test goes through the workspace document instead
 * and checks that adding and removing an element reaches the scene.
 */
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/CaptureTestSupport.h"
#include "Rendering/ManualObjectReadback.h"
#include "Rendering/PinnedBuffer.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "Workspace/WorkspaceDocumentKinds.h"

using RenderingTest::GrabCamera;
using RenderingTest::StartedScene;

namespace {

// A square of side 2 around centre in the plane z = centre z, wound
// clockwise seen from +z, textured with 2 x 2 texels: red, green (top row,
// towards +y), blue, white.
WorkspaceStereoTexturedMeshPtr texturedQuad(const Eigen::Vector3d& centre)
{
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(new VeskBramor::StereoTexturedMesh);
    // The comma initialisers below need the final size, so each matrix is resized before it is
    // filled.
    mesh->mVertices.resize(3, 4);
    // One column per vertex, but values are given row by row: x, then y, then z. The columns read
    // (-1, 1), (1, 1), (1, -1) and (-1, -1), all at z = 0.
    mesh->mVertices << -1, 1, 1, -1, 1, 1, -1, -1, 0, 0, 0, 0;
    mesh->mVertices.colwise() += centre;
    mesh->mTriangles.resize(6);
    // The triangles share the diagonal from (-1, 1) to (1, -1). The point (0.5, 0.5) lies in the
    // first and (-0.95, -0.95) in the second, which later tests rely on.
    mesh->mTriangles << 0, 1, 2, 0, 2, 3;
    mesh->mNormals.resize(3, 4);
    mesh->mNormals.setZero();
    // The normals point to +z although the winding makes -z the front, so shading and culling see
    // opposite sides.
    mesh->mNormals.row(2).setOnes();
    mesh->mTexCoords.resize(2, 4);
    // The u row, then the v row: vertex 0 at the top left gets (0, 0) and vertex 2 at the bottom
    // right gets (1, 1). The first texel row therefore shows at the top.
    mesh->mTexCoords << 0, 1, 1, 0, 0, 0, 1, 1;
    mesh->mTexture = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    mesh->mTextureWidth = 2;
    mesh->mTextureHeight = 2;
    WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(mesh));
    // The name comes back in the render object's name, StereoTexturedMeshQuad.
    element->setName("Quad");
    return element;
}

// Looks straight down at the point from height above it, with +y upwards in the image, so the
// texture's top row is also the image's upper half.
GrabCamera cameraAboveQuad(const Eigen::Vector3d& world, double height = 3.0)
{
    const Eigen::Vector3d eye = world + Eigen::Vector3d(0, 0, height);
    return GrabCamera{eye, RenderingTest::grabLookAt(eye, world, Eigen::Vector3d::UnitY())};
}

// One grabbed frame together with what is needed to find a quad point in it. It keeps a pointer to
// the scene's render frame, so it must not outlive the scene it was grabbed from.
struct QuadPixels {
    QImage image;
    GrabCamera view;
    const RenderFrame* frame;
    Eigen::Vector3d centre;
    // The pixel over the quad's point (x, y) relative to its centre.
    QRgb at(double x, double y) const
    {
        // Project coordinates go to the world and then to the image in doubles; truncating to int
        // picks the pixel that contains the point.
        const Eigen::Vector2d p = view.project(frame->worldFromProject(centre + Eigen::Vector3d(x, y, 0)));
        // Alpha is masked off, so an uncovered black background pixel compares equal to 0.
        return image.pixel(int(p.x()), int(p.y())) & 0xFFFFFF;
    }
};

// Renders anew on each call, so changes made to the mesh since the last grab show up in the
// result.
QuadPixels grabQuad(StartedScene& started, const Eigen::Vector3d& centre)
{
    const RenderFrame& frame = started.scene.renderFrame();
    const GrabCamera view = cameraAboveQuad(frame.worldFromProject(centre));
    return QuadPixels{RenderingTest::grabFrame(started.scene, view), view, &frame, centre};
}

// Within a few levels per channel: the texel centres fall between pixels.
testing::AssertionResult texelColourNear(QRgb actual, QRgb expected)
{
    // For an expected 0xFF0000 this accepts red from 247 to 255, and green and blue up to 8.
    const int tolerance = 8;
    if (std::abs(qRed(actual) - qRed(expected)) <= tolerance && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
        std::abs(qBlue(actual) - qBlue(expected)) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
}

// The pass holds the texture unit and the polygon mode, so the tests read here whether a flag has
// reached the material.
const Ogre::Pass* texturedPass(const StereoTexturedMeshRenderObject& mesh)
{
    return mesh.material()->getTechnique(0)->getPass(0);
}

} // namespace

// Each quadrant shows its texel's colour, near the origin and
// georeferenced; the vertices are written relative to the node.
TEST(TexturedMeshRenderObjects, TheQuadShowsItsTexture)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    // Zero() is an expression type; eval() turns it into a plain vector so that the list has one
    // element type. The second offset matters because floats near 5e6 are 0.5 apart, too coarse
    // for a quad of side 2.
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d::Zero().eval(), Eigen::Vector3d(5e6, 5e6, 300)}) {
        SCOPED_TRACE(offset.transpose());
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        // The origin is set slightly off the quad's centre, so the node's position is not zero and
        // a lost origin shift would show.
        started.scene.setRenderOrigin(offset + Eigen::Vector3d(0.3, -0.2, 0.1));
        StereoTexturedMeshRenderObject mesh(texturedQuad(offset), started.scene.renderFrame(), &started.prompts,
                                            StereoTexturedMeshRenderObject::adapterTextureSizeLimit());
        EXPECT_EQ(mesh.name(), "StereoTexturedMeshQuad");
        EXPECT_EQ(mesh.type(), RenderObjectType::StereoTexturedMesh);
        EXPECT_TRUE(mesh.isTextureLoaded());
        started.scene.addRenderObject(&mesh);
        EXPECT_EQ(texturedPass(mesh)->getNumTextureUnitStates(), 1u);
        EXPECT_TRUE(mesh.sceneNode()->getPosition().positionEquals(started.scene.renderFrame().toOgre(offset)));

        const QuadPixels pixels = grabQuad(started, offset);
        EXPECT_TRUE(texelColourNear(pixels.at(-0.5, 0.5), 0xFF0000u));
        EXPECT_TRUE(texelColourNear(pixels.at(0.5, 0.5), 0x00FF00u));
        EXPECT_TRUE(texelColourNear(pixels.at(-0.5, -0.5), 0x0000FFu));
        EXPECT_TRUE(texelColourNear(pixels.at(0.5, -0.5), 0xFFFFFFu));
        // The quad ends at x = 1, so 1.5 reads the background.
        EXPECT_EQ(pixels.at(1.5, 0), 0u);
        EXPECT_TRUE(started.prompts.lines.empty());
        started.scene.removeRenderObject(&mesh);
    }
}

// Where the GL pins buffers, the normals, texture coordinates and triangles
// are read from the mesh in place (the quad shows its texture as above); an
// edit that moved them hides the mesh until the rebuild.
TEST(TexturedMeshRenderObjects, TheMeshIsReadInPlaceWhileItsArraysStay)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    if (!PinnedBuffer::available())
        GTEST_SKIP() << "the GL pins no buffers";
    const Eigen::Vector3d centre(2.0, -1.0, 0.5);
    const WorkspaceStereoTexturedMeshPtr element = texturedQuad(centre);
    // A limit of 0 does not refuse the 2 x 2 texture, whereas the limit of 1 used further down
    // does.
    StereoTexturedMeshRenderObject mesh(element, started.scene.renderFrame(), &started.prompts, 0);
    started.scene.addRenderObject(&mesh);
    EXPECT_TRUE(mesh.isReadingInPlace());
    EXPECT_TRUE(texelColourNear(grabQuad(started, centre).at(0.5, 0.5), 0x00FF00u));

    // Swapping in a copy leaves the values equal but moves the storage. The former array stays
    // alive in old, so the new one cannot end up at the same address and the move is certain to be
    // noticeable.
    Eigen::MatrixXf old = element->getStereoTexturedMesh()->mTexCoords;
    element->getStereoTexturedMesh()->mTexCoords.swap(old);
    EXPECT_EQ(grabQuad(started, centre).at(0.5, 0.5), 0u) << "not drawn from the old texture coordinates";
    // The rebuild picks up the arrays at their new place, and reading in place resumes.
    mesh.update(true);
    EXPECT_TRUE(mesh.isReadingInPlace());
    EXPECT_TRUE(texelColourNear(grabQuad(started, centre).at(0.5, 0.5), 0x00FF00u));

    // A triangle naming a vertex the mesh does not have: written, not read in place.
    element->getStereoTexturedMesh()->mTriangles(5) = 9;
    mesh.update(true);
    EXPECT_FALSE(mesh.isReadingInPlace());
    // The second triangle now names 0, 2 and 9 while the vertices run from 0 to 3. The sampled
    // point lies in the first triangle, which is still valid and must still be drawn.
    EXPECT_TRUE(texelColourNear(grabQuad(started, centre).at(0.5, 0.5), 0x00FF00u));
    started.scene.removeRenderObject(&mesh);
}

// The flags act at update(false) without a rebuild: the texture unit goes
// and comes back, wireframe draws only edges, culling hides the quad's
// back (its front faces -z).
TEST(TexturedMeshRenderObjects, FlagsApplyWithoutARebuild)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const Eigen::Vector3d centre(0, 0, 0);
    StereoTexturedMeshRenderObject mesh(texturedQuad(centre), started.scene.renderFrame(), &started.prompts, 0);
    started.scene.addRenderObject(&mesh);
    // Remembered to compare addresses after the flag changes: the same section means the geometry
    // was not built again.
    const Ogre::ManualObject::ManualObjectSection* section = mesh.manualObject()->getSection(0);

    mesh.setColorEnabled(false);
    EXPECT_EQ(texturedPass(mesh)->getNumTextureUnitStates(), 1u) << "the setter only stores";
    mesh.update(false);
    EXPECT_EQ(texturedPass(mesh)->getNumTextureUnitStates(), 0u);
    // Without its texture the quad is white, so the red texel's quadrant turns white too.
    EXPECT_TRUE(texelColourNear(grabQuad(started, centre).at(-0.5, 0.5), 0xFFFFFFu));
    mesh.setColorEnabled(true);
    mesh.update(false);
    EXPECT_EQ(texturedPass(mesh)->getNumTextureUnitStates(), 1u);
    EXPECT_TRUE(texelColourNear(grabQuad(started, centre).at(-0.5, 0.5), 0xFF0000u));
    EXPECT_EQ(mesh.manualObject()->getSection(0), section);

    mesh.setWireframeEnabled(true);
    mesh.update(false);
    EXPECT_EQ(texturedPass(mesh)->getPolygonMode(), Ogre::PM_WIREFRAME);
    // (0.5, 0.5) is off the edges and the diagonal.
    EXPECT_EQ(grabQuad(started, centre).at(0.5, 0.5), 0u);
    mesh.setWireframeEnabled(false);
    mesh.setCullingEnabled(true);
    mesh.update(false);
    // The camera looks from +z and so sees the back of the quad, which culling removes.
    EXPECT_EQ(grabQuad(started, centre).at(-0.5, 0.5), 0u);
    mesh.setCullingEnabled(false);
    mesh.update(false);
    EXPECT_TRUE(texelColourNear(grabQuad(started, centre).at(-0.5, 0.5), 0xFF0000u));
    EXPECT_EQ(mesh.manualObject()->getSection(0), section);
    started.scene.removeRenderObject(&mesh);
}

// A mask of one byte per vertex tints its marked vertex (1, 0.7, 0.7); one
// entry short tints nothing. Coincident vertices give the smallest scale.
TEST(TexturedMeshRenderObjects, SelectionMaskAndDegenerateMesh)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const Eigen::Vector3d centre(0, 0, 0);
    StereoTexturedMeshRenderObject mesh(texturedQuad(centre), started.scene.renderFrame(), &started.prompts, 0);
    // With the texture off the quad is plain white, so the tint can be read directly from the
    // pixels.
    mesh.setColorEnabled(false);
    started.scene.addRenderObject(&mesh);
    // Marks vertex 3, the corner at (-1, -1).
    mesh.setSelectionMask({0, 0, 0, 1});
    QuadPixels pixels = grabQuad(started, centre);
    const QRgb nearMarked = pixels.at(-0.95, -0.95);
    EXPECT_GT(qRed(nearMarked), 245);
    // At (-0.95, -0.95) the marked vertex weighs 0.95 and the two unmarked ones 0.05 together.
    // Green is then 0.95 * 0.7 + 0.05 = 0.715, which is about 182 of 255.
    EXPECT_NEAR(qGreen(nearMarked), 182, 8);
    EXPECT_EQ(qGreen(nearMarked), qBlue(nearMarked));
    // This point lies in the triangle without vertex 3, so no tint is blended into it.
    EXPECT_TRUE(texelColourNear(pixels.at(0.95, 0.95), 0xFFFFFFu));
    // Three entries for four vertices: the mask is not applied in part, and the tint of the mask
    // before it goes as well.
    mesh.setSelectionMask({0, 0, 1});
    EXPECT_TRUE(texelColourNear(grabQuad(started, centre).at(-0.95, -0.95), 0xFFFFFFu));
    started.scene.removeRenderObject(&mesh);

    const WorkspaceStereoTexturedMeshPtr point = texturedQuad(centre);
    point->getStereoTexturedMesh()->mVertices.colwise() = Eigen::Vector3d(4, 5, 6);
    StereoTexturedMeshRenderObject collapsed(point, started.scene.renderFrame(), &started.prompts, 0);
    started.scene.addRenderObject(&collapsed);
    // The extent is zero here, so the minimum takes its place as the node's scale; the vertices
    // relative to the centre come out as zeros.
    EXPECT_FLOAT_EQ(collapsed.sceneNode()->getScale().x, float(NormalisedFrame::kMinimumHalfExtent));
    EXPECT_TRUE(collapsed.sceneNode()->getPosition().positionEquals(started.scene.renderFrame().toOgre(Eigen::Vector3d(4, 5, 6))));
    for (const Ogre::Vector3& v : RenderingTest::positions(*collapsed.manualObject(), 0))
        EXPECT_TRUE(v.positionEquals(Ogre::Vector3::ZERO));
    started.scene.removeRenderObject(&collapsed);
}

// A texture beyond the adapter's limit: one log line, one warning box, and
// the quad is drawn white.
TEST(TexturedMeshRenderObjects, ATooLargeTextureIsLeftOut)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    EXPECT_GE(StereoTexturedMeshRenderObject::adapterTextureSizeLimit(), 2048u);
    // Capturing starts before the mesh is built, because the constructor already checks the
    // texture size and warns.
    VeskTest::LogCapture log;
    const Eigen::Vector3d centre(0, 0, 0);
    StereoTexturedMeshRenderObject mesh(texturedQuad(centre), started.scene.renderFrame(), &started.prompts, 1);
    EXPECT_FALSE(mesh.isTextureLoaded());
    EXPECT_TRUE(log.contains("Warning: Texture too big for the current video adapter. The texture will be not loaded."));
    EXPECT_EQ(started.prompts.lines,
              std::vector<std::string>{"warning The video renderer was not able to create a texture this big, lower "
                                       "the settings and try again."});
    started.scene.addRenderObject(&mesh);
    EXPECT_EQ(texturedPass(mesh)->getNumTextureUnitStates(), 0u);
    const QuadPixels pixels = grabQuad(started, centre);
    EXPECT_TRUE(texelColourNear(pixels.at(-0.5, 0.5), 0xFFFFFFu));
    EXPECT_TRUE(texelColourNear(pixels.at(0.5, -0.5), 0xFFFFFFu));
    started.scene.removeRenderObject(&mesh);
    // The texture would carry the object's name; none may be registered under it.
    EXPECT_EQ(Ogre::TextureManager::getSingleton().getByName("StereoTexturedMeshQuad", SingleManualObject::kMaterialGroup),
              nullptr);
}

// A textured mesh added to the document is drawn textured.
TEST(TexturedMeshRenderObjects, TheRenderDocumentDrawsAddedTexturedMeshes)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
    // The order matters: Ogre is started first, then a window is made, since Ogre needs one before
    // it can create GPU resources, and the scene is set up last.
    ASSERT_TRUE(render.initializeOgre(OgreScene::defaultPluginFolder()));
    ASSERT_NE(render.viewport().createRenderWindow(0, RenderingTest::kGrabWidth, RenderingTest::kGrabHeight), nullptr);
    render.initializeScene(RenderingTest::programFolder());
    const WorkspaceStereoTexturedMeshPtr element = texturedQuad(Eigen::Vector3d(1, 2, 3));
    // Only the workspace document is told about the element; the render document has to follow by
    // itself.
    addStereoTexturedMesh(document, element);
    auto* mesh = dynamic_cast<StereoTexturedMeshRenderObject*>(render.scene().renderObject(WorkspaceObject(element)));
    // Null covers both failures: no render object for the element, or one of another type.
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->isTextureLoaded());
    // The render object refers to the same element, not to a copy of it.
    EXPECT_EQ(mesh->texturedMesh().get(), element.get());
    EXPECT_EQ(RenderingTest::vertexCount(*mesh->manualObject(), 0), 4u);
    EXPECT_TRUE(prompts.lines.empty());
    document.removeElement(WorkspaceObject(element));
    EXPECT_EQ(render.scene().renderObject(WorkspaceObject(element)), nullptr);
}
