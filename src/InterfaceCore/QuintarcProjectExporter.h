#pragma once
// The open project written as a project of the Quintarc laser-scanning
// product: the project XML file the
// user chose and beside it "Images" (one JPEG per oriented camera),
// "Meshes" (one TMModel item and data folder per mesh and per textured mesh,
// the latter with its texture) and "Unstructs" (one UPCModel item and data
// folder per sparse or dense cloud). Control points, distances and drawings
// are not exported.
//
// Element and camera names become path parts only through
// safeFileNameComponent, so no name leaves its folder; the XML keeps the
// names as they are (escaped by the writer). Every number is written in the
// C locale ("%g", six significant digits). The exporter logs nothing and
// shows nothing: its result is the boolean. A failed export removes the
// folders it created, and the project file replaces an earlier one only
// when it was written whole. Runs on any thread; reads the document through copies
// of its element pointers.
#include <functional>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <QString>
#include <QVector>

#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

class QXmlStreamWriter;
class WorkspaceDocumentInterface;

// One exported camera.
struct QuintarcCameraRecord {
    QString imagePath;        // full path of the written JPEG
    Eigen::Matrix4d pose;     // transpose of M = diag(1,-1,-1,1) [R t; 0 1]
    double verticalFieldOfView = 0.0; // degrees
    int imageWidth = 0;       // of the written photograph
    int imageHeight = 0;
};

// One exported point cloud: its object name, the file-name
// form of it (item file, data folder) and the colour field.
struct QuintarcPointCloudRecord {
    QString name;
    QString fileName;
    QString colourFieldName = QStringLiteral("colorsRGB");
};

class QuintarcProjectExporter {
public:
    // Exports the given document; it must outlive the exporter.
    explicit QuintarcProjectExporter(const WorkspaceDocumentInterface& document);

    // Writes the project next to the project file (UTF-8 path); true only
    // when every step succeeded. A second call starts afresh.
    bool exportProject(const std::string& projectPath);
    void clear();

    // The steps, each given the project folder.
    bool exportCameraImages(const QString& projectFolder);
    bool exportMeshes(const QString& projectFolder);
    bool exportPointClouds(const QString& projectFolder);
    bool writeProjectFile(const QString& projectPath);

    bool exportCameraImage(const WorkspaceCameraPtr& camera, const QString& imagesFolder);
    bool exportMesh(const WorkspaceStereoMeshPtr& mesh, const QString& meshesFolder);
    bool writeMeshModel(const WorkspaceStereoMeshPtr& mesh, const QString& itemPath);
    // A textured mesh as a mesh item with its texture coordinates
    // (vtexcoords.2f, v up) and its atlas (texture.png) in the data folder.
    bool exportTexturedMesh(const WorkspaceStereoTexturedMeshPtr& mesh, const QString& meshesFolder);
    bool writeTexturedMeshModel(const WorkspaceStereoTexturedMeshPtr& mesh, const QString& itemPath);
    bool exportSparsePointCloud(const WorkspacePointCloudPtr& cloud, const QString& cloudsFolder);
    bool exportDensePointCloud(const WorkspaceStereoPointCloudPtr& cloud, const QString& cloudsFolder);

    const std::vector<QuintarcCameraRecord>& cameras() const { return cameraRecords; }
    const std::vector<QString>& meshes() const { return meshNames; }
    const std::vector<QuintarcPointCloudRecord>& pointClouds() const { return cloudRecords; }

    // Degrees, from the calibrated camera's height and second focal length;
    // false without a calibration or a positive focal length.
    static bool cameraVerticalFieldOfView(const DozuViD::Camera& camera, double& degrees);
    // The transpose of M; false when R is not 3 x 3 or t not 3 long.
    static bool cameraPoseMatrix(const DozuViD::Camera& camera, Eigen::Matrix4d& pose);
    // "%g" of every element followed by a blank, column after column.
    static QString matrixToText(const Eigen::MatrixXd& matrix);
    // "%g" in the C locale.
    static QString numberText(double value);
    // The file-name form of an element name: safeFileNameComponent of it.
    static QString fileNameOf(const std::string& name);
    // The camera's photograph name: the name's last path part up to its
    // first point, made safe.
    static QString cameraFileNameOf(const std::string& name);

    // ---- Aliases: other names of operations above ----
    bool write(const std::string& projectPath) { return exportProject(projectPath); }
    // ---- end of aliases ----

private:
    void writeViewCamera(QXmlStreamWriter& xml) const;
    void writeMeshesGroup(QXmlStreamWriter& xml) const;
    void writePointCloudsGroup(QXmlStreamWriter& xml) const;
    void writeCamerasGroup(QXmlStreamWriter& xml) const;
    void writeEmptyGroups(QXmlStreamWriter& xml) const;
    // Writes the item file of the mesh named so through write and lists it.
    bool exportMeshItem(const std::string& name, bool textured, const QString& meshesFolder,
                        const std::function<bool(const QString&)>& write);
    // Writes points.3f, the colour file, status.1i and the UPCModel item.
    bool writeCloudItem(const QuintarcPointCloudRecord& record, const QString& itemPath, const QString& dataFolder,
                        const Eigen::Vector3d& min, const Eigen::Vector3d& max,
                        const Eigen::Matrix<double, 3, Eigen::Dynamic>& positions,
                        const Eigen::Matrix<unsigned char, 3, Eigen::Dynamic>& colours);

    const WorkspaceDocumentInterface* mDocument = nullptr;
    std::vector<QuintarcCameraRecord> cameraRecords;
    std::vector<QString> meshNames;     // object names of the exported meshes
    std::vector<QString> meshFileNames; // their file-name forms
    std::vector<bool> meshTextured;     // whether each is a textured mesh
    std::vector<QuintarcPointCloudRecord> cloudRecords;
    QString imagesFolder = QStringLiteral("Images");
    QString meshesFolder = QStringLiteral("Meshes");
    QString pointCloudsFolder = QStringLiteral("Unstructs");
};

// The name the export menu uses for the same object.
using QuintarcProjectWriter = QuintarcProjectExporter;
