/*
 * Builds small synthetic cameras, clouds and meshes and puts each of them into the document the
 * Project was given. addCameras also keeps its cameras in mCameras, and addDenseCloud and addMesh
 * take the first of those as the one camera that sees their geometry. Visibility therefore needs
 * an earlier addCameras call; without one, both produce an element with no visibility even when
 * asked for it. The points that mark cameras as oriented belong to the Project, which deletes them
 * when it is destroyed, so it must not outlive the document it refers to.
 */
#include "Interface/Wizards/PhaseWizardsSupport.h"

#include <cmath>

#include <QDir>
#include <QImage>

#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/BitArray2d.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/SyntheticDataset.h"

namespace PhaseWizardsTest {

Project::~Project()
{
    // Runs while the points still exist, because the cameras put into the document were handed
    // these raw pointers.
    mDocument.cleanup();
    for (DozuViD::Point* p : mPoints)
        delete p;
}

std::vector<VeskCore::Pointer0<DozuViD::Camera>> Project::addCameras(int oriented, int unoriented, int masked)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    // Focal length 80 pixels and principal point (32, 24), the middle of the 64 x 48 photographs
    // written below.
    K << 80, 0, 32, 0, 80, 24, 0, 0, 1;
    calibration->setK(K);
    QDir().mkpath(mFolder);
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> added;
    for (int i = 0; i < oriented + unoriented; ++i) {
        // Numbering goes on over several calls, so file names, camera names and places on the ring
        // do not repeat: after addCameras(3) the next camera is "camera 3".
        const int n = static_cast<int>(mCameras.size());
        const QString photo = QDir(mFolder).filePath(QString("camera_%1.png").arg(n));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(20 * (n % 10), 90, 160));
        image.save(photo);
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        camera->setName("camera " + std::to_string(n));
        camera->loadImage(photo.toStdString());
        camera->setCalibration(calibration);
        // Each camera is 0.3 radians further round the y axis at radius 5 and 0.1 higher, so about
        // 21 cameras make a full turn.
        const double a = 0.3 * n;
        const Eigen::Vector3d centre(5 * std::cos(a), 0.1 * n, 5 * std::sin(a));
        const Eigen::MatrixXd R = VeskTest::lookAtRotation(centre, Eigen::Vector3d::Zero(), Eigen::Vector3d(0, -1, 0));
        camera->setRotation(R);
        // With x = R * X + t, this translation sends the camera's centre to the origin of its own
        // frame.
        camera->setTranslation(-R * centre);
        camera->refreshProjection();
        // Oriented or not, a camera has a pose by now; the point added here is what sets the two
        // kinds apart.
        if (i < oriented) {
            mPoints.push_back(new DozuViD::Point);
            camera->addPoint(mPoints.back());
        }
        // Counted from the first camera of this call, so addCameras(0, 1, 1) yields one masked
        // camera without a point.
        if (i < masked)
            camera->setMask(VeskCore::BitArray2d(camera->getWidth(), camera->getHeight()));
        mCameras.push_back(camera);
        added.push_back(camera);
        addCamera(mDocument, WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0)));
    }
    return added;
}

WorkspacePointCloudPtr Project::addSparseCloud()
{
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud, {}));
    addPointCloud(mDocument, element);
    return element;
}

WorkspaceStereoPointCloudPtr Project::addDenseCloud(bool withVisibility)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    if (withVisibility && !mCameras.empty()) {
        cloud->positions() = Eigen::Matrix3Xd(3, 4);
        // The values fill the matrix row by row: all x, then all y, then all z. The first point is
        // (0, -0.5, -0.5) and the last is the origin.
        cloud->positions() << 0, 0, 0, 0, -0.5, 0.5, 0, 0, -0.5, -0.5, 0.5, 0;
        cloud->cameras() = {mCameras.front()};
        cloud->visibility().assign(4, {VeskBramor::StereoPointCloud::VisibilityEntry()});
    }
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud, {}));
    addStereoPointCloud(mDocument, element);
    return element;
}

WorkspaceStereoMeshPtr Project::addMesh(bool withVisibility, int vertices)
{
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh);
    // One triangle facing the first camera across the origin; the other
    // vertices only make up the count.
    mesh->vertices() = Eigen::Matrix3Xd::Zero(3, vertices);
    // Needs at least three vertices, since the first three columns are overwritten.
    mesh->vertices().leftCols<3>() << 0, 0, 0, -0.5, 0.5, 0, -0.5, -0.5, 0.5;
    mesh->triangles() = VeskBramor::StereoMesh::IndexVector::LinSpaced(3, 0, 2);
    if (withVisibility && !mCameras.empty()) {
        mesh->cameraList() = {mCameras.front()};
        // All vertices share group 0, whose single entry 0 is the index of the only camera in the
        // list.
        mesh->vertexGroups().assign(static_cast<std::size_t>(vertices), 0);
        mesh->visibilityGroups() = {{0}};
    }
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(mesh));
    addStereoMesh(mDocument, element);
    return element;
}

} // namespace PhaseWizardsTest
