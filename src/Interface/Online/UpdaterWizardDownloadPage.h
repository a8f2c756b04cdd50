#pragma once
// The installer's download; after a good one Next starts the installer,
// which closes the program. A failed download keeps Next disabled.
#include <functional>

#include "Interface/Common/StyledWizardPage.h"
#include "InterfaceCore/UpdateManager.h"

class QProgressBar;

class UpdaterWizardDownloadPage : public StyledWizardPage {
    Q_OBJECT
public:
    enum State { Pending, Failed, Complete };

    UpdaterWizardDownloadPage(UpdateManager& manager, std::function<void()> closeProgram, QWidget* parent = nullptr);

    void initializePage() override;
    bool isComplete() const override { return mState == Complete; }
    int nextId() const override;

    State state() const { return mState; }
    QProgressBar* progressBar() const { return mBar; }

private slots:
    void onFileDownloaded(UpdateManager::UpdateManagerNetworkResponse response);
    void onFileProgress(float percent);

private:
    void launchInstaller() const;

    UpdateManager& mManager;
    std::function<void()> mCloseProgram;
    QProgressBar* mBar;
    State mState = Pending;
};
