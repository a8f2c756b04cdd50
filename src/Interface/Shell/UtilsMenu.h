#pragma once
// The "Utilities" menu of the main window: stand-alone utilities that work
// outside the reconstruction pipeline. "Launch Tivora" starts the separate
// masking program named under [Paths] Tivora of the install registry (the
// entry is hidden while none is named); "DSLR remote shooting" needs the
// camera maker's SDK (none on Linux: it offers the download page, the
// address Help/WebSiteAddress, when set); "Batch" opens the batch dialog;
// "Image Quality Index Utility" opens a quality index window; "DEM Viewer
// Utility" the elevation-model viewer; "Launch Camera Calibration" the
// camera calibration wizard; "Open Aubrel - Cloud computing service" the
// cloud service's site.
#include <functional>
#include <memory>

#include "Interface/Shell/Menu.h"

class ExternalMaskingTool;
class InstallRegistry;
class MainWindow;
class QToolBar;
class TetheredCamera;

class UtilsMenu : public Menu {
    Q_OBJECT
public:
    explicit UtilsMenu(MainWindow* parent);
    ~UtilsMenu() override;

    // Its tool bar, "UtilsToolBar", with "Launch Tivora"; called once by the
    // main window. From then on the matches viewer follows the project.
    QToolBar* createToolBar();

    // The platform's services (the defaults: the registry beside the
    // program, the masking program started detached, no camera SDK).
    void setInstallRegistry(std::unique_ptr<InstallRegistry> registry);
    void setMaskingTool(std::unique_ptr<ExternalMaskingTool> tool);
    void setTetheredCamera(std::unique_ptr<TetheredCamera> camera);
    // Starts a new project from photos (the new-project wizard); unset, the
    // pictures a shooting took are only logged.
    void setNewProjectTarget(std::function<void(const QStringList&)> target) { mNewProject = std::move(target); }

    QAction* tivoraAction() const { return mTivora; }
    QAction* dslrAction() const { return mDslr; }
    QAction* batchAction() const { return mBatch; }
    QAction* matchesViewerAction() const { return mMatchesViewer; }

public slots:
    void openTivora();
    // A new quality index window, not blocking the main window; several
    // may be open.
    void openImageQIUtility();
    // The matches viewer wizard, modal; nothing when the photos are missing.
    void openMatchesViewer();
    // The elevation-model viewer, modal, empty.
    void openDemViewerUtility();
    // The MPO splitting and panorama decomposition dialogs, modal.
    void openMPOFilesUtility();
    void openEquirectangularPanoramasUtility();
    // The cloud service's site, modal on the main window.
    void openAubrel();
    // The camera calibration wizard, modal.
    void openRuvek();
    void openDslrManager();
    // The experimental-feature warning of the reflex-camera capture: what
    // the libgphoto2 driver supports.
    static QString tetheredCaptureWarning();
    // The workshop item form, modal; no entry opens it.
    void openSteamWorkshopUploader();

private slots:
    void workspaceChanged(bool wsChangedFromLastSave);
    void launchBatchDriver();

private:
    void updateTivora();
    QString downloadPage() const;

    MainWindow* mWindow;
    QAction* mTivora;
    QAction* mImageQuality;
    QAction* mMpoFiles;
    QAction* mPanoramas;
    QAction* mAubrel;
    QAction* mCalibration;
    QAction* mDslr;
    QAction* mDemViewer;
    QAction* mMatchesViewer;
    QAction* mBatch;
    std::unique_ptr<InstallRegistry> mRegistry;
    std::unique_ptr<ExternalMaskingTool> mMaskingTool;
    std::unique_ptr<TetheredCamera> mCamera;
    std::function<void(const QStringList&)> mNewProject;
};
