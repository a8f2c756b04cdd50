#pragma once
// Fixtures of the project panel's tests: a project of every element kind
// built in memory, a recording form of the panel's visibility, a viewport
// that records what the model layer asks of the 3-D view, and the project
// as its file holds it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QListView>
#include <QMenu>
#include <QString>
#include <QStringList>

#include "Interface/Panels/ElementVisibility.h"
#include "Interface/Common/RecordingDialogRunner.h"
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
    void stopRendering() override { calls.push_back("stop"); }
    void startRendering() override { calls.push_back("start"); }
    std::vector<std::string> calls;
};

// The document as its file would hold it, saved to file.
std::string savedBytes(WorkspaceDocument& document, const QString& file);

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
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    RecordingVisibility visibility;

private:
    // The tie points the oriented cameras observe.
    std::vector<VeskCore::Pointer0<DozuViD::PointCloud>> mObservedClouds;
};

// One page of the panel: a list view (shown, 300 x 200) over the model with
// the delegate.
template <class Model, class Delegate>
struct Page {
    explicit Page(Project& p) : model(&p.document, &p.visibility)
    {
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        delegate = std::make_unique<Delegate>(&p.document, &view, &p.visibility, nullptr);
        view.setItemDelegate(delegate.get());
        view.resize(300, 200);
        view.show();
    }
    QPoint pointOf(int row) const { return view.visualRect(model.index(row)).center(); }
    std::unique_ptr<QMenu> menuAt(int row) { return delegate->createContextMenu(pointOf(row)); }
    // Selects the rows; the first becomes the current one.
    void select(std::initializer_list<int> rows)
    {
        view.selectionModel()->clear();
        bool first = true;
        for (int row : rows) {
            const QModelIndex index = model.index(row);
            if (first)
                view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            first = false;
            view.selectionModel()->select(index, QItemSelectionModel::Select);
        }
    }

    Model model;
    QListView view;
    std::unique_ptr<Delegate> delegate;
};

// The menu's visible entries by key, "-" after a disabled one, "[x]" or
// "[ ]" after a checkable one, joined by spaces.
std::string entries(const QMenu& menu);
// The entry of that key, null without one.
QAction* entry(const QMenu& menu, const QString& key);
// The action pushes one undo step of that text; undo gives back the
// project's bytes before it (or, for removals from inside a list, which
// undo puts back at the end, the same elements) and redo those after it.
enum class UndoCheck { Bytes, Elements };
void expectOneUndoStep(Project& project, const std::function<void()>& action, const std::string& text,
                       UndoCheck check = UndoCheck::Bytes);
// The kind and name of every element, sorted.
std::vector<std::string> elementNames(const WorkspaceDocument& document);
// The undo step texts of the document, oldest first.
std::vector<std::string> history(WorkspaceDocument& document);

} // namespace PanelTest
