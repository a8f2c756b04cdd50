// The confidence windows' base on the program's 3-D view (under Xvfb): its
// dense cloud is coloured by confidence and shown alone while the window is
// open, the colouring follows a change of cloud, and closing or rejecting
// the window gives it up.
#include <gtest/gtest.h>

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/ConfidenceDialog.h"
#include "Interface/Shell/AppViewTest.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// Puts a sparse cloud and two dense clouds into the workspace document, then follows their render
// objects while a ConfidenceDialog is shown, given another cloud, closed, rejected and destroyed.
// denseCloud builds the dense elements, and the fixture starts the window and supplies the
// document and the view. The elements are added first, and their render objects are then looked up
// in the scene by element. After the dialog calls the test reads the colour mode and visibility
// straight from the scene, not from the dialog.
WorkspaceStereoPointCloudPtr denseCloud(const std::string& name)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->positions().resize(3, 2);
    cloud->colors().resize(3, 2);
    cloud->normals().resize(3, 2);
    // The values fill the matrix row by row and each column is a point, so this gives (0, 0, 0)
    // and (1, 0, 0). The matrices must be resized beforehand, since filling does not size them.
    cloud->positions() << 0, 1, 0, 0, 0, 0;
    cloud->colors().setConstant(200);
    cloud->normals() << 0, 0, 0, 0, 1, 1;
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
    element->setName(name);
    return element;
}

class AppView3DConfidenceDialog : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp also keeps the test body from running, so the body
        // can rely on a shown view.
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        ASSERT_TRUE(startShown(QSize(640, 480)));
    }
};

} // namespace

TEST_F(AppView3DConfidenceDialog, ColoursItsCloudWhileOpen)
{
    VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
    auto* point = new DozuViD::Point;
    point->setPosition(0, 0, 0);
    sparse->addPoint(point);
    const WorkspacePointCloudPtr sparseElement(new WorkspacePointCloud(sparse));
    addPointCloud(*document, sparseElement);
    const WorkspaceStereoPointCloudPtr first = denseCloud("First"), second = denseCloud("Second");
    addStereoPointCloud(*document, first);
    addStereoPointCloud(*document, second);
    StereoPointCloudRenderObject* firstObject = render->scene().stereoPointCloudRenderObject(first.get());
    StereoPointCloudRenderObject* secondObject = render->scene().stereoPointCloudRenderObject(second.get());
    ASSERT_TRUE(firstObject && secondObject);
    const AbstractRenderObject* sparseObject = render->scene().pointCloudRenderObject(sparseElement.get());
    ASSERT_TRUE(sparseObject);
    // The sparse cloud has to be visible beforehand; otherwise finding it hidden later would prove
    // nothing about the dialog.
    ASSERT_TRUE(render->scene().isRenderObjectVisible(sparseObject));

    RenderDocument* view = render;
    {
        // The inner block ends the dialog's life before the last check, while the render objects
        // still exist.
        ConfidenceDialog dialog([view] { return view; });
        dialog.setStereoPointCloud(first);
        EXPECT_FALSE(firstObject->colorMode()) << "nothing before it opens";
        dialog.show();
        EXPECT_TRUE(firstObject->colorMode());
        EXPECT_FALSE(secondObject->colorMode());
        EXPECT_FALSE(render->scene().isRenderObjectVisible(sparseObject)) << "only the dense clouds are shown";
        EXPECT_TRUE(render->scene().isRenderObjectVisible(firstObject));

        dialog.setStereoPointCloud(second);
        EXPECT_FALSE(firstObject->colorMode());
        EXPECT_TRUE(secondObject->colorMode());
        dialog.setConfidenceColouring(false);
        EXPECT_FALSE(secondObject->colorMode());
        // Switched on again so that closing has a colouring to remove.
        dialog.setConfidenceColouring(true);
        dialog.close();
        EXPECT_FALSE(secondObject->colorMode()) << "closing gives the colouring up";

        // Reopening colours the second cloud again without setting it anew.
        dialog.show();
        EXPECT_TRUE(secondObject->colorMode());
        dialog.reject();
        EXPECT_FALSE(secondObject->colorMode()) << "so does rejecting";
        // Left open on purpose, so the destructor has to remove the colouring.
        dialog.show();
    }
    EXPECT_FALSE(secondObject->colorMode()) << "and deleting it while open";
}
