#include "Commands/StereoMeshSelection.h"

#include <algorithm>

StereoMeshSelection::StereoMeshSelection(const WorkspaceStereoMeshPtr& element, const std::vector<std::uint8_t>& mask)
    : mElement(element)
{
    mMask = mask;
}

bool StereoMeshSelection::canDelete() const
{
    const auto mesh = mElement ? mElement->getStereoMesh() : nullptr;
    if (!mesh || mDeleted || mMask.size() != mesh->getNumVertices())
        return false;
    const auto selected =
        static_cast<std::size_t>(std::count_if(mMask.begin(), mMask.end(), [](std::uint8_t b) { return b != 0; }));
    return selected > 0 && selected < mMask.size();
}

void StereoMeshSelection::deleteItems()
{
    if (!canDelete())
        return;
    mRemoved = mElement->getStereoMesh()->removeVertices(mMask);
    mDeleted = true;
}

void StereoMeshSelection::restoreItems()
{
    if (!mDeleted)
        return;
    mElement->getStereoMesh()->restoreVertices(mRemoved);
    mRemoved = VeskBramor::StereoMesh::RemovedVertices();
    mDeleted = false;
}
