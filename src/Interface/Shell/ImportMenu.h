#pragma once
// The "Import" menu of the main window: point clouds and meshes through the
// model loader, a mesh with a UV map textured from the photographs, and
// another project merged into the open one, and the photos of a mobile
// app's project copied from a phone into a new project. Whenever the
// project changes, the entries follow what it holds.
#include <functional>
#include <memory>

#include "Interface/Shell/Menu.h"

class MainWindow;
class PortableDeviceManager;

class ImportMenu : public Menu {
    Q_OBJECT
public:
    explicit ImportMenu(MainWindow* parent);

    QAction* action(const QString& key) const;
    // The file-dialog filter of the model files: all readable extensions
    // first, then one entry per extension.
    static QString modelFileFilter();
    // Phones and tablets on USB (default: none, Linux has no device layer).
    void setPortableDevices(std::function<std::unique_ptr<PortableDeviceManager>()> devices)
    {
        mDevices = std::move(devices);
    }

private slots:
    void workspaceChanged(bool needToSave = false);
    // The model entries, enabled while the shell has installed a loader.
    void updateModelEntries();
    void importAndTextureMesh();
    void importPointCloud();
    void importMesh();
    void importWorkspace();
    void importFromVistrelApp();

private:
    // The chosen files are loaded as one undo step of that name.
    void importModels(const QString& caption, const QString& step);
    bool haveModelLoader() const;

    MainWindow* mWindow;
    QAction* mPointCloud;
    QAction* mMesh;
    QAction* mTexturedMesh;
    QAction* mWorkspace;
    QAction* mVistrel;
    std::function<std::unique_ptr<PortableDeviceManager>()> mDevices;
};
