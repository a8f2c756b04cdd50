/*
 * Narrows the shared element list model to sparse point clouds and supplies the text of their
 * rows.
 */
#include "Interface/Panels/PointCloudListModel.h"

#include "Workspace/WorkspacePointCloud.h"

PointCloudListModel::PointCloudListModel(WorkspaceDocument* document, ElementVisibility* visibility, QObject* parent)
    : ElementListModel(WorkspaceObject::PointCloud, document, visibility, parent)
{
}

PointCloudListModel::~PointCloudListModel() = default;

WorkspacePointCloud* PointCloudListModel::pointCloud(const QModelIndex& index) const
{
    const WorkspaceObject e = element(index);
    return e.isPointCloud() ? e.toPointCloud().get() : nullptr;
}

QVariant PointCloudListModel::elementData(const WorkspaceObject& element, int role) const
{
    // The edit role gets the same text as the display role, so an unnamed cloud offers "Point
    // Cloud" for editing too; other roles get an invalid QVariant.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QString name = nameOf(element);
    return name.isEmpty() ? QString("Point Cloud") : name;
}
