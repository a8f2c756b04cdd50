#include "Commands/StereoMeshSelection.h"

StereoMeshSelection::StereoMeshSelection(const WorkspaceStereoMeshPtr& element, const std::vector<std::uint8_t>& mask)
    : mElement(element)
{
    mMask = mask;
}

bool StereoMeshSelection::canDelete() const
{
    const auto mesh = mElement ? mElement->getStereoMesh() : nullptr;
    return mesh && !mDeleted && selectsSomeOf(mesh->getNumVertices());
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
