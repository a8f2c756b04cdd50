/*
 * Acts as the go-between for a project and its stream. Before saving, the lists and values are set
 * and collectOrphanCameras is run; after load and then link, the accessors give them back. The
 * lists hold shared references, so the elements themselves are not copied. A new stored field
 * needs matching steps in getStreamingSize, save and load, and a new list of references needs them
 * in link and registerObjects too.
 */
#pragma once
// The root of a project file's object stream: references to every element
// in typed lists, the engine cameras that dense results still use although
// no camera element holds them, and the document's values (bounding box,
// rendering reference system, unit, projection, camera key points).
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <QString>
#include <QVector>

#include "DozuViD/Camera.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceBox.h"
#include "Workspace/CameraKeyPoint.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

class WorkspaceSerializer : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(WorkspaceSerializer)
public:
    template <class T>
    using List = QVector<VeskCore::Pointer0<T>>;

    WorkspaceSerializer();
    ~WorkspaceSerializer() override;

    void load(VeskCore::InStream& stream) override;
    // Call it after load and before following any pointer in the lists, since load only reads the
    // links.
    void link(VeskCore::InStream& stream) override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    // Depends on the current contents as well as the version, so a result is out of date once a
    // list or text changes.
    std::int64_t getStreamingSize(const std::string& version) const override;

    // The non-const list accessors return the member itself, so editing the result changes what
    // save writes, while the setters replace the whole list. Either way the elements stay shared
    // with the caller.
    List<WorkspaceCamera>& cameras() { return mCameras; }
    void setCameras(const List<WorkspaceCamera>& list) { mCameras = list; }
    List<WorkspacePointCloud>& pointClouds() { return mPointClouds; }
    void setPointClouds(const List<WorkspacePointCloud>& list) { mPointClouds = list; }
    List<WorkspaceStereoPointCloud>& stereoPointClouds() { return mStereoPointClouds; }
    void setStereoPointClouds(const List<WorkspaceStereoPointCloud>& list) { mStereoPointClouds = list; }
    List<WorkspaceStereoMesh>& stereoMeshes() { return mStereoMeshes; }
    void setStereoMeshes(const List<WorkspaceStereoMesh>& list) { mStereoMeshes = list; }
    List<WorkspaceStereoTexturedMesh>& stereoTexturedMeshes() { return mStereoTexturedMeshes; }
    void setStereoTexturedMeshes(const List<WorkspaceStereoTexturedMesh>& list) { mStereoTexturedMeshes = list; }
    List<WorkspaceControlPoint>& controlPoints() { return mControlPoints; }
    void setControlPoints(const List<WorkspaceControlPoint>& list) { mControlPoints = list; }
    List<WorkspaceDistance>& distances() { return mDistances; }
    void setDistances(const List<WorkspaceDistance>& list) { mDistances = list; }
    List<WorkspaceDrawingElement>& drawingElements() { return mDrawingElements; }
    void setDrawingElements(const List<WorkspaceDrawingElement>& list) { mDrawingElements = list; }
    QVector<CameraKeyPoint>& cameraKeyPoints() { return mKeyPoints; }
    void setCameraKeyPoints(const QVector<CameraKeyPoint>& points) { mKeyPoints = points; }
    // Read-only, unlike the other lists: its entries come from collectOrphanCameras or load.
    const List<DozuViD::Camera>& orphanCameras() const { return mOrphanCameras; }

    // A well-formed box (sizes 3, 3 and 4), else "Invalid bb parameters
    // set" and no change.
    void setBoundingBox(const WorkspaceBox& box);
    // Builds a new box from the stored numbers at each call, so changes to the result count only
    // once passed to setBoundingBox.
    WorkspaceBox getBoundingBox() const;
    // The rotation is kept as four bare numbers in the order given, neither reordered nor
    // normalised.
    void setRenderingReferenceSystem(const Eigen::Vector3d& translation, double scale,
                                     const Eigen::Vector4d& rotation);
    void getRenderingReferenceSystem(Eigen::Vector3d& translation, double& scale, Eigen::Vector4d& rotation) const;
    const QString& unitOfMeasurement() const { return mUnit; }
    void setUnitOfMeasurement(const QString& text) { mUnit = text; }
    const QString& projectionMethod() const { return mProjection; }
    void setProjectionMethod(const QString& text) { mProjection = text; }

    // Appends the engine cameras of the dense results that no camera element
    // holds, each once.
    void collectOrphanCameras();

private:
    using ObjectList = List<VeskCore::Object>;

    List<WorkspaceCamera> mCameras;
    List<WorkspacePointCloud> mPointClouds;
    List<WorkspaceStereoPointCloud> mStereoPointClouds;
    List<WorkspaceStereoMesh> mStereoMeshes;
    List<WorkspaceStereoTexturedMesh> mStereoTexturedMeshes;
    List<WorkspaceControlPoint> mControlPoints;
    List<WorkspaceDistance> mDistances;
    List<WorkspaceDrawingElement> mDrawingElements;
    // Engine cameras, not workspace elements, hence a list apart from mCameras. Holding them here
    // gives save something to link to and keeps them alive.
    List<DozuViD::Camera> mOrphanCameras;
    // Half extents, not edge lengths: the default of 1 means a box 2 long on each axis. The three
    // box vectors must keep the sizes 3, 3 and 4, because getStreamingSize counts ten values and
    // getBoundingBox indexes them without a check.
    std::vector<double> mBoxSize{1, 1, 1};
    std::vector<double> mBoxPosition{0, 0, 0};
    // In the order w, x, y, z.
    std::vector<double> mBoxOrientation{0, 0, 0, 0};
    Eigen::Vector3d mTranslation = Eigen::Vector3d::Zero();
    Eigen::Vector4d mRotation{0, 0, 0, 1};
    // Also the value load puts in place of a stored zero.
    double mScale = 1.0;
    QString mUnit;
    QString mProjection;
    // Held by value, so registerObjects and link have nothing to do for them.
    QVector<CameraKeyPoint> mKeyPoints;
};

VESK_REGISTER_PERSISTENT(WorkspaceSerializer, WorkspaceSerializer)
