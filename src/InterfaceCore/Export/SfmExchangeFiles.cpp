/*
 * Builds a visibility list and a Bundler file as text in memory and writes them, or the sparse
 * cloud as PLY, to paths given by the caller. Each write method first asks haveCloud, then reports
 * its outcome both as the returned bool and as a line of the summary. The text builders share the
 * filtered camera list and the point cloud, both set in the constructor, and number points by
 * their place in that cloud.
 */
#include "InterfaceCore/Export/SfmExchangeFiles.h"

#include <utility>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/Export/ExportSummary.h"
#include "InterfaceCore/Export/ExportText.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace {

using ExportText::exact;
using ExportText::general;

bool writeSfmFile(const std::string& path, const std::string& text, ExportSummary& summary)
{
    std::string error;
    if (ExportText::writeFile(path, text, error)) {
        summary.wrote(path);
        return true;
    }
    summary.fail("Could not write " + path + ": " + error);
    return false;
}

} // namespace

SfmExchangeFiles::SfmExchangeFiles(QVector<WorkspaceCameraPtr> cameras, const DozuViD::PointCloud* cloud)
    : mCloud(cloud)
{
    // Cameras that are null or have no engine camera are dropped here, which is why the text
    // builders can use getCamera() without a test.
    for (WorkspaceCameraPtr& camera : cameras)
        if (camera && camera->getCamera())
            mCameras.append(std::move(camera));
}

bool SfmExchangeFiles::haveCloud(ExportSummary& summary) const
{
    // Only a null cloud is refused; one without points passes and is written as empty.
    if (mCloud)
        return true;
    summary.fail("No SfM point to export");
    return false;
}

std::string SfmExchangeFiles::visibilityText() const
{
    std::string text = std::to_string(mCameras.size()) + '\n';
    for (const WorkspaceCameraPtr& camera : mCameras) {
        const DozuViD::Camera* engine = camera->getCamera().get();
        text += "Visibility for camera " + camera->getName() + '\n';
        // No count stands before these lines; a blank line closes each camera's block. Points the
        // camera doesn't see leave gaps in the numbering.
        const std::size_t n = mCloud ? mCloud->size() : 0;
        for (std::size_t i = 0; i < n; ++i) {
            const DozuViD::Point* point = mCloud->getPoint(std::uint32_t(i));
            Eigen::Vector2d x;
            if (point && point->hasCamera(engine) && point->getObservation(engine, x))
                text += std::to_string(i) + ' ' + general(x.x()) + ' ' + general(x.y()) + '\n';
        }
        text += '\n';
    }
    return text;
}

std::string SfmExchangeFiles::bundlerText() const
{
    // Bundler's camera looks down its -z with y up, and its key points sit
    // about the principal point with y up: rows 2 and 3 of R and t change
    // sign, and a pixel (u, v) is written as (u - cx, cy - v). Every number
    // reads back as written: a rotation beside a translation of millions of
    // metres keeps the camera centre.
    std::map<const DozuViD::Camera*, int> index;
    // Both maps are keyed by the engine camera's address, as the points' observations are, so each
    // view below finds its camera number and centre.
    std::map<const DozuViD::Camera*, Eigen::Vector2d> centre;
    std::string text = "# Bundle file v0.3\n";
    const std::size_t n = mCloud ? mCloud->size() : 0;
    text += std::to_string(mCameras.size()) + ' ' + std::to_string(n) + '\n';
    for (const WorkspaceCameraPtr& camera : mCameras) {
        const DozuViD::Camera& engine = *camera->getCamera();
        // The size is taken before the insertion, so the first camera gets 0.
        index.emplace(&engine, int(index.size()));
        const VeskCore::Pointer0<DozuViD::CameraCalibration> calibration = engine.getCalibration();
        const Eigen::Vector2d f = calibration ? calibration->getFocals() : Eigen::Vector2d::Zero();
        // Without a calibration the focal length is 0 and the middle of the image serves as the
        // centre: 4000 x 3000 pixels give (2000, 1500).
        centre.emplace(&engine, calibration ? calibration->getPrincipalPoint()
                                            : Eigen::Vector2d(0.5 * engine.getWidth(), 0.5 * engine.getHeight()));
        // The format has room for one focal length, so 3000 and 3010 become 3005. Its two radial
        // distortion terms are written as 0.
        text += exact((f.x() + f.y()) * 0.5) + " 0 0\n";
        const Eigen::MatrixXd& R = engine.getRotation();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const double value = R.rows() == 3 && R.cols() == 3 ? R(r, c) : double(r == c);
                // Subtracting from 0.0 instead of negating keeps a zero from coming out as -0. A
                // missing rotation counts as the identity, with rows 1 0 0, 0 -1 0 and 0 0 -1.
                text += exact(r == 0 ? value : 0.0 - value) + (c < 2 ? ' ' : '\n');
            }
        const Eigen::VectorXd& t = engine.getTranslation();
        for (int r = 0; r < 3; ++r) {
            const double value = t.size() == 3 ? t(r) : 0.0;
            text += exact(r == 0 ? value : 0.0 - value) + (r < 2 ? ' ' : '\n');
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const DozuViD::Point* point = mCloud->getPoint(std::uint32_t(i));
        const Eigen::MatrixXd& X = point->getPosition();
        for (int r = 0; r < 3; ++r)
            text += exact(X.size() > r ? X(r) : 0.0) + (r < 2 ? ' ' : '\n');
        const unsigned char* rgb = point->getColor();
        text += std::to_string(rgb[0]) + ' ' + std::to_string(rgb[1]) + ' ' + std::to_string(rgb[2]) + '\n';
        std::string views;
        int count = 0;
        for (const auto& observation : point->getObservations()) {
            // A camera outside this export has no number, so its views are left out. A point that
            // loses all its views is still written, with a count of 0, because the header
            // announced n points.
            const auto found = index.find(observation.first);
            if (found == index.end() || observation.second.size() < 2)
                continue;
            ++count;
            const Eigen::Vector2d& c = centre.at(found->first);
            // With the centre at (2000, 1500), the pixel (2100, 1400) is written as 100 100.
            views += ' ' + std::to_string(found->second) + " 0 " + exact(observation.second(0) - c.x()) + ' ' +
                     exact(c.y() - observation.second(1));
        }
        text += std::to_string(count) + views + '\n';
    }
    return text;
}

bool SfmExchangeFiles::writeSparsePointCloud(const std::string& path, ExportSummary& summary) const
{
    if (!haveCloud(summary))
        return false;
    // The last failure is kept outside this object, so it is cleared first; the reason of an
    // earlier write could otherwise be reported for this one.
    VeskCore::AtomicOutputFile::clearLastFailure();
    if (!mCloud->exportPly(path)) {
        const std::string& why = VeskCore::AtomicOutputFile::lastFailureReason();
        summary.fail("Could not write " + path + ": " + (why.empty() ? std::string("the writer failed") : why));
        return false;
    }
    summary.wrote(path);
    return true;
}

bool SfmExchangeFiles::writeVisibility(const std::string& path, ExportSummary& summary) const
{
    return haveCloud(summary) && writeSfmFile(path, visibilityText(), summary);
}

bool SfmExchangeFiles::writeBundler(const std::string& path, ExportSummary& summary) const
{
    // On a null cloud haveCloud adds the failure line, and the text is not built.
    return haveCloud(summary) && writeSfmFile(path, bundlerText(), summary);
}
