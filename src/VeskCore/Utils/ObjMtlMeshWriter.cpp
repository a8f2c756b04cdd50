/*
 * Checks a mesh held as plain matrices and writes it as an OBJ file with an MTL file beside it.
 * The setters only store copies; the write step validates the shapes, decides which optional
 * attributes take part, streams both texts and then completes the two outputs as a pair. The files
 * are tied together twice: the OBJ names the MTL file, and both use the same material name. One
 * index per corner serves position, texture coordinate and normal, so an attribute is used only
 * when it has exactly one column per vertex.
 */
#include "VeskCore/Utils/ObjMtlMeshWriter.h"

#include <filesystem>

#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/CheckedOutput.h"
#include "VeskCore/Logger.h"

namespace VeskCore {

ObjMtlMeshWriter::ObjMtlMeshWriter() = default;

ObjMtlMeshWriter::~ObjMtlMeshWriter() = default;

void ObjMtlMeshWriter::setVertices(const Eigen::MatrixXd& vertices) { mVertices = vertices; }

void ObjMtlMeshWriter::setColors(const Eigen::MatrixXf& colors) { mColors = colors; }
void ObjMtlMeshWriter::setIndexes(const Eigen::MatrixXi& indexes) { mIndexes = indexes; }
void ObjMtlMeshWriter::setNormals(const Eigen::MatrixXf& normals) { mNormals = normals; }
void ObjMtlMeshWriter::setTexCoords(const Eigen::MatrixXf& texCoords) { mTexCoords = texCoords; }
void ObjMtlMeshWriter::setTextureFile(const std::string& textureFile) { mTextureFile = textureFile; }

bool ObjMtlMeshWriter::write(const std::string& folder, const std::string& name) const
{
    const Eigen::Index n = mVertices.cols();
    const Eigen::Index r = mIndexes.rows();
    const bool verticesOk = mVertices.rows() == 3 && n >= 1;
    // Triangles are counted by rows alone, so all corners belong in one column: 12 rows give 4
    // triangles, 10 rows are refused.
    bool indexesOk = r >= 3 && r % 3 == 0 && mIndexes.cols() >= 1;
    // A corner that addresses no vertex would make a file no reader accepts.
    for (Eigen::Index i = 0; indexesOk && i < r; ++i)
        indexesOk = mIndexes.data()[i] >= 0 && mIndexes.data()[i] < n;
    VESK_ASSERT(verticesOk, "Vertices not set or bad format in objmtlwriter");
    VESK_ASSERT(indexesOk, "Indexes not set or bad format in objmtlwriter");
    // Returning before anything is opened means that bad input leaves an existing pair of files as
    // it was.
    if (!verticesOk || !indexesOk)
        return false;

    // An attribute of the wrong shape is left out without a message. This also drops normals kept
    // from an earlier mesh with another vertex count.
    const bool normals = mNormals.rows() == 3 && mNormals.cols() == n;
    const bool texCoords = mTexCoords.rows() == 2 && mTexCoords.cols() == n;
    const bool textured = !mTextureFile.empty();
    // The name must be the same in usemtl and newmtl, or the faces would refer to a material that
    // the MTL file does not define.
    const char* material = textured ? "Material_Texture" : "Material_Global";

    // The extensions are appended, not substituted, so a name with a dot keeps all its parts:
    // "part.1" becomes "part.1.obj".
    const std::filesystem::path base = std::filesystem::path(folder) / name;
    const std::string objPath = base.string() + ".obj";
    const std::string mtlPath = base.string() + ".mtl";
    CheckedOutput obj, mtl;
    if (!obj.open(objPath) || !mtl.open(mtlPath)) {
        logLine("Failed to open obj - mtl files");
        return false; // the destructors remove whichever was created
    }

    obj.text("# OBJ File\nmtllib ");
    // The name goes in without the folder, so the two files can be moved together.
    obj.text(name);
    obj.text(".mtl\ng\n");
    const bool colors = mColors.rows() == 3 && mColors.cols() == n;
    for (Eigen::Index i = 0; i < n; ++i) {
        obj.text("v ");
        for (int k = 0; k < 3; ++k) {
            obj.fixed(mVertices(k, i), 6);
            // Colours continue the position's line, so the third coordinate ends with a space when
            // they follow and with a line feed otherwise.
            obj.ch(k < 2 || colors ? ' ' : '\n');
        }
        for (int k = 0; k < 3 && colors; ++k) {
            obj.fixed(static_cast<double>(mColors(k, i)), 6);
            obj.ch(k < 2 ? ' ' : '\n');
        }
    }
    obj.text("# ");
    obj.integer(static_cast<std::int32_t>(n));
    obj.text(" vertices\n");
    if (texCoords) {
        for (Eigen::Index i = 0; i < n; ++i) {
            obj.text("vt ");
            obj.fixed(static_cast<double>(mTexCoords(0, i)), 6);
            obj.ch(' ');
            obj.fixed(static_cast<double>(mTexCoords(1, i)), 6);
            obj.text(" 0\n");
        }
        obj.text("# ");
        obj.integer(static_cast<std::int32_t>(n));
        obj.text(" tex coordinates\n");
    }
    if (normals) {
        for (Eigen::Index i = 0; i < n; ++i) {
            obj.text("vn ");
            for (int k = 0; k < 3; ++k) {
                obj.fixed(static_cast<double>(mNormals(k, i)), 6);
                obj.ch(k < 2 ? ' ' : '\n');
            }
        }
        obj.text("# ");
        obj.integer(static_cast<std::int32_t>(n));
        obj.text(" normals\n");
    }
    obj.text("g Group_Global\nusemtl ");
    obj.text(material);
    obj.text("\ns off\n");

    const std::int32_t triangles = static_cast<std::int32_t>(r / 3);
    const int* corner = mIndexes.data();
    for (std::int32_t t = 0; t < triangles; ++t) {
        obj.ch('f');
        for (int k = 0; k < 3; ++k) {
            // OBJ counts from 1. The sum is made in 64 bits, so even the largest int index does
            // not overflow.
            const long long i = corner[3 * t + k] + 1LL;
            obj.ch(' ');
            obj.integer(i);
            // Index 4 is written as 5/5/5 with both attributes, 5/5 with texture coordinates only,
            // 5//5 with normals only and plain 5 with neither.
            if (texCoords || normals) {
                obj.ch('/');
                if (texCoords)
                    obj.integer(i);
                if (normals) {
                    obj.ch('/');
                    obj.integer(i);
                }
            }
        }
        obj.ch('\n');
    }
    obj.text("# ");
    obj.integer(triangles);
    obj.text(" triangles\n#EOF");

    mtl.text("newmtl ");
    mtl.text(material);
    mtl.text("\nKd 1.0 1.0 1.0\nKa 0.0 0.0 0.0\nKs 0.0 0.0 0.0\nd 1.0\nNs 0.0\nillum 0\n");
    if (textured) {
        mtl.text("map_Kd ");
        mtl.text(mTextureFile);
        mtl.ch('\n');
    }
    mtl.text("\n\n#EOF");

    // Both files are prepared before either is finished, so a failure in one is known while the
    // other is still unfinished. Separate variables make sure the second call is made even when
    // the first fails.
    const bool objOk = obj.prepare();
    const bool mtlOk = mtl.prepare();
    if (!objOk || !mtlOk || !obj.finish() || !mtl.finish()) {
        // One output: neither file stays when either failed.
        obj.discard();
        mtl.discard();
        logLine("Failed to write obj - mtl files ", base.string());
        return false;
    }
    return true;
}

} // namespace VeskCore
