#pragma once
// The orientation result for other structure-from-motion and point-cloud
// software: the sparse cloud as an ASCII PLY file, the points each camera
// sees with their image positions (visibility text), and a Bundler v0.3
// file of cameras and points in Bundler's convention (camera looking down
// its -z, image positions about the principal point with y up). Numbers in
// the C locale: the visibility text's as "%g", the Bundler file's in the
// shortest form that reads back as the same double.
//
// A file that cannot be written adds one line to the summary. Reads the
// project only; any thread.
#include <map>
#include <string>

#include <QVector>

#include "Workspace/WorkspaceCamera.h"

class ExportSummary;

namespace DozuViD {
class Camera;
class PointCloud;
} // namespace DozuViD

class SfmExchangeFiles {
public:
    // The oriented cameras in project order and the sparse cloud (may be
    // null).
    SfmExchangeFiles(QVector<WorkspaceCameraPtr> cameras, const DozuViD::PointCloud* cloud);

    // The texts, without the file.
    std::string visibilityText() const;
    // An observation by a camera that is not exported is left out of its
    // point's view list, which counts only the listed entries.
    std::string bundlerText() const;

    bool writeSparsePointCloud(const std::string& path, ExportSummary& summary) const;
    bool writeVisibility(const std::string& path, ExportSummary& summary) const;
    bool writeBundler(const std::string& path, ExportSummary& summary) const;

private:
    bool haveCloud(ExportSummary& summary) const;

    QVector<WorkspaceCameraPtr> mCameras;
    const DozuViD::PointCloud* mCloud;
};
