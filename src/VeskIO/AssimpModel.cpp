// A COLLADA mesh is placed by the nodes above it in the file's own axes
// (the root's transformation, Assimp's change of up axis, is left out), in
// double precision: our files keep a model at map coordinates in its node's
// translation.
#include "VeskIO/internal/AssimpModel.h"

#include "VeskIO/MeshReader.h"
#include "VeskIO/ModelReply.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Platform/Xml.h"

namespace VeskIO {
namespace internal {

namespace {

// strspn measures the leading run of digits, so it equals the full length only when nothing else
// occurs. Null and empty text give false, as do "-3", "1.5" and " 7".
bool allDigits(const char* text)
{
    return text && *text && std::strspn(text, "0123456789") == std::strlen(text);
}

// A count attribute as a number; false when missing, not a count, or beyond
// any array a file can hold.
bool countOf(const Platform::XmlElement& e, const char* name, std::uint64_t fallback, std::uint64_t& value)
{
    // An absent attribute is accepted and yields the fallback with true, so a caller that insists
    // on the attribute has to test for it separately. On false, value is left as it was.
    const char* text = e.attribute(name);
    if (!text) {
        value = fallback;
        return true;
    }
    // Fifteen digits stay below 10^15, which fits 64 bits easily, so strtoull below cannot
    // overflow.
    if (!allDigits(text) || std::strlen(text) > 15)
        return false;
    value = std::strtoull(text, nullptr, 10);
    return true;
}

// Counts the steps from white space to non-space instead of splitting the text, so a long array
// needs no extra memory. "1 2  3" gives 3, and empty or blank text gives 0.
std::uint64_t wordCount(const std::string& text)
{
    std::uint64_t words = 0;
    bool inWord = false;
    for (char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        words += !space && !inWord;
        inWord = !space;
    }
    return words;
}

// The tail must follow at least one other character: "float_array" ends with "_array", but
// "_array" alone does not.
bool endsWith(const std::string& text, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return text.size() > n && text.compare(text.size() - n, n, tail) == 0;
}

// Walks the tree with its own stack rather than by recursion, so deeply nested elements do not use
// up the call stack. The root itself comes first in the result.
std::vector<Platform::XmlElement> elementsOf(const Platform::XmlElement& root)
{
    std::vector<Platform::XmlElement> all, open{root};
    while (!open.empty()) {
        // Copied before the pop, which destroys the stack's entry.
        const Platform::XmlElement e = open.back();
        open.pop_back();
        all.push_back(e);
        // In document order: the first child on top.
        const std::size_t mark = open.size();
        for (Platform::XmlElement c = e.firstChild(); c; c = c.nextSibling())
            open.push_back(c);
        // Children a, b, c were pushed in that order, which would pop c first. Reversing just the
        // part above mark puts a on top, while the siblings waiting further down keep their
        // places.
        std::reverse(open.begin() + std::ptrdiff_t(mark), open.end());
    }
    return all;
}

// The checks of one element against the document's elements by id.
std::string elementProblem(const Platform::XmlElement& e,
                           const std::unordered_map<std::string, Platform::XmlElement>& byId)
{
    // Returns the first problem found, or an empty string when the element passes. Elements of
    // other names pass unchecked.
    const std::string name = e.name();
    std::uint64_t count = 0;
    if (endsWith(name, "_array")) {
        // The attribute is tested on its own because countOf takes a missing one as the fallback.
        if (!e.attribute("count") || !countOf(e, "count", 0, count))
            return "a " + name + " without a valid count";
        const std::uint64_t values = wordCount(e.text());
        if (values != count)
            return "a " + name + " holds " + std::to_string(values) + " values where its count says " +
                   std::to_string(count);
    }
    if (name == "polylist" && !e.firstChild("vcount"))
        return "a <polylist> without its <vcount>";
    if (name == "p" || name == "vcount" || name == "v") {
        const std::string list = e.text();
        // An empty list passes, since 0 equals 0. A minus sign, a decimal point or a letter stops
        // strspn early and is reported.
        if (std::strspn(list.c_str(), "0123456789 \t\r\n") != list.size())
            return "an index list <" + name + "> holds a word that is not a count or an index";
    }
    // Only references within the document, written "#id", are looked up. An element with no
    // source, or with one of another form, is passed over.
    const char* source = e.attribute("source");
    if ((name == "input" || name == "accessor") && source && source[0] == '#') {
        const auto found = byId.find(source + 1);
        if (found == byId.end())
            return "an <" + name + "> names the missing source \"" + source + "\"";
        if (name == "accessor") {
            // These are the values used for absent attributes: values lie next to each other from
            // the start of the array, and an accessor without a count reads nothing.
            std::uint64_t stride = 1, offset = 0, arrayCount = 0;
            const Platform::XmlElement array = found->second;
            if (!countOf(e, "count", 0, count) || !countOf(e, "stride", 1, stride) ||
                !countOf(e, "offset", 0, offset) || !endsWith(array.name(), "_array") ||
                !countOf(array, "count", 0, arrayCount))
                return "an accessor of \"" + std::string(source) + "\" without valid counts";
            // Must come before the range check, which divides by the stride.
            if (stride == 0)
                return "an accessor of \"" + std::string(source) + "\" with a stride of 0";
            // Dividing the room left avoids the product count x stride, and testing the offset
            // first keeps the subtraction from wrapping. With 12 values and a stride of 3, a count
            // of 4 passes at offset 0; at offset 1, 11 / 3 gives 3 and the same count is refused.
            if (count > 0 && (offset > arrayCount || count > (arrayCount - offset) / stride))
                return "an accessor reads " + std::to_string(count) + " x " + std::to_string(stride) +
                       " values of an array of " + std::to_string(arrayCount);
        }
    }
    return {};
}

// The node that holds the mesh, depth first.
const aiNode* nodeOfMesh(const aiNode* node, unsigned int mesh)
{
    if (!node)
        return nullptr;
    // A node's own meshes are looked at before its children, so when several nodes hold the mesh
    // the first in this order wins. Null means that no node holds it.
    for (unsigned int i = 0; i < node->mNumMeshes; ++i)
        if (node->mMeshes && node->mMeshes[i] == mesh)
            return node;
    for (unsigned int i = 0; i < node->mNumChildren; ++i)
        if (const aiNode* found = node->mChildren ? nodeOfMesh(node->mChildren[i], mesh) : nullptr)
            return found;
    return nullptr;
}

// The mesh's place: its node's transformation composed with its parents'
// up to, not including, the root's.
Eigen::Matrix4d placementOf(const aiScene& scene, unsigned int mesh)
{
    Eigen::Matrix4d placement = Eigen::Matrix4d::Identity();
    // Only the root has no parent, so the loop ends before the root's matrix is used. A mesh held
    // by the root itself, or by no node, keeps the identity.
    for (const aiNode* node = nodeOfMesh(scene.mRootNode, mesh); node && node->mParent; node = node->mParent) {
        Eigen::Matrix4d m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m(r, c) = static_cast<double>(node->mTransformation[r][c]);
        // The walk goes from the mesh upwards, so each parent is multiplied on the left: for node
        // A under B under the root the result is B * A, which applies A to a vertex first.
        placement = m * placement;
    }
    return placement;
}

// Leaves the importer only the reader of Assimp's that the extension
// names, so that no other reader takes the file by its content. The others
// are returned, for the caller to delete after the importer's last read.
std::vector<std::unique_ptr<Assimp::BaseImporter>> keepOnlyImporterOf(Assimp::Importer& importer,
                                                                      const char* extension)
{
    std::vector<std::unique_ptr<Assimp::BaseImporter>> others;
    Assimp::BaseImporter* kept = importer.GetImporter(extension);
    // Runs from the last index down, so that removing a reader shifts only entries already
    // visited.
    for (std::size_t i = importer.GetImporterCount(); i-- > 0;) {
        Assimp::BaseImporter* other = importer.GetImporter(i);
        // A reader is taken over only once the importer has let go of it; otherwise both would
        // delete it. If no reader matches the extension, kept is null and all of them are up for
        // removal.
        if (other != kept && importer.UnregisterLoader(other) == aiReturn_SUCCESS)
            others.emplace_back(other);
    }
    return others;
}

void placeByNodes(const aiScene& scene, MeshReader& into)
{
    // Mesh 0 is the one that read converts. A placement with a NaN or infinite entry, or an exact
    // identity, leaves the vertices and normals untouched.
    const Eigen::Matrix4d placement = placementOf(scene, 0);
    if (!placement.allFinite() || placement.isIdentity(0.0))
        return;
    Eigen::MatrixXd& vertices = into.getVertices();
    Eigen::MatrixXf& normals = into.getNormals();
    const Eigen::Matrix3d linear = placement.topLeftCorner<3, 3>();
    vertices = (linear * vertices).colwise() + placement.topRightCorner<3, 1>();
    // A placement that flattens the mesh has determinant 0 and no inverse; the vertices are still
    // moved, but the normals stay as they were.
    if (normals.cols() == vertices.cols() && std::abs(linear.determinant()) > 0.0) {
        // Normals need the inverse transpose to stay perpendicular under uneven scaling. With x
        // doubled, the edge (1,-1,0) becomes (2,-1,0) and the normal (1,1,0) becomes (0.5,1,0):
        // their product is still 0.
        const Eigen::Matrix3f turn = linear.inverse().transpose().cast<float>();
        normals = turn * normals;
        for (Eigen::Index i = 0; i < normals.cols(); ++i)
            if (normals.col(i).norm() > 0.0f)
                normals.col(i).normalize();
    }
}

// The mesh's attributes into the reader; false when a face is not a
// triangle of its vertices.
bool convertMesh(const aiScene& scene, const aiMesh& mesh, MeshReader& into, unsigned& fields)
{
    // Without positions n is 0: the vertex matrix is emptied and the per-vertex attributes below
    // are skipped. On a false return the reader may already be partly filled.
    const bool hasPositions = mesh.mVertices && mesh.mNumVertices > 0;
    const Eigen::Index n = hasPositions ? mesh.mNumVertices : 0;
    Eigen::MatrixXd& vertices = into.getVertices();
    vertices.resize(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
        vertices.col(i) << mesh.mVertices[i].x, mesh.mVertices[i].y, mesh.mVertices[i].z;
    if (mesh.mColors[0] && n > 0) {
        MeshReader::ByteMatrix& colors = into.getColors();
        colors.resize(3, n);
        for (Eigen::Index i = 0; i < n; ++i) {
            const aiColor4D& c = mesh.mColors[0][i];
            const float rgb[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; ++k) {
                // Clamped to 0..255 (a value outside 0..1 would wrap).
                const float v = rgb[k] * 255.0f;
                // The fraction is cut off, not rounded: 0.5 gives 127.5 and is stored as 127. NaN
                // and infinities become 0. Alpha is dropped.
                colors(k, i) = static_cast<std::uint8_t>(std::isfinite(v) ? (v < 0 ? 0 : v > 255 ? 255 : int(v)) : 0);
            }
        }
        fields |= VeskIO::ModelReply::Colors;
    }
    if (mesh.mNormals && n > 0) {
        Eigen::MatrixXf& normals = into.getNormals();
        normals.resize(3, n);
        for (Eigen::Index i = 0; i < n; ++i)
            normals.col(i) << mesh.mNormals[i].x, mesh.mNormals[i].y, mesh.mNormals[i].z;
        fields |= VeskIO::ModelReply::Normals;
    }
    if (mesh.mTextureCoords[0] && n > 0) {
        Eigen::MatrixXf& texCoords = into.getTexCoords();
        texCoords.resize(2, n);
        for (Eigen::Index i = 0; i < n; ++i)
            texCoords.col(i) << mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y;
        fields |= VeskIO::ModelReply::TexCoords;
        // The texture name is looked for only when the mesh has texture coordinates, and the
        // material index is checked against the scene's list before use.
        if (scene.mMaterials && mesh.mMaterialIndex < scene.mNumMaterials) {
            const aiMaterial* material = scene.mMaterials[mesh.mMaterialIndex];
            aiString file;
            if (material && aiGetMaterialTextureCount(material, aiTextureType_DIFFUSE) > 0 &&
                aiGetMaterialTexture(material, aiTextureType_DIFFUSE, 0, &file) == aiReturn_SUCCESS) {
                into.getTextureFile() = std::string(file.C_Str());
                fields |= VeskIO::ModelReply::TextureFile;
            }
        }
    }
    // The type must be exactly triangles. A mesh that also holds points, lines or larger polygons
    // gets no faces and no Faces flag, yet still succeeds.
    if (mesh.mPrimitiveTypes == aiPrimitiveType_TRIANGLE && mesh.mNumFaces > 0 && mesh.mFaces) {
        MeshReader::IndexMatrix& faces = into.getFaces();
        // The faces form one flat column with three rows per triangle: corner 1 of face 2 goes to
        // row 3 * 2 + 1 = 7.
        faces.resize(3 * static_cast<Eigen::Index>(mesh.mNumFaces), 1);
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3 || !face.mIndices)
                return false;
            for (int k = 0; k < 3; ++k) {
                // Keeps later lookups inside the vertex matrix. With n at 0 every index fails
                // here.
                if (face.mIndices[k] >= static_cast<unsigned>(n))
                    return false;
                faces(3 * static_cast<Eigen::Index>(f) + k, 0) = face.mIndices[k];
            }
        }
        fields |= VeskIO::ModelReply::Faces;
    }
    return true;
}

} // namespace

// An empty result means that the document passed. It runs before Assimp opens the file, so counts
// and references that do not add up are reported here by name.
std::string AssimpModel::colladaProblem(const std::string& path)
{
    Platform::XmlDocument xml;
    Platform::XmlError error;
    if (!xml.loadFile(path, &error))
        return "the file is not an XML document (" + error.description + ", line " + std::to_string(error.line) + ")";
    const Platform::XmlElement root = xml.firstChild();
    if (!root || root.name() != "COLLADA")
        return "the file is not a COLLADA document (its root element is <" + (root ? root.name() : "") + ">)";
    const std::vector<Platform::XmlElement> elements = elementsOf(root);
    std::unordered_map<std::string, Platform::XmlElement> byId;
    // The ids are gathered in a pass of their own because an element may refer to one that comes
    // later. If an id occurs twice, emplace keeps the first.
    for (const Platform::XmlElement& e : elements)
        if (const char* id = e.attribute("id"))
            byId.emplace(id, e);
    for (const Platform::XmlElement& e : elements) {
        const std::string problem = elementProblem(e, byId);
        if (!problem.empty())
            return "the COLLADA document is malformed: " + problem;
    }
    return {};
}

bool AssimpModel::read(const std::string& path, MeshReader& into, unsigned& fields, std::string& problem)
{
    // convertMesh only adds bits, so the set has to start empty.
    fields = 0;
    const std::string extension = MeshReader::extensionOf(path);
    const bool stl = extension == ".stl", fbx = extension == ".fbx";
    // Any extension other than .stl and .fbx is treated as COLLADA, here and in the choice of
    // reader below.
    if (!stl && !fbx) {
        problem = colladaProblem(path);
        if (!problem.empty())
            return false;
    }
    Assimp::Importer importer;
    // Declared after the importer and therefore destroyed before it, but after the read. The
    // importer owns the scene, so what is needed is copied into the reader before this method
    // returns.
    const auto others = keepOnlyImporterOf(importer, stl ? "stl" : fbx ? "fbx" : "dae");
    // Corners that agree in every attribute share one vertex, as the file
    // meant them to.
    const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
    if (!scene) {
        problem = importer.GetErrorString();
        return false;
    }
    if (!scene->mMeshes || scene->mNumMeshes == 0 || !scene->mMeshes[0]) {
        problem = "the file holds no mesh";
        return false;
    }
    const aiMesh& mesh = *scene->mMeshes[0];
    // A mesh without vertices is accepted when its type is exactly points or exactly triangles,
    // and then gives an empty result; with any other type it is an error.
    if (!(mesh.mVertices && mesh.mNumVertices > 0) && mesh.mPrimitiveTypes != aiPrimitiveType_POINT &&
        mesh.mPrimitiveTypes != aiPrimitiveType_TRIANGLE) {
        problem = "the file's first mesh has no vertices";
        return false;
    }
    if (!convertMesh(*scene, mesh, into, fields)) {
        problem = "a face of the file's first mesh is not a triangle of its vertices";
        return false;
    }
    // Needs the vertices and normals already converted, as it changes them in place. STL and FBX
    // keep the coordinates Assimp delivers.
    if (!stl && !fbx)
        placeByNodes(*scene, into);
    // STL stores three corners per triangle, each with the triangle's
    // normal: corners at one position become one vertex.
    if (stl)
        into.weldEqualPositions();
    return true;
}

} // namespace internal
} // namespace VeskIO
