/*
 * Supplies the text, tool tip and text colour of the mesh rows on top of the base model, which is
 * told to list stereo meshes.
 */
#include "Interface/Panels/StereoMeshListModel.h"

#include <QColor>

#include "Workspace/WorkspaceStereoMesh.h"

StereoMeshListModel::StereoMeshListModel(WorkspaceDocument* document, ElementVisibility* visibility,
                                         QObject* parent)
    : ElementListModel(WorkspaceObject::StereoMesh, document, visibility, parent)
{
}

StereoMeshListModel::~StereoMeshListModel() = default;

WorkspaceStereoMesh* StereoMeshListModel::stereoMesh(const QModelIndex& index) const
{
    const WorkspaceObject e = element(index);
    // The kind is tested before the conversion, so another kind of element also gives null. The
    // pointer does not own the mesh.
    return e.isStereoMesh() ? e.toStereoMesh().get() : nullptr;
}

QVariant StereoMeshListModel::elementData(const WorkspaceObject& element, int role) const
{
    const auto mesh = element.toStereoMesh()->getStereoMesh();
    // An element without an engine mesh counts as unstructured too.
    const bool structured = mesh && mesh->hasVisibility();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QString name = nameOf(element);
        // Tested before the suffix is added, so an unnamed mesh reads just "Mesh".
        if (name.isEmpty())
            return QString("Mesh");
        return structured ? name : tr("%1 (Unstructured)").arg(name);
    }
    case Qt::ToolTipRole:
        return nameOf(element);
    case Qt::ForegroundRole:
        // An invalid QVariant leaves the view's default text colour in place.
        return structured ? QVariant() : QVariant(unstructuredTextColour());
    default:
        return QVariant();
    }
}
