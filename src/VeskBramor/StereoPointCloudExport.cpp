// Export files of the dense cloud: PLY, the binary companions with cameras
// and visibility, and two text forms. Every write and the close are checked;
// a failed export removes its file and is reported.
#include "VeskBramor/StereoPointCloud.h"

#include "DozuViD/CameraCalibration.h"
#include "VeskCore/InputOutput/CheckedOutput.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Utils/PLYMeshWriter.h"

#include <charconv>
#include <cmath>

namespace VeskBramor {

namespace {

// Logs the failure and yields false, so a call site can return its result directly. The first
// argument is the name of the exporting method and is spliced into the log text.
bool reportFailure(const char* what, const std::string& path)
{
    VeskCore::logLine("StereoPointCloud::", what, " error: cannot write ", path, ".");
    return false;
}

// printf's "%g": six significant digits, in the C locale.
void general(VeskCore::CheckedOutput& out, double v)
{
    char buffer[64];
    // to_chars ignores the locale and writes no terminating zero, so the length has to come from
    // r.ptr. Six digits turn 1234567.0 into 1.23457e+06, far below the 64 bytes of the buffer.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
    out.bytes(buffer, static_cast<std::size_t>(r.ptr - buffer));
}

} // namespace

bool StereoPointCloud::exportToPly(const std::string& path, bool colours, bool normals, bool binary) const
{
    using Writer = VeskCore::PLYMeshWriter;
    using ColourRef = Eigen::Ref<const Writer::ByteMatrix>;
    using NormalRef = Eigen::Ref<const Eigen::MatrixXf>;
    // An attribute that was not asked for is passed as an empty matrix. These are named objects
    // because a Ref only views storage, and that storage must live until writePoints returns.
    const Writer::ByteMatrix noColours;
    const Eigen::MatrixXf noNormals;
    // Without densification points the members are written in place.
    if (mDensificationPositions.cols() == 0)
        return Writer::writePoints(path, binary, mPositions, colours ? ColourRef(mColors) : ColourRef(noColours),
                                   normals ? NormalRef(mNormals) : NormalRef(noNormals));
    // Joined copies are built just for the attributes asked for. They are held in locals so that
    // the Refs made from them below stay valid during the call.
    const Matrix3Xb allColours = colours ? getAllColors() : Matrix3Xb();
    const Matrix3Xf allNormals = normals ? getAllNormals() : Matrix3Xf();
    return Writer::writePoints(path, binary, getAllPositions(), colours ? ColourRef(allColours) : ColourRef(noColours),
                               normals ? NormalRef(allNormals) : NormalRef(noNormals));
}

// Writes two files that belong together: base.bin with camera centres, point positions and visible
// camera indices, and base-ex.bin with camera data and visibility weights. Both cover the main
// points alone; densification points are not written.
bool StereoPointCloud::exportToFile(const std::string& path) const
{
    // The suffix test is case sensitive and needs a stem: "a.ply" gives "a.bin" and "a-ex.bin",
    // while a bare ".ply" is kept whole and gives ".ply.bin".
    const bool ply = path.size() > 4 && path.compare(path.size() - 4, 4, ".ply") == 0;
    const std::string base = ply ? path.substr(0, path.size() - 4) : path;
    const std::int32_t q = static_cast<std::int32_t>(mCameras.size());
    const std::int32_t n = static_cast<std::int32_t>(mPositions.cols());

    VeskCore::CheckedOutput bin;
    if (!bin.open(base + ".bin"))
        return reportFailure("exportToFile", base + ".bin");
    // The two counts lead both files, cameras before points, because the sections that follow
    // carry no lengths of their own.
    bin.value(q);
    bin.value(n);
    for (const auto& camera : mCameras) {
        // A null camera, or one whose centre is not a 3-vector, still takes its 24 bytes as zeros.
        // Skipping it would shift the camera indices stored in the visibility lists.
        Eigen::Vector3d c = Eigen::Vector3d::Zero();
        if (camera && camera->getCenter().size() == 3)
            c = camera->getCenter();
        bin.bytes(c.data(), 24);
    }
    for (Eigen::Index i = 0; i < mPositions.cols(); ++i) {
        const double p[3] = {mPositions(0, i), mPositions(1, i), mPositions(2, i)};
        bin.bytes(p, 24);
    }
    for (Eigen::Index i = 0; i < mPositions.cols(); ++i) {
        // A point without a visibility list is written with count 0, so there is one list per
        // point whatever the size of mVisibility.
        const VisibilityList empty;
        const VisibilityList& list =
            static_cast<std::size_t>(i) < mVisibility.size() ? mVisibility[static_cast<std::size_t>(i)] : empty;
        // The loop runs on this same 16-bit value, so the stored count and the number of entries
        // after it agree.
        const std::uint16_t count = static_cast<std::uint16_t>(list.size() & 0xFFFF);
        bin.value(count);
        for (std::uint16_t e = 0; e < count; ++e)
            bin.value(list[e].camera);
    }
    if (!bin.finish())
        return reportFailure("exportToFile", base + ".bin");

    VeskCore::CheckedOutput ex;
    if (!ex.open(base + "-ex.bin"))
        return reportFailure("exportToFile", base + "-ex.bin");
    ex.value(q);
    ex.value(n);
    for (const auto& camera : mCameras) {
        std::string name = camera ? camera->getName() : std::string();
        // Lowers ASCII letters by hand, independent of the locale. Other bytes, such as those of
        // UTF-8 sequences, pass unchanged, so the length written next still holds.
        for (char& ch : name)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        ex.value(static_cast<std::int32_t>(name.size()));
        ex.text(name);
        // Stored row by row: element (1, 2) lands at index 6. Without a 3x4 projection matrix the
        // twelve values stay zero, which keeps the layout fixed.
        double P[12] = {0};
        if (camera && camera->getProjectionMatrix().rows() == 3 && camera->getProjectionMatrix().cols() == 4)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    P[4 * r + c] = camera->getProjectionMatrix()(r, c);
        ex.bytes(P, sizeof P);
        ex.value(static_cast<std::uint32_t>(camera ? camera->getWidth() : 0));
        ex.value(static_cast<std::uint32_t>(camera ? camera->getHeight() : 0));
        // Exactly five coefficients are stored: a shorter vector is padded with zeros and a longer
        // one is cut after the fifth.
        double d[5] = {0, 0, 0, 0, 0};
        if (camera && camera->getCalibration()) {
            const Eigen::VectorXd& k = camera->getCalibration()->getDistortion();
            for (Eigen::Index i = 0; i < k.size() && i < 5; ++i)
                d[i] = k(i);
        }
        ex.bytes(d, sizeof d);
    }
    // Counts and entry order repeat those of the first file, so the e-th weight here belongs to
    // the e-th camera index there. A change to one loop must be made in the other.
    for (Eigen::Index i = 0; i < mPositions.cols(); ++i) {
        const VisibilityList empty;
        const VisibilityList& list =
            static_cast<std::size_t>(i) < mVisibility.size() ? mVisibility[static_cast<std::size_t>(i)] : empty;
        const std::uint16_t count = static_cast<std::uint16_t>(list.size() & 0xFFFF);
        ex.value(count);
        for (std::uint16_t e = 0; e < count; ++e)
            ex.value(static_cast<float>(list[e].weight));
    }
    if (!ex.finish())
        return reportFailure("exportToFile", base + "-ex.bin");
    return true;
}

bool StereoPointCloud::exportToText(const std::string& path, bool colours, bool normals, bool header) const
{
    VeskCore::CheckedOutput out;
    if (!out.open(path))
        return reportFailure("exportToText", path);
    // The joined arrays are used here, so unlike exportToFile this form includes the densification
    // points.
    const Matrix3Xd positions = getAllPositions();
    const Matrix3Xf allNormals = getAllNormals();
    const Matrix3Xb allColors = getAllColors();
    if (header) {
        out.text("#Corvane Stereo Point Cloud\n#PositionX PositionY PositionZ");
        if (colours)
            out.text(" ColorR ColorG ColorB");
        if (normals)
            out.text(" NormalX NormalY NormalZ");
        out.ch('\n');
    }
    const std::int32_t count = static_cast<std::int32_t>(positions.cols());
    for (std::int32_t i = 0; i < count; ++i) {
        for (int r = 0; r < 3; ++r) {
            if (r > 0)
                out.ch(' ');
            out.fixed(positions(r, i), 6);
        }
        // A point beyond the colour columns gets 0 0 0 instead of a shorter line, so the number of
        // columns stays as the header states.
        if (colours) {
            for (int r = 0; r < 3; ++r) {
                out.ch(' ');
                out.integer(i < allColors.cols() ? allColors(r, i) : 0);
            }
        }
        if (normals) {
            // A point without a stored normal gets (1, 0, 0). Stored normals are scaled to unit
            // length: (0, 0, 2) is written as 0.000000 0.000000 1.000000.
            Eigen::Vector3f nm = i < allNormals.cols() ? Eigen::Vector3f(allNormals.col(i)) : Eigen::Vector3f(1, 0, 0);
            const float length = nm.norm();
            for (int r = 0; r < 3; ++r) {
                out.ch(' ');
                // A zero normal has no direction: it is written as zeros.
                out.fixed(length > 0 ? static_cast<double>(nm(r)) / static_cast<double>(length) : 0.0, 6);
            }
        }
        out.ch('\n');
    }
    if (!out.finish())
        return reportFailure("exportToText", path);
    return true;
}

// The first line is the point count; each further line holds x y z, the constant 1 and three
// colour values.
bool StereoPointCloud::exportToPts(const std::string& path, bool colours) const
{
    VeskCore::CheckedOutput out;
    if (!out.open(path))
        return reportFailure("exportToPts", path);
    const Matrix3Xd positions = getAllPositions();
    const Matrix3Xb allColors = getAllColors();
    const std::int32_t count = static_cast<std::int32_t>(positions.cols());
    out.integer(count);
    out.ch('\n');
    for (std::int32_t i = 0; i < count; ++i) {
        for (int r = 0; r < 3; ++r) {
            general(out, positions(r, i));
            out.ch(' ');
        }
        out.ch('1');
        for (int r = 0; r < 3; ++r) {
            out.ch(' ');
            // Without colours the point is written white, so the line has seven columns in either
            // case.
            out.integer(colours && i < allColors.cols() ? allColors(r, i) : 255);
        }
        out.ch('\n');
    }
    // Success is reported after finish(), since buffered data may fail to reach the disk as late
    // as the close.
    if (!out.finish())
        return reportFailure("exportToPts", path);
    return true;
}

} // namespace VeskBramor
