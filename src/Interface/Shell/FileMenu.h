#pragma once
// The "File" menu: open, clear, save, save as and exit of the project, and
// the question asked before the open project is discarded. The project
// file's extension and description come from the settings
// (Application/WorkspaceFileFormatExtension and ...Description); the
// dialogs remember their folders under Directories/OpenProject and
// Directories/SaveProject.
//
// It keeps the last ten projects opened or saved, newest first, in
// Application/RecentlyOpenedProjects as canonical absolute paths; "Open
// Recent" and the jump list are rebuilt from that setting.
#include <memory>

#include "Interface/Shell/Menu.h"

class JumpList;
namespace VeskCore {
class Settings;
}

class MainWindow;
class QToolBar;
class ProjectImport;
class WorkspaceDocument;

class FileMenu : public Menu {
    Q_OBJECT
public:
    explicit FileMenu(MainWindow* parent);
    ~FileMenu() override;

    // "FilesToolBar": Open and Save.
    QToolBar* createToolBar();

    // True when the caller may go on and discard the project: no changes,
    // saved, or the changes discarded; false when the user cancelled. A
    // save that fails asks again.
    bool askToSaveChanges(WorkspaceDocument* document);

    // "<description> (*<extension>)".
    QString projectFilter() const;
    QString projectExtension() const;

    QAction* openAction() const { return mOpen; }
    QAction* clearAction() const { return mClear; }
    QAction* saveAction() const { return mSave; }
    QAction* saveAsAction() const { return mSaveAs; }
    QAction* exitAction() const { return mExit; }
    QMenu* recentMenu() const { return mRecentMenu; }
    QAction* clearRecentAction() const { return mClearRecent; }

    // The stored list of recent projects, empty entries left out.
    QStringList recentProjects() const;
    // Prunes the missing files from the list and rebuilds "Open Recent" and
    // the jump list's tasks from it.
    void updateRecentProjects();

public slots:
    void openTriggered();
    void closeTriggered();
    // One model file as the new project.
    void loadModelTriggered();
    // To the current file, else as saveAsTriggered; true when written.
    bool saveTriggered();
    // Under a name the user chooses; true when written.
    bool saveAsTriggered();
    // Puts the project at the head of the recent list (the same file
    // listed under another spelling goes); the autosave file is never
    // listed. The document's loaded and saved signals come here.
    void addFilenameToRecentList(const QString& path);
    // Opens the project at that index of the stored list, after the save
    // question; a missing file or an index past the end does nothing.
    void openRecentTriggered(int index);
    // Empties the list of recently opened projects, its entries and the
    // jump list.
    void clearRecentTriggered();

    // The imports: each chooses its source, asks to save, empties the
    // project, remembers the folder under Directories and hands the source
    // to the document's import, which reports its own failure.
    // The structure-from-motion result folder; true once an import started.
    bool importFromOvtMiravelTriggered();
    void importFromQVKTriggered();
    void importFromPSZTriggered();
    // After the save question, the workspace cleared: the new-project
    // wizard for photos of known camera parameters, run modally.
    void loadPhotosWithKnownParameters();

    // Where a file dialog starts: the folder remembered under the key of
    // Directories when it exists (the shipped defaults name a Windows
    // drive), else the home folder.
    static QString startFolder(const VeskCore::Settings* settings, const char* key);

private:
    void connectImports();
    void importFile(const char* key, const QString& title, const QString& filter,
                    void (ProjectImport::*import)(QString));
    QString setting(const char* category, const char* key, const QString& fallback) const;
    void setSetting(const char* category, const char* key, const QString& value);
    QString startFolder(const char* key) const;
    void storeRecentProjects(const QStringList& list);

    MainWindow* mWindow;
    QAction* mExit;
    QAction* mClear;
    QAction* mOpen;
    QAction* mLoadModel;
    QAction* mLoadFromMiravel;
    QAction* mLoadFromQVK;
    QAction* mLoadFromPSZ;
    QAction* mLoadPhotos;
    QAction* mSave;
    QAction* mSaveAs;
    QMenu* mRecentMenu;
    QAction* mClearRecent;
    std::unique_ptr<JumpList> mJumpList;
};
