/*
 * Fills, transforms, saves and restores a triangle mesh with one atlas of packed colours.
 * generateTexture runs the texture generator, packs the first page's image through
 * setTextureFromImage, then copies vertices and corner indices into the members. The constructor
 * for ready arrays packs its image itself and calls computeNormals when the given normals do not
 * match. load reads a record into local arrays and swaps them in at the end; postLink then
 * rebuilds the normals, which the record lacks. save, load and getStreamingSize share one byte
 * layout and have to change together.
 */
#include "VeskBramor/StereoTexturedMesh.h"

#include "VeskBramor/Texture/TextureGenerator.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ObjectSystems/Stream.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace VeskBramor {

VESK_DEFINE_CLASS_ID(StereoTexturedMesh, "VeskBramor.StereoTexturedMesh");

namespace {

// Compared with squared lengths, so its root, about 1.5e-8, is the length up to which
// computeNormals treats a vector as having no direction.
const double kTinySquared = 2.220446049250313e-16;

// Each argument must be at most 255, since a larger one would carry into the next byte. (1, 2, 3)
// gives 0xFF010203.
std::uint32_t packTexel(unsigned r, unsigned g, unsigned b) { return 0xFF000000u + r * 65536u + g * 256u + b; }

// A count read from the stream: its items fit the bytes left. Otherwise the
// load fails.
bool checkCount(VeskCore::InStream& stream, std::int64_t count, std::uint64_t itemBytes, const char* what)
{
    // A stream that has already failed is refused without a second message, because the count read
    // from it means nothing.
    if (stream.hasError())
        return false;
    // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 100 bytes
    // left and 32 per vertex the limit is 3, so a count of 4 fails. The sign is tested first
    // because a negative count would turn huge in the unsigned cast.
    if (count < 0 || (itemBytes > 0 && static_cast<std::uint64_t>(count) > stream.remaining() / itemBytes)) {
        VESK_ASSERT(false, "Invalid %s count in textured mesh record: %lld.", what, static_cast<long long>(count));
        stream.setError();
        return false;
    }
    return true;
}

} // namespace

StereoTexturedMesh::StereoTexturedMesh() = default;
StereoTexturedMesh::~StereoTexturedMesh() = default;

StereoTexturedMesh::StereoTexturedMesh(const StereoTexturedMesh& other) : VeskCore::Object(other)
{
    *this = other;
}

// Also does the work of the copy constructor. mGenerationSummary is left out, so the target keeps
// its own summary.
StereoTexturedMesh& StereoTexturedMesh::operator=(const StereoTexturedMesh& other)
{
    if (this == &other)
        return *this;
    VeskCore::Object::operator=(other);
    mVertices = other.mVertices;
    mTriangles = other.mTriangles;
    mNormals = other.mNormals;
    mTexCoords = other.mTexCoords;
    mTextureWidth = other.mTextureWidth;
    mTextureHeight = other.mTextureHeight;
    if (other.hasTexture())
        mTexture = other.mTexture;
    else
        mTexture.clear();
    return *this;
}

StereoTexturedMesh::StereoTexturedMesh(const Eigen::MatrixXd& vertices, const IndexColumn& triangles,
                                       const Eigen::MatrixXf& texCoords, const Eigen::MatrixXf& normals,
                                       const MobImage<unsigned char>& image)
    : mVertices(vertices), mTriangles(triangles), mNormals(normals), mTexCoords(texCoords)
{
    const Eigen::Index n = mVertices.cols();
    // Three index rows are the least that make a triangle. The normals are not checked here
    // because a mismatch is repaired at the end.
    VESK_ASSERT(n > 0 && mTexCoords.cols() == n && mTriangles.rows() >= 3, "Invalid input");
    const unsigned planes = image.depth();
    VESK_ASSERT(image.width() > 0 && image.height() > 0 && planes == 3, "Invalid texture data");
    mTextureWidth = image.width();
    mTextureHeight = image.height();
    if (mTextureWidth > 0 && mTextureHeight > 0 && planes > 0 && image.data()) {
        const std::size_t plane = static_cast<std::size_t>(mTextureWidth) * mTextureHeight;
        const unsigned char* p = image.data();
        const std::size_t stride = image.channels();
        mTexture.resize(plane);
        // Planes lie one after another, each plane * stride bytes long, and the first channel of
        // each pixel is taken. In a 4 x 2 image with one channel, plane is 8 and pixel 5 reads
        // bytes 5, 13 and 21. A missing plane falls back to offset 0, the first plane.
        for (std::size_t i = 0; i < plane; ++i) {
            const unsigned r = p[i * stride];
            const unsigned g = p[(planes >= 2 ? plane : 0) * stride + i * stride];
            const unsigned b = p[(planes >= 3 ? 2 * plane : 0) * stride + i * stride];
            mTexture[i] = packTexel(r, g, b);
        }
    } else {
        mTextureWidth = mTextureHeight = 0;
    }
    // Needs mVertices and mTriangles in place, which the initializer list has seen to.
    if (mNormals.cols() != n)
        computeNormals();
}

// The result of generateTexture is dropped here, so a caller learns of an abort or failure from a
// vertex count of zero or from generationSummary.
StereoTexturedMesh::StereoTexturedMesh(const TextureMeshInput& mesh, const CameraList& cameras,
                                       const VeskCore::Settings* settings, const std::atomic<bool>* abortFlag,
                                       const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress)
{
    generateTexture(mesh, cameras, Eigen::MatrixXd(), settings, abortFlag, pauseFlag, progress);
}

StereoTexturedMesh::StereoTexturedMesh(const TextureMeshInput& mesh, const CameraList& cameras,
                                       const Eigen::MatrixXd& texCoords, const VeskCore::Settings* settings,
                                       const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                       VeskCore::ProgressBar* progress)
{
    generateTexture(mesh, cameras, texCoords, settings, abortFlag, pauseFlag, progress);
}

// Sizes and texels are reset together, as save and getStreamingSize derive the texture part of the
// record from both. shrink_to_fit asks for the memory back, which clear alone would keep.
void StereoTexturedMesh::clearTexture()
{
    mTexture.clear();
    mTexture.shrink_to_fit();
    mTextureWidth = mTextureHeight = 0;
}

// Reads three planes of one channel without checking, so the caller must have tested depth and
// channels first, as generateTexture does.
void StereoTexturedMesh::setTextureFromImage(const MobImage<unsigned char>& image)
{
    mTextureWidth = image.width();
    mTextureHeight = image.height();
    const std::size_t plane = static_cast<std::size_t>(mTextureWidth) * mTextureHeight;
    const unsigned char* p = image.data();
    mTexture.resize(plane);
    for (std::size_t i = 0; i < plane; ++i)
        mTexture[i] = packTexel(p[i], p[plane + i], p[2 * plane + i]);
}

bool StereoTexturedMesh::generateTexture(const TextureMeshInput& mesh, const CameraList& cameras,
                                         const Eigen::MatrixXd& texCoords, const VeskCore::Settings* settings,
                                         const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                         VeskCore::ProgressBar* progress)
{
    // Emptied before the first check, so that each early return leaves a mesh without vertices.
    // For the same reason the pointers in the input must not lead to this object's own arrays:
    // they would be empty by the time the generator reads them.
    mVertices.resize(3, 0);
    mNormals.resize(3, 0);
    mTexCoords.resize(2, 0);
    mTriangles.resize(0);
    VESK_CHECK(settings, false, "parameter 'settings' is null!");
    VESK_CHECK(mesh.vertices && mesh.vertexGroups && mesh.visibilityGroups, false, "Error in texture generation");
    std::vector<TexturePage> pages;
    TexturedVertexList vertices;
    {
        // The generator lives only to the end of this block, so vertices, pages and summary are
        // taken out here. The summary is fetched before the abort test, which keeps it available
        // after an aborted run too.
        TextureGenerator generator(settings, cameras, mesh, texCoords, abortFlag, pauseFlag, progress);
        generator.run();
        mGenerationSummary = generator.summary();
        if (generator.isAborted())
            return false;
        vertices = generator.getVertices();
        pages = generator.getPages();
    }
    // setTextureFromImage relies on these conditions: with fewer than three planes its reads would
    // run past the image. The test for an empty page list has to come first because the others
    // look at pages[0].
    const bool ok = !pages.empty() && pages[0].image.width() > 0 && pages[0].image.height() > 0 &&
                    pages[0].image.depth() == 3 && pages[0].image.channels() == 1;
    if (!ok) {
        VESK_FAIL("Error in texture generation");
        // Overrides what the generator reported, so that the summary agrees with the false
        // returned here.
        mGenerationSummary.end(VeskCore::RunSummary::Termination::Failed, "the generator made no texture page");
        clearTexture();
        return false;
    }
    setTextureFromImage(pages[0].image);
    const Eigen::Index n = static_cast<Eigen::Index>(vertices.vertices.size());
    mVertices.resize(3, n);
    mTexCoords.resize(2, n);
    mNormals.resize(3, n);
    // The generator's texel (x, y) holds the colour at atlas position
    // (x / W, y / H); a texture lookup finds texel centres at
    // ((x + 0.5) / W, (y + 0.5) / H).
    const double halfU = 0.5 / mTextureWidth, halfV = 0.5 / mTextureHeight;
    for (Eigen::Index k = 0; k < n; ++k) {
        const TexturedVertex& v = vertices.vertices[static_cast<std::size_t>(k)];
        mVertices.col(k) << v.x, v.y, v.z;
        // The second coordinate is flipped from v up to rows counted from the first. With a 4 x 4
        // atlas the half texel is 0.125, so (0.5, 0.25) becomes (0.625, 0.875). The half texel can
        // push a coordinate at the edge past the atlas, 1.0 to 1.125, hence the limit of 1.
        mTexCoords.col(k) << static_cast<float>(std::min(1.0, v.u + halfU)),
            static_cast<float>(std::min(1.0, 1.0 - v.v + halfV));
        mNormals.col(k) << v.normal[0], v.normal[1], v.normal[2];
    }
    // Counted first so that mTriangles is sized once; two pages with 5 and 7 triangles need 36
    // entries. The corner indices are copied without an offset per page because they point into
    // the one vertex list stored above.
    std::size_t count = 0;
    for (const TexturePage& page : pages)
        count += page.triangles.size();
    mTriangles.resize(static_cast<Eigen::Index>(3 * count));
    Eigen::Index at = 0;
    for (const TexturePage& page : pages)
        for (const TexturedTriangle& t : page.triangles)
            for (int c = 0; c < 3; ++c)
                mTriangles(at++) = static_cast<std::uint32_t>(t.vertices[c]);
    return true;
}

// Undoes packTexel: 0xFF010203 gives 1, 2 and 3 in the three planes, and the top byte is dropped.
// The planes follow each other, the layout that setTextureFromImage reads.
MobImage<unsigned char> StereoTexturedMesh::getTextureImage() const
{
    if (!hasTexture())
        return MobImage<unsigned char>();
    MobImage<unsigned char> image(mTextureWidth, mTextureHeight, 3, 1, 0);
    const std::size_t plane = static_cast<std::size_t>(mTextureWidth) * mTextureHeight;
    unsigned char* p = image.data();
    for (std::size_t i = 0; i < plane; ++i) {
        const std::uint32_t w = mTexture[i];
        p[i] = static_cast<unsigned char>((w >> 16) & 0xFF);
        p[plane + i] = static_cast<unsigned char>((w >> 8) & 0xFF);
        p[2 * plane + i] = static_cast<unsigned char>(w & 0xFF);
    }
    return image;
}

void StereoTexturedMesh::transform(const Eigen::Matrix4d& M)
{
    for (Eigen::Index i = 0; i < mVertices.cols(); ++i) {
        // Dividing by the fourth component lets projective matrices work too; for an affine matrix
        // it is 1 and changes nothing.
        const Eigen::Vector4d h = M * mVertices.col(i).homogeneous();
        mVertices.col(i) = h.head<3>() / h(3);
    }
    if (mNormals.cols() > 0) {
        // The inverse transpose keeps normals perpendicular to the surface under uneven scaling.
        // Doubling x turns the direction (1, 1, 0) into (0.5, 1, 0), where the plain matrix would
        // give (2, 1, 0). The upper 3 x 3 part has to be invertible.
        const Eigen::Matrix3f N = M.topLeftCorner<3, 3>().inverse().transpose().cast<float>();
        // Eigen evaluates a matrix product into a temporary before assigning, so mNormals can
        // stand on both sides.
        mNormals = N * mNormals;
        mNormals.colwise().normalize();
    }
}

void StereoTexturedMesh::computeNormals()
{
    const Eigen::Index n = mVertices.cols();
    mNormals = Eigen::MatrixXf::Zero(3, n);
    // The bound f + 2 leaves out one or two trailing indices that do not make a triangle. A
    // triangle naming a vertex that does not exist is skipped instead of read.
    for (Eigen::Index f = 0; f + 2 < mTriangles.rows(); f += 3) {
        const std::uint32_t a = mTriangles(f), b = mTriangles(f + 1), c = mTriangles(f + 2);
        if (a >= n || b >= n || c >= n)
            continue;
        const Eigen::Vector3d p0 = mVertices.col(a);
        const Eigen::Vector3d nf = (Eigen::Vector3d(mVertices.col(b)) - p0).cross(Eigen::Vector3d(mVertices.col(c)) - p0);
        const double sq = nf.squaredNorm();
        // The cross product is twice the triangle's area long. Legs of 1e-4 at a right angle give
        // length 1e-8 and square 1e-16, so such a triangle adds nothing. Written as a negation,
        // the test also drops NaN.
        if (!(sq > kTinySquared))
            continue;
        const double len = std::sqrt(sq);
        for (int r = 0; r < 3; ++r) {
            const float u = static_cast<float>(nf(r) / len);
            mNormals(r, a) += u;
            mNormals(r, b) += u;
            mNormals(r, c) += u;
        }
    }
    for (Eigen::Index k = 0; k < n; ++k) {
        const float sq = mNormals.col(k).squaredNorm();
        // Normals of opposite triangles can cancel out; such a sum is left as it is rather than
        // divided by almost zero.
        if (sq > static_cast<float>(kTinySquared))
            mNormals.col(k) /= std::sqrt(sq);
    }
}

// ------------------------------------------------------------ object record

std::int64_t StereoTexturedMesh::getStreamingSize(const std::string& version) const
{
    // The fixed 32 bytes are four 64-bit numbers: vertex count, index count, width and height. A
    // vertex takes 32 more, three doubles and two floats. With 4 vertices, 2 triangles and a 2 x 2
    // atlas that is 32 + 128 + 24 + 16 = 200 bytes on top of the base part.
    return Object::getStreamingSize(version) + 32 + 32 * static_cast<std::int64_t>(mVertices.cols()) +
           4 * static_cast<std::int64_t>(mTriangles.rows()) +
           (hasTexture() ? 4 * static_cast<std::int64_t>(mTextureWidth) * mTextureHeight : 0);
}

void StereoTexturedMesh::load(VeskCore::InStream& stream)
{
    // Taken before the base class reads, because the size checked at the end includes the base
    // part.
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    if (stream.hasError())
        return;
    std::int64_t count = 0;
    stream.read(count);
    // The low 32 bits are taken as a signed number, so 0x80000000 and above turn negative and
    // checkCount refuses them.
    const std::int32_t n = static_cast<std::int32_t>(count & 0xFFFFFFFF);
    if (!checkCount(stream, n, 32, "vertex"))
        return;
    Eigen::MatrixXd vertices(3, n);
    Eigen::MatrixXf texCoords(2, n);
    for (std::int32_t k = 0; k < n; ++k) {
        double p[3] = {0, 0, 0};
        float uv[2] = {0, 0};
        stream.read(3, p);
        stream.read(2, uv);
        vertices.col(k) << p[0], p[1], p[2];
        texCoords.col(k) << uv[0], uv[1];
    }
    stream.read(count);
    const std::int32_t indexCount = static_cast<std::int32_t>(count & 0xFFFFFFFF);
    if (!checkCount(stream, indexCount, 4, "index"))
        return;
    IndexColumn triangles(indexCount);
    stream.read(indexCount, triangles.data());
    if (stream.hasError())
        return;
    // Indices run from 0 to n - 1: with 4 vertices an index of 4 fails the load. Code such as save
    // and export uses them later without testing again.
    for (std::int32_t i = 0; i < indexCount; ++i)
        if (triangles(i) >= static_cast<std::uint32_t>(n)) {
            VESK_ASSERT(false, "Invalid vertex index in textured mesh record: %u.", triangles(i));
            stream.setError();
            return;
        }
    std::int64_t w = 0, h = 0;
    stream.read(w);
    stream.read(h);
    const std::uint32_t width = static_cast<std::uint32_t>(w & 0xFFFFFFFF);
    const std::uint32_t height = static_cast<std::uint32_t>(h & 0xFFFFFFFF);
    const std::uint64_t texels = static_cast<std::uint64_t>(width) * height;
    if (stream.hasError() || texels > stream.remaining() / 4) {
        // The condition holds when the stream had already failed, so the message is raised only
        // for a size that does not fit.
        VESK_ASSERT(stream.hasError(), "Invalid texture size in textured mesh record: %u x %u.", width, height);
        stream.setError();
        return;
    }
    std::vector<std::uint32_t> texture(static_cast<std::size_t>(texels));
    if (texels > 0 && texels <= 0x7FFFFFFF)
        stream.read(static_cast<std::int32_t>(texels), texture.data());
    if (stream.hasError())
        return;
    // Nothing above has touched these members, so a load that fails earlier leaves the mesh's own
    // arrays as they were.
    mVertices.swap(vertices);
    mTexCoords.swap(texCoords);
    mTriangles.swap(triangles);
    mTexture.swap(texture);
    mTextureWidth = width;
    mTextureHeight = height;
    // Old normals would belong to other vertices. They stay empty until postLink runs.
    mNormals.resize(3, 0);
    stream.checkLoadedSize(start, getClassId(), getStreamingSize(version));
}

void StereoTexturedMesh::link(VeskCore::InStream&) {}

void StereoTexturedMesh::postLink() { computeNormals(); }

void StereoTexturedMesh::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    const Eigen::Index n = mVertices.cols();
    stream.write(static_cast<std::int64_t>(n));
    for (Eigen::Index k = 0; k < n; ++k) {
        const double p[3] = {mVertices(0, k), mVertices(1, k), mVertices(2, k)};
        // A vertex without a texture coordinate is written as (0, 0), which keeps the record at 32
        // bytes per vertex as load expects.
        float uv[2] = {0, 0};
        if (k < mTexCoords.cols())
            uv[0] = mTexCoords(0, k), uv[1] = mTexCoords(1, k);
        stream.write(3, p);
        stream.write(2, uv);
    }
    stream.write(static_cast<std::int64_t>(mTriangles.rows()));
    stream.write(static_cast<std::int32_t>(mTriangles.rows()), mTriangles.data());
    // Without a texture both sizes are written as 0 and no texels follow, matching the term that
    // getStreamingSize leaves out.
    const bool texture = hasTexture();
    stream.write(static_cast<std::int64_t>(texture ? mTextureWidth : 0));
    stream.write(static_cast<std::int64_t>(texture ? mTextureHeight : 0));
    if (texture)
        stream.write(static_cast<std::int32_t>(mTexture.size()), mTexture.data());
    stream.checkSavedSize(start, getStreamingSize(stream.getVersion()));
}

} // namespace VeskBramor
