/*
 * Collects cameras and meshes into an in-memory scene, then turns that scene into an FBX record
 * tree and PNG texture files. The add calls check their input, convert it to plain arrays and
 * angles, and append to the scene as their last step, so a rejected object leaves nothing behind.
 * write() walks the objects in the order they were added and gives each a Model record plus the
 * records that describe it. Those records refer to one another only by numeric id, through the
 * Connections section. write() only reads the scene, so it can be called again for another path.
 */
#include "InterfaceCore/Export/FbxWorkspaceExporter.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/Export/FbxBinaryWriter.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace FbxWorkspaceExport {

constexpr double kFbxPi = 3.14159265358979323846;
// Degrees per radian: multiply to get degrees, divide to get back to radians for std::tan.
constexpr double kFbxDegrees = 180.0 / kFbxPi;
// The film width the focal length refers to (inches), the format's default.
constexpr double kFilmWidth = 0.816;
// Base name of the temporary atlas and also the name of the Video objects in the scene. The PNG
// written beside the output gets its name from the output file instead.
const char* const kTextureName = "FbxExportTexture";

// Values copied out of a camera by addCamera(), so write() does not need the camera itself.
struct CameraObject {
    std::string name;
    double width = 0, height = 0;
    // Horizontal then vertical angle, in degrees.
    Eigen::Vector2d fov;
    // The interest point lies one unit from the position along the viewing axis; rotation holds
    // the node's X, Y, Z angles in degrees.
    Eigen::Vector3d position, interest, up, rotation;
};

// A mesh ready for the writer, with flat arrays in vertex order: vertex i starts at 3 * i in
// vertices and normals and at 2 * i in uvs.
struct MeshObject {
    std::string name;
    std::vector<double> vertices;
    // Three entries per triangle, the third stored as its bitwise complement by polygonIndices().
    std::vector<std::int32_t> polygons;
    std::vector<double> normals; // empty for a dense mesh
    std::vector<double> uvs;
    // Being empty is what marks a dense mesh: write() then leaves out the normals, the UVs and the
    // material.
    std::vector<unsigned char> texture; // PNG bytes
    // Where the temporary atlas was read from; the path recorded in the FBX file is computed in
    // write().
    std::string texturePath;
};

// Joins name and class with the bytes 0 and 1, so ("cam", "Model") gives the 10 bytes cam, 0, 1,
// Model. The explicit length 2 is needed because a plain literal would end at its leading zero
// byte. For the same reason the result must stay a std::string: the writer's const char* overload
// would cut it off after the name.
std::string objectName(const std::string& name, const char* kind) { return name + std::string("\0\1", 2) + kind; }

// The components go in as three separate doubles after the four strings that open a property
// record.
void vectorProperty(FbxBinaryWriter::Node& p70, const char* name, const char* type, const Eigen::Vector3d& v)
{
    p70.property(name, type, "", "A").value(v.x()).value(v.y()).value(v.z());
}

void numberProperty(FbxBinaryWriter::Node& p70, const char* name, double v)
{
    p70.property(name, "double", "Number", "").value(v);
}

void enumProperty(FbxBinaryWriter::Node& p70, const char* name, std::int32_t v)
{
    p70.property(name, "enum", "", "").value(v);
}

// Properties carry a flag as a 32-bit 0 or 1. Passing v directly would pick the writer's bool
// overload and store another value type.
void boolProperty(FbxBinaryWriter::Node& p70, const char* name, bool v)
{
    p70.property(name, "bool", "", "").value(std::int32_t(v ? 1 : 0));
}

// Turns a flat list of corner indices into the form FBX uses, where a negative entry ends a
// polygon. Corners 7, 8, 9 become 7, 8, -10. The complement is used rather than the negative
// because index 0 has no negative: it becomes -1. An empty list gives an empty result.
std::vector<std::int32_t> polygonIndices(const Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>& triangles,
                                         std::size_t vertexCount)
{
    if (triangles.size() % 3 != 0)
        throw FbxWorkspaceExporterError("FbxMesh creation failed: the face list is not made of triangles");
    std::vector<std::int32_t> out(std::size_t(triangles.size()));
    for (Eigen::Index i = 0; i < triangles.size(); ++i) {
        // The second test keeps the cast to a signed integer from producing a negative value,
        // which would read as the end of a polygon.
        if (triangles[i] >= vertexCount || triangles[i] > std::uint32_t(INT32_MAX))
            throw FbxWorkspaceExporterError("FbxMesh creation failed: a face names a missing vertex");
        const std::int32_t index = std::int32_t(triangles[i]);
        out[std::size_t(i)] = i % 3 == 2 ? ~index : index; // a polygon's last corner is stored as -(index + 1)
    }
    return out;
}

// A file that is missing or cannot be opened gives an empty vector, not an exception, so the
// caller has to test for empty.
std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace FbxWorkspaceExport

using namespace FbxWorkspaceExport;

// The pair's second member indexes cameras or meshes, depending on the flag. Both vectors only
// grow, at the end, so stored indices stay valid.
struct FbxWorkspaceExporter::Scene {
    std::vector<CameraObject> cameras;
    std::vector<MeshObject> meshes;
    // Objects in the order added: true for a camera.
    std::vector<std::pair<bool, std::size_t>> order;
};

FbxWorkspaceExporter::FbxWorkspaceExporter(std::string tempFolder)
    : mTempFolder(std::move(tempFolder)), mScene(std::make_unique<Scene>())
{
}

// Defined here because the header only declares Scene, and destroying the unique_ptr needs the
// complete type.
FbxWorkspaceExporter::~FbxWorkspaceExporter() = default;

// The rows of R are the camera's axes in world coordinates. The resulting node has its +X along
// row 2, the viewing axis, and its +Y along the negated row 1.
Eigen::Vector3d FbxWorkspaceExporter::nodeRotation(const Eigen::Matrix3d& R)
{
    const Eigen::Vector3d r1 = R.row(1).transpose();
    // The quarter turn about the camera's own y axis is what brings the viewing axis onto the
    // node's X axis.
    const Eigen::Matrix3d M = R * Eigen::AngleAxisd(kFbxPi / 2, r1.normalized()).toRotationMatrix();
    // Eigen factors M as Rx(a) * Ry(b) * Rz(c).
    const Eigen::Vector3d e = M.eulerAngles(0, 1, 2) * kFbxDegrees;
    // The node needs the inverse of M, which is Rz(-c) * Ry(-b) * Rx(-a), hence the negated angles
    // with X applied first. The 180 adds a half turn about X, which leaves the viewing axis in
    // place and flips Y and Z.
    return {180.0 - e[0], -e[1], -e[2]};
}

// Focal lengths are in the same unit as the image size, and both must be non-zero. A width of 2000
// with fx 1000 gives 2 * atan(1), or 90 degrees. The principal point plays no part, so the angles
// are those of a centred view.
Eigen::Vector2d FbxWorkspaceExporter::fieldsOfView(double width, double height, double fx, double fy)
{
    return {2.0 * std::atan(0.5 * width / fx) * kFbxDegrees, 2.0 * std::atan(0.5 * height / fy) * kFbxDegrees};
}

void FbxWorkspaceExporter::addCamera(const DozuViD::Camera* camera)
{
    if (!camera || !camera->getCalibration())
        throw FbxWorkspaceExporterError("FbxCamera creation failed: the camera has no calibration");
    const Eigen::Vector2d f = camera->getCalibration()->getFocals();
    const Eigen::MatrixXd& R = camera->getRotation();
    const Eigen::VectorXd& C = camera->getCenter();
    // Written as !(f > 0) so that NaN is refused along with zero and negative values. The matrix
    // and vector have run-time sizes, so they are checked before the fixed-size reads below.
    if (camera->getWidth() == 0 || camera->getHeight() == 0 || !(f.x() > 0) || !(f.y() > 0) || R.rows() != 3 ||
        R.cols() != 3 || C.size() < 3)
        throw FbxWorkspaceExporterError("FbxCamera creation failed: the camera " + camera->getName() +
                                        " has no image size, focal length or pose");
    CameraObject c;
    c.name = camera->getName();
    c.width = camera->getWidth();
    c.height = camera->getHeight();
    c.fov = fieldsOfView(c.width, c.height, f.x(), f.y());
    c.position = C.head<3>();
    // Row 2 of the world-to-camera rotation is the viewing axis in world coordinates.
    c.interest = c.position + R.row(2).transpose();
    c.up = R.row(1).transpose();
    c.rotation = nodeRotation(R);
    mScene->cameras.push_back(c);
    // Must follow the push_back, since the index is taken from the new size.
    mScene->order.emplace_back(true, mScene->cameras.size() - 1);
}

// Stores geometry only. Leaving the texture empty is what makes write() treat the mesh as dense.
void FbxWorkspaceExporter::addStereoMesh(const VeskBramor::StereoMesh* mesh)
{
    if (!mesh)
        throw FbxWorkspaceExporterError("FbxMesh creation failed");
    MeshObject m;
    m.name = mesh->getName();
    m.polygons = polygonIndices(mesh->triangles(), mesh->getNumVertices());
    // Reads the matrix as contiguous columns of x, y, z, so it relies on three rows.
    m.vertices.assign(mesh->vertices().data(), mesh->vertices().data() + 3 * mesh->vertices().cols());
    mScene->meshes.push_back(std::move(m));
    mScene->order.emplace_back(false, mScene->meshes.size() - 1);
}

// Checks the array shapes before copying anything, because the arrays are written per vertex and a
// reader pairs them by position. The mesh joins the scene only after its texture has been read
// back into memory.
void FbxWorkspaceExporter::addStereoTexturedMesh(const VeskBramor::StereoTexturedMesh* mesh)
{
    if (!mesh)
        throw FbxWorkspaceExporterError("FbxMesh creation failed");
    const Eigen::Index n = mesh->mVertices.cols();
    if (mesh->mVertices.rows() != 3)
        throw FbxWorkspaceExporterError("FbxMesh creation failed: the vertices are not 3-D");
    if (mesh->mNormals.rows() != 3 || mesh->mNormals.cols() != n)
        throw FbxWorkspaceExporterError("FbxGeometryElementNormal creation failed: not one normal per vertex");
    if (mesh->mTexCoords.rows() != 2 || mesh->mTexCoords.cols() != n)
        throw FbxWorkspaceExporterError("FbxGeometryElementUV creation failed: not one texture coordinate per vertex");
    MeshObject m;
    m.name = mesh->getName();
    m.polygons = polygonIndices(mesh->mTriangles, std::size_t(n));
    m.vertices.assign(mesh->mVertices.data(), mesh->mVertices.data() + 3 * n);
    m.normals.resize(std::size_t(3 * n));
    m.uvs.resize(std::size_t(2 * n));
    for (Eigen::Index i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k)
            m.normals[std::size_t(3 * i + k)] = mesh->mNormals(k, i);
        m.uvs[std::size_t(2 * i)] = mesh->mTexCoords(0, i);
        // An input v of 0.25 is stored as 0.75; u is kept as it is.
        m.uvs[std::size_t(2 * i + 1)] = 1.0 - double(mesh->mTexCoords(1, i)); // the file's v runs up
    }
    // Cleared first so that a reason left by an earlier, unrelated failure is not reported for
    // this texture.
    VeskCore::AtomicOutputFile::clearLastFailure();
    if (!mesh->writeTextureImage(mTempFolder, kTextureName)) {
        const std::string& why = VeskCore::AtomicOutputFile::lastFailureReason();
        throw FbxWorkspaceExporterError("Could not write the texture of " + m.name + " into " + mTempFolder +
                                        (why.empty() ? std::string() : ": " + why));
    }
    m.texturePath = std::filesystem::absolute(std::filesystem::path(mTempFolder) / (std::string(kTextureName) + ".png"))
                        .lexically_normal()
                        .string();
    // The temporary name is the same for each mesh, so the bytes have to be loaded now, before the
    // next textured mesh replaces the file.
    m.texture = readFile(m.texturePath);
    if (m.texture.empty())
        throw FbxWorkspaceExporterError("Could not read back the texture " + m.texturePath);
    mScene->meshes.push_back(std::move(m));
    mScene->order.emplace_back(false, mScene->meshes.size() - 1);
}

// Builds the whole record tree in memory first, then checks the folder, writes the FBX file and
// finally the PNG files. An empty scene is still written, with empty Objects and Connections
// sections.
void FbxWorkspaceExporter::write(const std::string& path)
{
    FbxBinaryWriter file;
    // Ids must be unique within the file and differ from 0, which stands for the root node. The
    // document takes 1000000, so the first model gets 1000001.
    std::int64_t nextId = 1000000;
    const std::filesystem::path target(path);
    // A bare file name has no parent path, and an empty folder would fail the directory test
    // further down.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // Each texture is embedded and also written beside the file, under the
    // name the file gives it: <name>_texture.png, <name>_texture_2.png, ...
    std::vector<std::string> textureNames(mScene->meshes.size());
    // Counts textured meshes only, while textureNames stays parallel to meshes, with an empty
    // string for a dense one. For site.fbx with a textured, a dense and a textured mesh, the names
    // are site_texture.png, empty and site_texture_2.png.
    std::size_t textured = 0;
    for (std::size_t i = 0; i < mScene->meshes.size(); ++i)
        if (!mScene->meshes[i].texture.empty()) {
            ++textured;
            textureNames[i] = target.stem().string() + "_texture" +
                              (textured > 1 ? "_" + std::to_string(textured) : std::string()) + ".png";
        }

    FbxBinaryWriter::Node& header = file.add("FBXHeaderExtension");
    header.add("FBXHeaderVersion").value(std::int32_t(1003));
    header.add("FBXVersion").value(std::int32_t(7400));
    header.add("EncryptionType").value(std::int32_t(0));
    header.add("Creator").value("Ovt Corvane");
    FbxBinaryWriter::Node& info =
        header.add("SceneInfo").value(objectName("GlobalInfo", "SceneInfo")).value("UserData");
    info.add("Type").value("UserData");
    info.add("Version").value(std::int32_t(100));
    FbxBinaryWriter::Node& meta = info.add("MetaData");
    meta.add("Version").value(std::int32_t(100));
    meta.add("Title").value("");
    meta.add("Subject").value("Ovt Corvane scene");
    meta.add("Author").value("Pelvar");
    meta.add("Keywords").value("");
    meta.add("Revision").value("");
    meta.add("Comment").value("Pelvar");

    FbxBinaryWriter::Node& global = file.add("GlobalSettings");
    global.add("Version").value(std::int32_t(1000));
    FbxBinaryWriter::Node& gp = global.add("Properties70");
    for (const auto& [name, v] : std::vector<std::pair<const char*, std::int32_t>>{{"UpAxis", 1},
                                                                                  {"UpAxisSign", 1},
                                                                                  {"FrontAxis", 2},
                                                                                  {"FrontAxisSign", 1},
                                                                                  {"CoordAxis", 0},
                                                                                  {"CoordAxisSign", 1},
                                                                                  {"OriginalUpAxis", -1},
                                                                                  {"OriginalUpAxisSign", 1}})
        gp.property(name, "int", "Integer", "").value(v);
    numberProperty(gp, "UnitScaleFactor", 1.0);
    numberProperty(gp, "OriginalUnitScaleFactor", 1.0);

    FbxBinaryWriter::Node& documents = file.add("Documents");
    documents.add("Count").value(std::int32_t(1));
    FbxBinaryWriter::Node& document = documents.add("Document").value(nextId++).value("Scene").value("Scene");
    document.add("Properties70").scope();
    document.add("RootNode").value(std::int64_t(0));
    file.add("References").scope();

    FbxBinaryWriter::Node& definitions = file.add("Definitions");
    definitions.add("Version").value(std::int32_t(100));
    // One model per added object, whether camera or mesh.
    const std::int32_t models = std::int32_t(mScene->order.size());
    const std::int32_t cameras = std::int32_t(mScene->cameras.size());
    const std::int32_t geometries = std::int32_t(mScene->meshes.size());
    const std::int32_t media = std::int32_t(textured);
    // Must equal the sum of the per-type counts below and match what the loop over the objects
    // creates. One camera, one dense mesh and one textured mesh give 1 + 3 + 1 + 2 + 3 = 10; the
    // last 3 is one material, one texture and one video.
    definitions.add("Count").value(1 + models + cameras + geometries + 3 * media);
    for (const auto& [type, count] : std::vector<std::pair<const char*, std::int32_t>>{{"GlobalSettings", 1},
                                                                                      {"Model", models},
                                                                                      {"NodeAttribute", cameras},
                                                                                      {"Geometry", geometries},
                                                                                      {"Material", media},
                                                                                      {"Texture", media},
                                                                                      {"Video", media}})
        if (count > 0)
            definitions.add("ObjectType").value(type).add("Count").value(count);

    // Both sections are opened before the loop, so objects and their links can be added side by
    // side while the file keeps all Objects ahead of Connections. The references stay valid
    // because the nodes are held through unique_ptr. scope() closes the sections properly even
    // when the scene is empty.
    FbxBinaryWriter::Node& objects = file.add("Objects").scope();
    FbxBinaryWriter::Node& connections = file.add("Connections").scope();
    // Links object to object, child first and parent second.
    auto connect = [&connections](std::int64_t child, std::int64_t parent) {
        connections.add("C").value("OO").value(child).value(parent);
    };
    // Adds the node for one object, hangs it under the root and returns its id, so that the caller
    // can connect the camera attribute or the geometry to it.
    auto addModel = [&](const std::string& name, const char* kind, const Eigen::Vector3d& translation,
                        const Eigen::Vector3d& rotation) {
        const std::int64_t id = nextId++;
        FbxBinaryWriter::Node& model = objects.add("Model").value(id).value(objectName(name, "Model")).value(kind);
        model.add("Version").value(std::int32_t(232));
        FbxBinaryWriter::Node& p70 = model.add("Properties70");
        vectorProperty(p70, "Lcl Translation", "Lcl Translation", translation);
        vectorProperty(p70, "Lcl Rotation", "Lcl Rotation", rotation);
        vectorProperty(p70, "Lcl Scaling", "Lcl Scaling", Eigen::Vector3d::Ones());
        p70.property("DefaultAttributeIndex", "int", "Integer", "").value(std::int32_t(0));
        model.add("Shading").value(true);
        model.add("Culling").value("CullingOff");
        connect(id, 0);
        return id;
    };

    for (const auto& [isCamera, index] : mScene->order) {
        if (isCamera) {
            const CameraObject& c = mScene->cameras[index];
            const std::int64_t model = addModel(c.name, "Camera", c.position, c.rotation);
            const std::int64_t id = nextId++;
            FbxBinaryWriter::Node& attribute =
                objects.add("NodeAttribute").value(id).value(objectName(c.name, "NodeAttribute")).value("Camera");
            FbxBinaryWriter::Node& p70 = attribute.add("Properties70");
            // Both angles are given; FieldOfView holds the horizontal one
            // and the film size and focal length agree with them.
            const double focal = kFilmWidth * 25.4 * 0.5 / std::tan(0.5 * c.fov.x() / kFbxDegrees);
            // The film width is fixed, and the focal length (mm) and film height (inches) follow
            // from the angles. With 90 degrees across and 53.13 down, the focal length is 20.7264
            // * 0.5 / 1 = 10.3632 mm and the height 2 * 10.3632 * 0.5 / 25.4 = 0.408 inches, an
            // aspect of 2. Differing fx and fy therefore show up in the film height.
            const double filmHeight = 2.0 * focal * std::tan(0.5 * c.fov.y() / kFbxDegrees) / 25.4;
            enumProperty(p70, "CameraFormat", 0);
            vectorProperty(p70, "Position", "Vector", c.position);
            vectorProperty(p70, "InterestPosition", "Vector", c.interest);
            vectorProperty(p70, "UpVector", "Vector", c.up);
            boolProperty(p70, "ViewCameraToLookAt", true);
            enumProperty(p70, "AspectRatioMode", 2); // fixed resolution
            numberProperty(p70, "AspectWidth", c.width);
            numberProperty(p70, "AspectHeight", c.height);
            numberProperty(p70, "FilmWidth", kFilmWidth);
            numberProperty(p70, "FilmHeight", filmHeight);
            numberProperty(p70, "FilmAspectRatio", kFilmWidth / filmHeight);
            enumProperty(p70, "ApertureMode", 0); // horizontal and vertical angles
            p70.property("FieldOfView", "FieldOfView", "", "A").value(c.fov.x());
            p70.property("FieldOfViewX", "FieldOfViewX", "", "A").value(c.fov.x());
            p70.property("FieldOfViewY", "FieldOfViewY", "", "A").value(c.fov.y());
            p70.property("FocalLength", "Number", "", "A").value(focal);
            boolProperty(p70, "ViewFrustumNearFarPlane", true);
            numberProperty(p70, "NearPlane", 1.0);
            numberProperty(p70, "FarPlane", 10000.0);
            attribute.add("TypeFlags").value("Camera");
            attribute.add("GeometryVersion").value(std::int32_t(124));
            // The same values as in the properties above, repeated as plain records; a change to
            // one set has to be made in the other too.
            attribute.add("Position").value(c.position.x()).value(c.position.y()).value(c.position.z());
            attribute.add("Up").value(c.up.x()).value(c.up.y()).value(c.up.z());
            attribute.add("LookAt").value(c.interest.x()).value(c.interest.y()).value(c.interest.z());
            attribute.add("ShowInfoOnMoving").value(std::int32_t(1));
            attribute.add("ShowAudio").value(std::int32_t(0));
            attribute.add("CameraOrthoZoom").value(1.0);
            connect(id, model);
            continue;
        }
        const MeshObject& m = mScene->meshes[index];
        // The vertices are written as stored, so the node itself must add no offset or rotation.
        const std::int64_t model = addModel(m.name, "Mesh", Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero());
        const std::int64_t geometryId = nextId++;
        FbxBinaryWriter::Node& geometry =
            objects.add("Geometry").value(geometryId).value(objectName(m.name, "Geometry")).value("Mesh");
        geometry.add("Properties70").scope();
        geometry.add("GeometryVersion").value(std::int32_t(124));
        geometry.add("Vertices").array(m.vertices);
        geometry.add("PolygonVertexIndex").array(m.polygons);
        connect(geometryId, model);
        // A dense mesh is complete here: its geometry is already connected, and it gets no layers
        // or material.
        if (m.texture.empty())
            continue;
        // One layer element: its header, then its data array.
        const auto layerElement = [&geometry](const char* type, std::int32_t version, const char* name,
                                              const char* mapping, const char* reference) -> FbxBinaryWriter::Node& {
            // The 0 is the element's index within its type, which the TypedIndex entries of the
            // layer refer to.
            FbxBinaryWriter::Node& element = geometry.add(type).value(std::int32_t(0));
            element.add("Version").value(version);
            element.add("Name").value(name);
            element.add("MappingInformationType").value(mapping);
            element.add("ReferenceInformationType").value(reference);
            return element;
        };
        // ByVertice with Direct means that entry i belongs to vertex i, with no index array, which
        // is why the add call insists on one normal and one texture coordinate per vertex.
        layerElement("LayerElementNormal", 102, "", "ByVertice", "Direct").add("Normals").array(m.normals);
        layerElement("LayerElementUV", 101, "DiffuseUV", "ByVertice", "Direct").add("UV").array(m.uvs);
        // A single 0 assigns the model's first connected material to the whole mesh.
        layerElement("LayerElementMaterial", 101, "", "AllSame", "IndexToDirect")
            .add("Materials")
            .array(std::vector<std::int32_t>{0});
        // The layer ties the three elements together; an element added above must also be listed
        // here to belong to it.
        FbxBinaryWriter::Node& layer = geometry.add("Layer").value(std::int32_t(0));
        layer.add("Version").value(std::int32_t(100));
        for (const char* type : {"LayerElementNormal", "LayerElementUV", "LayerElementMaterial"}) {
            FbxBinaryWriter::Node& element = layer.add("LayerElement");
            element.add("Type").value(type);
            element.add("TypedIndex").value(std::int32_t(0));
        }

        // Each textured mesh gets its own material, texture and video. Their object names repeat
        // from mesh to mesh, so only the ids tell them apart.
        const std::int64_t materialId = nextId++;
        FbxBinaryWriter::Node& material =
            objects.add("Material").value(materialId).value(objectName("Material", "Material")).value("");
        material.add("Version").value(std::int32_t(102));
        material.add("ShadingModel").value("phong");
        material.add("MultiLayer").value(std::int32_t(0));
        FbxBinaryWriter::Node& mp = material.add("Properties70");
        mp.property("ShadingModel", "KString", "", "").value("Phong");
        vectorProperty(mp, "EmissiveColor", "Color", Eigen::Vector3d::Zero());
        vectorProperty(mp, "AmbientColor", "Color", Eigen::Vector3d::Zero());
        vectorProperty(mp, "DiffuseColor", "Color", Eigen::Vector3d::Ones());
        numberProperty(mp, "TransparencyFactor", 0.0);
        numberProperty(mp, "Shininess", 0.5);
        numberProperty(mp, "ShininessExponent", 0.5);
        connect(materialId, model);

        // The bare name serves as the relative path because the PNG is written into the same
        // folder as the FBX file.
        const std::string& fileName = textureNames[index];
        std::error_code absoluteError;
        const std::string texturePath =
            std::filesystem::absolute(folder / fileName, absoluteError).lexically_normal().string();
        const std::int64_t textureId = nextId++;
        FbxBinaryWriter::Node& texture =
            objects.add("Texture").value(textureId).value(objectName("Diffuse Texture", "Texture")).value("");
        texture.add("Type").value("TextureVideoClip");
        texture.add("Version").value(std::int32_t(202));
        texture.add("TextureName").value(objectName("Diffuse Texture", "Texture"));
        FbxBinaryWriter::Node& tp = texture.add("Properties70");
        // Has to match the name given to the UV layer element, since the texture finds its
        // coordinates by that name.
        tp.property("UVSet", "KString", "", "").value("DiffuseUV");
        boolProperty(tp, "UseMaterial", true);
        texture.add("Media").value(objectName(kTextureName, "Video"));
        texture.add("FileName").value(texturePath);
        texture.add("RelativeFilename").value(fileName);
        texture.add("ModelUVTranslation").value(0.0).value(0.0);
        texture.add("ModelUVScaling").value(1.0).value(1.0);
        texture.add("Texture_Alpha_Source").value("None");
        texture.add("Cropping").value(std::int32_t(0)).value(std::int32_t(0)).value(std::int32_t(0)).value(
            std::int32_t(0));
        // Links an object to a property, so the record carries a further value naming the material
        // property that the texture feeds.
        connections.add("C").value("OP").value(textureId).value(materialId).value("DiffuseColor");

        const std::int64_t videoId = nextId++;
        FbxBinaryWriter::Node& video =
            objects.add("Video").value(videoId).value(objectName(kTextureName, "Video")).value("Clip");
        video.add("Type").value("Clip");
        video.add("Properties70").property("Path", "KString", "XRefUrl", "").value(texturePath);
        video.add("UseMipMap").value(std::int32_t(0));
        video.add("Filename").value(texturePath);
        video.add("RelativeFilename").value(fileName);
        // The embedded copy holds the same PNG bytes that are written beside the file below.
        video.add("Content").raw(m.texture);
        connect(videoId, textureId);
    }

    std::string error;
    std::error_code ec;
    // The empty path needs its own test because its folder falls back to the current directory,
    // which would pass. With the error code, a failed lookup counts as no folder instead of
    // raising a filesystem exception.
    if (path.empty() || !std::filesystem::is_directory(folder, ec))
        throw FbxWorkspaceExporterError("FbxExporter initialization failed with error: no folder for " + path);
    if (!file.write(path, error))
        throw FbxWorkspaceExporterError("FbxExporter initialization failed with error: " + error);
    // Runs only once the FBX file has been written. If a PNG fails, the exception leaves that file
    // and any PNGs already committed in place.
    for (std::size_t i = 0; i < mScene->meshes.size(); ++i) {
        if (textureNames[i].empty())
            continue;
        const std::vector<unsigned char>& bytes = mScene->meshes[i].texture;
        VeskCore::AtomicOutputFile out((folder / textureNames[i]).string());
        // commit() is tried only after a successful write, and either failure is reported through
        // reason().
        if (!out.write(bytes.data(), bytes.size()) || !out.commit())
            throw FbxWorkspaceExporterError("Could not write the texture " + (folder / textureNames[i]).string() +
                                            ": " + out.reason());
    }
}
