#pragma once
// The camera files of the cameras-and-points export, written into one
// folder for the oriented cameras of a project: the interior and exterior
// tables (internals.txt, externals.txt), the calibrations as XML
// (internals.xml), one projection-matrix file (.ppm) and one OpenGL camera
// file (.opengl) per camera, the textured image plane (.obj, .mtl) and rig
// text (_maya.txt) of each camera, and the undistorted photographs.
//
// Camera names become file names only through safeFileNameComponent, so
// every file stays in the folder. Numbers are written in the C locale, six
// decimals, but for the projection and OpenGL modelview matrices: their
// numbers read back exactly (six decimals of a rotation beside millions of
// metres move a camera centre by decimetres).
// Every file that cannot be written adds one line to the summary and the
// writer goes on with the next file. Reads the cameras only; any thread.
#include <string>

#include <Eigen/Core>
#include <QVector>

#include "Workspace/WorkspaceCamera.h"

class ExportSummary;

namespace DozuViD {
class Camera;
}
namespace VeskCore {
class Settings;
}

class CameraParameterFiles {
public:
    // The oriented cameras, in project order.
    explicit CameraParameterFiles(QVector<WorkspaceCameraPtr> cameras);
    // The system the positions are in, named on a header line of
    // externals.txt ("### Coordinate system: ..."); empty: no such line.
    void setCoordinateSystemName(const std::string& name) { mSystemName = name; }

    // Angles (e0, e1, e2) with M = Rot(a0, e0) Rot(a1, e1) Rot(a2, e2)
    // (axis 0 = X, 1 = Y, 2 = Z), e0 in [0, pi], e1 and e2 in [-pi, pi].
    static Eigen::Vector3d eulerAngles(const Eigen::Matrix3d& M, unsigned a0, unsigned a1, unsigned a2);

    // The lines of one camera.
    static std::string internalsLine(const DozuViD::Camera& camera);
    static std::string externalsLine(const DozuViD::Camera& camera, unsigned a0, unsigned a1, unsigned a2);
    static std::string projectionMatrixText(const DozuViD::Camera& camera);
    static std::string openGLText(const DozuViD::Camera& camera);

    // Each false when nothing could be written; the reasons go to the
    // summary. Axis indices above 2 are refused.
    bool writeInternalsAndExternals(const std::string& folder, unsigned first, unsigned second, unsigned third,
                                    ExportSummary& summary) const;
    bool writeInternalsXml(const std::string& folder, ExportSummary& summary) const;
    bool writeProjectionMatrices(const std::string& folder, ExportSummary& summary) const;
    bool writeOpenGLMatrices(const std::string& folder, ExportSummary& summary) const;
    // An image plane at a tenth of the cameras' largest distance from their
    // mean centre, textured by the photograph of the camera's name, and the
    // rig's rotation and position.
    bool writeImagePlanesAndRigs(const std::string& folder, ExportSummary& summary) const;
    // The full-size undistorted photograph under the camera's file name; a
    // camera without photograph or calibration is skipped.
    bool writeUndistortedImages(const std::string& folder, const VeskCore::Settings* settings,
                                ExportSummary& summary) const;

    // The file of the camera's name with the ending in the folder.
    static std::string cameraFile(const std::string& folder, const DozuViD::Camera& camera, const char* ending);

private:
    bool haveCameras(ExportSummary& summary) const;

    QVector<WorkspaceCameraPtr> mCameras;
    std::string mSystemName;
};
