#pragma once
// Import of a PSZ project archive: a zip file holding "doc.xml" (sensors,
// cameras with their poses, frames with photos and projections) and PLY
// files (sparse points, tracks, projections, dense points, mesh). The
// archive is unpacked into a folder, two text files are derived there
// ("photos.txt", "visibility.txt"), and the results are built in the scene
// coordinates of the chunk transform: cameras sharing one calibration per
// sensor, the sparse cloud with its visibility, the dense cloud and the
// mesh. One importer serves one import, on one thread.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/memory/Pointer0.h"

namespace Platform {
class XmlElement;
}
namespace VeskCore {
class Settings;
}

class PszImporter {
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    PszImporter();
    ~PszImporter();
    PszImporter(const PszImporter&) = delete;
    PszImporter& operator=(const PszImporter&) = delete;

    // Unpacks the archive into folder (an empty archive path imports what
    // the folder holds) and builds the results. True when the import ran to
    // its end; a dense cloud or mesh that cannot be read is left out. False
    // (and everything cleared) when "doc.xml", the cameras or the sparse
    // cloud cannot be read.
    bool load(const std::string& folder, const std::string& archivePath, VeskCore::Settings* settings);
    // The name the project's import uses.
    bool read(const std::string& folder, const std::string& archivePath, VeskCore::Settings* settings)
    {
        return load(folder, archivePath, settings);
    }

    CameraList getCameras() const { return mCameras; }
    VeskCore::Pointer0<DozuViD::PointCloud> getPointCloud() const { return mPointCloud; }
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> getDensePointCloud() const { return mDensePointCloud; }
    VeskCore::Pointer0<VeskBramor::StereoMesh> getMesh() const { return mMesh; }

    bool isChunkListLayout() const { return mChunkListLayout; }
    const Eigen::Matrix4d& getChunkTransform() const { return mChunkTransform; }
    const std::vector<std::string>& getCameraIds() const { return mCameraIds; }

private:
    using Size = std::pair<int, int>;

    void clear();
    void extractArchive(const std::string& folder);
    static std::string memberPath(const std::string& folder, const std::string& name);
    void detectLayout(const std::string& docPath);
    void writePhotoList(const std::string& docPath);
    void writeVisibility(const std::string& docPath);
    bool loadCamerasAndCalibrations(const std::string& docPath, const std::string& photoListPath);
    bool loadCamera(const Platform::XmlElement& camera, const std::map<int, std::string>& photos,
                    const std::map<int, Size>& sizes,
                    const std::map<int, VeskCore::Pointer0<DozuViD::CameraCalibration>>& calibrations);
    bool loadSparsePointCloud(const std::string& pointsPath, const std::string& visibilityPath);
    bool loadDensePointCloud(const std::string& path, VeskCore::Settings* settings);
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> readDensePointCloud(const std::string& path,
                                                                         VeskCore::Settings* settings) const;
    bool loadMesh(const std::string& path, VeskCore::Settings* settings);
    VeskCore::Pointer0<VeskBramor::StereoMesh> readMesh(const std::string& path, VeskCore::Settings* settings) const;
    std::string densePointCloudBesideArchive() const;

    CameraList mCameras;
    VeskCore::Pointer0<DozuViD::PointCloud> mPointCloud;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mDensePointCloud;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mMesh;
    const std::string mDocFile = "doc.xml";
    const std::string mPhotoListFile = "photos.txt";
    const std::string mPointsFile = "points0.ply";
    const std::string mDensePointsFile = "dense_points0.ply";
    const std::string mModelFile = "model0.ply";
    const std::string mVisibilityFile = "visibility.txt";
    const std::string mTracksFile = "tracks0.ply";
    bool mChunkListLayout = false;
    Eigen::Matrix4d mChunkTransform = Eigen::Matrix4d::Identity();
    std::string mArchivePath;
    std::vector<std::string> mCameraIds;
};

// The name the project's import uses for the archive reader.
using PszReader = PszImporter;
