// U3D and 3-D PDF. The scene content is pinned
// with a recording encoder; the files our encoder writes are read back by a
// small decoder written here from ECMA-363's block layouts (apart from the
// encoder: it walks the blocks by their headers and parses the data of each
// block type it knows); the PDF is checked with qpdf, pdfinfo and pikepdf.
#include "VeskIO/MeshWriter.h"
#include "VeskIO/U3DScene.h"

#include "DozuViD/PhotoFile.h"
#include "FormatFixtures.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace {

using VeskIO::MeshWriter;
using VeskIO::U3DScene;
using VeskTest::LogCapture;
using VeskTest::TempFolder;

// Takes the encoder's place so that a test can look at the scene before it becomes bytes. It
// writes no file and reports success, and it keeps its own copy of the scene, which stays usable
// after the write has returned.
class RecordingEncoder : public VeskIO::U3DEncoder {
public:
    bool write(const U3DScene& scene, const std::string&) override
    {
        recorded = scene;
        ++calls;
        return true;
    }
    U3DScene recorded;
    int calls = 0;
};

// ---- The test decoder (ECMA-363, 1st edition; no-compression profile) ----

struct Reader {
    // The whole file, held by reference, so the string must outlive the reader. The two offsets
    // below count from the start of the file, not of the block.
    const std::string& b;
    std::size_t at;
    std::size_t end;
    // Turns false at the first read that does not fit and is not set back, so a caller can read a
    // whole block and check once at the end.
    bool ok = true;
    // Copies the bytes as they lie, which suits offsets that are not aligned for T. U3D is
    // little-endian, so this relies on a little-endian machine. A read past the end gives zero and
    // does not move the offset.
    template <class T>
    T get()
    {
        T v{};
        if (at + sizeof(T) > end) {
            ok = false;
            return v;
        }
        std::memcpy(&v, b.data() + at, sizeof(T));
        at += sizeof(T);
        return v;
    }
    // A 16-bit length and then the characters, without a closing null: "Camera1" takes 2 + 7 = 9
    // bytes. If the length itself does not fit, it reads as 0 and the result is empty.
    std::string string()
    {
        const auto n = get<std::uint16_t>();
        if (at + n > end) {
            ok = false;
            return {};
        }
        std::string s = b.substr(at, n);
        at += n;
        return s;
    }
    // Also used with the result dropped, to step over values that are not checked.
    std::vector<float> floats(int n)
    {
        std::vector<float> v(n);
        for (float& f : v)
            f = get<float>();
        return v;
    }
};

// With several parents, the last one read is kept. The transform is stored column by column, so
// its translation is at indexes 12 to 14.
struct DecodedNode {
    std::uint32_t type;
    std::string parent;
    std::vector<float> transform;
    std::string resource;
};

// All that the decoder keeps of one file. A later block of the same type overwrites most fields,
// while the shader names, the position indexes and the block order grow. The counts of positions,
// normals and colours are shared by meshes and point sets.
struct Decoded {
    std::uint32_t profile = 0;
    std::uint32_t declarationSize = 0;
    std::uint64_t fileSize = 0;
    std::map<std::string, DecodedNode> nodes;
    std::vector<std::string> shadingOf; // shader names of the model's shading modifier
    std::vector<float> view;            // near, far, projection, width, height
    std::uint8_t lightType = 0;
    std::vector<float> light;           // colour, attenuation, spot angle, intensity
    std::vector<float> material;        // ambient, diffuse, specular, emissive, reflectivity, opacity
    std::uint32_t shaderChannels = 0;
    std::string shaderTexture;
    std::uint32_t textureWidth = 0, textureHeight = 0;
    std::string png;
    std::uint32_t faces = 0, positions = 0, normals = 0, colors = 0, texCoords = 0;
    std::vector<float> basePositions;
    std::vector<std::uint32_t> positionIndexes;
    std::vector<float> points; // decoded point-set positions
    std::vector<std::string> blockOrder;
    std::string error;
};

// Declared ahead because the two functions call each other: a modifier chain holds further blocks
// in its data.
void decodeBlock(const std::string& b, std::size_t at, Decoded& d);

// Walks blocks from at to end.
void decodeBlocks(const std::string& b, std::size_t at, std::size_t end, Decoded& d)
{
    // A block header is 12 bytes: the type, the data size and the metadata size. The loop ends
    // when less than a header is left or when a block has reported an error.
    while (at + 12 <= end && d.error.empty()) {
        std::uint32_t type, size, meta;
        std::memcpy(&type, b.data() + at, 4);
        std::memcpy(&size, b.data() + at + 4, 4);
        std::memcpy(&meta, b.data() + at + 8, 4);
        // The sizes leave out the padding that fills data and metadata up to multiples of 4. A
        // block with 13 bytes of data and no metadata takes 12 + 16 + 0 = 28 bytes.
        const std::size_t next = at + 12 + (size + 3) / 4 * 4 + (meta + 3) / 4 * 4;
        if (next > end) {
            d.error = "block beyond the file";
            return;
        }
        decodeBlock(b, at, d);
        // The step comes from the header and not from how far the data was read, so types that are
        // unknown or read in part do not upset the walk.
        at = next;
    }
}

// Reads the data of one block into d. Each read moves the offset, so the calls must follow the
// order of the fields in the block, including those whose value is dropped. Types without a case
// leave just their name in the block order.
void decodeBlock(const std::string& b, std::size_t at, Decoded& d)
{
    std::uint32_t type, size;
    std::memcpy(&type, b.data() + at, 4);
    std::memcpy(&size, b.data() + at + 4, 4);
    // Ends at the data size without the padding, so reading into the padding counts as an error.
    Reader r{b, at + 12, at + 12 + size};
    char name[16];
    std::snprintf(name, sizeof name, "%08X", type);
    // Entered before the data is read, so a modifier chain comes ahead of the blocks inside it.
    d.blockOrder.push_back(name);
    // Reads the part that the three node types share: name, parent count, and for each parent its
    // name and 16 floats. It moves the reader it captured, so what follows continues after the
    // last parent.
    auto nodeHeader = [&](DecodedNode& n) {
        n.type = type;
        const std::string nodeName = r.string();
        const std::uint32_t parents = r.get<std::uint32_t>();
        for (std::uint32_t i = 0; i < parents; ++i) {
            n.parent = r.string();
            n.transform = r.floats(16);
        }
        return nodeName;
    };
    switch (type) {
    // The file header. Its type is the characters U, 3, D and null read as a little-endian number.
    case 0x00443355: {
        r.get<std::int16_t>();
        r.get<std::int16_t>();
        d.profile = r.get<std::uint32_t>();
        d.declarationSize = r.get<std::uint32_t>();
        d.fileSize = r.get<std::uint64_t>();
        break;
    }
    case 0xFFFFFF14: { // modifier chain: nested blocks after the padding
        r.string();
        r.get<std::uint32_t>();
        // The two low bits tell whether a bounding sphere of 4 floats and a bounding box of 6
        // follow. Reading one that is absent would shift everything after it.
        const std::uint32_t attributes = r.get<std::uint32_t>();
        if (attributes & 1)
            r.floats(4);
        if (attributes & 2)
            r.floats(6);
        // The nested blocks start at a multiple of 4 counted from the start of this block's data:
        // after 21 bytes read, the offset moves on to 24.
        r.at = at + 12 + (r.at - at - 12 + 3) / 4 * 4;
        r.get<std::uint32_t>();
        // The nested walk ends with the chain's own data and writes into the same result, so an
        // error inside also stops the outer walk.
        decodeBlocks(b, r.at, r.end, d);
        break;
    }
    case 0xFFFFFF22:
    case 0xFFFFFF23:
    case 0xFFFFFF24: {
        DecodedNode n;
        const std::string nodeName = nodeHeader(n);
        n.resource = r.string();
        // Of the three node types the view alone has more to read: its attributes and then five
        // floats.
        if (type == 0xFFFFFF24) {
            r.get<std::uint32_t>();
            d.view = r.floats(5);
        }
        d.nodes[nodeName] = n;
        break;
    }
    case 0xFFFFFF45: {
        r.string();
        r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        const std::uint32_t lists = r.get<std::uint32_t>();
        // The names of all lists go into one vector, so the division into lists is lost.
        for (std::uint32_t l = 0; l < lists; ++l) {
            const std::uint32_t shaders = r.get<std::uint32_t>();
            for (std::uint32_t s = 0; s < shaders; ++s)
                d.shadingOf.push_back(r.string());
        }
        break;
    }
    case 0xFFFFFF51: {
        r.string();
        r.get<std::uint32_t>();
        d.lightType = r.get<std::uint8_t>();
        // Three floats of colour, three of attenuation, the spot angle and the intensity, which is
        // therefore index 7.
        d.light = r.floats(8);
        break;
    }
    case 0xFFFFFF53: {
        r.string();
        r.get<std::uint32_t>();
        r.get<float>();
        r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        d.shaderChannels = r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        r.string();
        // Bit 0 says that the first texture channel is in use. The data after its name is left
        // unread.
        if (d.shaderChannels & 1)
            d.shaderTexture = r.string();
        break;
    }
    case 0xFFFFFF54: {
        r.string();
        r.get<std::uint32_t>();
        // Four colours of three floats each, then reflectivity and opacity: 4 x 3 + 2 = 14.
        // Diffuse begins at index 3.
        d.material = r.floats(14);
        break;
    }
    case 0xFFFFFF55: {
        r.string();
        // The height is stored before the width. The test texture is 512 x 256, so mixing them up
        // would show.
        d.textureHeight = r.get<std::uint32_t>();
        d.textureWidth = r.get<std::uint32_t>();
        break;
    }
    case 0xFFFFFF5C: {
        r.string();
        r.get<std::uint32_t>();
        // What is left of the data is the PNG itself. The reader's end excludes the padding, so no
        // stray bytes are added to the picture.
        d.png = b.substr(r.at, r.end - r.at);
        break;
    }
    case 0xFFFFFF3B: { // base mesh: counts, attributes, faces
        r.string();
        r.get<std::uint32_t>();
        d.faces = r.get<std::uint32_t>();
        d.positions = r.get<std::uint32_t>();
        d.normals = r.get<std::uint32_t>();
        d.colors = r.get<std::uint32_t>();
        const std::uint32_t specular = r.get<std::uint32_t>();
        d.texCoords = r.get<std::uint32_t>();
        d.basePositions = r.floats(3 * d.positions);
        // Steps over the other arrays in one go: normals take three floats each, and diffuse
        // colours, specular colours and texture coordinates four.
        r.floats(3 * d.normals + 4 * d.colors + 4 * specular + 4 * d.texCoords);
        // Checking ok ends the loop at the first read past the block instead of running on to a
        // face count the data cannot back.
        for (std::uint32_t f = 0; f < d.faces && r.ok; ++f) {
            r.get<std::uint32_t>();
            for (int c = 0; c < 3; ++c) {
                d.positionIndexes.push_back(r.get<std::uint32_t>());
                // An index is present just for the arrays that are not empty. With normals,
                // colours and coordinates a face takes 4 + 3 x 16 = 52 bytes, and without them 4 +
                // 3 x 4 = 16.
                if (d.normals)
                    r.get<std::uint32_t>();
                if (d.colors)
                    r.get<std::uint32_t>();
                if (d.texCoords)
                    r.get<std::uint32_t>();
            }
        }
        break;
    }
    case 0xFFFFFF36: {
        r.string();
        r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        d.positions = r.get<std::uint32_t>();
        d.normals = r.get<std::uint32_t>();
        d.colors = r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        r.get<std::uint32_t>(); // one shading
        r.get<std::uint32_t>();
        const std::uint32_t layers = r.get<std::uint32_t>();
        for (std::uint32_t l = 0; l < layers; ++l)
            r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        r.get<std::uint32_t>();
        // The continuation block stores whole numbers that have to be multiplied by this step.
        // Being appended, it makes view longer than the five values of a view node.
        d.view.push_back(r.get<float>()); // (the position step, kept after the view values)
        break;
    }
    case 0xFFFFFF3E: {
        r.string();
        r.get<std::uint32_t>();
        const std::uint32_t start = r.get<std::uint32_t>(), stop = r.get<std::uint32_t>();
        // Relies on the declaration having been read before, with no view node in between, since a
        // view node replaces the whole vector.
        const float step = d.view.back();
        std::vector<float> positions;
        for (std::uint32_t i = start; i < stop && r.ok; ++i) {
            const std::uint32_t split = r.get<std::uint32_t>();
            const std::uint8_t signs = r.get<std::uint8_t>();
            for (int k = 0; k < 3; ++k) {
                // Each position is stored as a difference from an earlier one, named by split,
                // which must already have been decoded in this block. The first starts from zero.
                // With a base of 1, a step of 0.5, a stored 3 and the sign bit set, the result is
                // 1 - 1.5 = -0.5.
                const float base = i == 0 ? 0.0f : positions[3 * split + k];
                const float delta = float(r.get<std::uint32_t>()) * step;
                positions.push_back(base + (signs & (1 << k) ? -delta : delta));
            }
            // Normals and points are not kept, but they lie between one position and the next and
            // have to be stepped over exactly.
            const std::uint32_t newNormals = r.get<std::uint32_t>();
            r.floats(3 * newNormals);
            const std::uint32_t newPoints = r.get<std::uint32_t>();
            for (std::uint32_t p = 0; p < newPoints; ++p) {
                r.get<std::uint32_t>();
                r.get<std::uint32_t>();
                if (d.colors)
                    r.floats(4);
            }
        }
        d.points = positions;
        break;
    }
    default:
        break;
    }
    // One check covers all reads of the block, as ok stays false after the first failure.
    if (!r.ok)
        d.error = "block " + std::string(name) + " ends early";
}

Decoded decode(const std::string& file)
{
    Decoded d;
    decodeBlocks(file, 0, file.size(), d);
    // A file without a header block leaves the size at 0 and fails here too. The text is appended,
    // so an error from the walk is not lost.
    if (d.fileSize != file.size())
        d.error += " file size " + std::to_string(d.fileSize) + " of " + std::to_string(file.size());
    return d;
}

// A 512 x 256 RGB texture whose rows differ.
std::string writeTexture(const TempFolder& dir, const char* name, unsigned channels)
{
    // The planes lie one after the other, so a value is found at (c * 256 + y) * 512 + x. It
    // depends on row and channel: row 100 of channel 1 holds 150 at x = 10. Sums above 255 wrap,
    // so row 255 of that channel holds 49.
    MobImage<unsigned char> planes(512, 256, channels, 1, 0);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 512; ++x)
                planes.mData[(c * 256 + y) * 512 + x] = static_cast<unsigned char>(y + 50 * c + (x > 256));
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // a path.
    EXPECT_TRUE(DozuViD::PhotoFile::savePlanar(planes, dir.path(name)));
    return dir.path(name);
}

TEST(U3DTest, SceneContentIsPinned)
{
    TempFolder dir("u3d");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(1);
    MeshWriter w = VeskIOTest::writerOf(m);
    // The texture has to be set before the write, which is when the scene is put together.
    w.setTextureFile(writeTexture(dir, "t.png", 3));
    RecordingEncoder fake;
    ASSERT_TRUE(w.writeToU3D(dir.path("a.u3d"), fake));
    const U3DScene& s = fake.recorded;
    EXPECT_EQ(s.view.node.name, "Camera1");
    EXPECT_EQ(s.view.resource, "CameraResource1");
    EXPECT_FLOAT_EQ(s.view.projection, 34.515877f);
    EXPECT_FLOAT_EQ(s.view.node.transform(2, 3), 64.704765f);
    EXPECT_FLOAT_EQ(s.view.node.transform(1, 2), -0.965926f);
    EXPECT_EQ(s.light.node.name, "PointLight1");
    EXPECT_FLOAT_EQ(s.light.node.transform(1, 3), -134.06844f);
    EXPECT_EQ(s.model.node.name, "ModelNode1");
    EXPECT_EQ(s.model.resource, "ModelResource1");
    EXPECT_EQ(s.shader.name, "ShaderLitTexture1");
    EXPECT_EQ(s.shader.texture, "Texture1");
    EXPECT_EQ(s.material.name, "Material1");
    EXPECT_EQ(s.material.emissive, Eigen::Vector3f::Ones());
    ASSERT_EQ(s.textures.size(), 1u);
    EXPECT_EQ(s.textures[0].width, 512u);
    // The mesh keeps its faces as one long column of indexes and the scene has a column for each
    // triangle, hence the division by 3.
    EXPECT_EQ(s.model.faces.cols(), m.faces.rows() / 3);
    // Bytes become fractions of 255, and the fourth row, the opacity, is filled with 1.
    EXPECT_EQ(s.model.colors(0, 1), m.colors(0, 1) / 255.0f);
    EXPECT_EQ(s.model.colors(3, 1), 1.0f);
    EXPECT_EQ(s.model.texCoords.rows(), 4);
    EXPECT_FLOAT_EQ(s.model.normalTolerance, 0.985f);
}

TEST(U3DTest, TexturesOnlyWithAFileCoordinatesAndRgb)
{
    TempFolder dir("u3d");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(0);
    RecordingEncoder fake;
    MeshWriter noFile = VeskIOTest::writerOf(m);
    // The mesh has coordinates, but without a texture file neither they nor a texture name reach
    // the scene.
    ASSERT_TRUE(noFile.writeToU3D(dir.path("a.u3d"), fake));
    EXPECT_TRUE(fake.recorded.shader.texture.empty());
    EXPECT_EQ(fake.recorded.model.texCoords.size(), 0);
    MeshWriter grey = VeskIOTest::writerOf(m);
    // A grey picture gives no texture, yet the file being set is enough for the coordinates to be
    // kept.
    grey.setTextureFile(writeTexture(dir, "g.png", 1));
    RecordingEncoder fake2;
    ASSERT_TRUE(grey.writeToU3D(dir.path("b.u3d"), fake2));
    EXPECT_TRUE(fake2.recorded.textures.empty());
    EXPECT_EQ(fake2.recorded.model.texCoords.rows(), 4); // coordinates are still written
    // An unreadable texture fails the write, without throwing.
    MeshWriter missing = VeskIOTest::writerOf(m);
    missing.setTextureFile(dir.path("none.png"));
    LogCapture log;
    RecordingEncoder fake3;
    EXPECT_FALSE(missing.writeToU3D(dir.path("c.u3d"), fake3));
    // No call shows that the write gives up before the encoder is reached.
    EXPECT_EQ(fake3.calls, 0);
    EXPECT_TRUE(log.contains("[MeshWriterU3D] Cannot read the texture"));
}

TEST(U3DTest, DecoderReadsTheBlocksBack)
{
    TempFolder dir("u3d");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(2);
    MeshWriter w = VeskIOTest::writerOf(m);
    w.setTextureFile(writeTexture(dir, "t.png", 3));
    ASSERT_TRUE(w.writeToU3D(dir.path("a.u3d")));
    const std::string file = TempFolder::read(dir.path("a.u3d"));
    // The length is given because a string made from the literal alone would stop at the null
    // character.
    ASSERT_EQ(file.substr(0, 4), std::string("U3D\0", 4));
    const Decoded d = decode(file);
    ASSERT_TRUE(d.error.empty()) << d.error;
    // The bit for files without compression. The decoder depends on it, since it reads plain
    // integers and floats.
    EXPECT_EQ(d.profile & 4, 4u);
    for (const char* n : {"Camera1", "PointLight1", "ModelNode1"}) {
        ASSERT_TRUE(d.nodes.count(n)) << n;
        EXPECT_EQ(d.nodes.at(n).parent, "") << n;
    }
    EXPECT_EQ(d.nodes.at("Camera1").resource, "CameraResource1");
    EXPECT_EQ(d.nodes.at("PointLight1").resource, "LightResource1");
    EXPECT_EQ(d.nodes.at("ModelNode1").resource, "ModelResource1");
    // Index 13 is the y of the translation, and index 12, used for the light, is its x.
    EXPECT_FLOAT_EQ(d.nodes.at("Camera1").transform[13], -241.48146f);
    EXPECT_FLOAT_EQ(d.nodes.at("PointLight1").transform[12], 31.295425f);
    // Five values are those of the view node. A point set would have added its step as a sixth.
    ASSERT_EQ(d.view.size(), 5u);
    EXPECT_FLOAT_EQ(d.view[2], 34.515877f);
    EXPECT_FLOAT_EQ(d.view[3], 500.0f);
    // Type 2 is a point light in the standard.
    EXPECT_EQ(d.lightType, 2);
    EXPECT_FLOAT_EQ(d.light[7], 1.0f);
    EXPECT_EQ(d.shadingOf, std::vector<std::string>{"ShaderLitTexture1"});
    EXPECT_FLOAT_EQ(d.material[0], 0.5f);
    EXPECT_FLOAT_EQ(d.material[3], 0.8f);
    EXPECT_EQ(d.shaderTexture, "Texture1");
    EXPECT_EQ(d.textureWidth, 512u);
    EXPECT_EQ(d.textureHeight, 256u);
    EXPECT_EQ(d.faces, m.faces.rows() / 3);
    EXPECT_EQ(d.positions, m.vertices.cols());
    EXPECT_EQ(d.normals, m.vertices.cols());
    EXPECT_EQ(d.colors, m.vertices.cols());
    EXPECT_EQ(d.texCoords, m.vertices.cols());
    ASSERT_EQ(d.positionIndexes.size(), std::size_t(m.faces.rows()));
    for (Eigen::Index i = 0; i < m.faces.rows(); ++i)
        ASSERT_EQ(d.positionIndexes[i], m.faces(i));
    // Three floats make a position, so index 3 is the x of the second vertex.
    EXPECT_FLOAT_EQ(d.basePositions[3], float(m.vertices(0, 1)));
    EXPECT_LE(d.declarationSize, file.size());
    // The texture rows, in order.
    const std::string png = dir.write("back.png", d.png);
    // The picture goes through a file and the PNG decoder, so the pixels are compared and not the
    // compressed bytes.
    const MobImage<unsigned char> planes = DozuViD::PhotoFile::decodePlanar(png);
    ASSERT_EQ(planes.mWidth, 512u);
    ASSERT_EQ(planes.mHeight, 256u);
    for (unsigned y : {0u, 1u, 100u, 255u})
        EXPECT_EQ(planes.mData[(1 * 256 + y) * 512 + 10], static_cast<unsigned char>(y + 50)) << y;
}

TEST(U3DTest, PointSetsWithoutFaces)
{
    TempFolder dir("u3d");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(200);
    MeshWriter w = VeskIOTest::writerOf(c);
    // Two indexes do not make a triangle, so the vertices must be written as a point set even
    // though faces were set.
    w.setFaces((MeshWriter::IndexMatrix(2, 1) << 0, 1).finished());
    ASSERT_TRUE(w.writeToU3D(dir.path("p.u3d")));
    const Decoded d = decode(TempFolder::read(dir.path("p.u3d")));
    ASSERT_TRUE(d.error.empty()) << d.error;
    EXPECT_TRUE(d.nodes.count("Camera1"));
    EXPECT_TRUE(d.nodes.count("PointLight1"));
    EXPECT_EQ(d.positions, 200u);
    // 200 points with three coordinates each.
    ASSERT_EQ(d.points.size(), 600u);
    for (int i = 0; i < 200; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(d.points[3 * i + k], float(c.vertices(k, i)), 0.5f) << i;
    // A single point has no extent, and the camera and light still have to be placed around it.
    MeshWriter one(true);
    one.setVertices(Eigen::MatrixXd::Ones(3, 1));
    ASSERT_TRUE(one.writeToU3D(dir.path("one.u3d")));
    EXPECT_TRUE(decode(TempFolder::read(dir.path("one.u3d"))).nodes.count("PointLight1"));
}

// The cube of side 2 about (10, 0, 0): centre of orbit (10, 0, 0), radius
// the square root of 3.
MeshWriter cube()
{
    Eigen::MatrixXd v(3, 8);
    // The three low bits of i choose the side on x, y and z. Corner 5 has bits 1 and 4 set and is
    // (11, -1, 1).
    for (int i = 0; i < 8; ++i)
        v.col(i) << 10 + ((i & 1) ? 1 : -1), (i & 2) ? 1 : -1, (i & 4) ? 1 : -1;
    MeshWriter w(true);
    w.setVertices(v);
    // Two triangles for each of the six sides, 12 x 3 = 36 indexes.
    w.setFaces((MeshWriter::IndexMatrix(36, 1) << 0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7,
                6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3)
                   .finished());
    w.setNormals(Eigen::MatrixXf::Constant(3, 8, 0.57735f));
    return w;
}

TEST(Pdf3DTest, OpensInQpdfPdfinfoAndPikepdf)
{
    TempFolder dir("pdf3d");
    MeshWriter w = cube();
    ASSERT_TRUE(w.writeToPdf3D(dir.path("a.pdf"), dir.path("tmpu3dexp.u3d"), "A cube"));
    // The U3D file given as the second path is still there after the PDF has been written.
    EXPECT_TRUE(std::filesystem::exists(dir.path("tmpu3dexp.u3d")));
    ASSERT_TRUE(w.writeToPdf3D(dir.path("b.pdf"), dir.path("tmpu3dexp.u3d"), ""));
    int status = 0;
    // The joined commands succeed only if all three tools are there. The writes come first, so
    // they are checked even where the rest is skipped.
    VeskTest::runCommand("command -v qpdf && command -v pdfinfo && /usr/bin/python3 -c 'import pikepdf'", status);
    if (status != 0)
        GTEST_SKIP() << "qpdf, pdfinfo or pikepdf is not installed";
    const std::string check = VeskTest::runCommand("qpdf --check '" + dir.path("a.pdf") + "'", status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    const std::string info = VeskTest::runCommand("pdfinfo '" + dir.path("a.pdf") + "'", status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
    // Skips the six characters of the label. stoi passes over the blanks before the number.
    EXPECT_EQ(std::stoi(info.substr(info.find("Pages:") + 6)), 1) << info;
    EXPECT_NE(info.find("841.89 x 595.276 pts (A4)"), std::string::npos) << info;
    // 3-D annotations need PDF 1.6.
    EXPECT_NE(info.find("PDF version:     1.6"), std::string::npos) << info;
    // The last three of the twelve matrix numbers are the camera's position. Its distance from
    // (10, 0, 0) is printed beside the orbit distance, and both must be 1.73205, which ties the
    // orbit's centre to the middle of the cube.
    const std::string script = dir.write("check.py", R"(
import sys, math, pikepdf
for name in sys.argv[1:]:
    pdf = pikepdf.open(name)
    annots = [a for a in pdf.pages[0].Annots if a.Subtype == '/3D']
    a = annots[0]
    stream = a['/3DD']
    data = stream.read_bytes()
    view = stream['/VA'][0]
    c2w = [float(x) for x in view['/C2W']]
    co = float(view['/CO'])
    camera = c2w[9:12]
    print(name.split('/')[-1], len(annots), str(stream.Subtype), data[:4] == b'U3D\0', str(view['/XN']),
          '%.5f' % co, '%.5f' % math.dist(camera, (10, 0, 0)), ' '.join('%.2f' % float(x) for x in a.Rect))
)");
    const std::string out = VeskTest::runCommand("/usr/bin/python3 '" + script + "' '" + dir.path("a.pdf") + "' '" +
                                                     dir.path("b.pdf") + "'",
                                                 status);
    ASSERT_EQ(status, 0) << out;
    // With a title the annotation starts 21 points above the bottom of the page. Without one, as
    // in b.pdf, it starts at 0 and fills the page.
    EXPECT_NE(out.find("a.pdf 1 /U3D True View 1.73205 1.73205 0.00 21.00 841.89 595.28"), std::string::npos) << out;
    EXPECT_NE(out.find("b.pdf 1 /U3D True View 1.73205 1.73205 0.00 0.00 841.89 595.28"), std::string::npos) << out;
}

// A viewer without 3-D shows the page's poster: one picture under the
// annotation, the model drawn in its middle on the view's dark grey.
TEST(Pdf3DTest, ThePageShowsAPosterOfTheModel)
{
    int status = 0;
    VeskTest::runCommand("command -v pdfimages && command -v pdftoppm", status);
    if (status != 0)
        GTEST_SKIP() << "pdfimages or pdftoppm (poppler-utils) is not installed";
    TempFolder dir("pdf3d");
    MeshWriter w = cube();
    ASSERT_TRUE(w.writeToPdf3D(dir.path("a.pdf"), dir.path("tmpu3dexp.u3d"), "A cube"));
    const std::string list = VeskTest::runCommand("pdfimages -list '" + dir.path("a.pdf") + "'", status);
    ASSERT_EQ(status, 0) << list;
    // The picture has 1.5 pixels to a point: 841.89 x 1.5 gives 1262, and the height left above
    // the title, 574.28 x 1.5, gives 861.
    EXPECT_NE(list.find("1262   861  rgb     3   8"), std::string::npos) << list;
    // The page at 10 dots an inch, 117 x 83, as plain PPM.
    VeskTest::runCommand("pdftoppm -r 10 -singlefile '" + dir.path("a.pdf") + "' '" + dir.path("page") + "'", status);
    ASSERT_EQ(status, 0);
    std::ifstream in(dir.path("page.ppm"), std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // Takes the single blank character after the maximum. Leaving it would shift all pixels by one
    // byte.
    in.get();
    ASSERT_EQ(magic, "P6");
    std::vector<unsigned char> rgb(std::size_t(3 * width * height));
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    // A file shorter than its header promises sets the stream's fail state and is caught here.
    ASSERT_TRUE(in);
    auto pixel = [&](int x, int y) {
        const std::size_t at = std::size_t(3 * (y * width + x));
        return std::array<int, 3>{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    // The title strip of 21 points is about 3 pixels at this scale, so the middle of the picture
    // lies a little above the middle of the page, hence the row less.
    const std::array<int, 3> corner = pixel(2, 2), middle = pixel(width / 2, height / 2 - 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(corner[k], 51, 2) << k;
    EXPECT_GT(middle[0], 100) << "the cube is lit, not the background";
}

TEST(Pdf3DTest, FailuresReturnFalse)
{
    TempFolder dir("pdf3d");
    MeshWriter w = cube();
    LogCapture log;
    EXPECT_FALSE(w.writeToPdf3D("/nonexistent/a.pdf", dir.path("x.u3d"), ""));
    EXPECT_TRUE(log.contains("[MeshWriterPdf]"));
    EXPECT_FALSE(w.writeToPdf3D(dir.path("a.pdf"), "/nonexistent/x.u3d", ""));
    // When the U3D file cannot be written, no PDF may be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path("a.pdf")));
}

} // namespace
