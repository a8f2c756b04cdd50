#pragma once
// The per-kind names of the document's generic element operations: each
// wraps the element in its handle and calls addElement, removeElement or
// renameElement, so that every kind shares one implementation; and the
// per-kind counts of the document's lists.
#include "Workspace/WorkspaceDocument.h"

inline void addCamera(WorkspaceDocument& document, const WorkspaceCameraPtr& camera)
{
    document.addElement(WorkspaceObject(camera));
}
inline void addPointCloud(WorkspaceDocument& document, const WorkspacePointCloudPtr& cloud)
{
    document.addElement(WorkspaceObject(cloud));
}
inline void addStereoPointCloud(WorkspaceDocument& document, const WorkspaceStereoPointCloudPtr& cloud)
{
    document.addElement(WorkspaceObject(cloud));
}
inline void addStereoMesh(WorkspaceDocument& document, const WorkspaceStereoMeshPtr& mesh)
{
    document.addElement(WorkspaceObject(mesh));
}
inline void addStereoTexturedMesh(WorkspaceDocument& document, const WorkspaceStereoTexturedMeshPtr& mesh)
{
    document.addElement(WorkspaceObject(mesh));
}
inline void addDistance(WorkspaceDocument& document, const WorkspaceDistancePtr& distance)
{
    document.addElement(WorkspaceObject(distance));
}
inline void addControlPoint(WorkspaceDocument& document, const WorkspaceControlPointPtr& point)
{
    document.addElement(WorkspaceObject(point));
}
inline void addDrawingElement(WorkspaceDocument& document, const WorkspaceDrawingElementPtr& drawing)
{
    document.addElement(WorkspaceObject(drawing));
}

inline void removeCamera(WorkspaceDocument& document, const WorkspaceCameraPtr& camera)
{
    document.removeElement(WorkspaceObject(camera));
}
inline void removePointCloud(WorkspaceDocument& document, const WorkspacePointCloudPtr& cloud)
{
    document.removeElement(WorkspaceObject(cloud));
}
inline void removeStereoPointCloud(WorkspaceDocument& document, const WorkspaceStereoPointCloudPtr& cloud)
{
    document.removeElement(WorkspaceObject(cloud));
}
inline void removeStereoMesh(WorkspaceDocument& document, const WorkspaceStereoMeshPtr& mesh)
{
    document.removeElement(WorkspaceObject(mesh));
}
inline void removeStereoTexturedMesh(WorkspaceDocument& document, const WorkspaceStereoTexturedMeshPtr& mesh)
{
    document.removeElement(WorkspaceObject(mesh));
}
inline void removeDistance(WorkspaceDocument& document, const WorkspaceDistancePtr& distance)
{
    document.removeElement(WorkspaceObject(distance));
}
inline void removeControlPoint(WorkspaceDocument& document, const WorkspaceControlPointPtr& point)
{
    document.removeElement(WorkspaceObject(point));
}
inline void removeDrawingElement(WorkspaceDocument& document, const WorkspaceDrawingElementPtr& drawing)
{
    document.removeElement(WorkspaceObject(drawing));
}

inline void renameCamera(WorkspaceDocument& document, const WorkspaceCameraPtr& camera, const QString& name)
{
    document.renameElement(WorkspaceObject(camera), name);
}
inline void renamePointCloud(WorkspaceDocument& document, const WorkspacePointCloudPtr& cloud, const QString& name)
{
    document.renameElement(WorkspaceObject(cloud), name);
}
inline void renameStereoPointCloud(WorkspaceDocument& document, const WorkspaceStereoPointCloudPtr& cloud,
                                   const QString& name)
{
    document.renameElement(WorkspaceObject(cloud), name);
}
inline void renameStereoMesh(WorkspaceDocument& document, const WorkspaceStereoMeshPtr& mesh, const QString& name)
{
    document.renameElement(WorkspaceObject(mesh), name);
}
inline void renameStereoTexturedMesh(WorkspaceDocument& document, const WorkspaceStereoTexturedMeshPtr& mesh,
                                     const QString& name)
{
    document.renameElement(WorkspaceObject(mesh), name);
}
inline void renameControlPoint(WorkspaceDocument& document, const WorkspaceControlPointPtr& point,
                               const QString& name)
{
    document.renameElement(WorkspaceObject(point), name);
}
inline void renameDrawingElement(WorkspaceDocument& document, const WorkspaceDrawingElementPtr& drawing,
                                 const QString& name)
{
    document.renameElement(WorkspaceObject(drawing), name);
}

inline int getNumberOfCameras(const WorkspaceDocument& document, bool all) { return document.getCameras(all).size(); }
inline int getNumberOfStereoPointClouds(const WorkspaceDocument& document, bool all)
{
    return document.getStereoPointClouds(all).size();
}
inline int getNumberOfStereoMeshes(const WorkspaceDocument& document, bool all)
{
    return document.getStereoMeshes(all).size();
}
inline int getNumberOfStereoTexturedMeshes(const WorkspaceDocument& document)
{
    return document.stereoTexturedMeshes().size();
}
inline int getNumberOfDistances(const WorkspaceDocument& document) { return document.distances().size(); }
inline int getNumberOfControlPoints(const WorkspaceDocument& document) { return document.controlPoints().size(); }
inline int getNumberOfDrawingElements(const WorkspaceDocument& document) { return document.drawingElements().size(); }
