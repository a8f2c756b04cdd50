/*
 * Draws one stereo mesh as a manual object: either its surface, or the element's second mesh with
 * each triangle coloured by whether it lies on that surface. A setter that redraws stores its
 * value and calls update, which sets the material pass and, when asked to redraw, hands over to
 * buildSurface or buildVolume. Both builders set mLocal from the vertices they are about to write
 * and place the node with it, so coordinates and node transform belong to the same build.
 * buildVolume also relies on mBoundary, which computeBoundaryFlags refills while mBoundaryStale is
 * set.
 */
#include "Rendering/StereoMeshRenderObject.h"

#include <algorithm>
#include <cmath>

#include <OgreManualObject.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include "Rendering/RenderObjectType.h"
#include "Rendering/VertexColour.h"
#include "VeskCore/DataTypes/Mesh.h"

namespace {

const Ogre::ColourValue kVolumeOffSurfaceColour(0.8f, 0.1f, 0.1f, 1.0f);

// The colour matrix may have fewer columns than the mesh has vertices. A vertex past its end is
// grey: with 10 colours, vertex 10 is the first grey one.
Ogre::ColourValue meshVertexColour(const VeskBramor::StereoMesh& mesh, Eigen::Index i)
{
    const auto& colours = mesh.colors();
    if (i >= colours.cols())
        return VertexColour::grey();
    return VertexColour::fromBytes(colours(0, i), colours(1, i), colours(2, i));
}

} // namespace

StereoMeshRenderObject::StereoMeshRenderObject(const WorkspaceStereoMeshPtr& element, const RenderFrame& frame)
    : SingleManualObject(RenderObjectType::StereoMesh, "StereoMesh" + (element ? element->getName() : std::string())),
      mElement(element), mFrame(frame)
{
}

StereoMeshRenderObject::~StereoMeshRenderObject() = default;

void StereoMeshRenderObject::setMeshColorEnabled(bool enabled)
{
    mMeshColour = enabled;
    update(true);
}

void StereoMeshRenderObject::setUniformColor(bool enabled, const Ogre::ColourValue& colour)
{
    mUniformColourOn = enabled;
    mUniformColour = colour;
    update(true);
}

void StereoMeshRenderObject::setWireframeEnabled(bool enabled)
{
    mWireframe = enabled;
    update(true);
}

void StereoMeshRenderObject::setVolumeVisible(bool visible)
{
    mVolumeShown = visible;
    update(true);
}

void StereoMeshRenderObject::setSelectionMask(const std::vector<char>& mask)
{
    // buildSurface reads one entry per vertex and ignores a mask whose size differs from the
    // vertex count; buildVolume does not read it.
    mSelectionMask = mask;
    update(true);
}

void StereoMeshRenderObject::update(bool redrawManualObject)
{
    // With no manual object or material there is nothing to write to. The setters have stored
    // their values by then, so a later update picks them up.
    if (!manualObject() || !material())
        return;
    Ogre::Pass* pass = material()->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(mLighting);
    pass->setDepthCheckEnabled(true);
    pass->setDepthWriteEnabled(true);
    const bool anySelected = redrawManualObject && std::any_of(mSelectionMask.begin(), mSelectionMask.end(),
                                                               [](char m) { return m > 0; });
    const bool tracking = mUniformColourOn || mMeshColour || anySelected;
    pass->setVertexColourTracking(tracking ? Ogre::TVC_AMBIENT | Ogre::TVC_DIFFUSE : Ogre::TVC_NONE);
    pass->setCullingMode(mCulling ? Ogre::CULL_CLOCKWISE : Ogre::CULL_NONE);
    pass->setPolygonMode(mWireframe ? Ogre::PM_WIREFRAME : Ogre::PM_SOLID);
    // Lighting, culling and wireframe are pass state, so update(false) applies them without
    // writing the vertices again.
    if (!redrawManualObject)
        return;
    if (mVolumeShown)
        buildVolume();
    else
        buildSurface();
    // This has to follow the build: clearing a manual object resets its box and new vertices grow
    // it, which would undo infinite bounds set earlier.
    manualObject()->setBoundingBox(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE));
}

void StereoMeshRenderObject::buildSurface()
{
    const auto meshPtr = mElement ? mElement->getStereoMesh() : VeskCore::Pointer0<VeskBramor::StereoMesh>();
    // Stands in for a missing mesh: V and T are then 0, and the geometry drawn before is still
    // cleared.
    static const VeskBramor::StereoMesh kEmpty;
    const VeskBramor::StereoMesh& mesh = meshPtr ? *meshPtr : kEmpty;
    const auto& vertices = mesh.vertices();
    const Eigen::Index V = vertices.cols();
    const auto& indices = mesh.triangles();
    // An incomplete last triangle is dropped: 7 indices give T = 2.
    const Eigen::Index T = indices.size() / 3;
    mLocal = NormalisedFrame(vertices);
    mLocal.place(*sceneNode(), mFrame);

    Ogre::ManualObject* object = manualObject();
    object->clear();
    object->setDynamic(false);
    // Sized once: growing by doubling copies the vertices over and over.
    object->estimateVertexCount(std::size_t(V));
    object->estimateIndexCount(std::size_t(3 * T));
    object->begin(material()->getName(),
                  T > 0 ? Ogre::RenderOperation::OT_TRIANGLE_LIST : Ogre::RenderOperation::OT_POINT_LIST,
                  kMaterialGroup);
    const auto& normals = mesh.normals();
    // Either every vertex gets a normal or none does, since the vertices of one section share a
    // layout.
    const bool withNormals = normals.cols() >= V;
    const bool masked = mSelectionMask.size() == std::size_t(V);
    for (Eigen::Index i = 0; i < V; ++i) {
        object->position(mLocal.vertex(vertices.col(i)));
        if (withNormals)
            object->normal(normals(0, i), normals(1, i), normals(2, i));
        // Later choices override earlier ones: the uniform colour replaces the mesh colour or
        // grey, and the selection then tints whichever of them won.
        Ogre::ColourValue colour = mMeshColour ? meshVertexColour(mesh, i) : VertexColour::grey();
        if (mUniformColourOn)
            colour = Ogre::ColourValue(mUniformColour.r, mUniformColour.g, mUniformColour.b, 1.0f);
        if (masked && mSelectionMask[std::size_t(i)] > 0)
            colour = VertexColour::selected(colour);
        colour.a = 1.0f;
        object->colour(colour);
    }
    // A triangle with a corner outside the vertex list is left out.
    for (Eigen::Index t = 0; t < T; ++t) {
        const std::uint32_t a = indices(3 * t), b = indices(3 * t + 1), c = indices(3 * t + 2);
        if (a < std::uint64_t(V) && b < std::uint64_t(V) && c < std::uint64_t(V))
            object->triangle(a, b, c);
    }
    object->end();
}

// Takes the angle between the two edges leaving each corner and keeps the least. With a = b =
// (0,0,0) and c = (1,0,0), the corners a and b give 90 degrees and c gives 0, so a collapsed
// triangle reports 0.
double StereoMeshRenderObject::smallestAngle(const Ogre::Vector3& a, const Ogre::Vector3& b, const Ogre::Vector3& c)
{
    const Ogre::Vector3 corners[3] = {a, b, c};
    double smallest = 180.0;
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d p(corners[k].x, corners[k].y, corners[k].z);
        const Ogre::Vector3& q1 = corners[(k + 1) % 3];
        const Ogre::Vector3& q2 = corners[(k + 2) % 3];
        const Eigen::Vector3d e1 = Eigen::Vector3d(q1.x, q1.y, q1.z) - p;
        const Eigen::Vector3d e2 = Eigen::Vector3d(q2.x, q2.y, q2.z) - p;
        // The floor keeps an edge of zero length from dividing by zero.
        const double denominator = std::max(double(1e-6f), e1.norm() * e2.norm());
        // Rounding can push the quotient just past 1 or -1, where acos returns NaN.
        const double cosine = std::clamp(e1.dot(e2) / denominator, -1.0, 1.0);
        smallest = std::min(smallest, std::fabs(std::acos(cosine) * 180.0 / M_PI));
    }
    return smallest;
}

void StereoMeshRenderObject::buildVolume()
{
    // The flags need the topology of the whole mesh, so they are kept between builds and made
    // again only after markSelectionChanged or while none could be made.
    if (mBoundaryStale)
        computeBoundaryFlags();
    const auto volume = mElement ? mElement->getSecondaryMesh() : VeskCore::Pointer0<VeskBramor::StereoMesh>();
    // Without a second mesh the object keeps the geometry it has, since the clear comes further
    // down.
    if (!volume)
        return;
    const auto meshPtr = mElement->getStereoMesh();
    const auto& vertices = volume->vertices();
    const Eigen::Index V = vertices.cols();
    const auto& indices = volume->triangles();
    const Eigen::Index T = indices.size() / 3;
    const auto& normals = volume->normals();
    const bool withNormals = normals.cols() >= V;
    const std::vector<std::int32_t>& map = mElement->getVolumeVertexMap();
    mLocal = NormalisedFrame(vertices);
    mLocal.place(*sceneNode(), mFrame);

    Ogre::ManualObject* object = manualObject();
    object->clear();
    object->setDynamic(false);
    // Three vertices a triangle (the estimates outlive clear).
    object->estimateVertexCount(std::size_t(3 * T));
    object->estimateIndexCount(0);
    object->begin(material()->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, kMaterialGroup);
    // Triangles do not share vertices here, because the colour belongs to the triangle: a corner
    // between a surface triangle and an off-surface one needs both colours.
    for (Eigen::Index t = 0; t < T; ++t) {
        const std::uint32_t corner[3] = {indices(3 * t), indices(3 * t + 1), indices(3 * t + 2)};
        if (corner[0] >= std::uint64_t(V) || corner[1] >= std::uint64_t(V) || corner[2] >= std::uint64_t(V))
            continue;
        Ogre::Vector3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = mLocal.vertex(vertices.col(corner[k]));
        // A triangle starts as off-surface and has to pass every test to change: the mesh exists,
        // the triangle is no sliver, and all three corners map to surface vertices that are not on
        // a boundary.
        Ogre::ColourValue colour[3] = {kVolumeOffSurfaceColour, kVolumeOffSurfaceColour, kVolumeOffSurfaceColour};
        bool onSurface = meshPtr && smallestAngle(p[0], p[1], p[2]) > kSliverDegrees;
        std::uint32_t surface[3] = {0, 0, 0};
        for (int k = 0; k < 3 && onSurface; ++k) {
            // A corner with no entry in the map counts as -1, which becomes 4294967295 as unsigned
            // and so fails the size test below.
            const std::int32_t m = corner[k] < map.size() ? map[corner[k]] : -1;
            surface[k] = std::uint32_t(m);
            onSurface = surface[k] < mBoundary.size() && !mBoundary[surface[k]];
        }
        // The test against mBoundary has already bounded each surface index, and one failed corner
        // leaves all three corners dark red.
        if (onSurface)
            for (int k = 0; k < 3; ++k)
                colour[k] = meshVertexColour(*meshPtr, Eigen::Index(surface[k]));
        for (int k = 0; k < 3; ++k) {
            object->position(p[k]);
            if (withNormals)
                object->normal(normals(0, corner[k]), normals(1, corner[k]), normals(2, corner[k]));
            object->colour(colour[k]);
        }
    }
    object->end();
}

void StereoMeshRenderObject::computeBoundaryFlags()
{
    // Returning here leaves mBoundaryStale set, so the next volume build tries again.
    if (!mElement || !mElement->getSecondaryMesh() || !mElement->getStereoMesh())
        return;
    const VeskBramor::StereoMesh& mesh = *mElement->getStereoMesh();
    const Eigen::Index V = mesh.vertices().cols();
    // Vertices that the loop below does not reach keep false and count as interior.
    mBoundary.assign(std::size_t(V), false);
    const Eigen::Index T = mesh.triangles().size() / 3;
    VeskCore::Mesh::IndexMatrix triangles(3, T);
    // Unpacks the flat index list into one column per triangle: index 5 of the list becomes row 2
    // of column 1.
    for (Eigen::Index t = 0; t < T; ++t)
        for (int k = 0; k < 3; ++k)
            triangles(k, t) = mesh.triangles()(3 * t + k);
    const VeskCore::Mesh topology(mesh.vertices().cast<float>(), triangles);
    const Eigen::Index count = std::min<Eigen::Index>(V, Eigen::Index(topology.n_vertices()));
    for (Eigen::Index i = 0; i < count; ++i)
        mBoundary[std::size_t(i)] = topology.is_boundary(OpenMesh::VertexHandle(int(i)));
    mBoundaryStale = false;
}
