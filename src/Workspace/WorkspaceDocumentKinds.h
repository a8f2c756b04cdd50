#pragma once
// The per-kind names of the document's generic element operations: each
// wraps the element in its handle and calls addElement, removeElement or
// renameElement, so that every kind shares one implementation; the
// per-kind counts of the document's lists; the per-kind signals, as
// connections to the generic ones filtered by kind; and the look-ups over
// the lists.
#include <optional>

#include <Eigen/Geometry>
#include <QObject>

#include "Workspace/WorkspaceDocument.h"

// All dense clouds, or only those whose engine cloud has visibility.
QVector<WorkspaceStereoPointCloudPtr> getStereoPointClouds(const WorkspaceDocument& document, bool all);
// All meshes, or only those whose engine mesh has visibility.
QVector<WorkspaceStereoMeshPtr> getStereoMeshes(const WorkspaceDocument& document, bool all);
// No oriented camera, no sparse cloud, no dense cloud, no textured mesh.
bool isEmpty(const WorkspaceDocument& document);
// The trimmed box of the first sparse cloud, else the box of all dense
// clouds, else of all meshes, else of all textured meshes; an empty box
// without any.
VeskCore::AABB boundingBox(const WorkspaceDocument& document);
// While the project has no workspace box of its own (the default one: no
// sparse cloud fitted it, nothing set or saved it), the box around its
// clouds and meshes (boundingBox), which the view frames and sees to
// instead; none otherwise, or without clouds and meshes.
std::optional<WorkspaceBox> heldGeometryBox(const WorkspaceDocument& document);
// Turns the camera's photograph by delta radians: changed, elementChanged
// (Rotated).
void rotateCamera(WorkspaceDocument& document, const WorkspaceCameraPtr& camera, float delta);
// The reference system of Application/UpAxis: no translation, scale 1, and
// for a Z-up store a quarter turn about x.
void resetRenderingReferenceSystem(WorkspaceDocument& document);
// Empties the document for a project of its own (a new project, a model
// opened as one): cleanup, and then the closed project's unit of measurement,
// which cleanup keeps, goes too; the document is left unchanged.
void cleanupForNewProject(WorkspaceDocument& document);
// Null handle without a match; the first in the order of
// getAllWorkspaceObjects, dense clouds and meshes without visibility too.
WorkspaceObject findObjectByName(const WorkspaceDocument& document, const QString& name);
// Dense clouds (and meshes) without visibility.
QVector<WorkspaceObject> getUnstructuredWorkspaceObjects(const WorkspaceDocument& document);
// The cloud's robust box (5 % margin) in the frame the view draws the
// workspace in (WorkspaceBoxFit), so that it is axis-aligned there, as the
// document's workspace box; no undo step. False, the box kept, for a cloud
// without points or a finite box.
bool fitWorkspaceBox(WorkspaceDocument& document, const WorkspacePointCloudPtr& cloud,
                     const Eigen::Quaterniond& frame = Eigen::Quaterniond::Identity());

// f(element) for each generic signal about an element of the kind (a
// WorkspaceObject::Type): added, about to be removed, removed, renamed,
// changed. Connected to receiver's lifetime.
template <class Added, class AboutToBeRemoved>
void onElementsOfKind(WorkspaceDocument& document, int kind, QObject* receiver, Added added,
                      AboutToBeRemoved aboutToBeRemoved)
{
    QObject::connect(&document, &WorkspaceDocument::elementAdded, receiver, [kind, added](const WorkspaceObject& e) {
        if (e.getType() == kind)
            added(e);
    });
    QObject::connect(&document, &WorkspaceDocument::elementAboutToBeRemoved, receiver,
                     [kind, aboutToBeRemoved](const WorkspaceObject& e) {
                         if (e.getType() == kind)
                             aboutToBeRemoved(e);
                     });
}

// f() whenever the elements of the kind changed: one was added, removed
// (once out of the lists), renamed or changed; with withWorld also after
// the world moved (objectsTransformed).
template <class F>
void onKindChanged(WorkspaceDocument& document, int kind, QObject* receiver, F f, bool withWorld = false)
{
    auto ofKind = [kind, f](const WorkspaceObject& e) {
        if (e.getType() == kind)
            f();
    };
    QObject::connect(&document, &WorkspaceDocument::elementAdded, receiver, ofKind);
    QObject::connect(&document, &WorkspaceDocument::elementRemoved, receiver, ofKind);
    QObject::connect(&document, &WorkspaceDocument::elementRenamed, receiver,
                     [ofKind](const WorkspaceObject& e, const QString&) { ofKind(e); });
    QObject::connect(&document, &WorkspaceDocument::elementChanged, receiver,
                     [ofKind](const WorkspaceObject& e, WorkspaceDocument::ElementChange) { ofKind(e); });
    if (withWorld)
        QObject::connect(&document, &WorkspaceDocument::objectsTransformed, receiver, [f] { f(); });
}

// The control points' list or one of them changed, or the world moved
// them.
template <class F>
void onControlPointsChanged(WorkspaceDocument& document, QObject* receiver, F f)
{
    onKindChanged(document, WorkspaceObject::ControlPoint, receiver, f, true);
}
// The distances' list or one of them changed.
template <class F>
void onControlDistancesChanged(WorkspaceDocument& document, QObject* receiver, F f)
{
    onKindChanged(document, WorkspaceObject::Distance, receiver, f);
}
// f(camera) after a camera's photograph turned (rotateCamera).
template <class F>
void onCameraRotated(WorkspaceDocument& document, QObject* receiver, F f)
{
    QObject::connect(&document, &WorkspaceDocument::elementChanged, receiver,
                     [f](const WorkspaceObject& e, WorkspaceDocument::ElementChange what) {
                         if (e.isCamera() && what == WorkspaceDocument::ElementChange::Rotated)
                             f(e.toCamera().get());
                     });
}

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
    return getStereoPointClouds(document, all).size();
}
inline int getNumberOfStereoMeshes(const WorkspaceDocument& document, bool all)
{
    return getStereoMeshes(document, all).size();
}
inline int getNumberOfStereoTexturedMeshes(const WorkspaceDocument& document)
{
    return document.stereoTexturedMeshes().size();
}
inline int getNumberOfDistances(const WorkspaceDocument& document) { return document.distances().size(); }
inline int getNumberOfControlPoints(const WorkspaceDocument& document) { return document.controlPoints().size(); }
inline int getNumberOfDrawingElements(const WorkspaceDocument& document) { return document.drawingElements().size(); }
