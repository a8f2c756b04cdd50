// The import-and-texture dialog on the rendered object ring: the true
// surface with a known UV map (the texture generator's own unwrap), read
// back from a PLY file, textured from the project's photographs through
// the dialog; four views re-rendered with the result match their
// photographs.
#include <gtest/gtest.h>

#include <atomic>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include "Interface/ImportExport/ImportAndTextureMeshDialog.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskBramor/TextureSceneRender.h"
#include "VeskIO/MeshWriter.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/RenderedScene.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

class ImportAndTextureOnTheObjectRing : public ::testing::Test, public InterfaceTest::WindowFixture {};

} // namespace

TEST_F(ImportAndTextureOnTheObjectRing, AKnownUVMapIsTexturedFromThePhotographs)
{
    makeWindow();
    // The photographs are 640 x 480: a texture of 2048 texels a side holds
    // more than they resolve. At the application's 8192 its colour balance
    // took most of the test's time.
    settings.setValue("Texture", "MaxTextureSize", 2048);
    InterfaceTest::buildRingProject(document, settings, true);
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), 1);
    const VeskBramor::StereoMesh& truth = *getStereoMeshes(document, true).front()->getStereoMesh();
    // The UV map: the generator's unwrap of the true surface.
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        cameras.push_back(camera->getCamera());
    const std::atomic<bool> abort{false}, pause{false};
    const VeskBramor::StereoTexturedMesh unwrapped(truth, cameras, &settings, &abort, &pause, nullptr);
    ASSERT_GT(unwrapped.getNumVertices(), 3u);
    Eigen::MatrixXf uv = unwrapped.mTexCoords;
    uv.row(1) = Eigen::RowVectorXf::Ones(uv.cols()) - uv.row(1); // the file's v runs up
    VeskIO::MeshWriter writer(true);
    writer.setVertices(unwrapped.mVertices);
    writer.setFaces(VeskIO::MeshWriter::IndexMatrix(unwrapped.mTriangles));
    writer.setTexCoords(uv);
    const QString file = path("ring.ply");
    ASSERT_TRUE(writer.writeToPly(file.toStdString(), true));

    ImportAndTextureMeshDialog dialog(window->services(), window.get());
    prompts.files.push_back({file});
    QTest::mouseClick(dialog.findChild<QPushButton*>("SelectMeshFile"), Qt::LeftButton);
    ASSERT_EQ(prompts.lines.back().rfind("info Imported mesh with", 0), 0u) << prompts.lines.back();
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(getNumberOfStereoTexturedMeshes(document), 1);
    const VeskBramor::StereoTexturedMesh& textured =
        *document.stereoTexturedMeshes().front()->getStereoTexturedMesh();
    EXPECT_EQ(document.stereoTexturedMeshes().front()->getName(), "ring.ply");
    // The given UV map is kept: same vertices, same coordinates.
    ASSERT_EQ(textured.getNumVertices(), unwrapped.getNumVertices());
    EXPECT_LT((textured.mTexCoords - unwrapped.mTexCoords).cwiseAbs().maxCoeff(), 1e-5);

    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    for (int view : {3, 9, 15, 21}) {
        SCOPED_TRACE(scene.cameras[std::size_t(view)].name);
        const TextureTest::ViewComparison c = TextureTest::compareWithPhoto(scene, view, textured);
        ASSERT_GT(c.pixels, 1000);
        std::cout << scene.cameras[std::size_t(view)].name << " PSNR " << c.psnr << " dB" << std::endl;
        EXPECT_GE(c.psnr, 28.0);
    }
}
