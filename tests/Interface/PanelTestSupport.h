#pragma once
// Fixtures of the project panel's tests: a project of every element kind
// built in memory, a recording form of the panel's visibility, a viewport
// that records what the model layer asks of the 3-D view, and the project
// as its file holds it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "Interface/ElementVisibility.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceView.h"
#include "support/TempFolder.h"

namespace DozuViD {
class PointCloud;
}

namespace PanelTest {

// Every element with a render object has an entry (shown or not); a camera
// that is not oriented has none. Calls are recorded as "show <name>",
// "hide <name>" and "only <name>".
class RecordingVisibility : public ElementVisibility {
public:
    bool isDrawn(const WorkspaceObject& element) const override;
    bool isVisible(const WorkspaceObject& element) const override;
    void setVisible(const WorkspaceObject& element, bool visible) override;
    // Hides every drawn element that is not a camera, shows the element.
    void showOnly(const WorkspaceObject& element) override;

    // Gives the element a render object, shown or not.
    void draw(const WorkspaceObject& element, bool shown);
    // The names of the shown elements of that kind, in name order.
    QStringList shownOf(int elementKind) const;

    std::map<const VeskCore::Object*, bool> shown;
    std::map<const VeskCore::Object*, WorkspaceObject> elements;
    std::vector<std::string> calls;
};

struct RecordingViewport : WorkspaceView {
    void showBestAvailableObjects(bool all) override { calls.push_back(all ? "best all" : "best"); }
    void setShowMeshVolume(bool show) override { calls.push_back(show ? "volume on" : "volume off"); }
    WorkspaceBox boundingBox() const override { return box; }
    void setBoundingBox(const WorkspaceBox& b) override { box = b; }
    void recomputeAndResetBoundingBox(const WorkspacePointCloudPtr& cloud) override;
    void stopRendering() override { calls.push_back("stop"); }
    void startRendering() override { calls.push_back("start"); }
    WorkspaceBox box;
    std::vector<std::string> calls;
};

// A document with the shipped settings, recording prompts, viewport and
// visibility, and a temporary folder.
class Project {
public:
    Project();
    ~Project();

    // An engine camera of a small photograph written to the folder,
    // oriented (one observation) or not.
    WorkspaceCameraPtr addCamera(const std::string& name, bool oriented);
    WorkspacePointCloudPtr addSparseCloud(const std::string& name);
    // Structured: every point seen by the project's first camera.
    WorkspaceStereoPointCloudPtr addDenseCloud(const std::string& name, bool structured);
    WorkspaceStereoMeshPtr addMesh(const std::string& name, bool structured);
    WorkspaceStereoTexturedMeshPtr addTexturedMesh(const std::string& name);
    // Every element added so far drawn and shown (but cameras that are
    // not oriented).
    void drawAll();

    // The project as its file would hold it.
    std::string bytes();
    QString path(const std::string& name) const { return QString::fromStdString(folder.path(name)); }

    VeskTest::TempFolder folder;
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    RecordingViewport viewport;
    ApplicationContext context{&settings, nullptr, &prompts, &viewport};
    WorkspaceDocument document{context};
    RecordingVisibility visibility;

private:
    // The tie points the oriented cameras observe.
    std::vector<VeskCore::Pointer0<DozuViD::PointCloud>> mObservedClouds;
};

} // namespace PanelTest
