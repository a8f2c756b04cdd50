#pragma once
// The frame of the mesh filter dialogs: the choice of the mesh (shown alone
// in the 3-D view), the run of the subclass's filter on a private deep copy
// on a worker thread, and one undoable step, named by the window title,
// that swaps the filtered copy in. A filter returning false changes
// nothing; a filter that throws is reported and changes nothing. The dialog
// closes after every run. GUI thread only, but applyFilter.
#include <atomic>

#include <QDialog>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/memory/Pointer0.h"
#include "VeskCore/RunSummary.h"
#include "Workspace/WorkspaceStereoMesh.h"

class QComboBox;
class QDialogButtonBox;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class RenderDocument;

namespace VeskBramor {
class StereoMesh;
}
namespace VeskCore {
class ProgressBar;
}

class FilterMeshBaseDialog : public QDialog {
    Q_OBJECT
public:
    // meshIndex: the mesh to preselect, -1 for none.
    FilterMeshBaseDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);
    ~FilterMeshBaseDialog() override;

    QComboBox* meshList() const { return mMeshList; }
    QDialogButtonBox* buttonBox() const { return mButtonBox; }
    QPushButton* applyButton() const;
    bool isRunning() const { return mRunning; }
    // The last run: Success with a step pushed, Failed when the filter
    // changed nothing or threw (message), NotRun before one.
    const VeskCore::RunSummary& lastSummary() const { return mSummary; }
    // The copy the last run filtered; null before one.
    VeskCore::Pointer0<VeskBramor::StereoMesh> filteredMesh() const { return mFilteredMesh; }

protected:
    // Changes mesh (the private copy) in place on the worker thread; true
    // when it is to replace the project's mesh. The parameters are those
    // takeParameters read.
    virtual bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar* progress) = 0;
    // Reads the controls into plain values on the GUI thread when Apply is
    // pressed, with the chosen element.
    virtual void takeParameters(const WorkspaceStereoMeshPtr& /*element*/) {}

    void showEvent(QShowEvent* event) override;

    const InterfaceServices& services() const { return mServices; }
    WorkspaceDocument& document() const { return mServices.workspaceDocument(); }
    // Null without a 3-D view.
    RenderDocument* renderDocument() const { return mRender; }
    // The element at the list's index, null outside the list.
    WorkspaceStereoMeshPtr meshAt(int index) const;

    QFrame* mContentFrame;
    QDialogButtonBox* mButtonBox;
    QComboBox* mMeshList;
    QVBoxLayout* mContentLayout;
    QHBoxLayout* mMeshRow;
    std::atomic<bool> mAbortRequested{false};
    std::atomic<bool> mPauseRequested{false};

protected slots:
    void terminate();
    void pause();
    void resume();
    void onAcceptButton();
    void onMeshIndexChanged(int index);

private:
    InterfaceServices mServices;
    RenderDocument* mRender;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mFilteredMesh;
    VeskCore::RunSummary mSummary;
    bool mRunning = false;
};
