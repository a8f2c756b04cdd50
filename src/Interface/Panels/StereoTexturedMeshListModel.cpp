/*
 * Supplies the textured mesh rows of the element list, with one text for display, editing and tool
 * tip. The base class is set up for this one element type.
 */
#include "Interface/Panels/StereoTexturedMeshListModel.h"

#include "Workspace/WorkspaceStereoTexturedMesh.h"

StereoTexturedMeshListModel::StereoTexturedMeshListModel(WorkspaceDocument* document, ElementVisibility* visibility,
                                                         QObject* parent)
    : ElementListModel(WorkspaceObject::StereoTexturedMesh, document, visibility, parent)
{
}

StereoTexturedMeshListModel::~StereoTexturedMeshListModel() = default;

WorkspaceStereoTexturedMesh* StereoTexturedMeshListModel::stereoTexturedMesh(const QModelIndex& index) const
{
    const WorkspaceObject e = element(index);
    // An element of another kind gives null as well, since its type is checked before the
    // conversion.
    return e.isStereoTexturedMesh() ? e.toStereoTexturedMesh().get() : nullptr;
}

QVariant StereoTexturedMeshListModel::elementData(const WorkspaceObject& element, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
        return nameOf(element);
    // An invalid variant means this model has no value of its own for the role.
    return QVariant();
}
