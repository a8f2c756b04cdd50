#pragma once
// The "Import" menu of the main window: point clouds and meshes through the
// model loader, a mesh with a UV map textured from the photographs, and
// another project merged into the open one. Whenever the project changes,
// the entries follow what it holds.
#include "Interface/Shell/Menu.h"

class MainWindow;

class ImportMenu : public Menu {
    Q_OBJECT
public:
    explicit ImportMenu(MainWindow* parent);

    QAction* action(const QString& key) const;
    // The file-dialog filter of the model files: all readable extensions
    // first, then one entry per extension.
    static QString modelFileFilter();

private slots:
    void workspaceChanged(bool needToSave = false);
    void importAndTextureMesh();
    void importPointCloud();
    void importMesh();
    void importWorkspace();

private:
    void importModels(const QString& caption);
    bool haveModelLoader() const;

    MainWindow* mWindow;
    QAction* mPointCloud;
    QAction* mMesh;
    QAction* mTexturedMesh;
    QAction* mWorkspace;
};
