/*
 * Supplies the dense point cloud rows of the element list. The base class is set up for this one
 * element type; elementData then answers per role from the engine cloud behind the element.
 */
#include "Interface/Panels/StereoPointCloudListModel.h"

#include <QColor>

#include "Workspace/WorkspaceStereoPointCloud.h"

StereoPointCloudListModel::StereoPointCloudListModel(WorkspaceDocument* document, ElementVisibility* visibility,
                                                     QObject* parent)
    : ElementListModel(WorkspaceObject::StereoPointCloud, document, visibility, parent)
{
}

StereoPointCloudListModel::~StereoPointCloudListModel() = default;

WorkspaceStereoPointCloud* StereoPointCloudListModel::stereoPointCloud(const QModelIndex& index) const
{
    // The type is checked before the conversion, so an element of another kind also gives null.
    const WorkspaceObject e = element(index);
    return e.isStereoPointCloud() ? e.toStereoPointCloud().get() : nullptr;
}

QVariant StereoPointCloudListModel::elementData(const WorkspaceObject& element, int role) const
{
    const auto cloud = element.toStereoPointCloud()->getStereoPointCloud();
    // An element without an engine cloud counts as unstructured too.
    const bool structured = cloud && cloud->hasVisibility();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QString name = nameOf(element);
        // An unnamed cloud returns here, before the marker is added, so an unstructured one is
        // told apart by its colour alone.
        if (name.isEmpty())
            return QString("Dense Point Cloud");
        return structured ? name : tr("%1 (Unstructured)").arg(name);
    }
    case Qt::ForegroundRole:
        return structured ? QVariant() : QVariant(unstructuredTextColour());
    default:
        return QVariant();
    }
}
