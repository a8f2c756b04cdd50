/*
 * Deletes and restores the masked vertices of a mesh and finds the cameras that see them. The
 * deleted flag makes the two steps alternate: a second deletion or a restoration without one does
 * nothing.
 */
#include "Commands/StereoMeshSelection.h"

#include <set>

StereoMeshSelection::StereoMeshSelection(const WorkspaceStereoMeshPtr& element, const std::vector<std::uint8_t>& mask)
    : mElement(element)
{
    mMask = mask;
}

bool StereoMeshSelection::canDelete() const
{
    const auto mesh = mElement ? mElement->getStereoMesh() : nullptr;
    return mesh && !mDeleted && leavesEnoughOf(mesh->getNumVertices());
}

void StereoMeshSelection::deleteItems()
{
    const auto mesh = mElement ? mElement->getStereoMesh() : nullptr;
    // The mask must have one byte per current vertex, or its indices would point at other
    // vertices.
    if (!mesh || mDeleted || mMask.size() != mesh->getNumVertices())
        return;
    mRemoved = mElement->getStereoMesh()->removeVertices(mMask);
    mDeleted = true;
}

void StereoMeshSelection::restoreItems()
{
    if (!mDeleted)
        return;
    mElement->getStereoMesh()->restoreVertices(mRemoved);
    // Frees the kept vertices, which are back in the mesh.
    mRemoved = VeskBramor::StereoMesh::RemovedVertices();
    mDeleted = false;
}

std::vector<DozuViD::Camera*> StereoMeshSelection::visibleCameras() const
{
    const auto mesh = mElement ? mElement->getStereoMesh() : nullptr;
    if (!mesh || mDeleted || !mesh->hasVisibility() || mMask.size() != mesh->getNumVertices())
        return {};
    const auto all = mesh->cameras();
    // Many vertices share a camera; the set keeps one of each.
    std::set<DozuViD::Camera*> cameras;
    for (std::uint32_t i = 0; i < mMask.size(); ++i)
        if (mMask[i])
            for (std::uint16_t camera : mesh->getVertexVisibility(i))
                if (camera < all.size() && all[camera])
                    cameras.insert(all[camera].get());
    return {cameras.begin(), cameras.end()};
}
