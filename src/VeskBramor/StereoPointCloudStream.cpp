// The dense cloud's object-stream record and the project file's dense-data
// block.
#include "VeskBramor/StereoPointCloud.h"

#include "VeskBramor/CameraListStream.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <map>
#include <ostream>
#include <streambuf>

namespace VeskBramor {

namespace {

// Plain text comparison orders the versions because the tags share a prefix and have four digits:
// "Pelvar_0406" sorts before "Pelvar_0417". Both helpers include the tag itself.
bool since(const std::string& version, const char* tag) { return version.compare(tag) >= 0; }
bool upTo(const std::string& version, const char* tag) { return version.compare(tag) <= 0; }

// Both ends are included here, while the range in the next function stops just before Pelvar_0426.
bool hasConfidences(const std::string& v) { return since(v, "Pelvar_0412") && upTo(v, "Pelvar_0424"); }
bool hasRecordDensification(const std::string& v) { return since(v, "Pelvar_0417") && !since(v, "Pelvar_0426"); }

// Size of one visibility entry: 4 bytes for a camera object id, 2 for a 16-bit camera index, 3 for
// that index plus a weight byte. load() also uses the result to choose how entries are parsed.
int entryBytes(const std::string& v)
{
    if (!since(v, "Pelvar_0417"))
        return 4;
    if (!since(v, "Pelvar_0425"))
        return 2;
    return 3;
}

// Bytes of the record after the object header.
std::int64_t recordSize(const std::string& v, std::int64_t n, std::int64_t k, std::int64_t lists,
                        std::int64_t entries, std::int64_t m)
{
    // A point takes 39 bytes: 24 for three doubles, 3 for the colour and 12 for the normal. With
    // float positions it takes 27.
    std::int64_t s = 4 + n * (since(v, "Pelvar_0406") ? 39 : 27);
    if (hasConfidences(v))
        s += 4 * n;
    // Camera count and ids, then the list count, one count per list and the entries. From
    // Pelvar_0426 on, 2 points, 1 camera and 2 lists with 3 entries in total give 82 + 8 + 12 + 9
    // + 8 = 119 bytes.
    s += 4 + 4 * k + 4 + 4 * lists + entries * entryBytes(v);
    // A densification point takes 31 bytes: 24 for the position, 3 for the colour and 4 for the
    // parent.
    if (hasRecordDensification(v))
        s += 4 + 31 * m;
    // The average spacing, one double.
    if (since(v, "Pelvar_0418"))
        s += 8;
    return s;
}

// A count read from the stream: not negative, and that many items of the
// given size fit the bytes left. Otherwise the load is failed.
bool checkCount(VeskCore::InStream& stream, std::int32_t count, std::uint64_t itemBytes, const char* what)
{
    if (stream.hasError())
        return false;
    // The sign is tested first because a negative count would become a huge unsigned number. The
    // product is formed in 64 bits, where a 32-bit count times these item sizes cannot overflow.
    if (count < 0 || static_cast<std::uint64_t>(count) * itemBytes > stream.remaining()) {
        VESK_ASSERT(false, "Invalid %s count in dense point cloud record: %d.", what, count);
        stream.setError();
        return false;
    }
    return true;
}

std::uint8_t weightFromConfidence(float confidence, std::size_t entries)
{
    const float share = confidence / static_cast<float>(entries);
    const float clamped = std::min(1.0f, std::max(0.0f, share));
    return static_cast<std::uint8_t>(clamped * 255.0f);
}

} // namespace

// ------------------------------------------------------------ object record

std::int64_t StereoPointCloud::getStreamingSize(const std::string& version) const
{
    // The size depends on the total number of entries, not just on the number of lists. recordSize
    // ignores the densification count for versions whose record has no such part.
    std::int64_t entries = 0;
    for (const VisibilityList& list : mVisibility)
        entries += static_cast<std::int64_t>(list.size());
    return Object::getStreamingSize(version) +
           recordSize(version, mPositions.cols(), static_cast<std::int64_t>(mCameras.size()),
                      static_cast<std::int64_t>(mVisibility.size()), entries, mDensificationPositions.cols());
}

// Reads the record in the order recordSize counts it. Camera references are completed later in
// link(), and unseen points and parents are handled in postLink(), so the cloud is not ready for
// use when this returns.
void StereoPointCloud::load(VeskCore::InStream& stream)
{
    // Taken before the base part is read, because the size check at the end includes the base
    // part.
    const std::uint64_t start = stream.getBytesRead();
    const std::string v = stream.getVersion();
    Object::load(stream);
    if (stream.hasError())
        return;

    const bool doublePositions = since(v, "Pelvar_0406");
    const bool confidences = hasConfidences(v);
    // Leftovers of an earlier load would otherwise be picked up by link() or
    // applyLoadedConfidences().
    mLoadedEntryCameras.clear();
    mLoadedConfidence.clear();
    mLoadedCounts.clear();
    std::int32_t n = 0;
    stream.read(n);
    // The count is checked before the resizes, so a damaged record cannot ask for memory far
    // beyond what the stream holds. The confidence bytes are not included, which makes this a
    // lower bound.
    if (!checkCount(stream, n, doublePositions ? 39 : 27, "point"))
        return;
    mPositions.resize(3, n);
    mNormals.resize(3, n);
    mColors.resize(3, n);
    std::vector<float> confidence;
    if (confidences)
        confidence.assign(static_cast<std::size_t>(n), 0.0f);
    for (std::int32_t i = 0; i < n; ++i) {
        if (doublePositions) {
            double p[3] = {0, 0, 0};
            stream.read(3, p);
            mPositions.col(i) = Eigen::Vector3d(p[0], p[1], p[2]);
        } else {
            // Older records hold float positions; they are widened to double here, so the rest of
            // the class sees one type.
            float p[3] = {0, 0, 0};
            stream.read(3, p);
            mPositions.col(i) = Eigen::Vector3d(p[0], p[1], p[2]);
        }
        std::uint8_t c[3] = {0, 0, 0};
        stream.read(3, c);
        mColors.col(i) << c[0], c[1], c[2];
        float nm[3] = {1, 0, 0};
        stream.read(3, nm);
        mNormals.col(i) << nm[0], nm[1], nm[2];
        if (confidences)
            stream.read(confidence[static_cast<std::size_t>(i)]);
    }

    if (!readCameraList(stream, mCameras, "dense point cloud"))
        return;
    const std::int32_t k = static_cast<std::int32_t>(mCameras.size());

    std::int32_t lists = 0;
    stream.read(lists);
    // Four bytes per list is the least a list can take, namely its own count; the entries are
    // checked list by list below.
    if (!checkCount(stream, lists, 4, "visibility list"))
        return;
    const int eb = entryBytes(v);
    std::int64_t entries = 0;
    std::int64_t dropped = 0;
    mVisibility.assign(static_cast<std::size_t>(lists), VisibilityList());
    // Keeps the counts as stored, before entries are dropped, because a confidence is shared over
    // the stored number of entries.
    mLoadedCounts.assign(static_cast<std::size_t>(lists), 0);
    // Filled for records with object ids and left empty otherwise; link() uses this to tell
    // whether entries still have to be resolved.
    if (eb == 4)
        mLoadedEntryCameras.assign(static_cast<std::size_t>(lists), {});
    for (std::size_t l = 0; l < mVisibility.size(); ++l) {
        VisibilityList& list = mVisibility[l];
        std::int32_t count = 0;
        stream.read(count);
        if (!checkCount(stream, count, static_cast<std::uint64_t>(eb), "visibility entry"))
            return;
        // Counts the entries read, including those dropped later, since the size check compares
        // bytes of the record.
        entries += count;
        mLoadedCounts[l] = count;
        if (eb == 4) {
            // Camera object ids: turned into list positions once linked.
            auto& slots = mLoadedEntryCameras[l];
            slots.assign(static_cast<std::size_t>(count), nullptr);
            for (auto& slot : slots)
                if (!stream.readWeakLink(slot))
                    return;
            // The visibility list stays empty for now; link() fills it.
            continue;
        }
        list.reserve(static_cast<std::size_t>(count));
        for (std::int32_t e = 0; e < count; ++e) {
            VisibilityEntry entry;
            entry.camera = 0;
            entry.weight = 0;
            stream.read(entry.camera);
            // Two-byte entries carry no weight and get the full 255. applyLoadedConfidences()
            // replaces it when the record has confidences.
            if (eb == 3)
                stream.read(entry.weight);
            else
                entry.weight = 255;
            // An entry naming no camera of the list would break the camera
            // index invariant: it is dropped.
            if (entry.camera < k)
                list.push_back(entry);
            else
                ++dropped;
        }
    }

    // Stays 0 for versions without this part, so the resizes below empty the densification arrays.
    // For such projects loadDenseData() can supply the points.
    std::int32_t m = 0;
    if (hasRecordDensification(v)) {
        stream.read(m);
        if (!checkCount(stream, m, 31, "densification point"))
            return;
    }
    // The frame has to be in place before setCol() is used, because positions are kept as offsets
    // relative to it. The main positions have been read by now.
    mDensificationPositions = QuantisedPositions(Matrix3Xd(), mainFrame());
    mDensificationPositions.resize(3, m);
    mDensificationColors.resize(3, m);
    mDensificationParents.assign(static_cast<std::size_t>(m), 0);
    for (std::int32_t j = 0; j < m; ++j) {
        double p[3] = {0, 0, 0};
        std::uint8_t c[3] = {0, 0, 0};
        std::int32_t parent = 0;
        stream.read(3, p);
        stream.read(3, c);
        stream.read(parent);
        // Parents are taken over unchecked at this point; postLink() tests them against the final
        // number of main points.
        mDensificationPositions.setCol(j, Eigen::Vector3d(p[0], p[1], p[2]));
        mDensificationColors.col(j) << c[0], c[1], c[2];
        mDensificationParents[static_cast<std::size_t>(j)] = parent;
    }

    // Zero means unknown: postLink() marks a spacing that is not positive as pending.
    mAverageSpacing = 0.0;
    if (since(v, "Pelvar_0418"))
        stream.read(mAverageSpacing);
    if (stream.hasError())
        return;

    // Placed after the error test, so a load that failed leaves no confidences behind.
    if (confidences)
        mLoadedConfidence.swap(confidence);
    // Records with object ids have no entries to weight yet; for them link() makes this call after
    // it has filled the lists.
    if (eb != 4)
        applyLoadedConfidences();
    if (dropped > 0)
        VeskCore::logLine("StereoPointCloud::load: ", dropped,
                          " visibility entries name no camera of the cloud and were dropped.");

    // Uses the counts as read, not the sizes of the filtered lists, and so matches the bytes
    // consumed even when entries were dropped.
    stream.checkLoadedSize(start, getClassId(),
                           Object::getStreamingSize(v) + recordSize(v, n, k, lists, entries, m));
}

// Second stage after load(): the camera list is resolved first, because the map below is keyed by
// the final camera pointers. For records with object ids the entries then become list positions.
void StereoPointCloud::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    resolveCameraList(stream, mCameras);
    if (mLoadedEntryCameras.empty())
        return;
    // The later position of a camera in the list wins; an entry naming a
    // camera that is not in the list is dropped.
    std::map<const DozuViD::Camera*, std::uint16_t> index;
    // Null cameras get no key but still use up their position, so the indices match mCameras.
    for (std::size_t c = 0; c < mCameras.size(); ++c)
        if (mCameras[c])
            index[mCameras[c].get()] = static_cast<std::uint16_t>(c);
    std::int64_t dropped = 0;
    for (std::size_t l = 0; l < mLoadedEntryCameras.size() && l < mVisibility.size(); ++l) {
        for (auto& slot : mLoadedEntryCameras[l]) {
            stream.resolveLink(slot);
            // A slot that resolves to null takes the same path as a camera outside the list: it is
            // counted and skipped.
            auto it = slot ? index.find(slot) : index.end();
            if (it == index.end()) {
                ++dropped;
                continue;
            }
            VisibilityEntry entry;
            entry.camera = it->second;
            entry.weight = 255;
            mVisibility[l].push_back(entry);
        }
    }
    // Clearing keeps a repeated link() from appending the entries twice. The confidences come
    // after the loop because they set weights on entries already in the lists.
    mLoadedEntryCameras.clear();
    applyLoadedConfidences();
    if (dropped > 0)
        VeskCore::logLine("StereoPointCloud::load: ", dropped,
                          " visibility entries name no camera of the cloud and were dropped.");
}

// Turns one confidence per point into entry weights. It has to run once the lists are filled: from
// load() for records with camera indices, from link() for those with object ids.
void StereoPointCloud::applyLoadedConfidences()
{
    const std::size_t common = std::min(mVisibility.size(), mLoadedConfidence.size());
    for (std::size_t i = 0; i < common; ++i) {
        VisibilityList& list = mVisibility[i];
        // Divides by the stored count, not by list.size(). If 4 entries were stored, one was
        // dropped and the confidence is 2, the three left get 0.5 each, that is 127; dividing by 3
        // would raise them.
        const std::int32_t count = i < mLoadedCounts.size() ? mLoadedCounts[i] : 0;
        if (list.empty() || count <= 0)
            continue;
        const std::uint8_t w = weightFromConfidence(mLoadedConfidence[i], static_cast<std::size_t>(count));
        for (VisibilityEntry& e : list)
            e.weight = w;
    }
    // With the confidences gone, a further call finds nothing in common and changes no weight.
    mLoadedConfidence.clear();
}

// Last stage of loading. It may move unseen main points into the densification points, then makes
// sure each parent names a main point and notes whether the spacing still has to be computed.
void StereoPointCloud::postLink()
{
    Object::postLink();
    // The stored counts served the confidences, which were applied in load() or link().
    mLoadedCounts.clear();
    const std::size_t n = static_cast<std::size_t>(mPositions.cols());

    if (!mCameras.empty()) {
        bool someCameraAlone = false;
        for (const auto& camera : mCameras)
            if (camera && !camera->hasNeighbors())
                someCameraAlone = true;
        bool someUnseen = false;
        for (std::size_t i = 0; i < n && i < mVisibility.size(); ++i)
            if (mVisibility[i].empty())
                someUnseen = true;
        // Points are moved only if some camera has no neighbours and some point is seen by no
        // camera. The sizes must match, since the split uses mVisibility[i] to decide about point
        // i.
        if (someCameraAlone && someUnseen && mVisibility.size() == n) {
            Eigen::Index kept = 0, moved = 0;
            // A first pass counts both groups, so the matrices are allocated at their exact size;
            // kept + moved equals n.
            for (std::size_t i = 0; i < n; ++i)
                (mVisibility[i].empty() ? moved : kept) += 1;
            Matrix3Xd positions(3, kept), densification(3, moved);
            Matrix3Xf normals(3, kept);
            Matrix3Xb colors(3, kept), densificationColors(3, moved);
            std::vector<VisibilityList> lists;
            lists.reserve(static_cast<std::size_t>(kept));
            Eigen::Index a = 0, b = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const Eigen::Index ii = static_cast<Eigen::Index>(i);
                // Two write positions keep the order within each group. With points 1 and 3 of
                // five unseen, points 0, 2, 4 become main points 0, 1, 2, and points 1, 3 become
                // densification points 0, 1. Moved points lose their normals, as no densification
                // normals are kept.
                if (mVisibility[i].empty()) {
                    densification.col(b) = mPositions.col(ii);
                    densificationColors.col(b) = mColors.col(ii);
                    ++b;
                } else {
                    positions.col(a) = mPositions.col(ii);
                    normals.col(a) = mNormals.col(ii);
                    colors.col(a) = mColors.col(ii);
                    lists.push_back(std::move(mVisibility[i]));
                    ++a;
                }
            }
            mPositions.swap(positions);
            mNormals.swap(normals);
            mColors.swap(colors);
            mVisibility.swap(lists);
            // This replaces the densification points held so far. Their parents are cleared below,
            // as they used the numbering from before the split.
            mDensificationPositions = QuantisedPositions(densification, mainFrame());
            mDensificationColors.swap(densificationColors);
            mDensificationParents.clear();
            reindex();
            updateDensificationParents(false);
            // Remembers the number of main points before the split. Parents in the dense-data
            // block use that numbering; loadDenseData() checks them against it and learns from it
            // that points must be joined.
            mMainCountAsSaved = static_cast<std::int64_t>(n);
        }
    }

    // Parents read from an older record that name no main point are
    // recomputed.
    const std::int64_t mainCount = mPositions.cols();
    // Valid means one parent per densification point, each within the main points. With no main
    // points at all, 0 is the one accepted value.
    bool parentsValid = mDensificationParents.size() == static_cast<std::size_t>(mDensificationPositions.cols());
    for (std::int32_t p : mDensificationParents)
        if (p < 0 || (mainCount > 0 && p >= mainCount) || (mainCount == 0 && p != 0))
            parentsValid = false;
    if (!parentsValid)
        updateDensificationParents(false);

    // The k-d tree of the spacing costs as much as the rest of a large
    // load: it is built when the spacing is first needed.
    mSpacingPending = mAverageSpacing <= 0;
}

bool StereoPointCloud::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    registerCameraList(stream, mCameras);
    return true;
}

// Writes the newest layout, the one recordSize gives from Pelvar_0426 on: double positions,
// three-byte entries, no confidences and no densification points. The latter go through
// writeDenseData().
void StereoPointCloud::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    const Eigen::Index n = mPositions.cols();
    stream.write(static_cast<std::int32_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const double p[3] = {mPositions(0, i), mPositions(1, i), mPositions(2, i)};
        stream.write(3, p);
        // A missing colour is written as black and a missing normal as (1, 0, 0), so each point
        // takes the 39 bytes the size calculation expects.
        std::uint8_t c[3] = {0, 0, 0};
        if (i < mColors.cols())
            for (int r = 0; r < 3; ++r)
                c[r] = mColors(r, i);
        stream.write(3, c);
        float nm[3] = {1, 0, 0};
        if (i < mNormals.cols())
            for (int r = 0; r < 3; ++r)
                nm[r] = mNormals(r, i);
        stream.write(3, nm);
    }
    writeCameraList(stream, mCameras);
    stream.write(static_cast<std::int32_t>(mVisibility.size()));
    for (const VisibilityList& list : mVisibility) {
        stream.write(static_cast<std::int32_t>(list.size()));
        for (const VisibilityEntry& e : list) {
            stream.write(e.camera);
            stream.write(e.weight);
        }
    }
    // postLink() may have put off the spacing; it has to be settled before the value is written,
    // or the record would hold the placeholder.
    resolvePendingSpacing();
    stream.write(mAverageSpacing);
    // Compares the bytes written with the computed size, so a change to the layout here must be
    // repeated in recordSize and load().
    stream.checkSavedSize(start, getStreamingSize(stream.getVersion()));
}

// ------------------------------------------------------------ dense-data block

namespace {

// Reads exactly `bytes` bytes in pieces, so that what is allocated never
// runs ahead of what the stream actually holds.
bool readExactly(std::istream& input, std::uint64_t bytes, std::vector<char>& out)
{
    // Pieces of 1 MiB: a block that claims 2 GB on a stream of ten bytes fails after the first
    // piece, with 1 MiB allocated.
    constexpr std::uint64_t kChunk = 1u << 20;
    out.clear();
    while (out.size() < bytes) {
        const std::uint64_t piece = std::min<std::uint64_t>(kChunk, bytes - out.size());
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(piece));
        input.read(out.data() + at, static_cast<std::streamsize>(piece));
        if (static_cast<std::uint64_t>(input.gcount()) != piece)
            return false;
    }
    return true;
}

// Reads bytes straight into out (the caller knows the stream holds them).
bool readInto(std::istream& input, void* out, std::uint64_t bytes)
{
    // An empty array may have a null data pointer, so a request for nothing succeeds without
    // touching the stream.
    if (bytes == 0)
        return true;
    input.read(static_cast<char*>(out), static_cast<std::streamsize>(bytes));
    return static_cast<std::uint64_t>(input.gcount()) == bytes;
}

// Bytes from the read position to the end; -1 when the stream cannot tell.
std::int64_t bytesLeft(std::istream& input)
{
    const std::istream::pos_type here = input.tellg();
    if (here == std::istream::pos_type(-1))
        return -1;
    input.seekg(0, std::ios::end);
    const std::istream::pos_type end = input.tellg();
    // Reaching the end can leave state flags set, and a failed stream would refuse to seek back.
    // The flags are cleared first, then the read position is restored for the caller.
    input.clear();
    input.seekg(here);
    if (end == std::istream::pos_type(-1) || !input.good())
        return -1;
    return static_cast<std::int64_t>(end - here);
}

// A stream over bytes read beforehand.
class MemoryBuffer : public std::streambuf {
public:
    // The buffer only points into the vector, which must outlive it and must not be resized while
    // it is being read. At the end of the bytes the base class reports end of file.
    void show(std::vector<char>& bytes) { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }
};

// Reads count items of itemBytes each in pieces of about 1 MiB, handing
// each piece to decode(bytes, first item, items).
template <class Decode>
bool readItems(std::istream& input, std::uint64_t count, std::size_t itemBytes, std::vector<char>& piece, Decode decode)
{
    // At least one item per piece, even if an item were larger than 1 MiB. Items of 31 bytes give
    // 33825 per piece.
    const std::uint64_t perPiece = std::max<std::uint64_t>(1, (std::uint64_t(1) << 20) / itemBytes);
    // A count of zero skips the loop and succeeds. The last piece is shorter, and the caller's
    // vector is reused from piece to piece.
    for (std::uint64_t first = 0; first < count; first += perPiece) {
        const std::uint64_t n = std::min(perPiece, count - first);
        piece.resize(static_cast<std::size_t>(n * itemBytes));
        input.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (static_cast<std::uint64_t>(input.gcount()) != piece.size())
            return false;
        decode(piece.data(), first, n);
    }
    return true;
}

// Copies a value out byte by byte and moves p past it. memcpy is needed because packed items, such
// as a double at offset 31, are not aligned. Values are taken in the byte order of the machine.
template <class T>
T take(const char*& p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

void denseFailure(const char* reason)
{
    VeskCore::logLine("StereoPointCloud::loadDenseData error: ", reason);
}

} // namespace

std::uint64_t StereoPointCloud::getDenseDataSize() const
{
    // The fixed part is 4 bytes of count, 8 of scale and 24 of origin. Each point adds 12 for the
    // offset, 3 for the colour and 4 for the parent: 10 points take 226 bytes.
    return 36 + 19 * static_cast<std::uint64_t>(mDensificationPositions.cols());
}

// Writes what loadDenseData() reads as layout 3: count, scale, origin, then the offsets, colours
// and parents as three separate sections. The block is assembled in memory and handed over in one
// write.
bool StereoPointCloud::writeDenseData(std::ostream& output, int, int) const
{
    if (!output.good())
        return false;
    const Eigen::Index n = mPositions.cols();
    const Eigen::Index m = mDensificationPositions.cols();
    const QuantisedPositions::Frame frame = QuantisedPositions::frameOf(mPositions);
    const Eigen::Vector3d c = frame.origin;
    const double s = frame.scale;
    // If the points are already held in the frame of the main points, their offsets can be copied
    // bit for bit. Otherwise they are computed again from the full positions.
    const bool sameFrame = mDensificationPositions.frame() == frame;

    // Sized by getDenseDataSize(), so the writes through p below must add up to exactly that
    // number; memcpy would not notice an overrun.
    std::vector<char> block(static_cast<std::size_t>(getDenseDataSize()));
    char* p = block.data();
    auto put = [&p](const void* src, std::size_t bytes) {
        std::memcpy(p, src, bytes);
        p += bytes;
    };
    const std::int32_t m32 = static_cast<std::int32_t>(m);
    put(&m32, 4);
    put(&s, 8);
    put(c.data(), 24);
    // Start of the offsets section. The parallel loop derives each address from it and j, because
    // the moving pointer p could not be shared between threads.
    char* quantised = p;
    if (sameFrame && m > 0)
        std::memcpy(quantised, mDensificationPositions.offsets().data(), static_cast<std::size_t>(12 * m));
    else {
#pragma omp parallel for schedule(static)
        for (Eigen::Index j = 0; j < m; ++j) {
            // An offset is the distance from the origin in units of the scale: with origin 100 and
            // scale 0.5, the coordinate 101 is stored as 2.
            float q[3];
            for (int r = 0; r < 3; ++r)
                q[r] = static_cast<float>((mDensificationPositions(r, j) - c(r)) / s);
            std::memcpy(quantised + 12 * j, q, 12);
        }
    }
    // Both branches wrote through the fixed base, so p is moved past the section here.
    p += 12 * m;
    for (Eigen::Index j = 0; j < m; ++j) {
        std::uint8_t rgb[3] = {0, 0, 0};
        if (j < mDensificationColors.cols())
            for (int r = 0; r < 3; ++r)
                rgb[r] = mDensificationColors(r, j);
        put(rgb, 3);
    }
    // A missing parent is written as 0, which keeps the section at four bytes per point.
    for (Eigen::Index j = 0; j < m; ++j) {
        const std::int32_t parent =
            static_cast<std::size_t>(j) < mDensificationParents.size() ? mDensificationParents[static_cast<std::size_t>(j)] : 0;
        put(&parent, 4);
    }
    output.write(block.data(), static_cast<std::streamsize>(block.size()));
    if (!output.good()) {
        VeskCore::logLine("StereoPointCloud::writeDenseData error: writing the block failed.");
        return false;
    }
    return true;
}

// Reads into local arrays and checks them completely before the cloud's points, colours and
// parents are touched, so a false return leaves those as they were. The stream position has moved
// by then.
bool StereoPointCloud::loadDenseData(std::istream& input, int, int layout)
{
    if (!input.good())
        return false;
    // Layouts 0 and 1 hold one 31-byte record per point, layout 2 holds the same fields as three
    // sections with double positions, and layout 3 holds offsets with their own scale and origin.
    if (layout < 0 || layout > 3) {
        denseFailure("unknown layout");
        return false;
    }
    std::vector<char> head;
    if (!readExactly(input, 4, head)) {
        denseFailure("the block ends early");
        return false;
    }
    const char* hp = head.data();
    const std::int32_t m = take<std::int32_t>(hp);
    if (m < 0) {
        denseFailure("invalid number of densification points");
        return false;
    }
    const std::uint64_t count = static_cast<std::uint64_t>(m);
    // Bytes after the count, formed in 64 bits. For 10 points this is 222 in layout 3 and 310 in
    // the others.
    const std::uint64_t bytes = layout == 3 ? 32 + 19 * count : 31 * count;
    // The arrays are made once the stream is known to hold the block;
    // a stream that cannot tell its length is read whole first.
    std::vector<char> body;
    MemoryBuffer memory;
    std::istream bodyStream(&memory);
    std::istream* source = &input;
    const std::int64_t left = bytesLeft(input);
    // More bytes than needed are fine, since other data may follow the block; fewer end the load
    // before the arrays are allocated.
    if (left >= 0 && static_cast<std::uint64_t>(left) < bytes) {
        denseFailure("the block ends early");
        return false;
    }
    if (left < 0) {
        if (!readExactly(input, bytes, body)) {
            denseFailure("the block ends early");
            return false;
        }
        // From here on body must not change, because bodyStream reads directly from its storage.
        memory.show(body);
        source = &bodyStream;
    }

    // Layout 3 holds the offsets in the frame it names; the older layouts'
    // doubles go into the main points' frame.
    QuantisedPositions::Frame frame = mainFrame();
    Matrix3Xf offsets(3, m);
    Matrix3Xb colors(3, m);
    std::vector<std::int32_t> parents(count);
    // Turns an absolute position into an offset in the main points' frame. It captures frame by
    // reference, but layout 3, which replaces the frame, does not use it.
    auto offset = [&](const char*& p, Eigen::Index j) {
        Eigen::Vector3d x;
        for (int r = 0; r < 3; ++r)
            x(r) = take<double>(p);
        offsets.col(j) = ((x - frame.origin) / frame.scale).cast<float>();
    };
    std::vector<char> piece;
    // Runs a decoder over one section. The decoder advances p itself, so it must consume exactly
    // itemBytes per item, or the following items of the piece would be read from the wrong place.
    auto section = [&](std::size_t itemBytes, auto decode) {
        return readItems(*source, count, itemBytes, piece, [&](const char* p, std::uint64_t first, std::uint64_t n) {
            for (std::uint64_t j = first; j < first + n; ++j)
                decode(p, static_cast<Eigen::Index>(j));
        });
    };
    auto colour = [&](const char*& p, Eigen::Index j) {
        for (int r = 0; r < 3; ++r)
            colors(r, j) = take<std::uint8_t>(p);
    };
    auto parent = [&](const char*& p, Eigen::Index j) { parents[static_cast<std::size_t>(j)] = take<std::int32_t>(p); };
    bool complete = false;
    if (layout <= 1) {
        // The 31 bytes are 24 of position, 3 of colour and 4 of parent; the calls must keep this
        // order.
        complete = section(31, [&](const char*& p, Eigen::Index j) {
            offset(p, j);
            colour(p, j);
            parent(p, j);
        });
    } else if (layout == 2) {
        // The short-circuit && fixes the order of the sections and stops at the first one that
        // cannot be read.
        complete = section(24, offset) && section(3, colour) && section(4, parent);
    } else {
        char head32[32];
        if (!source->read(head32, 32)) {
            denseFailure("the block ends early");
            return false;
        }
        const char* p = head32;
        const double s = take<double>(p);
        double c[3];
        for (double& v : c)
            v = take<double>(p);
        // A NaN or infinity here would spoil every position computed from the offsets, so it is
        // refused before the frame is used.
        if (!std::isfinite(s) || !std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) {
            denseFailure("invalid scale or offset");
            return false;
        }
        frame.origin = Eigen::Vector3d(c[0], c[1], c[2]);
        frame.scale = s;
        // The sections are laid out as the arrays are: read in place.
        static_assert(sizeof(float) == 4 && sizeof(std::int32_t) == 4, "the block's item sizes");
        // The matrices are stored column by column, so x, y, z of a point lie together just as in
        // the block, and each section needs one read without decoding.
        complete = readInto(*source, offsets.data(), 12 * count) && readInto(*source, colors.data(), 3 * count) &&
                   readInto(*source, parents.data(), 4 * count);
    }
    if (!complete) {
        denseFailure("the block ends early");
        return false;
    }

    // Parents name main points as they were saved.
    const std::int64_t mainCount = mMainCountAsSaved >= 0 ? mMainCountAsSaved : mPositions.cols();
    for (std::int32_t parent : parents) {
        // Applies the rule of postLink(), but to the numbering at save time. If 40 of 100 main
        // points were moved on linking, a parent of 80 still passes although 60 main points are
        // left.
        const bool valid = mainCount > 0 ? (parent >= 0 && parent < mainCount) : parent == 0;
        if (!valid) {
            denseFailure("a parent index names no main point");
            return false;
        }
    }
    if (mMainCountAsSaved >= 0) {
        // Linking moved unseen main points into the densification points:
        // they join the saved ones, and every parent is found again among
        // the main points left.
        mMainCountAsSaved = -1;
        // Both sizes are taken before offsets is moved from, as its column count cannot be relied
        // on afterwards.
        const Eigen::Index loaded = offsets.cols();
        const Eigen::Index moved = mDensificationPositions.cols();
        QuantisedPositions joined;
        // The saved points come first and the moved ones after them; the colours below are joined
        // in the same order, so column j of both belongs to one point.
        joined.assign(frame, std::move(offsets));
        joined.append(mDensificationPositions);
        Matrix3Xb joinedColors(3, loaded + moved);
        joinedColors.leftCols(loaded) = colors;
        joinedColors.rightCols(moved) = mDensificationColors;
        mDensificationPositions.swap(joined);
        mDensificationColors.swap(joinedColors);
        // The parents read from the block passed the check but use the old numbering, so they are
        // discarded and searched anew.
        mDensificationParents.clear();
        reindex();
        updateDensificationParents(false);
        return true;
    }
    // Nothing was moved on linking, so the parents are valid as read. The offsets go in together
    // with the frame they were expressed in: the block's own for layout 3, the main points' for
    // the others.
    mDensificationPositions.assign(frame, std::move(offsets));
    mDensificationColors.swap(colors);
    mDensificationParents.swap(parents);
    return true;
}

} // namespace VeskBramor
