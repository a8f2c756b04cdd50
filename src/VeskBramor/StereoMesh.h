#pragma once
// The dense triangle mesh: vertices (double), colours, a flat triangle index
// list, unit vertex normals, and compact camera visibility: vertices that
// see the same cameras share one visibility group, a list of 16-bit indices
// into the mesh's own camera list; every vertex holds its group's index
// (-1 = no visibility).
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
struct RunSummary;
class Settings;
class Mesh;
class ProgressBar;
class AABB;
} // namespace VeskCore

namespace VeskBramor {

class StereoPointCloud;
struct RefinementOptions;

class StereoMesh : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(StereoMesh)
public:
    using Matrix3Xd = Eigen::Matrix<double, 3, Eigen::Dynamic>;
    using Matrix3Xf = Eigen::Matrix<float, 3, Eigen::Dynamic>;
    using Matrix3Xb = Eigen::Matrix<std::uint8_t, 3, Eigen::Dynamic>;
    using IndexVector = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>;
    using ByteMatrix = Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>;
    using VisibilityGroup = std::vector<std::uint16_t>;
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    // What removeVertices took away, in removal numbering: the kept
    // vertices 0 .. K-1, then the removed ones K .. N-1, each in old order.
    struct RemovedVertices {
        Matrix3Xd vertices;
        Matrix3Xb colors;           // empty when the mesh had no colour per vertex
        IndexVector triangles;      // the removed triangles
        Matrix3Xf normals;          // empty when the mesh had no normal per vertex
        std::vector<std::int32_t> vertexGroups; // empty without one per vertex
        IndexVector oldToNew;
        IndexVector newToOld;
    };

    StereoMesh();
    // Geometry with given normals and colours: colours are padded with white
    // or cut to one per vertex, normals computed unless there is one per
    // vertex; visibility is one empty group that every vertex points at.
    StereoMesh(const Eigen::MatrixXd& vertices, const IndexVector& triangles, const Eigen::MatrixXf& normals,
               const ByteMatrix& colors);
    // The main constructor: without computeVisibility nothing is derived;
    // otherwise normals (when asked), visibility, colours (when asked) and
    // the removal of unseen vertices (when asked), in that order.
    StereoMesh(const Eigen::MatrixXd& vertices, const IndexVector& triangles, const CameraList& cameras,
               const VeskCore::Settings* settings, bool computeVisibility, bool removeInvisiblePoints,
               bool computeColors, bool computeNormals);
    StereoMesh(const StereoMesh& other);
    StereoMesh& operator=(const StereoMesh& other);
    ~StereoMesh() override;

    // Index list from the meshers' signed indices (negative ones become 0).
    static IndexVector toIndices(const Eigen::VectorXi& triangles);

    // Object stream record (StereoMeshStream.cpp).
    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    // Data model.
    bool hasVisibility() const;
    VisibilityGroup getVertexVisibility(std::uint32_t index) const;
    void clearVisibility();
    CameraList cameras() const { return mCameras; }
    const CameraList& getCameras() const { return mCameras; }
    void setColors(const ByteMatrix& colors);
    void setNormals(const Eigen::MatrixXf& normals);
    void setSettings(const VeskCore::Settings* settings) { mSettings = settings; }
    const VeskCore::Settings* getSettings() const { return mSettings; }
    std::uint32_t getNumVertices() const { return static_cast<std::uint32_t>(mVertices.cols()); }
    std::uint32_t getNumTriangles() const { return static_cast<std::uint32_t>(mTriangles.size() / 3); }

    Matrix3Xd& vertices() { return mVertices; }
    const Matrix3Xd& vertices() const { return mVertices; }
    Matrix3Xb& colors() { return mColors; }
    const Matrix3Xb& colors() const { return mColors; }
    IndexVector& triangles() { return mTriangles; }
    const IndexVector& triangles() const { return mTriangles; }
    Matrix3Xf& normals() { return mNormals; }
    const Matrix3Xf& normals() const { return mNormals; }
    std::vector<std::int32_t>& vertexGroups() { return mVertexGroups; }
    const std::vector<std::int32_t>& vertexGroups() const { return mVertexGroups; }
    std::vector<VisibilityGroup>& visibilityGroups() { return mVisibilityGroups; }
    const std::vector<VisibilityGroup>& visibilityGroups() const { return mVisibilityGroups; }
    CameraList& cameraList() { return mCameras; }

    // Visibility groups (StereoMeshGroups.cpp): canonical form (sorted
    // groups, no two equal, in lexicographic order, no -1 left); carry-over
    // from the mesh before a geometry change by nearest vertex, dropping
    // cameras that no longer see a vertex; visibility from a dense cloud by
    // nearest point; new cameras with fresh visibility (false, with the old
    // camera list back, when none results).
    void compressVisibility();
    void transferAttributes(const VeskCore::Pointer0<StereoMesh>& before);
    void setVisibilityFromPointCloud(const VeskCore::Pointer0<StereoPointCloud>& cloud);
    bool setCamerasAndUpdateVisibility(const CameraList& cameras, bool computeColors, bool computeNormals,
                                       std::uint32_t limit);
    bool makeStructured(const CameraList& cameras, bool computeColors, bool computeNormals, std::int32_t seedPoints)
    {
        return setCamerasAndUpdateVisibility(cameras, computeColors, computeNormals,
                                             static_cast<std::uint32_t>(seedPoints < 0 ? 0 : seedPoints));
    }

    // Visibility (StereoMeshVisibility.cpp): one depth buffer per camera,
    // on a decimated proxy above maxVertices vertices; hidden-point removal
    // with one convex hull per camera; an empty group for every vertex
    // without one.
    void updateVisibility(std::int32_t maxVertices);
    void updateVisibilityByConvexHull();
    void fillMissingVisibility();

    // Normals from the triangles and colours from the photographs
    // (StereoMeshAttributes.cpp).
    void computeNormals();
    void computeColors();

    // Working mesh in normalised float coordinates (v - c) * s, and back
    // (StereoMeshFilters.cpp).
    void toWorkingMesh(VeskCore::Mesh& mesh, Eigen::Vector3d& centre, double& scale) const;
    void fromWorkingMesh(const VeskCore::Mesh& mesh, double scale, const Eigen::Vector3d& centre);
    void filterBilateral(std::int32_t iterations, std::int32_t normalIterations, std::int32_t vertexIterations,
                         std::int32_t normalMode, float sigma, bool recompute);
    void filterLaplacian(std::int32_t iterations, bool recompute);
    void remesh(double factor, std::int32_t iterations, bool recomputeVisibility, bool recomputeColors);

    // Whole-vertex-set changes (StereoMeshResampling.cpp).
    void resample(std::uint32_t targetVertexCount, float angle, bool recomputeVisibility, bool recomputeColors);
    void removeInvisiblePoints();
    // Removes every triangle whose three corners share no camera, then the
    // vertices no remaining triangle uses; the number of triangles removed.
    // Without valid visibility nothing changes and the result is 0.
    std::uint32_t removeTrianglesWithoutCommonCamera();

    // Editing (StereoMeshEditing.cpp).
    RemovedVertices removeVertices(const std::vector<std::uint8_t>& mask);
    void restoreVertices(const RemovedVertices& removed);
    void cropToBox(const VeskCore::AABB& box);
    // Where the triangles around a vertex form several fans that meet only
    // there (left by a removal of vertices), the triangles of all but one
    // fan go, until each vertex has one fan; then the vertices no triangle
    // uses. The fan kept is the largest whose keeping cuts no piece of the
    // surface in two (a smaller fan can be the only link to a patch), or
    // the largest when every choice does (StereoMeshPinchedFans.cpp).
    // Returns the number of triangles removed.
    std::uint32_t removePinchedFans();
    void clipToBox(const VeskCore::AABB& box) { cropToBox(box); }
    double computeArea() const;

    // Moves of vertices and normals (StereoMeshTransforms.cpp); angles in
    // radians, unit axes.
    void rotate(double ax, double ay, double az, double angle);
    void rotateAbout(double cx, double cy, double cz, double ax, double ay, double az, double angle);
    void scale(double sx, double sy, double sz);
    void translate(double dx, double dy, double dz);
    void transform(const Eigen::Matrix4d& M);

    // Closed surfaces (StereoMeshVolume.cpp). computeVolume measures a
    // closed, consistently oriented mesh exactly (it is its own surface),
    // any other through the edge-preserving mesher; it leaves the mesh
    // alone and returns 0 without visibility or surface. makeWatertight
    // keeps the mesh and returns false when there is no surface.
    double computeVolume(Eigen::MatrixXd& outVertices, IndexVector& outTriangles, bool usedShapeFromSilhouette,
                         std::int32_t maxPoints, std::vector<std::uint32_t>& outOrigins) const;
    // The exact enclosed volume of a closed, consistently oriented mesh
    // (every edge joins two triangles running along it in opposite
    // directions, no triangle repeats a vertex), else nothing. Linear time,
    // on every OpenMP thread; needs no visibility and copies nothing.
    std::optional<double> closedVolume() const;
    bool makeWatertight(bool recomputeVisibility, bool recomputeColors, bool usedShapeFromSilhouette);
    bool fillHolesWatertight(bool recomputeVisibility, bool recomputeColors, bool usedShapeFromSilhouette)
    {
        return makeWatertight(recomputeVisibility, recomputeColors, usedShapeFromSilhouette);
    }

    // Photoconsistency refinement of the vertices against the photographs
    // of the mesh's cameras (StereoMeshPhotoconsistency.cpp); false on a
    // failure, an abort or options that fail their check(), the mesh then
    // unchanged. The summary, when given, gets one stage per level and the
    // last level's termination.
    static bool refinePhotoconsistency(StereoMesh& mesh, const RefinementOptions& options,
                                       const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                       VeskCore::ProgressBar* progress, VeskCore::RunSummary* summary = nullptr);

    // Export files (StereoMeshExport.cpp): directory + "/" + base name +
    // extension. False, reported, when a file cannot be written or the
    // textured path is aborted.
    bool exportPLY(const std::string& directory, const std::string& baseName, bool withColors, bool withNormals,
                   bool binaryFile, bool textured, const CameraList& cameras, const std::atomic<bool>* abortFlag,
                   const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress);
    bool exportOBJ(const std::string& directory, const std::string& baseName, bool withNormals, bool textured,
                   const CameraList& cameras, const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                   VeskCore::ProgressBar* progress);
    bool exportSTL(const std::string& path, bool binaryFile) const;
    bool exportToFolder(const std::string& directory, const std::string& baseName, bool withColors, bool withNormals,
                        bool binaryFile, bool textured, const CameraList& cameras, const std::atomic<bool>* abortFlag,
                        const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress)
    {
        return exportPLY(directory, baseName, withColors, withNormals, binaryFile, textured, cameras, abortFlag,
                         pauseFlag, progress);
    }

private:
    // Runs change on the working mesh, takes the geometry back and carries
    // the attributes over from the mesh before (StereoMeshFilters.cpp).
    void changeWorkingMesh(const std::function<void(VeskCore::Mesh&)>& change);
    // After vertices moved with the triangles as they were: every vertex
    // keeps its own attributes; cameras that no longer see it leave its
    // group (StereoMeshGroups.cpp).
    void keepAttributesInPlace();
    // Cameras that no longer see a vertex leave its group, then the groups
    // are compressed.
    void dropUnseeingCameras();
    // After a geometry change, with visibility to start from: visibility
    // afresh and then normals when asked; colours when asked and the
    // visibility holds. Without the visibility step, normals only when
    // normalsWithoutVisibility.
    void recomputeAttributes(bool visibility, bool colours, bool normalsWithoutVisibility);
    // Keeps the vertices with a nonzero entry (one per vertex) and the
    // triangles of kept vertices, in order, with their attributes
    // (StereoMeshEditing.cpp).
    void keepVertices(const std::vector<std::uint8_t>& keep);

    Matrix3Xd mVertices;
    Matrix3Xb mColors;
    IndexVector mTriangles;
    Matrix3Xf mNormals;
    std::vector<std::int32_t> mVertexGroups;
    std::vector<VisibilityGroup> mVisibilityGroups;
    CameraList mCameras;
    const VeskCore::Settings* mSettings = nullptr;
};

} // namespace VeskBramor

VESK_REGISTER_PERSISTENT(VeskBramor::StereoMesh, VeskBramor_StereoMesh)
