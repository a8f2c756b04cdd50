#pragma once
// The frame of the dense point-cloud filter dialogs: the choice of the
// cloud (shown alone in the 3-D view), the run of the subclass's filter on
// a private deep copy on a worker thread while the view stops redrawing,
// and one undoable step, named by the window title, that puts the copy in.
// Any change of the project closes the dialog (so does a successful run);
// a run that changes nothing, or whose filter throws (reported), leaves it
// open and the project as it was. GUI thread only, but applyFilter.
#include <atomic>

#include <QDialog>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class QComboBox;
class QDialogButtonBox;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class RenderDocument;

namespace VeskCore {
class ProgressBar;
}

class FilterPointCloudBaseDialog : public QDialog {
    Q_OBJECT
public:
    // listAll: every dense cloud, else only those with visibility; preselect
    // (may be null): the cloud chosen first, else the first listed.
    FilterPointCloudBaseDialog(const InterfaceServices& services, bool listAll,
                               VeskCore::Pointer0<VeskBramor::StereoPointCloud> preselect, QWidget* parent = nullptr);
    ~FilterPointCloudBaseDialog() override;

    QComboBox* cloudList() const { return mCloudList; }
    QDialogButtonBox* buttonBox() const { return mButtonBox; }
    QPushButton* applyButton() const;
    bool isRunning() const { return mRunning; }
    const VeskCore::RunSummary& lastSummary() const { return mSummary; }
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> filteredCloud() const { return mFilteredCloud; }

protected:
    // Changes cloud (the private copy) in place on the worker thread; true
    // when it is to replace the project's cloud.
    virtual bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud,
                             VeskCore::ProgressBar* progress) = 0;
    // Reads the controls into plain values on the GUI thread when Apply is
    // pressed, with the chosen element.
    virtual void takeParameters(const WorkspaceStereoPointCloudPtr& /*element*/) {}

    void showEvent(QShowEvent* event) override;

    const InterfaceServices& services() const { return mServices; }
    WorkspaceDocument& document() const { return mServices.workspaceDocument(); }
    WorkspaceStereoPointCloudPtr cloudAt(int index) const;

    QFrame* mContentFrame;
    QDialogButtonBox* mButtonBox;
    QComboBox* mCloudList;
    QVBoxLayout* mContentLayout;
    QHBoxLayout* mCloudRow;
    std::atomic<bool> mAbortRequested{false};
    std::atomic<bool> mPauseRequested{false};

protected slots:
    void terminate();
    void pause();
    void resume();
    void onAcceptButton();
    void onStereoPointCloudIndexChanged(int index);

private:
    InterfaceServices mServices;
    RenderDocument* mRender;
    bool mListAll;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mFilteredCloud;
    VeskCore::RunSummary mSummary;
    bool mRunning = false;
};
