/*
 * Reads and writes a camera's keypoints as text, with the path methods opening the file and
 * handing the stream to the stream methods. Reading checks the header against the stream's size
 * before it allocates, then appends one keypoint per declared record, even when the data ends
 * early. Writing takes the descriptor length from the first keypoint and reports success from the
 * stream's final state.
 */
#include "DozuViD/MultiMatch/DescriptorsLoader.h"

#include <fstream>
#include <istream>
#include <ostream>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "VeskCore/Assert.h"

namespace DozuViD {

bool DescriptorsLoader::loadKeypoints(const std::string& path, const VeskCore::Pointer0<Camera>& camera,
                                      bool reportErrors)
{
    // Binary mode keeps stream positions plain byte offsets, which readKeypoints subtracts.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (reportErrors)
            VESK_ASSERT(false, "Unable to open %s", path.c_str());
        return false;
    }
    return readKeypoints(in, camera);
}

bool DescriptorsLoader::readKeypoints(std::istream& stream, const VeskCore::Pointer0<Camera>& camera)
{
    if (!camera)
        return false;
    // Bytes left bound the counts: every number takes at least two
    // characters (a digit and a blank).
    const std::istream::pos_type here = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::istream::pos_type end = stream.tellg();
    stream.seekg(here);
    // With 128 values a record takes at least 2 * (4 + 128) = 264 bytes, so 2640 bytes allow a
    // count of 10 at most. A stream that reports no position leaves 0, which no count above zero
    // passes.
    const long long remaining = here >= 0 && end >= here ? static_cast<long long>(end - here) : 0;

    long long n = 0, length = 0;
    const bool read = static_cast<bool>(stream >> n >> length);
    // The length is bounded whatever the count (a descriptor longer than
    // any extractor's is no keypoint file), the count by the bytes left.
    VESK_CHECK(read && n >= 0 && length >= 0 && length <= kMaxDescriptorLength &&
                   (n == 0 || (length <= remaining / 2 && n <= remaining / (2 * (4 + length)))),
               false, "Invalid keypoint file header.");
    if (n == 0)
        return true;
    // A descriptor shorter than 128 values is padded with zeros; values
    // beyond 128 are read and dropped.
    std::vector<float> descriptor(static_cast<std::size_t>(std::max<long long>(length, FeaturePointFrame::kDescriptorSize)), 0.0f);
    std::vector<FeaturePointFrame*>& keypoints = camera->getFeaturePoints();
    keypoints.reserve(keypoints.size() + static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i) {
        // The file holds y before x, while the constructor takes x first.
        float y = 0, x = 0, scale = 0, orientation = 0;
        stream >> y >> x >> scale >> orientation;
        for (long long k = 0; k < length; ++k)
            stream >> descriptor[static_cast<std::size_t>(k)];
        if (!stream) {
            // A short or malformed file: the remaining records are zero.
            stream.clear();
            // With eofbit set, later extractions fail before storing anything, so the following
            // records keep their zero locals and the cleared descriptor.
            stream.setstate(std::ios::eofbit);
        }
        keypoints.push_back(new FeaturePointFrame(camera, x, y, scale, orientation, descriptor.data(), 0.0f, true, 0));
        if (stream.eof())
            std::fill(descriptor.begin(), descriptor.end(), 0.0f);
    }
    return true;
}

bool DescriptorsLoader::saveKeypoints(const std::string& path, const VeskCore::Pointer0<Camera>& camera,
                                      bool reportErrors)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (reportErrors)
            VESK_ASSERT(false, "Unable to open %s", path.c_str());
        return false;
    }
    if (!writeKeypoints(out, camera))
        return false;
    // Buffered text may fail only when it reaches the file, so flush before testing the stream.
    out.flush();
    return static_cast<bool>(out);
}

bool DescriptorsLoader::writeKeypoints(std::ostream& stream, const VeskCore::Pointer0<Camera>& camera)
{
    if (!camera)
        return false;
    const std::vector<FeaturePointFrame*>& keypoints = camera->getFeaturePoints();
    VESK_CHECK(keypoints.empty() || keypoints[0], false, "Feature have not a floating point descriptors.");
    // Each record gets this many values, so no later descriptor may be shorter than the first.
    const int length = keypoints.empty() ? 0 : keypoints[0]->getDescriptorSize();
    // The classic locale writes 12000 and 0.5, never 12,000 or 0,5, which would break the
    // blank-separated form.
    stream.imbue(std::locale::classic());
    stream << keypoints.size() << ' ' << length << '\n';
    for (const FeaturePointFrame* k : keypoints) {
        VESK_CHECK(k, false, "Feature have not a floating point descriptors.");
        stream << k->getY() << ' ' << k->getX() << ' ' << k->getScale() << ' ' << k->getOrientation() << ' ';
        const float* d = k->getDescriptor();
        for (int i = 0; i < length; ++i)
            stream << d[i] << ' ';
        stream << '\n';
    }
    return static_cast<bool>(stream);
}

} // namespace DozuViD
