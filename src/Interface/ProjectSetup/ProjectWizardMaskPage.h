#pragma once
// The new-project wizard's mask page: one row per photo with the mask file
// found beside it and the state of its load. Masks load on the thread pool
// and reach the cameras on the GUI thread; a row's mask can be loaded from
// a file chosen by hand or cleared, and edited with the external masking
// program (named in the install registry; its entries are hidden when none
// is configured), which runs while the page waits without blocking the
// interface. Next waits for the loads still running.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "Interface/Common/StyledWizardPage.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/ProgressScope.h"
#include "VeskCore/memory/Pointer0.h"

class ExternalMaskingTool;
class InstallRegistry;
class ProjectSetupState;
class QMenu;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
namespace DozuViD {
class Camera;
}

class ProjectWizardMaskPage : public StyledWizardPage {
    Q_OBJECT
public:
    ProjectWizardMaskPage(ProjectSetupState& state, QWidget* parent);
    // Waits for the loads still running.
    ~ProjectWizardMaskPage() override;

    void initializePage() override;
    // Cancels the loads that have not started.
    void cleanupPage() override;
    // True once every load has finished; else shows the progress display
    // and moves on by itself when they have.
    bool validatePage() override;
    // False while the masking program runs.
    bool isComplete() const override;

    // Replace the registry that names the masking program and the program's
    // runner (the page owns them).
    void setInstallRegistry(std::unique_ptr<InstallRegistry> registry);
    void setMaskingTool(std::unique_ptr<ExternalMaskingTool> tool);

    QTableWidget* table() const { return mTable; }
    QPushButton* launchButton() const { return mLaunchButton; }
    QPushButton* refreshButton() const { return mRefreshButton; }
    // The row's context menu ("Load from file...", "Clear", "Edit with
    // Tivora..."), owned by the caller; null for no row.
    QMenu* createContextMenu(int row, QWidget* parent);
    bool isMaskingToolRunning() const { return mToolRunning; }

    // The mask the loader gives for a photo: the camera's own mask when it
    // has the photo's width, else the mask file (".bim", or an image of the
    // photo's size: a bit where its last channel is above 128), else the
    // photo's alpha channel; empty when none. Any thread.
    static VeskCore::BitArray2d loadMask(const VeskCore::BitArray2d& cameraMask, std::uint32_t photoWidth,
                                         std::uint32_t photoHeight, const QString& maskPath,
                                         const QString& photoPath);

public slots:
    // Rebuilds the rows and starts a load per photo.
    void refresh();

private:
    using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;
    void startLoad(int row, const QString& maskPath);
    void setStatus(int row, const QString& text, Qt::GlobalColor color);
    QString status(int row) const;
    QString maskPath(int row) const;
    QString maskingProgram() const;
    void updateMaskingEntries();
    void loadFromFile(int row);
    void clearMask(int row);
    void editWithMaskingTool(int row);
    void launchMaskingTool();

    ProjectSetupState* mOwner;
    QTableWidget* mTable;
    QPushButton* mLaunchButton;
    QPushButton* mRefreshButton;
    std::vector<CameraPtr> mRowCameras;
    // The last load started for each row: a load that another has replaced
    // (or a refresh has outlived) changes nothing when it ends.
    std::vector<unsigned> mRowLoads;
    unsigned mLoadCount = 0;
    // The loads not ended yet: the flag that drops one, and what its row
    // shows when it is dropped.
    struct PendingLoad {
        std::shared_ptr<std::atomic_bool> dropped;
        std::function<void()> showDropped;
    };
    std::vector<PendingLoad> mLoads;
    std::unique_ptr<InstallRegistry> mRegistry;
    std::unique_ptr<ExternalMaskingTool> mTool;
    bool mToolRunning = false;
    // Shown while Next waits for the loads.
    std::optional<VeskCore::ProgressScope> mWaitShown;
    // Loads whose result has not reached its camera yet, and whether Next
    // waits for them.
    int mLoadsPending = 0;
    bool mNextWhenLoaded = false;
};
