/*
 * Deletes masked vertices of a textured mesh and restores them from a full copy of four geometry
 * arrays. The deleted flag ensures that the copies are used once per deletion.
 */
#include "Commands/StereoTexturedMeshSelection.h"

StereoTexturedMeshSelection::StereoTexturedMeshSelection(const WorkspaceStereoTexturedMeshPtr& element,
                                                         const std::vector<std::uint8_t>& mask)
    : mElement(element)
{
    mMask = mask;
}

bool StereoTexturedMeshSelection::canDelete() const
{
    const auto mesh = mElement ? mElement->getStereoTexturedMesh() : nullptr;
    return mesh && !mDeleted && leavesEnoughOf(mesh->getNumVertices());
}

void StereoTexturedMeshSelection::deleteItems()
{
    const auto engine = mElement ? mElement->getStereoTexturedMesh() : nullptr;
    // A mask of another length than the vertex count does not belong to the present geometry.
    if (!engine || mDeleted || mMask.size() != engine->getNumVertices())
        return;
    VeskBramor::StereoTexturedMesh& mesh = *mElement->getStereoTexturedMesh();
    // Whole arrays are kept, not just the removed part, so they must be copied before the removal;
    // restoring then needs no index mapping.
    mVertices = mesh.mVertices;
    mTriangles = mesh.mTriangles;
    mNormals = mesh.mNormals;
    mTexCoords = mesh.mTexCoords;
    mesh.removeVertices(mMask);
    mDeleted = true;
}

void StereoTexturedMeshSelection::restoreItems()
{
    if (!mDeleted)
        return;
    VeskBramor::StereoTexturedMesh& mesh = *mElement->getStereoTexturedMesh();
    // Replaces the geometry outright, and moving avoids a second copy of it.
    mesh.mVertices = std::move(mVertices);
    mesh.mTriangles = std::move(mTriangles);
    mesh.mNormals = std::move(mNormals);
    mesh.mTexCoords = std::move(mTexCoords);
    mDeleted = false;
}
