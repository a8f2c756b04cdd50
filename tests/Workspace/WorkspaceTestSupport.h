#pragma once
// Fixtures of the workspace tests: a recording document, a small oriented
// scene with photographs on disk, hand-made stream records.
#include <QVector>

#include <memory>
#include <string>
#include <vector>

#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocumentInterface.h"

namespace WorkspaceTest {

class FakeDocument : public WorkspaceDocumentInterface {
public:
    explicit FakeDocument(const ApplicationContext* context = nullptr) : services(context) {}

    QVector<WorkspaceCameraPtr> getCameras(bool all) const override;
    QVector<WorkspacePointCloudPtr> pointClouds() const override { return clouds; }
    QVector<WorkspaceStereoPointCloudPtr> stereoPointClouds() const override { return dense; }
    QVector<WorkspaceStereoMeshPtr> stereoMeshes() const override { return meshes; }
    QVector<WorkspaceStereoTexturedMeshPtr> stereoTexturedMeshes() const override { return textured; }
    QVector<WorkspaceControlPointPtr> controlPoints() const override { return points; }
    QVector<WorkspaceDistancePtr> distances() const override { return distanceList; }
    QVector<WorkspaceDrawingElementPtr> drawingElements() const override { return drawings; }
    QVector<WorkspaceObject> getAllWorkspaceObjects() const override;
    Eigen::Vector3d renderingReferenceTranslation() const override { return translation; }
    Eigen::Vector4d renderingReferenceRotation() const override { return rotation; }
    double renderingReferenceScale() const override { return scale; }
    QString unitOfMeasurement() const override { return unit; }
    QString projectionMethod() const override { return projection; }
    WorkspaceBox workspaceBox() const override { return box; }
    void setWorkspaceBox(const WorkspaceBox& b) { box = b; }
    QVector<CameraKeyPoint> cameraKeyPoints() const override { return keyPoints; }
    const ApplicationContext& context() const override { return services ? *services : ownServices; }
    void _setFilePath(const QString& path) override { filePath = path; }

    QVector<WorkspaceCameraPtr> cameras;
    QVector<WorkspacePointCloudPtr> clouds;
    QVector<WorkspaceStereoPointCloudPtr> dense;
    QVector<WorkspaceStereoMeshPtr> meshes;
    QVector<WorkspaceStereoTexturedMeshPtr> textured;
    QVector<WorkspaceControlPointPtr> points;
    QVector<WorkspaceDistancePtr> distanceList;
    QVector<WorkspaceDrawingElementPtr> drawings;
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    Eigen::Vector4d rotation{0, 0, 0, 1};
    double scale = 1.0;
    QString unit, projection;
    // The project file's box before one is set: no orientation.
    WorkspaceBox box{Eigen::Vector3d::Zero(), Eigen::Vector3d::Ones(), Eigen::Quaterniond(0, 0, 0, 0)};
    QVector<CameraKeyPoint> keyPoints;
    QString filePath;
    // The context the reader and writer use: the given one, else its own
    // with nothing installed.
    const ApplicationContext* services = nullptr;
    ApplicationContext ownServices;
};

// Settings with Workspace/TempPath at the folder and the application
// context that holds them (created by the tests as the application will).
class ScopedSettings {
public:
    explicit ScopedSettings(const std::string& tempFolder);
    ~ScopedSettings();
    VeskCore::SettingsXml store;
    ApplicationContext context;
};

// A project of `cameras` oriented cameras on a ring around the origin, each
// with a small photograph written into the folder, a sparse cloud of
// `points` points, each seen by one camera, two control points, a distance
// between them and a drawing.
// The cameras make their thumbnails in the document's temporary folder.
void buildProject(FakeDocument& document, const std::string& folder, int cameras, int points);

// A dense cloud of `points` main points on a tilted grid, with normals,
// colours and (when cameras are given) two visibility entries each of
// weights 100 + i mod 150, and `densification` densification points tied
// to main points in turn.
VeskCore::Pointer0<VeskBramor::StereoPointCloud> makeDenseCloud(
    const std::string& name, int points, int densification,
    const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras = {});

// Little-endian record builder.
class Bytes {
public:
    template <class T>
    Bytes& put(const T& v)
    {
        const char* p = reinterpret_cast<const char*>(&v);
        data.append(p, sizeof v);
        return *this;
    }
    Bytes& i32(std::int32_t v) { return put(v); }
    Bytes& u32(std::uint32_t v) { return put(v); }
    Bytes& f64(double v) { return put(v); }
    Bytes& text(const std::string& s);
    // A record's common part: class id, object id, name.
    Bytes& head(const std::string& classId, std::uint32_t id, const std::string& name, bool topLevel = true);
    std::string data;
};

// Loads tag + records as one stream (with the context, as the project-file
// reader gives it); null when the load fails.
std::unique_ptr<VeskCore::InStream> loadRecords(const std::string& tag, const std::string& records,
                                                const ApplicationContext* context = nullptr);

std::string readFile(const std::string& path);

} // namespace WorkspaceTest
