#pragma once
// Merges another project file into the open one: page 0 loads it and finds
// its photos, then one of three routes brings it into the open project's
// reference system: paired control points (page 1), nearby cameras
// (page 2) or none, the same system (page 3). The loaded project lives in
// the wizard until it closes; a merge is one undo step.
#include <fstream>
#include <memory>

#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/Registration/WorkspaceMerge.h"

class SettingsQt;
class WorkspaceAsyncLoader;
class WorkspaceSerializer;

class ImportWorkspaceWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { LoadPageId = 0, ControlPointsPageId = 1, NearbyCamerasPageId = 2, DirectPageId = 3 };

    ImportWorkspaceWizard(const InterfaceServices& services, const QString& path, QWidget* parent = nullptr);
    ImportWorkspaceWizard(const InterfaceServices& services, QWidget* parent = nullptr);
    ~ImportWorkspaceWizard() override;

    QSize sizeHint() const override { return QSize(700, 500); }

    const InterfaceServices& services() const { return mServices; }
    WorkspaceDocument& document() const { return mServices.workspaceDocument(); }
    // Null until a load succeeded.
    WorkspaceSerializer* loadedSerializer() const;
    WorkspaceAsyncLoader* loader() const { return mLoader.get(); }
    // Takes the new loaded project and its open file; the previous is released.
    void setLoader(std::shared_ptr<WorkspaceAsyncLoader> loader, std::unique_ptr<std::ifstream> stream);
    std::ifstream* loadedStream() const { return mStream.get(); }
    void closeLoadedStream() { mStream.reset(); }
    SettingsQt& mergeSettings() const { return *mMergeSettings; }

    // Computes the merge on the thread pool (progress open under the
    // title), pushes its one step when it succeeded, then ends the wizard
    // (accepted or rejected) and says how it went. The project is unchanged
    // after a failure, also when the computation threw.
    bool runMerge(const WorkspaceMerge::Options& options, const QString& progressTitle, const QString& success,
                  bool infoBox);

    // The message of the last merge route (empty before one ran); the
    // routes show it, tests read it.
    const QString& lastMessage() const { return mLastMessage; }
    void setLastMessage(const QString& message) { mLastMessage = message; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void releaseLoaded();

    InterfaceServices mServices;
    std::shared_ptr<WorkspaceAsyncLoader> mLoader;
    std::unique_ptr<std::ifstream> mStream;
    std::unique_ptr<SettingsQt> mMergeSettings;
    QString mLastMessage;
};
