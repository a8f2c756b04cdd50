// The tetrahedralization's cache file and its PLY exports.
#include "edge-preserving-meshing/Triangulation.h"

#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/CheckedOutput.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace VeskQuillon {

namespace {

// Little-endian reads from a byte block that never pass its end.
class ByteReader {
public:
    // Keeps a reference, so the string must outlive the reader and stay unchanged.
    explicit ByteReader(const std::string& bytes) : mBytes(bytes) {}
    template <class T>
    bool get(T& v)
    {
        // mPos never passes the size, so the subtraction cannot wrap. On failure v and the
        // position are left as they were.
        if (mBytes.size() - mPos < sizeof(T))
            return false;
        // memcpy copes with values at unaligned offsets, which occur after the one-byte side
        // counts.
        std::memcpy(&v, mBytes.data() + mPos, sizeof(T));
        mPos += sizeof(T);
        return true;
    }
    std::size_t remaining() const { return mBytes.size() - mPos; }

private:
    const std::string& mBytes;
    std::size_t mPos = 0;
};

// An empty file still counts as read; the caller then fails on its first get.
bool readWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The properties declared here must match the bytes the two writers below produce: 15 for a vertex
// (three floats, three colour bytes) and 13 for a triangle (a length byte, three 32-bit indices).
void writePlyHeader(VeskCore::CheckedOutput& out, std::size_t vertices, std::size_t faces)
{
    out.text("ply\nformat binary_little_endian 1.0\nelement vertex ");
    out.integer(static_cast<long long>(vertices));
    out.text("\nproperty float x\nproperty float y\nproperty float z\n"
             "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face ");
    out.integer(static_cast<long long>(faces));
    out.text("\nproperty list uchar int vertex_indices\nend_header\n");
}

void writePlyVertex(VeskCore::CheckedOutput& out, const Eigen::Vector3d& p, const std::uint8_t rgb[3])
{
    const float xyz[3] = {float(p(0)), float(p(1)), float(p(2))};
    out.bytes(xyz, sizeof xyz);
    out.bytes(rgb, 3);
}

void writePlyTriangle(VeskCore::CheckedOutput& out, std::int32_t a, std::int32_t b, std::int32_t c)
{
    const std::uint8_t three = 3;
    const std::int32_t abc[3] = {a, b, c};
    out.value(three);
    out.bytes(abc, sizeof abc);
}

constexpr std::uint8_t kGrey[3] = {180, 180, 180};

} // namespace

// Writes the layout that read expects: key, tetrahedron count, four indices per tetrahedron, face
// count, then for each face a side-count byte and two integers per side. One tetrahedron with four
// one-sided faces takes 4 + 4 + 16 + 4 + 4 * 9 = 64 bytes. Changing this order or a width means
// changing read as well.
bool Triangulation::write(const std::string& basePath, std::int32_t key) const
{
    VeskCore::CheckedOutput out;
    if (!out.open(basePath + ".dat"))
        return false;
    out.value(key);
    out.value(static_cast<std::int32_t>(mTetrahedra.size()));
    for (const Tetrahedron& t : mTetrahedra) {
        const std::int32_t v[4] = {t[0], t[1], t[2], t[3]};
        out.bytes(v, sizeof v);
    }
    out.value(static_cast<std::int32_t>(mFaces.size()));
    for (const Face& f : mFaces) {
        const std::uint8_t n = static_cast<std::uint8_t>(f.getSideInfoCount());
        out.value(n);
        for (int s = 0; s < n; ++s) {
            const std::int32_t side[2] = {f.getTetrahedronIdx(s), f.getTriangleIdx(s)};
            out.bytes(side, sizeof side);
        }
    }
    // The single writes are not tested one by one; the result of finish stands for the whole file.
    return out.finish();
}

// Decodes into local vectors and moves them into the members after the last check, so each early
// return leaves the triangulation as clear left it.
bool Triangulation::read(const std::string& basePath, std::int32_t key, int vertexCount)
{
    clear();
    std::string bytes;
    if (!readWholeFile(basePath + ".dat", bytes))
        return false;
    ByteReader in(bytes);
    std::int32_t storedKey = 0, T = 0, F = 0;
    // A tetrahedron takes 16 bytes, so 100 remaining bytes allow at most 6. This stops a damaged
    // count from causing a huge allocation and guarantees that the index reads in the loop below
    // succeed, which is why their results are ignored.
    if (!in.get(storedKey) || storedKey != key || !in.get(T) || T < 0 ||
        static_cast<std::size_t>(T) > in.remaining() / 16)
        return false;
    const auto vertexFits = [&](std::int32_t v) { return v >= 0 && (vertexCount < 0 || v < vertexCount); };
    std::vector<Tetrahedron> tetrahedra(static_cast<std::size_t>(T));
    for (Tetrahedron& t : tetrahedra) {
        std::int32_t v[4] = {0, 0, 0, 0};
        for (std::int32_t& x : v)
            in.get(x);
        // Only the fourth index may be -1, the form of an infinite tetrahedron.
        if (!vertexFits(v[0]) || !vertexFits(v[1]) || !vertexFits(v[2]) || (v[3] != -1 && !vertexFits(v[3])))
            return false;
        t = Tetrahedron(v[0], v[1], v[2], v[3]);
    }
    // A face takes at least its count byte, so more faces than remaining bytes is impossible. The
    // reads inside the loop are still checked, because sides need further bytes.
    if (!in.get(F) || F < 0 || static_cast<std::size_t>(F) > in.remaining())
        return false;
    std::vector<Face> faces(static_cast<std::size_t>(F));
    for (Face& f : faces) {
        std::uint8_t n = 0;
        if (!in.get(n) || n > 2)
            return false;
        for (int s = 0; s < n; ++s) {
            std::int32_t tet = 0, tri = 0;
            // Besides the ranges, this rejects a side that names triangle 1, 2 or 3 of an infinite
            // tetrahedron, which has just triangle 0.
            if (!in.get(tet) || !in.get(tri) || tet < 0 || tet >= T || tri < 0 || tri > 3 ||
                (tri != 0 && tetrahedra[std::size_t(tet)].isInfinite()))
                return false;
            f.pushSideInfo(tet, tri);
        }
    }
    // Leftover bytes mean that the counts do not describe this file.
    if (in.remaining() != 0)
        return false;
    mTetrahedra = std::move(tetrahedra);
    mFaces = std::move(faces);
    return true;
}

bool Triangulation::exportSurface(const std::string& basePath, const Eigen::Matrix3Xd& positions) const
{
    // A boundary face has one side, or one finite and one infinite side.
    const auto finiteSide = [&](const Face& f) {
        if (f.getSideInfoCount() == 1)
            return 0;
        if (f.getSideInfoCount() == 2) {
            const bool inf0 = getTetrahedron(f, 0).isInfinite();
            const bool inf1 = getTetrahedron(f, 1).isInfinite();
            if (inf0 != inf1)
                return inf0 ? 1 : 0;
        }
        // Reached for interior faces, for faces between two infinite tetrahedra and for faces
        // without sides; -1 leaves them out.
        return -1;
    };
    // The header states the number of faces ahead of the data, so they are counted in a first pass
    // with the same test as the writing pass.
    std::size_t count = 0;
    for (const Face& f : mFaces)
        if (finiteSide(f) >= 0)
            ++count;
    if (count == 0)
        return true;
    VeskCore::CheckedOutput out;
    VESK_CHECK(out.open(basePath + ".ply"), false, "Triangulation::exportSurface - Invalid file.");
    writePlyHeader(out, static_cast<std::size_t>(positions.cols()), count);
    // All positions are written, used or not, so that the triangles can keep the original vertex
    // indices.
    for (Eigen::Index i = 0; i < positions.cols(); ++i)
        writePlyVertex(out, positions.col(i), kGrey);
    for (const Face& f : mFaces) {
        const int side = finiteSide(f);
        if (side < 0)
            continue;
        // Taking the triangle from the finite side gives it that tetrahedron's orientation, not
        // the reversed one of the infinite neighbour.
        const Triangle t = getTetrahedron(f, side).getTriangle(f.getTriangleIdx(side));
        writePlyTriangle(out, t[0], t[1], t[2]);
    }
    VESK_CHECK(out.finish(), false, "Triangulation::exportSurface - Write failed.");
    return true;
}

// Gives every selected tetrahedron its own four vertices, so neighbours can differ in colour. Left
// out are infinite tetrahedra, those whose colour index is outside the table, and those whose edge
// lengths sum to zero because all corners coincide.
bool Triangulation::exportTetrahedra(const std::string& basePath, const Eigen::Matrix3Xd& positions,
                                     const std::vector<int>& colourIndices, const Eigen::MatrixXi& colours) const
{
    VESK_CHECK(colourIndices.empty() || colourIndices.size() == mTetrahedra.size(), false,
               "Triangulation::exportTetrahedra - Invalid colors.");
    // Remembers the choice so that the count in the header and the vertices written later agree.
    std::vector<bool> selected(mTetrahedra.size(), false);
    std::size_t count = 0;
    for (std::size_t i = 0; i < mTetrahedra.size(); ++i) {
        const Tetrahedron& t = mTetrahedra[i];
        if (!colourIndices.empty() && (colourIndices[i] < 0 || colourIndices[i] >= colours.cols()))
            continue;
        // A NaN sum counts as not zero.
        if (t.isInfinite() || t.computeSumLengthSides(positions) == 0.0)
            continue;
        selected[i] = true;
        ++count;
    }
    if (count == 0)
        return true;
    VeskCore::CheckedOutput out;
    VESK_CHECK(out.open(basePath + ".ply"), false, "Triangulation::exportTetrahedra - Invalid file.");
    writePlyHeader(out, 4 * count, 4 * count);
    for (std::size_t i = 0; i < mTetrahedra.size(); ++i) {
        if (!selected[i])
            continue;
        std::uint8_t rgb[3] = {kGrey[0], kGrey[1], kGrey[2]};
        // A table with fewer than three rows leaves the solid grey. The mask keeps the low byte,
        // so a value of 300 is written as 44.
        if (!colourIndices.empty() && colours.rows() >= 3)
            for (int c = 0; c < 3; ++c)
                rgb[c] = static_cast<std::uint8_t>(colours(c, colourIndices[i]) & 0xFF);
        // Vertices go out in local order 0 to 3, which lets the corner numbers below act as
        // offsets from base.
        for (int k = 0; k < 4; ++k)
            writePlyVertex(out, positions.col(mTetrahedra[i][k]), rgb);
    }
    // n counts the written tetrahedra, not their places in mTetrahedra: the third one written has
    // base 8 and uses vertices 8 to 11.
    for (std::size_t n = 0; n < count; ++n) {
        const std::int32_t base = static_cast<std::int32_t>(4 * n);
        for (const auto& c : Tetrahedron::kCorners)
            writePlyTriangle(out, base + c[0], base + c[1], base + c[2]);
    }
    VESK_CHECK(out.finish(), false, "Triangulation::exportTetrahedra - Write failed.");
    return true;
}

} // namespace VeskQuillon
