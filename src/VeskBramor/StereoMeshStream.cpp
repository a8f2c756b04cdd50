// The dense mesh's object-stream record, versions "Pelvar_0400" to the
// newest: float32 coordinates and per-vertex lists of camera ids before
// "Pelvar_0406"/"Pelvar_0408", shared groups with 32-bit camera ids and
// vertex group indices from "Pelvar_0408", 16-bit camera indices from
// "Pelvar_0417".
#include "VeskBramor/StereoMesh.h"

#include "VeskBramor/CameraListStream.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ObjectSystems/Stream.h"

#include <unordered_map>

namespace VeskBramor {

namespace {

// Stores the dense mesh as one versioned record and rebuilds it in stages. Loading fills the
// arrays first, then link resolves the cameras, and postLink derives the normals and drops
// visibility that does not fit the vertices. Saving expects the cameras to be registered with the
// stream and writes the fields in the order load reads them. Counts read here are checked against
// the bytes left before they size an array, and a failed load can leave the mesh partly filled.
// The size calculation must change together with load and save, as both check their byte count
// against it. Versions compare as text, which orders them correctly while their digits keep the
// same width.
bool since(const std::string& version, const char* tag) { return version.compare(tag) >= 0; }

// A count read from the stream: not negative, and that many items of the
// given size fit the bytes left. Otherwise the load is failed.
bool checkCount(VeskCore::InStream& stream, std::int64_t count, std::uint64_t itemBytes, const char* what)
{
    if (stream.hasError())
        return false;
    // The sign is tested first, because a negative count would turn huge in the unsigned product.
    // Callers pass counts within 32 bits, so the product cannot overflow.
    if (count < 0 || static_cast<std::uint64_t>(count) * itemBytes > stream.remaining()) {
        VESK_ASSERT(false, "Invalid %s count in dense mesh record: %lld.", what, static_cast<long long>(count));
        stream.setError();
        return false;
    }
    return true;
}

// Low 32 bits of a stored 64-bit count, as a signed count.
std::int64_t lowCount(std::int64_t stored) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(stored)); }

} // namespace

std::int64_t StereoMesh::getStreamingSize(const std::string& version) const
{
    const std::int64_t n = mVertices.cols();
    const std::int64_t t = mTriangles.size();
    const bool groups16 = since(version, "Pelvar_0417");
    // The 16 bytes are the two 64-bit counts, and t counts indices, not triangles. A tetrahedron
    // has n = 4 and t = 12: 16 + 12 + 48 = 76 bytes, plus 96 for double coordinates, gives 172
    // beyond the base class.
    std::int64_t size = Object::getStreamingSize(version) + 16 + 3 * n + 4 * t;
    size += since(version, "Pelvar_0406") ? 24 * n : 12 * n;
    // Each group costs 4 bytes for its own entry count, even when empty; the entries are added in
    // the loop below.
    size += 8 + 4 * static_cast<std::int64_t>(mCameras.size()) + 4 * static_cast<std::int64_t>(mVisibilityGroups.size());
    for (const VisibilityGroup& g : mVisibilityGroups)
        size += (groups16 ? 2 : 4) * static_cast<std::int64_t>(g.size());
    if (since(version, "Pelvar_0408"))
        size += 4 + 4 * static_cast<std::int64_t>(mVertexGroups.size());
    return size;
}

void StereoMesh::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string v = stream.getVersion();
    Object::load(stream);
    if (stream.hasError())
        return;
    const bool doubles = since(v, "Pelvar_0406");
    const bool shared = since(v, "Pelvar_0408");
    const bool indices16 = since(v, "Pelvar_0417");

    std::int64_t stored = 0;
    stream.read(stored);
    // Only the low half is used: a stored 4294967301 (2^32 + 5) gives 5, while 2147483648 turns
    // negative and is refused by checkCount.
    const std::int64_t n = lowCount(stored);
    // A vertex takes three coordinates and three colour bytes: 3 * 8 + 3 = 27 with doubles, 3 * 4
    // + 3 = 15 with floats.
    if (!checkCount(stream, n, doubles ? 27 : 15, "vertex"))
        return;
    mVertices.resize(3, n);
    mColors.resize(3, n);
    // Reads are not tested per vertex: the zeroed buffers keep the values defined, and the next
    // checkCount stops the load if the stream has failed.
    for (Eigen::Index i = 0; i < n; ++i) {
        if (doubles) {
            double p[3] = {0, 0, 0};
            stream.read(3, p);
            mVertices.col(i) << p[0], p[1], p[2];
        } else {
            float p[3] = {0, 0, 0};
            stream.read(3, p);
            mVertices.col(i) << p[0], p[1], p[2];
        }
        std::uint8_t c[3] = {0, 0, 0};
        stream.read(3, c);
        mColors.col(i) << c[0], c[1], c[2];
    }

    stored = 0;
    stream.read(stored);
    const std::int64_t t = lowCount(stored);
    if (!checkCount(stream, t, 4, "triangle index"))
        return;
    mTriangles.resize(t);
    if (t > 0)
        stream.read(static_cast<std::int32_t>(t), mTriangles.data());
    if (stream.hasError())
        return;
    // Later steps use these indices to address vertices directly, so one out of range fails the
    // whole load. With n = 0 any index at all is refused.
    for (Eigen::Index i = 0; i < t; ++i) {
        if (mTriangles(i) >= static_cast<std::uint64_t>(n)) {
            VESK_ASSERT(false, "Invalid triangle index in dense mesh record: %u of %lld vertices.", mTriangles(i),
                        static_cast<long long>(n));
            stream.setError();
            return;
        }
    }

    std::vector<std::uint32_t> ids;
    if (!readCameraList(stream, mCameras, "dense mesh", &ids))
        return;
    const std::int32_t k = static_cast<std::int32_t>(mCameras.size());
    // Camera object id -> list position (a repeated id: the later wins).
    std::unordered_map<std::uint32_t, std::uint16_t> position;
    // Older records name cameras by object id, whereas the groups in memory hold 16-bit positions
    // in mCameras; this map converts one to the other.
    for (std::size_t c = 0; c < ids.size(); ++c)
        position[ids[c]] = static_cast<std::uint16_t>(c);
    auto translate = [&](std::uint32_t id) -> std::uint16_t {
        const auto it = position.find(id);
        return it == position.end() ? 0 : it->second;
    };

    std::int32_t g = 0;
    stream.read(g);
    // Four bytes is the least a group can take, its entry count alone; the entries are checked
    // group by group below.
    if (!checkCount(stream, g, 4, "visibility group"))
        return;
    mVisibilityGroups.assign(static_cast<std::size_t>(g), VisibilityGroup());
    mVertexGroups.clear();
    for (std::int32_t i = 0; i < g; ++i) {
        std::int32_t count = 0;
        stream.read(count);
        if (!checkCount(stream, count, indices16 ? 2 : 4, "visibility entry"))
            return;
        VisibilityGroup& group = mVisibilityGroups[static_cast<std::size_t>(i)];
        group.resize(static_cast<std::size_t>(count));
        if (indices16) {
            stream.read(count, group.data());
            for (std::uint16_t e : group) {
                if (e >= static_cast<std::uint32_t>(k)) {
                    VESK_ASSERT(false, "Invalid camera index in dense mesh record: %u of %d cameras.", e, k);
                    stream.setError();
                    return;
                }
            }
        } else {
            for (std::uint16_t& e : group) {
                std::uint32_t id = 0;
                stream.read(id);
                e = translate(id);
            }
        }
        // Before shared groups the record holds one list per vertex, so list i simply becomes the
        // group of vertex i.
        if (!shared)
            mVertexGroups.push_back(i);
    }

    if (shared) {
        std::int32_t m = 0;
        stream.read(m);
        if (!checkCount(stream, m, 4, "vertex group index"))
            return;
        mVertexGroups.resize(static_cast<std::size_t>(m));
        stream.read(m, mVertexGroups.data());
        for (std::int32_t& index : mVertexGroups) {
            // An index of -1 means the vertex has no group. Other values outside the group list
            // are reset to -1 and the load goes on, unlike a bad triangle index, since a vertex
            // can do without visibility.
            if (index != -1 && static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(g)) {
                VESK_ASSERT(false, "Wrong Camera Visibility group");
                index = -1;
            }
        }
    }
    if (stream.hasError())
        return;
    // The size is computed from the arrays just filled, using the record's version rather than the
    // newest, so it matches the layout that was read.
    stream.checkLoadedSize(start, getClassId(), getStreamingSize(v));
}

// Until this has run, the camera list is unresolved; load therefore uses only its length.
void StereoMesh::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    resolveCameraList(stream, mCameras);
}

void StereoMesh::postLink()
{
    Object::postLink();
    computeNormals();
    // Visibility is looked up by vertex number, so a list of another length cannot be matched to
    // the vertices and is dropped whole.
    if (mVertexGroups.size() != static_cast<std::size_t>(mVertices.cols()))
        clearVisibility();
}

bool StereoMesh::registerObjects(VeskCore::OutStream& stream)
{
    // When the base class declines, the cameras are not registered either and the caller gets
    // false.
    if (!Object::registerObjects(stream))
        return false;
    registerCameraList(stream, mCameras);
    return true;
}

void StereoMesh::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    const Eigen::Index n = mVertices.cols();
    stream.write(static_cast<std::int64_t>(n));
    const bool colours = mColors.cols() == n;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double p[3] = {mVertices(0, i), mVertices(1, i), mVertices(2, i)};
        stream.write(3, p);
        // A mesh without one colour per vertex is stored white.
        const std::uint8_t c[3] = {colours ? mColors(0, i) : std::uint8_t(255), colours ? mColors(1, i) : std::uint8_t(255),
                                   colours ? mColors(2, i) : std::uint8_t(255)};
        stream.write(3, c);
    }
    // The count is written with 64 bits although the array call below takes 32; load mirrors this
    // by reading 64 bits and keeping the low half.
    stream.write(static_cast<std::int64_t>(mTriangles.size()));
    stream.write(static_cast<std::int32_t>(mTriangles.size()), mTriangles.data());
    writeCameraList(stream, mCameras);
    stream.write(static_cast<std::int32_t>(mVisibilityGroups.size()));
    for (const VisibilityGroup& group : mVisibilityGroups) {
        stream.write(static_cast<std::int32_t>(group.size()));
        // Entries go out as 16-bit positions in mCameras, so the camera order written above gives
        // them their meaning.
        stream.write(static_cast<std::int32_t>(group.size()), group.data());
    }
    stream.write(static_cast<std::int32_t>(mVertexGroups.size()));
    stream.write(static_cast<std::int32_t>(mVertexGroups.size()), mVertexGroups.data());
    stream.checkSavedSize(start, getStreamingSize(stream.getVersion()));
}

} // namespace VeskBramor
