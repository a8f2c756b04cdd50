/*
 * Stores a score map and a depth map in one binary file and validates such files before their
 * contents are used. The layout is a float scale, then two matrices, each with its row and column
 * counts as 64-bit integers followed by its floats in Eigen's column order. Every reading function
 * goes through readLayout, which matches the stated sizes against the file's length before
 * anything is allocated. Numbers are read back as raw memory, so writer and reader must agree on
 * widths and byte order.
 */
#include "VeskBramor/DepthDataFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "DozuViD/Camera.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/CheckedOutput.h"

namespace VeskBramor {

namespace {

// The scale plus the first matrix's two counts; the second matrix's 16 bytes are added where they
// are needed.
constexpr std::int64_t kHeaderBytes = 4 + 16;
// Larger sides than any photograph's; keeps the size arithmetic exact.
constexpr std::int64_t kMaxSide = 1 << 20;

// Callers that do not want an explanation pass null.
void setReason(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
}

void putMatrix(VeskCore::CheckedOutput& out, const Eigen::MatrixXf& m)
{
    // The casts fix both counts at the 8 bytes readLayout expects. An empty matrix consists of its
    // counts alone.
    out.value(static_cast<std::int64_t>(m.rows()));
    out.value(static_cast<std::int64_t>(m.cols()));
    if (m.size() > 0)
        out.bytes(m.data(), sizeof(float) * static_cast<std::size_t>(m.size()));
}

struct Layout {
    float imageScale = 0.0f;
    std::int64_t rows = 0, cols = 0;
};

// Reads the two headers and checks them against the file's length.
DepthDataStatus readLayout(std::ifstream& in, Layout& layout, std::string* reason)
{
    // If the length cannot be determined, tellg gives -1, which the header test below turns away.
    in.seekg(0, std::ios::end);
    const std::int64_t length = static_cast<std::int64_t>(in.tellg());
    in.seekg(0, std::ios::beg);
    if (length < kHeaderBytes) {
        setReason(reason, "shorter than its header");
        return DepthDataStatus::Damaged;
    }
    in.read(reinterpret_cast<char*>(&layout.imageScale), 4);
    in.read(reinterpret_cast<char*>(&layout.rows), 8);
    in.read(reinterpret_cast<char*>(&layout.cols), 8);
    if (!in) {
        setReason(reason, "unreadable header");
        return DepthDataStatus::Damaged;
    }
    if (!(std::isfinite(layout.imageScale) && layout.imageScale > 0.0f)) {
        setReason(reason, "invalid image scale");
        return DepthDataStatus::Damaged;
    }
    // Must come before the multiplication below: sides of at most 2^20 keep it within 2^42 bytes.
    // Zero sides pass here and are turned down by depthDataFitsImage.
    if (layout.rows < 0 || layout.cols < 0 || layout.rows > kMaxSide || layout.cols > kMaxSide) {
        setReason(reason, "invalid matrix size");
        return DepthDataStatus::Damaged;
    }
    const std::int64_t matrixBytes = 4 * layout.rows * layout.cols;
    // The length must match exactly, so both a cut-off file and one with extra bytes fail. A 3 x 2
    // map takes 20 + 24 + 16 + 24 = 84 bytes.
    if (length != kHeaderBytes + matrixBytes + 16 + matrixBytes) {
        setReason(reason, "length " + std::to_string(length) + " does not fit a " + std::to_string(layout.cols) + " x " +
                              std::to_string(layout.rows) + " map");
        return DepthDataStatus::Damaged;
    }
    in.seekg(kHeaderBytes + matrixBytes, std::ios::beg);
    // -1 can equal no accepted size, so counts that were not read cannot pass as matching.
    std::int64_t rows2 = -1, cols2 = -1;
    in.read(reinterpret_cast<char*>(&rows2), 8);
    in.read(reinterpret_cast<char*>(&cols2), 8);
    if (!in || rows2 != layout.rows || cols2 != layout.cols) {
        setReason(reason, "score and depth sizes differ");
        return DepthDataStatus::Damaged;
    }
    return DepthDataStatus::Valid;
}

} // namespace

// tempPath is prepended as it is and needs its own trailing separator: "tmp/", 3 and 17 give
// "tmp/depthdata_3_17.bin".
std::string depthDataFileName(const std::string& tempPath, std::size_t cameraIndex, std::int32_t cameraId)
{
    return tempPath + "depthdata_" + std::to_string(cameraIndex) + "_" + std::to_string(cameraId) + ".bin";
}

std::string depthDataFileName(const std::string& tempPath, std::size_t cameraIndex, const DozuViD::Camera& camera)
{
    return depthDataFileName(tempPath, cameraIndex, camera.getId());
}

bool writeDepthData(const std::string& path, const DepthData& data)
{
    VESK_THROW_CHECK(data.scores.rows() == data.depths.rows() && data.scores.cols() == data.depths.cols(),
                     "Score and depth matrices differ in size.");
    // Replaced whole (CheckedOutput): a run killed while writing leaves no
    // partial file under the name readers look for.
    VeskCore::CheckedOutput out;
    if (!out.open(path))
        return false;
    out.value(data.imageScale);
    putMatrix(out, data.scores);
    putMatrix(out, data.depths);
    return out.finish();
}

// Looks at the sizes only; the floats are not read, and whether the map suits an image is left to
// the overload taking a camera.
DepthDataStatus checkDepthData(const std::string& path, std::string* reason)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setReason(reason, "not found");
        return DepthDataStatus::Missing;
    }
    Layout layout;
    return readLayout(in, layout, reason);
}

DepthDataStatus readDepthData(const std::string& path, DepthData& data, std::string* reason)
{
    // Cleared first and filled only by the move at the end, so after any failure data is empty
    // rather than half read.
    data = DepthData();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setReason(reason, "not found");
        return DepthDataStatus::Missing;
    }
    Layout layout;
    const DepthDataStatus status = readLayout(in, layout, reason);
    if (status != DepthDataStatus::Valid)
        return status;
    DepthData read;
    read.imageScale = layout.imageScale;
    read.scores.resize(layout.rows, layout.cols);
    read.depths.resize(layout.rows, layout.cols);
    const std::streamsize bytes = static_cast<std::streamsize>(4 * layout.rows * layout.cols);
    in.seekg(kHeaderBytes, std::ios::beg);
    in.read(reinterpret_cast<char*>(read.scores.data()), bytes);
    // Skips the second matrix's counts, which readLayout has already compared.
    in.seekg(kHeaderBytes + bytes + 16, std::ios::beg);
    in.read(reinterpret_cast<char*>(read.depths.data()), bytes);
    if (!in) {
        setReason(reason, "unreadable data");
        return DepthDataStatus::Damaged;
    }
    data = std::move(read);
    return DepthDataStatus::Valid;
}

bool depthDataFitsImage(std::int64_t rows, std::int64_t cols, float imageScale, std::uint32_t width,
                        std::uint32_t height)
{
    // The map may cover from half the image to slightly more than all of it, which leaves room for
    // rounding. For 4000 pixels at scale 4 the covered length must be 2000 to 4010, so 500 to 1002
    // samples pass.
    const auto fits = [imageScale](std::int64_t n, std::uint32_t size) {
        const double covered = static_cast<double>(n) * imageScale;
        return covered >= 0.5 * size && covered <= size + 2.0 * imageScale + 2.0;
    };
    return rows > 0 && cols > 0 && fits(cols, width) && fits(rows, height);
}

DepthDataStatus checkDepthData(const std::string& path, const DozuViD::Camera& camera, std::string* reason)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setReason(reason, "not found");
        return DepthDataStatus::Missing;
    }
    Layout layout;
    const DepthDataStatus status = readLayout(in, layout, reason);
    if (status != DepthDataStatus::Valid)
        return status;
    // The file is intact but made for another image size, hence a status different from Damaged.
    if (!depthDataFitsImage(layout.rows, layout.cols, layout.imageScale, camera.getWidth(), camera.getHeight())) {
        setReason(reason, "a " + std::to_string(layout.cols) + " x " + std::to_string(layout.rows) + " map at scale " +
                              std::to_string(layout.imageScale) + " does not fit the " +
                              std::to_string(camera.getWidth()) + " x " + std::to_string(camera.getHeight()) +
                              " image");
        return DepthDataStatus::Mismatch;
    }
    return DepthDataStatus::Valid;
}

// Reduces the volumes to one score and one depth per pixel by taking the channel its label names.
bool saveDepthData(const std::string& path, const MobImage<float>& scoreVolume, const MobImage<float>& depthVolume,
                   const MobImage<unsigned char>& labels, float imageScale)
{
    const unsigned int w = labels.width(), h = labels.height();
    const unsigned int k = scoreVolume.channels();
    VESK_THROW_CHECK(scoreVolume.width() == w && scoreVolume.height() == h && depthVolume.width() == w &&
                         depthVolume.height() == h && depthVolume.channels() == k,
                     "Depth volumes and labels differ in size.");
    DepthData data;
    data.imageScale = imageScale;
    data.scores = Eigen::MatrixXf::Zero(h, w);
    data.depths = Eigen::MatrixXf::Zero(h, w);
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            const unsigned int l = labels(x, y);
            VESK_ASSERT(l < k, "Label out of range.");
            // The last label means no depth and leaves both values 0: with k = 5, labels 0 to 3
            // are copied and 4 is not. Testing k first matters because k - 1 would wrap around at
            // 0.
            if (k > 0 && l < k - 1) {
                // Matrices are addressed by row and column, images by x and y, so the indices
                // change places.
                data.scores(y, x) = scoreVolume(x, y, 0, l);
                data.depths(y, x) = depthVolume(x, y, 0, l);
            }
        }
    return writeDepthData(path, data);
}

} // namespace VeskBramor
