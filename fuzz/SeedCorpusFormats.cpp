// Seeds and reproducers of the model and point-cloud readers, made by our
// own writers (src/VeskIO).
#include "SeedCorpus.h"

#include "DozuViD/PhotoFile.h"
#include "InterfaceCore/Export/FbxWorkspaceExporter.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskIO/MeshReader.h"
#include "VeskIO/MeshWriter.h"
#include "VeskIO/ModelReply.h"
#include "support/MpoFixture.h"

#include <algorithm>

#include <fstream>
#include <iterator>

namespace VeskFuzz {

namespace {

// Reads through stream buffer iterators, so white space and zero bytes arrive unchanged. A file
// that can't be opened gives an empty string rather than an error, and the caller then stores an
// empty seed.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Five points, one per column, in a writer that callers send straight to a format. The two flags
// choose which optional fields are set, so one cloud serves formats with and without them.
VeskIO::MeshWriter smallCloud(bool colors, bool intensities)
{
    VeskIO::MeshWriter w(true);
    Eigen::MatrixXd v(3, 5);
    // Eigen's comma initializer fills row by row: the first five numbers are the x values, then y,
    // then z. The first point is therefore (1, 10.5, -1), not (1, 2, 3).
    v << 1, 2, 3, 4, 5, 10.5, 20.25, 30, 40, 50, -1, 0.125, 7, 8, 9;
    w.setVertices(v);
    if (colors) {
        VeskIO::MeshWriter::ByteMatrix c(3, 5);
        // Also by rows, so the first point's color is (0, 1, 255). Both ends of the byte range, 0
        // and 255, occur.
        c << 0, 50, 100, 150, 255, 1, 2, 3, 4, 5, 255, 0, 255, 0, 255;
        w.setColors(c);
    }
    // One value per point, with both ends of the range 0 to 1 included.
    if (intensities)
        w.setIntensities((Eigen::VectorXf(5) << 0, 0.25f, 0.5f, 0.75f, 1).finished());
    return w;
}

// Two triangles with normals and texture coordinates.
VeskIO::MeshWriter smallMesh()
{
    VeskIO::MeshWriter w(true);
    Eigen::MatrixXd v(3, 4);
    v << 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0.5;
    w.setVertices(v);
    // Three indices per triangle in a single column. Both triangles use the edge between vertices
    // 1 and 2, and the highest index, 3, is the last of the four vertices.
    w.setFaces((VeskIO::MeshWriter::IndexMatrix(6, 1) << 0, 1, 2, 1, 3, 2).finished());
    w.setNormals(Eigen::MatrixXf::Constant(3, 4, 0.5f));
    // The x and y rows double as texture coordinates, which works because they stay within 0 to 1.
    w.setTexCoords(v.topRows(2).cast<float>());
    return w;
}

// The model reader's reply of the two triangles, with every field or with
// the positions alone.
std::string replyOf(bool full)
{
    using VeskIO::ModelReply;
    // The reader object is filled through its mutable getters, so no model file has to be written
    // and parsed first. It holds every field in both cases; only the mask passed to writeMesh
    // differs.
    VeskIO::MeshReader mesh;
    mesh.getVertices() = (Eigen::MatrixXd(3, 4) << 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0.5).finished();
    mesh.getNormals() = Eigen::MatrixXf::Constant(3, 4, 0.5f);
    mesh.getColors() = VeskIO::MeshReader::ByteMatrix::Constant(3, 4, 7);
    mesh.getTexCoords() = mesh.getVertices().topRows(2).cast<float>();
    mesh.getFaces() = (VeskIO::MeshReader::IndexMatrix(6, 1) << 0, 1, 2, 1, 3, 2).finished();
    mesh.getTextureFile() = "atlas.png";
    const unsigned fields = full ? ModelReply::Normals | ModelReply::Colors | ModelReply::TexCoords |
                                       ModelReply::Faces | ModelReply::TextureFile
                                 : 0;
    std::string bytes;
    // The callback appends the pieces in the order they are handed over, so the string ends up as
    // the continuous byte stream of the reply.
    ModelReply::writeMesh(mesh, fields, [&bytes](const void* data, std::size_t size) {
        bytes.append(static_cast<const char*>(data), size);
        return true;
    });
    return bytes;
}

} // namespace

// Appends to seeds without clearing it, and for an unknown target returns false with seeds
// untouched. Many branches reuse the same scratch file, so the bytes must be read back before the
// next writer call replaces them.
bool makeFormatSeeds(const std::string& target, const std::string& scratch, Seeds& seeds)
{
    const std::string file = scratch + "/seed";
    if (target == "text_cloud") {
        smallCloud(true, true).writeToText(file);
        seeds.emplace_back("pts", fileBytes(file));
        smallCloud(false, false).writeToXyz(file);
        seeds.emplace_back("xyz", fileBytes(file));
        smallCloud(true, false).writeAlignedPointCloudText(file, true);
        seeds.emplace_back("aligned", fileBytes(file));
    } else if (target == "las") {
        // With steps of 0.001 the cloud's coordinates are whole numbers of steps: 0.125 is 125 and
        // 20.25 is 20250.
        smallCloud(true, true).writeToLas(file, Eigen::Vector3d::Zero(), Eigen::Vector3d::Constant(0.001));
        seeds.emplace_back("format2", fileBytes(file));
    } else if (target == "ptx") {
        smallCloud(true, true).writeToPtx(file);
        // Kept in a variable because the second writeToPtx below goes to the same path. PTX scans
        // simply follow one another, so joining the two texts gives a file whose first scan has
        // colors and whose second has none.
        const std::string colored = fileBytes(file);
        seeds.emplace_back("colored", colored);
        smallCloud(false, true).writeToPtx(file);
        seeds.emplace_back("two-scans", colored + fileBytes(file));
    } else if (target == "e57") {
        VeskIO::MeshWriter colored = smallCloud(true, true);
        colored.writeToE57(file, "seed");
        seeds.emplace_back("colored", fileBytes(file));
        VeskIO::MeshWriter plain = smallCloud(false, false);
        plain.writeToE57(file, "plain");
        seeds.emplace_back("plain", fileBytes(file));
    } else if (target == "model_loader") {
        // The extension's position among the readable ones, then the file.
        const auto under = [](const char* extension, const std::string& bytes) {
            // The position is looked up at run time, so these seeds keep selecting the intended
            // reader when the list is reordered or extended.
            const std::vector<std::string> all = VeskIO::MeshReader::supportedExtensions();
            const auto at = std::find(all.begin(), all.end(), extension) - all.begin();
            return std::string(1, static_cast<char>(at)) + bytes;
        };
        smallCloud(true, false).writeToXyz(file);
        seeds.emplace_back("xyz", under("xyz", fileBytes(file)));
        smallCloud(true, true).writeToPtx(file);
        seeds.emplace_back("posed-ptx", under("ptx", fileBytes(file)));
        seeds.emplace_back("obj-mesh", under("obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n"));
        // A float near 100000000 has a spacing of 8, so x values of 100000001 and 100000002 would
        // both become 100000000 in single precision. The points stay apart only if a reader keeps
        // doubles or shifts the coordinates first.
        seeds.emplace_back("far-xyz", under("xyz", "100000001 0 0\n100000002 0 0\n100000001 1 0\n"));
    } else if (target == "mpo") {
        std::vector<std::string> jpegs;
        // Two different shades make the two pictures distinguishable. Both passes use the same
        // .jpg path, so the bytes are collected inside the loop.
        for (unsigned char shade : {40, 200}) {
            MobImage<unsigned char> image(8, 8, 3, 1, 0);
            std::fill(image.mData, image.mData + image.elementCount(), shade);
            DozuViD::PhotoFile::savePlanar(image, file + ".jpg");
            jpegs.push_back(fileBytes(file + ".jpg"));
        }
        std::string mpoFile;
        VeskTest::composeMpo(jpegs, mpoFile);
        seeds.emplace_back("two-images", mpoFile);
        seeds.emplace_back("plain-jpeg", jpegs[0]);
    } else if (target == "collada" || target == "collada_xml") {
        VeskIO::MeshWriter w = smallMesh();
        // Only the name goes into the mesh; no picture called atlas.png is made here.
        w.setTextureFile("atlas.png");
        w.writeWithAssimp(file + ".dae");
        seeds.emplace_back("textured", fileBytes(file + ".dae"));
    } else if (target == "stl") {
        for (const bool binary : {true, false}) {
            smallMesh().writeToStl(file + ".stl", binary);
            seeds.emplace_back(binary ? "binary" : "ascii", fileBytes(file + ".stl"));
        }
    } else if (target == "fbx") {
        Eigen::MatrixXd v(3, 4);
        v << 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0.5;
        // The same four vertices and two triangles as smallMesh, as a StereoMesh because that is
        // what the exporter takes. The two empty matrices leave the optional data out.
        const VeskBramor::StereoMesh mesh(v, (VeskBramor::StereoMesh::IndexVector(6) << 0, 1, 2, 1, 3, 2).finished(),
                                          Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix());
        FbxWorkspaceExporter exporter(scratch + "/");
        exporter.addStereoMesh(&mesh);
        exporter.write(file + ".fbx");
        seeds.emplace_back("mesh", fileBytes(file + ".fbx"));
    } else if (target == "model_reply") {
        for (const bool full : {true, false})
            seeds.emplace_back(full ? "every-field" : "positions", replyOf(full));
    } else {
        return false;
    }
    return true;
}

// Follows the contract of makeFormatSeeds, but fewer targets have a branch: model_loader, collada,
// collada_xml, stl and fbx return false here.
bool makeFormatReproducers(const std::string& target, const std::string& scratch, Seeds& found)
{
    const std::string file = scratch + "/repro";
    if (target == "model_reply") {
        // The reply of every field: a 26-byte header (the vertex count at
        // 5, the fields at 21), then 4 vertices of 47 bytes, then the faces.
        const std::string good = replyOf(true);
        // Overwrites bytes in a copy, so the length stays the same and the offsets of everything
        // behind the change still hold; good itself is reused by the next case.
        const auto changed = [&good](std::size_t at, const std::string& bytes) {
            std::string bad = good;
            bad.replace(at, bytes.size(), bytes);
            return bad;
        };
        found.emplace_back("empty", "");
        found.emplace_back("truncated", good.substr(0, good.size() - 1));
        found.emplace_back("a-byte-after-the-end", good + "x");
        // The 47 bytes are 24 for three doubles, 12 for the normal, 3 for the color and 8 for the
        // texture coordinates, so the faces begin at 26 + 188 = 214. The first index becomes 4
        // where 0 to 3 are valid. The explicit length is needed because the literal contains zero
        // bytes.
        found.emplace_back("face-beyond-the-vertices", changed(26 + 4 * 47, std::string("\x04\0\0\0", 4)));
        // Little-endian, so the last byte is the highest: 0x40 there is 2^62. Multiplied by 47
        // bytes a vertex, this no longer fits in 64 bits, which tests size checks that multiply
        // first.
        found.emplace_back("vertex-count-2-to-the-62", changed(5, std::string("\0\0\0\0\0\0\0\x40", 8)));
        // Sets all eight bits of that byte, more than the five fields replyOf can ask for.
        found.emplace_back("unknown-field", changed(21, "\xff"));
        // Declares a reason of 0x64, that is 100 bytes, but only the three of "why" follow. The
        // next case declares 3 and is consistent.
        found.emplace_back("reason-longer-than-the-reply", std::string("VMR1R\x64\0\0\0why", 12));
        found.emplace_back("refusal", std::string("VMR1R\x03\0\0\0why", 12));
    } else if (target == "las") {
        smallCloud(true, true).writeToLas(file, Eigen::Vector3d::Zero(), Eigen::Vector3d::Constant(0.001));
        const std::string good = fileBytes(file);
        found.emplace_back("truncated", good.substr(0, good.size() - 1));
        std::string count = good;
        // The LAS point count is a 32-bit little-endian number at offset 107, so 107 + 3 is its
        // highest byte. The count of 5 becomes 0x7F000005, or 2130706437, which is still positive
        // in a signed 32-bit integer.
        count[107 + 3] = '\x7f'; // about 2^31 points
        found.emplace_back("count-beyond-the-file", count);
    } else if (target == "e57") {
        VeskIO::MeshWriter w = smallCloud(true, true);
        w.writeToE57(file, "repro");
        std::string bad = fileBytes(file);
        // Flips one bit in the first page and leaves the page's stored checksum as it was, so the
        // two no longer agree.
        bad[100] ^= 0x10;
        found.emplace_back("bad-checksum", bad);
        // An E57 page is 1024 bytes long, so the cut falls exactly on a page boundary. It is taken
        // from the changed bytes and thus carries the flipped bit too.
        found.emplace_back("truncated", bad.substr(0, 1024));
    } else if (target == "ptx") {
        smallCloud(true, true).writeToPtx(file);
        const std::string good = fileBytes(file);
        found.emplace_back("truncated", good.substr(0, good.size() - 20));
        // A complete header for a scan of one column and one row, followed by its single point,
        // whose y is the letter e. The reader gets past the header before it meets the bad number.
        found.emplace_back("malformed", "1\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n1 e 3\n");
    } else if (target == "text_cloud") {
        found.emplace_back("malformed", "1 2 3\n4 five 6\n");
    } else if (target == "mpo") {
        // Each image is just the JPEG start and end markers, which is enough for a test of the
        // container. No scratch file is needed: the string named file hides the path above within
        // this branch.
        std::vector<std::string> jpegs(2, std::string("\xFF\xD8\xFF\xD9", 4));
        std::string file;
        // Claims 268435456 entries for two images. At 16 bytes an entry that makes 2^32 bytes,
        // which wraps to 0 in 32-bit arithmetic.
        VeskTest::composeMpo(jpegs, file, 1 << 28);
        found.emplace_back("entry-count", file);
        VeskTest::composeMpo(jpegs, file);
        found.emplace_back("truncated", file.substr(0, file.size() - 2));
    } else {
        return false;
    }
    return true;
}

} // namespace VeskFuzz
