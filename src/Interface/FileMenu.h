#pragma once
// The "File" menu: open, clear, save, save as and exit of the project, and
// the question asked before the open project is discarded. The project
// file's extension and description come from the settings
// (Application/WorkspaceFileFormatExtension and ...Description); the
// dialogs remember their folders under Directories/OpenProject and
// Directories/SaveProject.
#include "Interface/Menu.h"

class MainWindow;
class QToolBar;
class WorkspaceDocument;

class FileMenu : public Menu {
    Q_OBJECT
public:
    explicit FileMenu(MainWindow* parent);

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

public slots:
    void openTriggered();
    void closeTriggered();
    // To the current file, else as saveAsTriggered; true when written.
    bool saveTriggered();
    // Under a name the user chooses; true when written.
    bool saveAsTriggered();
    // Empties the list of recently opened projects
    // (Application/RecentlyOpenedProjects) and its entries.
    void clearRecentTriggered();

private:
    QString setting(const char* category, const char* key, const QString& fallback) const;
    void setSetting(const char* category, const char* key, const QString& value);
    QString startFolder(const char* key) const;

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
};
