#pragma once
// The tree of the project files lying in the folder of the open project:
// one row for the folder, one per project file (a suffix holding "cvn"),
// and under a project row its elements grouped by kind once they are known.
// The open project fills its own row when it is loaded or saved and is
// marked "(current)"; "Update" re-reads another listed file on the thread
// pool without touching the open project, "Load" opens it (after the save
// question of the main window, when there is one). A file-system watcher
// adds project files that appear in the folder and removes those that go;
// a file replaced by rename (how saves write) is watched again.
// GUI thread only.
#include <QDir>
#include <QMap>
#include <QString>
#include <QWidget>

#include "Interface/Common/InterfaceServices.h"

class QFileInfo;
class QFileSystemWatcher;
class QPoint;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class WorkspaceDocument;

class WorkspaceNavigatorWidget : public QWidget {
    Q_OBJECT
public:
    enum Role {
        // A project row's absolute file path (empty on every other row).
        ProjectFilePathRole = Qt::UserRole + 2,
        // True while a project row has no group rows yet.
        ContentsPendingRole = Qt::UserRole + 3
    };

    // The document (not owned) outlives the widget.
    explicit WorkspaceNavigatorWidget(const InterfaceServices& services, QWidget* parent = nullptr);
    ~WorkspaceNavigatorWidget() override;

private slots:
    void onFileChanged(const QString& path);
    void onDirectoryChanged(const QString& path);
    void onWorkspaceSaved(const QString& path);
    void onWorkspaceLoaded(const QString& path);
    void onTreeContextMenuRequested(const QPoint& position);

private:
    struct Contents;

    // The cleaned absolute path: two spellings of one file give one key.
    static QString itemKey(const QString& path);
    static bool isProjectFile(const QFileInfo& info);
    QStandardItem* makeProjectItem(const QFileInfo& info) const;
    void setRootDirectory(const QDir& folder);
    void populate();
    // The folder's project files, as the project file test lists them.
    QList<QFileInfo> listProjectFiles() const;
    void fillProjectItem(QStandardItem* item, const Contents& contents, const QString& filePath) const;
    void updateProjectItem(const QString& path);
    void loadProject(const QString& path);

    WorkspaceDocument& document() const { return mServices.workspaceDocument(); }

    InterfaceServices mServices;
    QTreeView* mTree;
    QStandardItemModel* mModel;
    QStandardItem* mRootItem;
    QStandardItem* mFolderItem = nullptr;
    QFileSystemWatcher* mWatcher;
    QMap<QString, QStandardItem*> mProjectItems;
    QDir mDirectory;
};
