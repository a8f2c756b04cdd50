#pragma once
// "Software Updater": whether a newer version exists, its change log and
// size, then the installer's download and start, which closes the program.
// It only follows the update manager's signals. Closing it at any page
// aborts a running transfer.
#include <functional>

#include <QWizard>

class UpdateManager;

class UpdaterWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { CheckPage = 0, AvailablePage = 1, NotAvailablePage = 2, DownloadPage = 3, NetworkErrorPage = 4 };

    // downloadPage: the address shown for a manual download; closeProgram
    // closes the program once the installer has started.
    UpdaterWizard(QWidget* parent, UpdateManager& manager, const QString& downloadPage,
                  std::function<void()> closeProgram);

public slots:
    void reject() override;

private:
    UpdateManager& mManager;
};
