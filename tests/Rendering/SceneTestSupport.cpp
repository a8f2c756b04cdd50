/*
 * Starts the Qt application and the OGRE scene that drawing tests share, and turns a list of
 * points and cubes into one manual object. The scene start stops early on failure, so callers
 * check its flag before using the window. A shape redraw first places the node at the items' mean,
 * then writes vertices relative to it.
 */
#include "Rendering/SceneTestSupport.h"

#include <algorithm>

#include <memory>

#include <Ogre.h>

#include <QCoreApplication>

namespace RenderingTest {

void ensureApplication()
{
    // QCoreApplication keeps references to argc and argv, so they must outlive it; hence static
    // storage.
    static int argc = 1;
    static char name[] = "test_Rendering";
    static char* argv[] = {name, nullptr};
    // An instance that already exists is left alone and the pointer stays null.
    static std::unique_ptr<QCoreApplication> app(QCoreApplication::instance() ? nullptr
                                                                               : new QCoreApplication(argc, argv));
}

StartedScene::StartedScene(const std::string& assetFolder, unsigned width, unsigned height)
    : context(nullptr, nullptr, &prompts), scene(context)
{
    initialised = scene.initialise();
    if (!initialised)
        return;
    // The GL context comes with the first window; the resources need it.
    window = scene.createHiddenRenderWindow(width, height);
    scene.loadResources(assetFolder);
}

StartedScene::~StartedScene() = default;

TestShapes::TestShapes(OgreScene& scene, std::string name)
    : SingleManualObject(RenderObjectType::Ghost, std::move(name)), mScene(scene)
{
}

void TestShapes::update(bool redrawManualObject)
{
    Ogre::Pass* pass = material()->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
    pass->setPointSize(3.0f);
    // The face table mixes winding directions, so culling would drop some cube sides.
    pass->setCullingMode(Ogre::CULL_NONE);
    if (!redrawManualObject)
        return;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    // With no items the loop never divides and the centre stays zero. Items at x = 2 and 6 give 1
    // + 3 = 4, hence local x of -2 and 2.
    for (const Item& item : items)
        centre += item.position / double(items.size());
    sceneNode()->setPosition(mScene.renderFrame().toOgre(centre));
    Ogre::ManualObject* object = manualObject();
    object->clear();
    auto vertex = [&](const Eigen::Vector3d& p, const Eigen::Vector3f& c) {
        // The subtraction happens in double: near 5e6 a single-precision float only resolves steps
        // of 0.5.
        object->position(RenderFrame::direction(Eigen::Vector3d(p - centre)));
        object->colour(c.x(), c.y(), c.z(), 1.0f);
    };
    const auto points = std::count_if(items.begin(), items.end(), [](const Item& i) { return i.halfSize == 0.0; });
    if (points > 0) {
        object->begin(material()->getName(), Ogre::RenderOperation::OT_POINT_LIST,
                      SingleManualObject::kMaterialGroup);
        for (const Item& item : items)
            if (item.halfSize == 0.0)
                vertex(item.position, item.colour);
        object->end();
    }
    // Also true for an empty list (0 == 0), which leaves the object cleared with no sections.
    if (points == std::ptrdiff_t(items.size()))
        return;
    object->begin(material()->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST,
                  SingleManualObject::kMaterialGroup);
    for (const Item& item : items) {
        if (item.halfSize == 0.0)
            continue;
        // Two triangles per face, six faces.
        static const int faces[6][4][3] = {
            {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
            {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
            {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}};
        for (const auto& face : faces) {
            // Both triangles share the diagonal from corner 0 to 2, giving 36 vertices per cube.
            for (int corner : {0, 1, 2, 0, 2, 3}) {
                const Eigen::Vector3d offset(face[corner][0], face[corner][1], face[corner][2]);
                vertex(item.position + item.halfSize * offset, item.colour);
            }
        }
    }
    object->end();
}

} // namespace RenderingTest
