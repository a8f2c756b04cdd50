#pragma once
// What the project file and the element handle read from the open project:
// the element lists, the document's values, the workspace box, the camera
// animation and the application's context. The workspace
// document implements it.
#include <vector>

#include <Eigen/Core>
#include <QString>
#include <QVector>

#include "Workspace/CameraKeyPoint.h"
#include "Workspace/WorkspaceBox.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

class ApplicationContext;
class WorkspaceAsyncSaver;

class WorkspaceDocumentInterface {
public:
    virtual ~WorkspaceDocumentInterface();

    // All cameras, or only those whose engine camera is oriented.
    virtual QVector<WorkspaceCameraPtr> getCameras(bool all) const = 0;
    virtual QVector<WorkspacePointCloudPtr> pointClouds() const = 0;
    virtual int getNumberOfPointClouds() const { return pointClouds().size(); }
    // All dense point clouds, in list order.
    virtual QVector<WorkspaceStereoPointCloudPtr> stereoPointClouds() const { return {}; }
    // All meshes, in list order.
    virtual QVector<WorkspaceStereoMeshPtr> stereoMeshes() const { return {}; }
    virtual QVector<WorkspaceStereoTexturedMeshPtr> stereoTexturedMeshes() const { return {}; }
    virtual QVector<WorkspaceControlPointPtr> controlPoints() const = 0;
    virtual QVector<WorkspaceDistancePtr> distances() const = 0;
    virtual QVector<WorkspaceDrawingElementPtr> drawingElements() const = 0;
    // One handle per element: cameras, sparse clouds, dense clouds, meshes,
    // drawings, textured meshes, control points, distances.
    virtual QVector<WorkspaceObject> getAllWorkspaceObjects() const = 0;

    virtual Eigen::Vector3d renderingReferenceTranslation() const = 0;
    // x, y, z, w.
    virtual Eigen::Vector4d renderingReferenceRotation() const = 0;
    virtual double renderingReferenceScale() const = 0;
    virtual QString unitOfMeasurement() const = 0;
    virtual QString projectionMethod() const = 0;
    virtual WorkspaceBox workspaceBox() const = 0;
    virtual QVector<CameraKeyPoint> cameraKeyPoints() const = 0;
    // The application's services (settings, progress) for the file's
    // reader and writer.
    virtual const ApplicationContext& context() const = 0;

private:
    // The project-file writer records where it wrote the project.
    friend class WorkspaceAsyncSaver;
    // Stores the absolute path of the file as the document's file path.
    virtual void _setFilePath(const QString& path) = 0;
};
