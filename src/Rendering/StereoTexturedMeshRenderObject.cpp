/*
 * Shows one textured mesh through an OGRE manual object. The constructor loads the texture,
 * addToScene or update hangs it on the material's pass, and removeFromScene takes it out of the
 * texture manager. An update applies the stored flags to the pass and rebuilds the geometry only
 * when asked, either by letting OGRE read the mesh's own arrays or, where that cannot be done,
 * vertex by vertex. In the first case a guard ties the section to those arrays, and it is released
 * before the object is cleared, removed or destroyed.
 */
#include "Rendering/StereoTexturedMeshRenderObject.h"

#include <QCoreApplication>

#include <OgreHardwareBufferManager.h>
#include <OgreImage.h>
#include <OgreManualObject.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include "Rendering/AdapterLimits.h"
#include "Rendering/PinGuard.h"
#include "Rendering/PinnedBuffer.h"
#include "Rendering/PointListWriter.h"
#include "Rendering/RenderObjectType.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "Workspace/UserPrompts.h"

namespace {

constexpr float kSelectedTint = 0.7f;

} // namespace

StereoTexturedMeshRenderObject::StereoTexturedMeshRenderObject(const WorkspaceStereoTexturedMeshPtr& element,
                                                               const RenderFrame& frame, UserPrompts* prompts,
                                                               unsigned textureSizeLimit)
    : SingleManualObject(RenderObjectType::StereoTexturedMesh,
                         "StereoTexturedMesh" + (element ? element->getName() : std::string())),
      mElement(element), mFrame(frame), mPinned(std::make_unique<PinGuard>())
{
    loadTexture(prompts, textureSizeLimit);
}

StereoTexturedMeshRenderObject::~StereoTexturedMeshRenderObject()
{
    // mPinned is a member of this class and is gone before the base destructor runs, so the guard
    // has to let go of the object here.
    if (manualObject())
        mPinned->release(manualObject());
}

unsigned StereoTexturedMeshRenderObject::adapterTextureSizeLimit() { return AdapterLimits::textureSize(); }

void StereoTexturedMeshRenderObject::loadTexture(UserPrompts* prompts, unsigned textureSizeLimit)
{
    Ogre::TextureManager* manager = Ogre::TextureManager::getSingletonPtr();
    const auto mesh = mElement ? mElement->getStereoTexturedMesh() : VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>();
    if (!manager || !mesh)
        return;
    // Two meshes of one name each get a texture of their own.
    for (int n = 0; n < 100 && !mTexture; ++n) {
        // Tries name(), then name()_1 up to name()_99; if all are taken mTexture stays null and
        // the mesh is drawn untextured.
        const std::string candidate = n == 0 ? name() : name() + "_" + std::to_string(n);
        if (!manager->resourceExists(candidate, kMaterialGroup))
            mTexture = manager->create(candidate, kMaterialGroup);
    }
    // From here on mTexture can exist without an image in it, which is why attachTexture asks
    // mTextureLoaded and not mTexture.
    if (!mTexture || !mesh->hasTexture())
        return;
    const std::uint32_t width = mesh->mTextureWidth, height = mesh->mTextureHeight;
    // Widening first keeps a 64-bit product from wrapping at 32 bits: 65536 x 65536 would come out
    // as 0 and pass the test.
    if (mesh->mTexture.size() < std::size_t(width) * height)
        return;
    try {
        // Thrown inside the try so that a known limit and a refusal by OGRE end in the same log
        // line and warning.
        if (textureSizeLimit > 0 && (width > textureSizeLimit || height > textureSizeLimit))
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "texture larger than the adapter takes",
                        "StereoTexturedMeshRenderObject");
        Ogre::Image image;
        // The image wraps the mesh's pixels without owning them (autoDelete is false), so they
        // must stay valid until loadImage has run. The X8 format ignores the top byte, whatever
        // alpha it holds.
        image.loadDynamicImage(reinterpret_cast<Ogre::uchar*>(const_cast<std::uint32_t*>(mesh->mTexture.data())),
                               width, height, 1, Ogre::PF_X8R8G8B8, false, 1, 0);
        mTexture->setNumMipmaps(0);
        mTexture->loadImage(image);
        mTextureLoaded = true;
    } catch (const Ogre::Exception&) {
        VeskCore::logLine("Warning: Texture too big for the current video adapter. The texture will be not loaded.");
        if (prompts)
            prompts->showBox(UserPrompts::Box::Warning,
                             QCoreApplication::translate("StereoTexturedMeshRenderObject",
                                                         "The video renderer was not able to create a texture this "
                                                         "big, lower the settings and try again."));
    }
}

Ogre::SceneNode* StereoTexturedMeshRenderObject::addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent)
{
    // The base call comes first: attachTexture quietly does nothing while material() is null.
    Ogre::SceneNode* node = SingleManualObject::addToScene(sceneManager, parent);
    if (node)
        attachTexture();
    return node;
}

void StereoTexturedMeshRenderObject::removeFromScene(Ogre::SceneManager* sceneManager)
{
    if (manualObject())
        mPinned->release(manualObject());
    SingleManualObject::removeFromScene(sceneManager);
    // The manager holds a reference of its own, so resetting mTexture alone would keep the texture
    // alive and its name taken.
    if (mTexture) {
        if (Ogre::TextureManager* manager = Ogre::TextureManager::getSingletonPtr())
            manager->remove(mTexture->getName(), mTexture->getGroup());
        mTexture.reset();
        mTextureLoaded = false;
    }
}

void StereoTexturedMeshRenderObject::attachTexture()
{
    if (!mTextureLoaded || !material())
        return;
    Ogre::Pass* pass = material()->getTechnique(0)->getPass(0);
    // addToScene and each update with colour on come through here; the test keeps the pass from
    // gaining another texture unit every time.
    if (pass->getNumTextureUnitStates() == 0)
        pass->createTextureUnitState(mTexture->getName(), 0);
}

void StereoTexturedMeshRenderObject::setSelectionMask(const std::vector<char>& mask)
{
    mSelectionMask = mask;
    update(true);
}

void StereoTexturedMeshRenderObject::update(bool redrawManualObject)
{
    if (!manualObject() || !material())
        return;
    Ogre::Pass* pass = material()->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(mLighting);
    pass->setDepthCheckEnabled(true);
    pass->setDepthWriteEnabled(true);
    pass->setCullingMode(mCulling ? Ogre::CULL_CLOCKWISE : Ogre::CULL_NONE);
    pass->setPolygonMode(mWireframe ? Ogre::PM_WIREFRAME : Ogre::PM_SOLID);
    // With lighting on, vertex colours count only if the pass tracks them; without this a lit mesh
    // would lose its selection tint.
    pass->setVertexColourTracking(Ogre::TVC_AMBIENT | Ogre::TVC_DIFFUSE);
    // Switching colour off removes the unit from the pass but leaves mTexture loaded, so switching
    // it on again only adds the unit back.
    if (mColour)
        attachTexture();
    else if (pass->getNumTextureUnitStates() > 0)
        pass->removeAllTextureUnitStates();
    if (redrawManualObject)
        buildGeometry();
}

void StereoTexturedMeshRenderObject::buildGeometry()
{
    static const VeskBramor::StereoTexturedMesh kEmpty;
    const auto meshPtr = mElement ? mElement->getStereoTexturedMesh() : VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>();
    const VeskBramor::StereoTexturedMesh& mesh = meshPtr ? *meshPtr : kEmpty;
    const Eigen::MatrixXd& vertices = mesh.mVertices;
    // Anything but three rows counts as no vertices, and with V = 0 every triangle fails the index
    // test below.
    const Eigen::Index V = vertices.rows() == 3 ? vertices.cols() : 0;
    // Set before either way of building, since both write their positions through mLocal.vertex,
    // and the node is placed from the same frame.
    mLocal = NormalisedFrame(Eigen::Matrix3Xd(vertices.topRows(V > 0 ? 3 : 0)));
    mLocal.place(*sceneNode(), mFrame);

    Ogre::ManualObject* object = manualObject();
    mPinned->release(object);
    object->clear();
    object->setDynamic(false);
    if (meshPtr && buildReadingInPlace(*meshPtr))
        return;
    // Sized once: growing by doubling copies the vertices over and over.
    const Eigen::Index T = mesh.mTriangles.size() / 3;
    // T counts whole triples only: 10 indices give T = 3 and room for 9.
    object->estimateVertexCount(std::size_t(V));
    object->estimateIndexCount(std::size_t(3 * T));
    object->begin(material()->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, kMaterialGroup);
    // Decided once for the whole section, because its vertices must all carry the same elements.
    // An array longer than V is used, a shorter one is ignored altogether.
    const bool withNormals = mesh.mNormals.rows() == 3 && mesh.mNormals.cols() >= V;
    const bool withCoords = mesh.mTexCoords.rows() == 2 && mesh.mTexCoords.cols() >= V;
    const bool masked = mSelectionMask.size() == std::size_t(V);
    for (Eigen::Index j = 0; j < V; ++j) {
        object->position(mLocal.vertex(vertices.col(j)));
        if (withNormals)
            object->normal(mesh.mNormals(0, j), mesh.mNormals(1, j), mesh.mNormals(2, j));
        if (withCoords)
            object->textureCoord(mesh.mTexCoords(0, j), mesh.mTexCoords(1, j));
        const float t = masked && mSelectionMask[std::size_t(j)] > 0 ? kSelectedTint : 1.0f;
        object->colour(1.0f, t, t, 1.0f);
    }
    // A triangle naming a vertex the mesh does not have is left out.
    for (Eigen::Index t = 0; t < T; ++t) {
        const std::uint32_t a = mesh.mTriangles(3 * t), b = mesh.mTriangles(3 * t + 1), c = mesh.mTriangles(3 * t + 2);
        if (a < std::uint64_t(V) && b < std::uint64_t(V) && c < std::uint64_t(V))
            object->triangle(a, b, c);
    }
    object->end();
}

// Only buildReadingInPlace sets the guard and each rebuild releases it first, so its presence
// tells how the current section was built.
bool StereoTexturedMeshRenderObject::isReadingInPlace() const { return manualObject() && mPinned->guards(manualObject()); }

// Makes all its tests and all three buffers before it touches the manual object, so that after
// false buildGeometry can carry on with the per-vertex path.
bool StereoTexturedMeshRenderObject::buildReadingInPlace(const VeskBramor::StereoTexturedMesh& mesh)
{
    // The normals, texture coordinates and triangles are read from the mesh
    // in place; the positions (doubles there) and colours are written.
    const Eigen::MatrixXd& vertices = mesh.mVertices;
    const Eigen::Index V = vertices.rows() == 3 ? vertices.cols() : 0;
    const Eigen::Index T = mesh.mTriangles.size() / 3;
    if (V == 0 || T == 0 || !PinnedBuffer::available() || mesh.mNormals.rows() != 3 || mesh.mNormals.cols() < V ||
        mesh.mTexCoords.rows() != 2 || mesh.mTexCoords.cols() < V)
        return false;
    const std::uint32_t* triangles = mesh.mTriangles.data();
    // Indices read in place cannot skip a triangle, so one index at or past V sends the whole mesh
    // to the per-vertex path, which leaves out just the triangles concerned.
    for (Eigen::Index i = 0; i < 3 * T; ++i)
        if (triangles[i] >= std::uint64_t(V))
            return false;
    const Ogre::HardwareVertexBufferSharedPtr normals = PinnedBuffer::vertices(mesh.mNormals.data(), 3 * sizeof(float), std::size_t(V));
    const Ogre::HardwareVertexBufferSharedPtr coords =
        PinnedBuffer::vertices(mesh.mTexCoords.data(), 2 * sizeof(float), std::size_t(V));
    const Ogre::HardwareIndexBufferSharedPtr indices = PinnedBuffer::indices(triangles, std::size_t(3 * T));
    if (!normals || !coords || !indices)
        return false;

    // Positions and colours packed as the per-vertex calls would, without
    // their staging copy at 48 bytes a vertex.
    Ogre::ManualObject* object = manualObject();
    const bool masked = mSelectionMask.size() == std::size_t(V);
    PointListWriter written(std::size_t(V), false);
    written.addEach(std::size_t(V), [&](std::size_t j, Ogre::Vector3& position, Ogre::ColourValue& colour, Ogre::Vector3&) {
        position = mLocal.vertex(vertices.col(Eigen::Index(j)));
        const float t = masked && mSelectionMask[j] > 0 ? kSelectedTint : 1.0f;
        colour = Ogre::ColourValue(1.0f, t, t, 1.0f);
    });
    written.finish(*object, material()->getName(), kMaterialGroup, Ogre::RenderOperation::OT_TRIANGLE_LIST);
    // buildGeometry has cleared the object, so the section just finished is number 0.
    Ogre::ManualObject::ManualObjectSection* section = object->getNumSections() > 0 ? object->getSection(0) : nullptr;
    VESK_THROW_CHECK(section, "No section for a mesh of %lld vertices.", static_cast<long long>(V));
    // The normals and texture coordinates from sources of their own.
    Ogre::RenderOperation* operation = section->getRenderOperation();
    Ogre::VertexDeclaration* declaration = operation->vertexData->vertexDeclaration;
    // The source numbers 1 and 2 must match the setBinding calls below.
    declaration->insertElement(1, 1, 0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    declaration->insertElement(2, 2, 0, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
    operation->vertexData->vertexBufferBinding->setBinding(1, normals);
    operation->vertexData->vertexBufferBinding->setBinding(2, coords);
    operation->indexData = OGRE_NEW Ogre::IndexData();
    operation->indexData->indexBuffer = indices;
    operation->indexData->indexStart = 0;
    operation->indexData->indexCount = std::size_t(3 * T);
    // Without this flag the triangle list would take the vertices in stored order and ignore the
    // index buffer.
    operation->useIndexes = true;
    // Drawn only while the element still has this mesh with these arrays.
    const auto held = mElement->getStereoTexturedMesh();
    // The buffers point into the mesh, so a replaced mesh or a reallocated array must stop the
    // drawing. held is not null, so equal pointers also make the reads through now valid. The
    // normals and coordinates may grow but not fall below V columns, while the triangle count must
    // still be exactly T.
    mPinned->guard(object, [element = mElement, held, n = mesh.mNormals.data(), c = mesh.mTexCoords.data(),
                            t = mesh.mTriangles.data(), V, T] {
        const auto now = element->getStereoTexturedMesh();
        return now.get() == held.get() && now->mNormals.data() == n && now->mNormals.cols() >= V &&
               now->mTexCoords.data() == c && now->mTexCoords.cols() >= V && now->mTriangles.data() == t &&
               now->mTriangles.size() / 3 == T;
    });
    return true;
}
