// The textured-mesh export job: the texture's rescale sizes and the FBX
// name rules, the files of the Obj/Mtl and Ply formats, and the local frame
// moving the FBX cameras with the mesh; failed writes are reported.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <assimp/Importer.hpp>
#include <assimp/camera.h>
#include <assimp/scene.h>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/Export/ModelExportJobs.h"
#include "InterfaceCore/Export/TexturedQuadFixture.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "VeskBramor/StereoTexturedMesh.h"

namespace TexturedMeshExportJobTest {

using ExportTest::texturedQuad;

TEST(TexturedMeshExportJob, RescaleSizesAndFbxNames)
{
    // Each row gives the texture width, the rescale setting and the size expected back.
    struct Size {
        int width, rescale, expected;
    };
    // In these rows a rescale of 1 rounds the width up to a power of two (3000 gives 4096, while
    // 4096 and 1 stay), 0 keeps the width (3000), and 2048 is itself the resulting size, whether
    // the width is 4096 or already 2048.
    for (const Size& c : {Size{3000, 1, 4096}, Size{4096, 1, 4096}, Size{4096, 2048, 2048}, Size{2048, 2048, 2048},
                          Size{3000, 0, 3000}, Size{1, 1, 1}})
        EXPECT_EQ(ModelExportJobs::rescaledTextureSize(c.width, c.rescale), c.expected) << c.width << " " << c.rescale;
    // The suffix is added only where it is absent, and the match is case-sensitive: "scene.FBX"
    // does not count as having it and gains a second one.
    EXPECT_EQ(ModelExportJobs::fbxFileName("scene"), "scene.fbx");
    EXPECT_EQ(ModelExportJobs::fbxFileName("scene.fbx"), "scene.fbx");
    EXPECT_EQ(ModelExportJobs::fbxFileName("scene.FBX"), "scene.FBX.fbx");
}

TEST(TexturedMeshExportJob, ObjMtlAndPlyWriteTheModelAndItsTexture)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    TexturedMeshExportRequest r;
    r.mesh = texturedQuad(3000, 2000, 0);
    r.format = TexturedMeshExportFormat::ObjMtl;
    r.rescale = 1;
    // The name has two dots on purpose: the files looked for below are my.obj, my.mtl and my.png,
    // so the base name ends at the first dot, not at the last.
    r.fileName = dir.path() + "/my.mesh.obj";
    ExportSummary summary = ModelExportJobs::runTexturedMeshExport(r, nullptr);
    EXPECT_TRUE(summary.succeeded()) << summary.message();
    for (const char* file : {"/my.obj", "/my.mtl"})
        EXPECT_TRUE(QFile::exists(dir.path() + file)) << file;
    // A 3000 x 2000 texture becomes 4096 x 4096 with the next power of two.
    EXPECT_EQ(QImage(dir.path() + "/my.png").size(), QSize(4096, 4096));

    // The request is reused, so the mesh stays the same and only the fields set here change.
    r.format = TexturedMeshExportFormat::Ply;
    r.rescale = 0;
    r.jpgTexture = true;
    r.fileName = dir.path() + "/plain.ply";
    summary = ModelExportJobs::runTexturedMeshExport(r, nullptr);
    EXPECT_TRUE(summary.succeeded()) << summary.message();
    EXPECT_TRUE(QFile::exists(dir.path() + "/plain.ply"));
    // An image that cannot be loaded has size 0 x 0, so this one check covers that the file
    // exists, that it decodes, and that a rescale of 0 kept both sides.
    EXPECT_EQ(QImage(dir.path() + "/plain.jpg").size(), QSize(3000, 2000));

    // A folder that does not exist: the model and its texture both fail.
    r.fileName = dir.path() + "/missing/plain.ply";
    summary = ModelExportJobs::runTexturedMeshExport(r, nullptr);
    // Two failures, not one: the texture gets its own entry even though the model could not be
    // written either.
    EXPECT_EQ(summary.failures().size(), 2u) << summary.message();
}

TEST(TexturedMeshExportJob, TheLocalFrameMovesTheFbxCamerasWithTheMesh)
{
    QTemporaryDir dir;
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    K << 300, 0, 300, 0, 300, 200, 0, 0, 1;
    calibration->setK(K);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName("cam");
    camera->setImagePath("/nonexistent/cam", 600, 400);
    camera->setCalibration(calibration);
    const Eigen::Matrix3d R = Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    const Eigen::Vector3d C(1000, 1001, 990);
    camera->setRotation(R);
    // The pose maps a world point X to R * X + t, so a camera centred at C needs t = -R * C.
    camera->setTranslation(-R * C);
    camera->refreshProjection();

    TexturedMeshExportRequest r;
    r.mesh = texturedQuad(8, 8, 1000);
    r.format = TexturedMeshExportFormat::Fbx;
    r.local = true;
    r.cameras = {camera};
    r.tempPath = dir.path() + "/";
    // Given without a suffix; the export adds it, and the file is read back below as local.fbx.
    r.fileName = dir.path() + "/local";
    const ExportSummary summary = ModelExportJobs::runTexturedMeshExport(r, nullptr);
    ASSERT_TRUE(summary.succeeded()) << summary.message();
    // The mesh's frame: centred on its mean, its largest extent (2) scaled to 1000.
    const Eigen::Vector3d centroid(1001, 1000.5, 1000);
    // C - centroid is (-1, 0.5, -10), and the scale is 1000 / 2 = 500, so the camera is expected
    // at (-500, 250, -5000).
    const Eigen::Vector3d expected = 500.0 * (C - centroid);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile((dir.path() + "/local.fbx").toStdString(), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    const aiNode* node = scene->mRootNode->FindNode("cam");
    ASSERT_NE(node, nullptr);
    aiMatrix4x4 m = node->mTransformation;
    // Multiplying by each parent on the left, up to and including the root, turns the node's own
    // transform into one relative to the whole scene.
    for (const aiNode* p = node->mParent; p; p = p->mParent)
        m = p->mTransformation * m;
    // The fourth column (a4, b4, c4) holds the translation. The tolerance is relative: the
    // expected length is about 5031, so about 5 units are allowed.
    EXPECT_LT((Eigen::Vector3d(m.a4, m.b4, m.c4) - expected).norm(), 1e-3 * expected.norm());
    // The project's camera is unchanged.
    EXPECT_LT((camera->getCenter().head<3>() - C).norm(), 1e-9);

    // A texture that cannot be written: the failure says which and why.
    r.tempPath = dir.path() + "/missing/";
    // A new name, so that the local.fbx written above cannot be mistaken for output of this run.
    r.fileName = dir.path() + "/again";
    const ExportSummary failed = ModelExportJobs::runTexturedMeshExport(r, nullptr);
    ASSERT_EQ(failed.failures().size(), 1u) << failed.message();
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the message varies with the path.
    EXPECT_EQ(failed.failures()[0].rfind("FBX export failed: Could not write the texture of ", 0), 0u)
        << failed.failures()[0];
    EXPECT_NE(failed.failures()[0].find(": No such file or directory"), std::string::npos) << failed.failures()[0];
    // The failed texture stops the export before a model is left behind.
    EXPECT_FALSE(QFile::exists(dir.path() + "/again.fbx"));
}

} // namespace TexturedMeshExportJobTest

namespace TexturedMeshExportJobTest {

// Collada with "Export Cameras": each camera a node at its centre, looking
// along its viewing direction, with its field of view, in the local frame
// as the mesh is.
TEST(TexturedMeshExportJob, ColladaCarriesTheCamerasWhenAsked)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    K << 300, 0, 300, 0, 300, 200, 0, 0, 1;
    calibration->setK(K);
    const Eigen::Matrix3d R = Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (int i = 0; i < 2; ++i) {
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        // Both cameras get the same name on purpose; the exporter has to tell them apart, which
        // the last check in the loop verifies.
        camera->setName("cam");
        camera->setImagePath("/nonexistent/cam", 600, 400);
        camera->setCalibration(calibration);
        camera->setRotation(R);
        camera->setTranslation(-R * Eigen::Vector3d(1000 + i, 1001, 990));
        camera->refreshProjection();
        cameras.push_back(camera);
    }
    for (const bool local : {false, true}) {
        TexturedMeshExportRequest r;
        r.mesh = texturedQuad(8, 8, 1000);
        r.format = TexturedMeshExportFormat::Collada;
        r.local = local;
        r.cameras = cameras;
        r.fileName = dir.path() + (local ? "/local.dae" : "/world.dae");
        const ExportSummary summary = ModelExportJobs::runTexturedMeshExport(r, nullptr);
        ASSERT_TRUE(summary.succeeded()) << summary.message();
        // The importer owns the scene it returns, so it has to outlive every use of the scene in
        // this pass.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(r.fileName.toStdString(), 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumCameras, 2u) << local;
        const Eigen::Vector3d centroid(1001, 1000.5, 1000);
        for (unsigned int i = 0; i < 2; ++i) {
            const aiCamera& camera = *scene->mCameras[i];
            // The image is 600 wide with a focal length of 300, so the full angle is 2 * atan(300
            // / 300), a right angle.
            EXPECT_NEAR(camera.mHorizontalFOV, M_PI / 2, 1e-4) << i;
            // Assimp ties a camera to its node by name alone, so the position and direction have
            // to be looked up through the node.
            const aiNode* node = scene->mRootNode->FindNode(camera.mName);
            ASSERT_NE(node, nullptr) << camera.mName.C_Str();
            // In the file's own axes: the root holds Assimp's turn of the
            // file's z up into its y up.
            aiMatrix4x4 m = node->mTransformation;
            // The test on p->mParent ends the walk below the root, leaving the root's transform
            // out, unlike the FBX walk, which includes it.
            for (const aiNode* p = node->mParent; p && p->mParent; p = p->mParent)
                m = p->mTransformation * m;
            const Eigen::Vector3d C(1000 + i, 1001, 990);
            // In the local frame the two centres become (-500, 250, -5000) and (0, 250, -5000);
            // otherwise they stay in world coordinates.
            const Eigen::Vector3d expected = local ? Eigen::Vector3d(500.0 * (C - centroid)) : C;
            EXPECT_LT((Eigen::Vector3d(m.a4, m.b4, m.c4) - expected).norm(), 1e-3 * expected.norm()) << i;
            // Subtracting the transformed origin cancels the translation, leaving only the
            // direction.
            const aiVector3D at = m * camera.mLookAt - m * aiVector3D(0, 0, 0);
            const Eigen::Vector3d view = Eigen::Vector3d(at.x, at.y, at.z).normalized();
            // The third row of R is the camera's z axis in world coordinates. The local frame only
            // shifts and scales evenly, so the same direction is expected in both passes.
            EXPECT_LT((view - R.row(2).transpose()).norm(), 1e-4) << i;
        }
        EXPECT_STRNE(scene->mCameras[0]->mName.C_Str(), scene->mCameras[1]->mName.C_Str());
    }
    // Not asked: none.
    TexturedMeshExportRequest r;
    r.mesh = texturedQuad(8, 8, 0);
    r.format = TexturedMeshExportFormat::Collada;
    // The cameras are still passed in, so the flag alone has to keep them out; the loop above
    // leaves it at its default and gets both.
    r.exportCameras = false;
    r.cameras = cameras;
    r.fileName = dir.path() + "/none.dae";
    ASSERT_TRUE(ModelExportJobs::runTexturedMeshExport(r, nullptr).succeeded());
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(r.fileName.toStdString(), 0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->mNumCameras, 0u);
}

} // namespace TexturedMeshExportJobTest
