// Raw outputs of the fused points: ASCII PLY and the binary pair.
#include "VeskBramor/StereoFusion.h"

#include <cctype>
#include <limits>
#include <map>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "VeskCore/InputOutput/CheckedOutput.h"

namespace VeskBramor {

// Writes the fused points in two forms: a text PLY whose red channel shows relative confidence,
// and a pair of binary files holding positions, cameras and visibility. Both writers take the
// points as given, and the binary one also reads mCameras. The two binary files share one camera
// order, one point order and one order of visibility entries, so a reader has to walk them in
// step. Neither writer returns a result, so a file that cannot be opened just ends the call.
void StereoFusion::writePointsPly(const std::vector<VolumePoint>& points, const std::string& path) const
{
    VeskCore::CheckedOutput out;
    if (!out.open(path))
        return;
    // With no points lo stays above hi, and with equal confidences the two meet; both cases skip
    // the division by hi - lo below.
    float lo = std::numeric_limits<float>::max(), hi = 0.0f;
    for (const VolumePoint& p : points) {
        lo = std::min(lo, p.confidence);
        hi = std::max(hi, p.confidence);
    }
    out.text("ply\nformat ascii 1.0\nelement vertex ");
    out.integer(static_cast<long long>(points.size()));
    out.text("\nproperty float x\nproperty float y\nproperty float z\n"
             "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n");
    for (const VolumePoint& p : points) {
        // Confidence is stretched over 0 to 255 and truncated: with lo 2 and hi 10, a confidence
        // of 4 gives 2 * 255 / 8 = 63.75, so 63. Without a spread every point gets 255.
        int red = 255;
        if (!(hi <= lo))
            red = static_cast<int>(static_cast<long long>((p.confidence - lo) * 255.0f / (hi - lo)) & 0xFF);
        out.fixed(p.x, 6);
        out.ch(' ');
        out.fixed(p.y, 6);
        out.ch(' ');
        out.fixed(p.z, 6);
        out.ch(' ');
        out.integer(red);
        out.text(" 0 0\n");
    }
    out.finish();
}

void StereoFusion::writePointsBinary(const std::vector<VolumePoint>& points, const std::string& path) const
{
    // Cameras are matched by address, and the position in mCameras becomes the number stored for
    // each visibility entry.
    std::map<const DozuViD::Camera*, std::int16_t> index;
    for (std::size_t k = 0; k < mCameras.size(); ++k)
        index[mCameras[k].get()] = static_cast<std::int16_t>(k);
    std::string base = path;
    // "cloud.ply" yields "cloud.bin" and "cloud-ex.bin". The match is case-sensitive, so
    // "cloud.PLY" becomes "cloud.PLY.bin".
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".ply") == 0)
        base.resize(base.size() - 4);
    const std::int32_t m = static_cast<std::int32_t>(mCameras.size());
    const std::int32_t n = static_cast<std::int32_t>(points.size());

    VeskCore::CheckedOutput main;
    if (!main.open(base + ".bin"))
        return;
    main.value(m);
    main.value(n);
    for (const auto& camera : mCameras) {
        const Eigen::VectorXd& c = camera->getCenter();
        for (int a = 0; a < 3; ++a)
            main.value(static_cast<double>(c.size() > a ? c(a) : 0.0));
    }
    for (const VolumePoint& p : points) {
        main.value(static_cast<double>(p.x));
        main.value(static_cast<double>(p.y));
        main.value(static_cast<double>(p.z));
    }
    for (const VolumePoint& p : points) {
        main.value(static_cast<std::int16_t>(p.visibility.size()));
        for (const auto& entry : p.visibility) {
            // A camera outside mCameras is written as -1 rather than left out, so the count before
            // the list stays true and entry k still pairs with entry k of the second file.
            const auto it = index.find(entry.first);
            main.value(static_cast<std::int16_t>(it != index.end() ? it->second : -1));
        }
    }
    // The second file is meaningless without the first, so it is not started unless the first
    // finished.
    if (!main.finish())
        return;

    VeskCore::CheckedOutput extra;
    if (!extra.open(base + "-ex.bin"))
        return;
    extra.value(m);
    extra.value(n);
    for (const auto& camera : mCameras) {
        std::string name = camera->getName();
        // The cast to unsigned char is required: tolower is undefined for negative char values
        // other than EOF.
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        extra.value(static_cast<std::int32_t>(name.size()));
        extra.bytes(name.data(), name.size());
        // Twelve doubles, row by row; a matrix of another shape becomes twelve zeros, so the
        // record keeps its layout.
        const Eigen::MatrixXd& P = camera->getProjectionMatrix();
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                extra.value(static_cast<double>(P.rows() == 3 && P.cols() == 4 ? P(r, k) : 0.0));
        extra.value(static_cast<std::int32_t>(camera->getWidth()));
        extra.value(static_cast<std::int32_t>(camera->getHeight()));
        // Exactly five coefficients are stored: missing ones stay 0, further ones are dropped, and
        // a camera without calibration gets five zeros.
        Eigen::VectorXd distortion = Eigen::VectorXd::Zero(5);
        if (const auto calibration = camera->getCalibration()) {
            const Eigen::VectorXd d = calibration->getDistortion();
            for (Eigen::Index k = 0; k < std::min<Eigen::Index>(5, d.size()); ++k)
                distortion(k) = d(k);
        }
        for (int k = 0; k < 5; ++k)
            extra.value(distortion(k));
    }
    for (const VolumePoint& p : points) {
        extra.value(static_cast<std::int16_t>(p.visibility.size()));
        for (const auto& entry : p.visibility)
            extra.value(entry.second);
    }
    extra.finish();
}

} // namespace VeskBramor
