// Commands on meshes: the filter swap and the volume computation.
#include "Workspace/WorkspaceTestSupport.h"

#include "support/TempFolder.h"

#include "Commands/CommandServices.h"
#include "Commands/CommandView.h"
#include "Commands/ComputeMeshVolumeCommand.h"
#include "Commands/FilterStereoMeshCommand.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationServices.h"
#include "Workspace/WorkspaceDocument.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUndoStack>

namespace {

using namespace WorkspaceTest;
using VeskTest::TempFolder;

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "test_Commands";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

struct Progress : VeskCore::ProgressBar {
    void start(const char* t, bool, bool) override { starts.push_back(t); }
    void finish() override {}
    void resetTicks(unsigned, const char*) override {}
    void resetGlobalTicks(unsigned, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
    std::vector<std::string> starts;
};

struct View : CommandView {
    void updateRenderObject(const WorkspaceObject&) override { calls.push_back("update"); }
    void recreateRenderObject(const WorkspaceObject&) override { calls.push_back("recreate"); }
    void showOnly(const WorkspaceObject&) override { calls.push_back("showOnly"); }
    void setLightingEnabled(bool on) override { calls.push_back(on ? "lighting on" : "lighting off"); }
    void setShowMeshVolume(bool on) override { calls.push_back(on ? "volume on" : "volume off"); }
    std::vector<std::string> calls;
};

VeskCore::Pointer0<VeskBramor::StereoMesh> tetrahedron()
{
    Eigen::MatrixXd v(3, 4);
    v << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
    VeskBramor::StereoMesh::IndexVector t(12);
    t << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
    return VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
}

class MeshCommands_ : public ::testing::Test {
protected:
    MeshCommands_() : dir("meshcommands"), settings(dir.dir().string())
    {
        application();
        ApplicationServices::setWorkspaceDocument(&document);
        ApplicationServices::setProgressBar(&progress);
        CommandServices::setView(&view);
        mesh = WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(tetrahedron()));
        mesh->setName("Mesh");
        document.addStereoMesh(mesh);
    }
    ~MeshCommands_() override
    {
        document.undoStack()->clear();
        CommandServices::setView(nullptr);
        ApplicationServices::setWorkspaceDocument(nullptr);
        ApplicationServices::setProgressBar(nullptr);
    }
    TempFolder dir;
    ScopedSettings settings;
    Progress progress;
    View view;
    WorkspaceDocument document;
    WorkspaceStereoMeshPtr mesh;
};

TEST_F(MeshCommands_, FilterSwapsTheSameTwoMeshes)
{
    const auto previous = mesh->getStereoMesh();
    const auto filtered = tetrahedron();
    int renamed = 0;
    QObject context;
    QObject::connect(&document, &WorkspaceDocument::stereoMeshRenamed, &context, [&](WorkspaceStereoMesh* m, QString old) {
        EXPECT_EQ(QString::fromStdString(m->getName()), old);
        ++renamed;
    });
    document.pushCommand(new FilterStereoMeshCommand("Smooth", mesh, filtered, false));
    EXPECT_EQ(mesh->getStereoMesh().get(), filtered.get());
    document.undoStack()->undo();
    EXPECT_EQ(mesh->getStereoMesh().get(), previous.get());
    document.undoStack()->redo();
    EXPECT_EQ(mesh->getStereoMesh().get(), filtered.get());
    EXPECT_EQ(renamed, 3);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"update", "update", "update"}));
}

TEST_F(MeshCommands_, VolumeIsSetAndUndoRestoresThePreviousRecord)
{
    // A current volume: redo computes nothing but still shows the volume.
    const auto earlier = tetrahedron();
    mesh->setVolume(earlier, 1.0, {3, 2, 1, 0});
    document.setChanged(false);
    document.pushCommand(new ComputeMeshVolumeCommand(mesh, nullptr, 0.0, {}));
    EXPECT_TRUE(progress.starts.empty());
    EXPECT_TRUE(document.isChanged());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"showOnly", "lighting on", "volume on"}));
    document.undoStack()->undo();
    EXPECT_EQ(mesh->getSecondaryMesh().get(), earlier.get());
    EXPECT_EQ(mesh->getProperty("Volume"), "1.000000");
    EXPECT_TRUE(mesh->isVolumeValid());
    EXPECT_EQ(view.calls.back(), "volume off");

    // A given volume mesh is set on the pool; undo brings the earlier back.
    const auto given = tetrahedron();
    document.pushCommand(new ComputeMeshVolumeCommand(mesh, given, 0.25, {0, 1, 2, 3}));
    EXPECT_EQ(progress.starts, (std::vector<std::string>{"Setting Mesh Volume..."}));
    EXPECT_EQ(mesh->getSecondaryMesh().get(), given.get());
    EXPECT_EQ(mesh->getProperty("Volume"), "0.250000");
    document.undoStack()->undo();
    EXPECT_EQ(mesh->getSecondaryMesh().get(), earlier.get());
    EXPECT_EQ(mesh->getVolumeVertexMap(), (std::vector<std::int32_t>{3, 2, 1, 0}));

    // Without an earlier record undo leaves none.
    mesh->clearVolume();
    document.pushCommand(new ComputeMeshVolumeCommand(mesh, given, 0.25, {0, 1, 2, 3}));
    document.undoStack()->undo();
    EXPECT_FALSE(mesh->getSecondaryMesh());
    EXPECT_TRUE(mesh->getProperty("Volume").empty());
}

} // namespace
