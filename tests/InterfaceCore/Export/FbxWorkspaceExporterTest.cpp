// The FBX scene read back by Assimp's importer: the cameras' angles of view
// and viewing directions, the mesh counts, the v flip of the texture
// coordinates and the embedded texture; failures throw.
#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Geometry>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/Export/FbxWorkspaceExporter.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskIO/MeshReader.h"
#include "support/ExternalTools.h"

namespace FbxWorkspaceExporterTest {

// Radians per degree: multiplying turns degrees into radians, dividing turns radians into degrees.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Takes the centre C and stores t = -R C. The principal point sits in the middle of the image, so
// the angles of view are symmetric and follow from the size and f alone.
VeskCore::Pointer0<DozuViD::Camera> camera(const std::string& name, int w, int h, double f, const Eigen::Matrix3d& R,
                                           const Eigen::Vector3d& C)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    K << f, 0, w / 2.0, 0, f, h / 2.0, 0, 0, 1;
    calibration->setK(K);
    VeskCore::Pointer0<DozuViD::Camera> c(new DozuViD::Camera);
    c->setName(name);
    c->setImagePath("/nonexistent/" + name, w, h);
    c->setCalibration(calibration);
    c->setRotation(R);
    c->setTranslation(-R * C);
    c->refreshProjection();
    return c;
}

// Two triangles over four vertices, a 4 x 2 texture; vertex 0 has v = 0.25.
VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> quad()
{
    Eigen::MatrixXd vertices(3, 4);
    // One column per vertex, filled row by row: x is 0 1 1 0, y is 0 0 1 1 and z is 0, a unit
    // square in the ground plane.
    vertices << 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0;
    // A flat column with three indices per triangle, so its length is 6 and not 2.
    VeskBramor::StereoTexturedMesh::IndexColumn triangles(6);
    triangles << 0, 1, 2, 0, 2, 3;
    Eigen::MatrixXf uv(2, 4);
    // The first row holds u and the second v, which gives vertex 0 the pair (0.1, 0.25) and
    // vertices 2 and 3 v = 0.5.
    uv << 0.1f, 0.9f, 0.9f, 0.1f, 0.25f, 0.25f, 0.5f, 0.5f;
    Eigen::MatrixXf normals(3, 4);
    normals.setZero();
    normals.row(2).setOnes();
    MobImage<unsigned char> image(4, 2, 3, 1, 0);
    // The largest value is 10 * 23 = 230, so each byte differs and none wraps round.
    for (int i = 0; i < 4 * 2 * 3; ++i)
        image.data()[i] = static_cast<unsigned char>(10 * i);
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(
        new VeskBramor::StereoTexturedMesh(vertices, triangles, uv, normals, image));
    mesh->setName("quad");
    return mesh;
}

// The quad's geometry as a plain mesh named "dense", and the textured quad
// when asked, written to the path (its folder takes the texture).
void writeQuads(const std::string& path, bool withTextured)
{
    const auto textured = quad();
    // The two empty matrices leave out the optional data; only the vertices and triangles are
    // shared with the textured quad.
    VeskBramor::StereoMesh dense(textured->mVertices, textured->mTriangles, Eigen::MatrixXf(),
                                 VeskBramor::StereoMesh::ByteMatrix());
    dense.setName("dense");
    // Keeps the closing slash. A path without any slash gives npos + 1 = 0 and therefore an empty
    // folder.
    FbxWorkspaceExporter exporter(path.substr(0, path.find_last_of('/') + 1));
    exporter.addStereoMesh(&dense);
    if (withTextured)
        exporter.addStereoTexturedMesh(textured.get());
    exporter.write(path);
}

// The scene belongs to the importer, so the caller has to keep the importer alive while using it.
// Flag 0 asks for no post-processing: corners aren't joined and coordinates aren't flipped on
// reading. A failed read is recorded here without ending the test, so callers assert on the
// pointer themselves.
const aiScene* read(Assimp::Importer& importer, const std::string& path)
{
    const aiScene* scene = importer.ReadFile(path, 0);
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    return scene;
}

// An FBX node may sit below others that carry part of its transformation. Each parent is
// multiplied from the left up to the root, which gives the node's pose in the world.
aiMatrix4x4 worldTransform(const aiNode* node)
{
    aiMatrix4x4 m = node->mTransformation;
    for (const aiNode* p = node->mParent; p; p = p->mParent)
        m = p->mTransformation * m;
    return m;
}

// Uses only the 3 x 3 part, since a direction isn't moved by the translation. For (1, 0, 0) it
// returns the first column.
Eigen::Vector3d direction(const aiMatrix4x4& m, double x, double y, double z)
{
    return Eigen::Vector3d(m.a1 * x + m.a2 * y + m.a3 * z, m.b1 * x + m.b2 * y + m.b3 * z,
                           m.c1 * x + m.c2 * y + m.c3 * z);
}

TEST(FbxWorkspaceExporter, CamerasReadBackWithTheirAnglesOfViewAndDirections)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const Eigen::Matrix3d tilted =
        (Eigen::AngleAxisd(20 * kDeg, Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(-35 * kDeg, Eigen::Vector3d::UnitY()) *
         Eigen::AngleAxisd(110 * kDeg, Eigen::Vector3d::UnitZ()))
            .toRotationMatrix();
    // With f = 3000 and a width of 6000 the horizontal angle is 2 atan(3000 / 3000) = 90 degrees.
    // The second camera shares these values and differs in its pose, so a fault in the rotation
    // shows apart from one in the lens.
    const auto wide = camera("wide", 6000, 4000, 3000, Eigen::Matrix3d::Identity(), Eigen::Vector3d(1, 2, 3));
    const auto turned = camera("turned", 6000, 4000, 3000, tilted, Eigen::Vector3d(-4, 5, 6));
    FbxWorkspaceExporter exporter(folder);
    exporter.addCamera(wide.get());
    exporter.addCamera(turned.get());
    exporter.write(folder + "cameras.fbx");

    Assimp::Importer importer;
    const aiScene* scene = read(importer, folder + "cameras.fbx");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->mNumCameras, 2u);
    for (unsigned i = 0; i < 2; ++i) {
        const aiCamera* c = scene->mCameras[i];
        SCOPED_TRACE(c->mName.C_Str());
        // Assimp 5.2's FBX importer keeps the whole angle in mHorizontalFOV.
        EXPECT_NEAR(c->mHorizontalFOV / kDeg, 90.0, 1e-4);
        EXPECT_NEAR(c->mAspect, 1.5, 1e-6);
        // Gets the vertical angle from the horizontal one and the aspect: 2 atan(1 / 1.5) = 67.38
        // degrees, the same as 2 atan(2000 / 3000) from the image height.
        const double vertical = 2 * std::atan(std::tan(c->mHorizontalFOV / 2) / c->mAspect) / kDeg;
        EXPECT_NEAR(vertical, 67.38, 0.01);
        EXPECT_NEAR(c->mClipPlaneNear, 1.0, 1e-6);
        EXPECT_NEAR(c->mClipPlaneFar, 10000.0, 1e-3);

        // The imported camera doesn't carry its pose in the world; that is on the node with the
        // same name.
        const aiNode* node = scene->mRootNode->FindNode(c->mName);
        ASSERT_NE(node, nullptr);
        // Matched by name, so the order in which the importer lists the cameras doesn't matter.
        const auto& source = std::string(c->mName.C_Str()) == "wide" ? wide : turned;
        const Eigen::Matrix3d R = source->getRotation();
        const aiMatrix4x4 m = worldTransform(node);
        // The FBX camera looks along +X with +Y up: the view direction and
        // the image's up (-y) of the camera.
        EXPECT_LT((direction(m, 1, 0, 0) - R.row(2).transpose()).norm(), 1e-5);
        // Row 1 of R is the image's downward axis in the world and up is its negative, hence the
        // plus sign where a difference is meant.
        EXPECT_LT((direction(m, 0, 1, 0) + R.row(1).transpose()).norm(), 1e-5);
        EXPECT_LT((Eigen::Vector3d(m.a4, m.b4, m.c4) - source->getCenter().head<3>()).norm(), 1e-5);
    }
}

TEST(FbxWorkspaceExporter, NodeRotationOfTheSpecialPoses)
{
    // The angles are degrees about X, Y and Z, with X applied first. Turning by 180 about X and
    // then -90 about Y takes +X to +Z, the view direction, and +Y to -Y, the image's up. At -90
    // the X and Z angles can't be told apart, and the expected result has Z at 0.
    EXPECT_LT((FbxWorkspaceExporter::nodeRotation(Eigen::Matrix3d::Identity()) - Eigen::Vector3d(180, -90, 0)).norm(),
              1e-9);
    const Eigen::Matrix3d rx20 = Eigen::AngleAxisd(20 * kDeg, Eigen::Vector3d::UnitX()).toRotationMatrix();
    // The view direction of this pose is (0, sin 20, cos 20). The angles lead there: -70 about Y
    // takes +X to (cos 70, 0, sin 70), and 90 about Z turns that to (0, cos 70, sin 70), which is
    // the same vector.
    EXPECT_LT((FbxWorkspaceExporter::nodeRotation(rx20) - Eigen::Vector3d(90, -70, 90)).norm(), 1e-6);
}

TEST(FbxWorkspaceExporter, MeshesReadBackWithCountsFlippedVAndTheEmbeddedTexture)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    writeQuads(folder + "meshes.fbx", true);

    Assimp::Importer importer;
    const aiScene* scene = read(importer, folder + "meshes.fbx");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->mNumMeshes, 2u);
    // The textured mesh is recognised by its coordinates, so the test doesn't depend on the order
    // of the meshes in the file.
    const aiMesh* withTexture = scene->mMeshes[0]->HasTextureCoords(0) ? scene->mMeshes[0] : scene->mMeshes[1];
    const aiMesh* plain = withTexture == scene->mMeshes[0] ? scene->mMeshes[1] : scene->mMeshes[0];
    EXPECT_FALSE(plain->HasTextureCoords(0));
    for (const aiMesh* mesh : {plain, withTexture}) {
        EXPECT_EQ(mesh->mNumFaces, 2u);
        // Assimp unpacks the corners: three per triangle.
        EXPECT_EQ(mesh->mNumVertices, 6u);
    }
    ASSERT_TRUE(withTexture->HasNormals());
    for (unsigned k = 0; k < withTexture->mNumVertices; ++k) {
        const aiVector3D& p = withTexture->mVertices[k];
        const aiVector3D& t = withTexture->mTextureCoords[0][k];
        EXPECT_NEAR(withTexture->mNormals[k].z, 1.0, 1e-6);
        // Vertex 0 (the origin) was stored with v = 0.25 and reads 0.75.
        if (p.Length() < 1e-6) {
            EXPECT_NEAR(t.x, 0.1, 1e-6);
            EXPECT_NEAR(t.y, 0.75, 1e-6);
        }
        // Vertices 2 and 3 have v = 0.5, which the flip 1 - v leaves as it is. Vertex 0 is
        // therefore the one that proves the flip.
        if (std::abs(p.y - 1) < 1e-6) {
            EXPECT_NEAR(t.y, 0.5, 1e-6);
        }
    }
    ASSERT_EQ(scene->mNumTextures, 1u);
    EXPECT_EQ(scene->mTextures[0]->mHeight, 0u); // compressed, kept as the PNG bytes
    // With a height of 0 the width is the number of bytes. A PNG signature alone takes 8, so there
    // has to be image data behind it.
    EXPECT_GT(scene->mTextures[0]->mWidth, 8u);
    const aiMaterial* material = scene->mMaterials[withTexture->mMaterialIndex];
    aiString texture;
    ASSERT_EQ(material->GetTexture(aiTextureType_DIFFUSE, 0, &texture), aiReturn_SUCCESS);
    // The name in the material must lead to the embedded image itself; a texture stored without a
    // matching reference would leave the mesh blank.
    EXPECT_EQ(scene->GetEmbeddedTexture(texture.C_Str()), scene->mTextures[0]) << texture.C_Str();
}

// The model import reads the FBX the program writes: the mesh with its
// triangles, its corners joined into the written vertices.
TEST(FbxWorkspaceExporter, TheModelReaderReadsTheWrittenMeshBack)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // Only the plain mesh is written, which is why the scan must count exactly one.
    writeQuads(folder + "mesh.fbx", false);
    const auto textured = quad();
    VeskIO::MeshReader reader;
    ASSERT_EQ(reader.scanCount(folder + "mesh.fbx"), 1);
    ASSERT_TRUE(reader.read(folder + "mesh.fbx", 0)) << reader.problem();
    ASSERT_EQ(reader.getFaces().rows(), 6);
    // Four vertices and not six: the reader has joined the corners that the importer unpacks.
    EXPECT_EQ(reader.getVertices().cols(), textured->mVertices.cols());
    // Compares the position behind each corner instead of the indices, so the reader may number
    // the vertices differently as long as the triangles keep their corner order.
    for (Eigen::Index i = 0; i < 6; ++i)
        EXPECT_LT((reader.getVertices().col(reader.getFaces()(i)) -
                   textured->mVertices.col(textured->mTriangles(i)))
                      .norm(),
                  1e-5)
            << i;
}

// The texture is found by the name the file gives it, beside the file,
// by the program's own model reader and by assimp's command-line tool, the
// atlas' temporary folder being elsewhere; two textured meshes get two.
TEST(FbxWorkspaceExporter, TexturesAreFoundBesideTheFileByTheNameItGives)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    ASSERT_TRUE(QDir(dir.path()).mkpath("temp") && QDir(dir.path()).mkpath("out"));
    const auto textured = quad();
    // The working folder differs from the output folder. A texture left in temp, or referred to
    // there, would fail the checks on the files in out.
    FbxWorkspaceExporter exporter(folder + "temp/");
    exporter.addStereoTexturedMesh(textured.get());
    // The same mesh again, so the two textures start from equal names and the second must get a
    // number instead of overwriting the first.
    exporter.addStereoTexturedMesh(textured.get());
    exporter.write(folder + "out/site.fbx");

    VeskIO::MeshReader reader;
    ASSERT_TRUE(reader.read(folder + "out/site.fbx", 0)) << reader.problem();
    EXPECT_EQ(reader.getTextureFile(), "site_texture.png");
    for (const char* name : {"site_texture.png", "site_texture_2.png"}) {
        const QImage image(QString::fromStdString(folder + "out/" + name));
        // An image that can't be loaded has the size 0 x 0, so this covers both a missing file and
        // a wrong size.
        EXPECT_EQ(image.size(), QSize(4, 2)) << name;
    }
    int status = 0;
    VeskTest::runCommand("command -v assimp", status);
    // Only the check with the command-line tool is skipped; the ones above have already run by
    // now.
    if (status != 0)
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    // The error output is joined in so that a failure prints the tool's own message.
    const std::string info = VeskTest::runCommand("assimp info '" + folder + "out/site.fbx' 2>&1", status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("site_texture.png"), std::string::npos) << info;
}

TEST(FbxWorkspaceExporter, FailuresThrowWithTheirMessage)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    FbxWorkspaceExporter exporter(folder);
    exporter.addCamera(camera("c", 600, 400, 300, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()).get());
    try {
        exporter.write(folder + "missing/scene.fbx");
        // Reached only if write returns normally, so a silent success counts as a failure.
        FAIL() << "a missing folder was written to";
    } catch (const FbxWorkspaceExporterError& e) {
        // Only the start of the message is fixed; the reason after it comes from the FBX library.
        EXPECT_EQ(std::string(e.what()).rfind("FbxExporter initialization failed with error: ", 0), 0u) << e.what();
    }
    // A camera without a calibration has no focal length from which an angle of view could be
    // worked out.
    DozuViD::Camera uncalibrated;
    EXPECT_THROW(exporter.addCamera(&uncalibrated), FbxWorkspaceExporterError);
    VeskBramor::StereoTexturedMesh cornerUVs = *quad();
    // Six coordinate columns for four vertices, one per corner instead of one per vertex. The
    // exporter takes the per-vertex layout and must refuse this one. The values don't matter after
    // the resize, only the shape.
    cornerUVs.mTexCoords.resize(2, 6);
    EXPECT_THROW(exporter.addStereoTexturedMesh(&cornerUVs), FbxWorkspaceExporterError);
    // The failed calls left the scene as it was: one camera.
    exporter.write(folder + "scene.fbx");
    Assimp::Importer importer;
    const aiScene* scene = read(importer, folder + "scene.fbx");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->mNumCameras, 1u);
    // The refused mesh must leave nothing behind, not even an empty entry.
    EXPECT_EQ(scene->mNumMeshes, 0u);
}

} // namespace FbxWorkspaceExporterTest
