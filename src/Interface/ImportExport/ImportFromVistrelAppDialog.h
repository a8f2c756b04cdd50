#pragma once
// Copies the photos of one project of the mobile acquisition app from an
// attached phone or tablet into a folder: run() searches the device on the
// thread pool, then shows the projects found; accepted, the photos are
// copied on the thread pool and the transfer-finished target gets the
// files written (empty when any photo failed). Without a device or project
// it says so. ended() follows every way the dialog finishes.
#include <functional>
#include <memory>
#include <vector>

#include <QDialog>
#include <QStringList>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/MobileImport/VistrelDeviceImport.h"

class PortableDeviceManager;
class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QTableWidget;

class ImportFromVistrelAppDialog : public QDialog {
    Q_OBJECT
public:
    using DeviceManagerFactory = std::function<std::unique_ptr<PortableDeviceManager>()>;
    using TransferFinished = std::function<void(const QStringList& files)>;

    // The factory is called on a worker thread, once per search and copy.
    ImportFromVistrelAppDialog(const InterfaceServices& services, DeviceManagerFactory devices,
                               QWidget* parent = nullptr);
    ~ImportFromVistrelAppDialog() override;

    void setTransferFinished(TransferFinished target) { mTransferFinished = std::move(target); }
    QStringList transferredFiles() const { return mTransferredFiles; }
    const std::vector<VistrelProjectInfo>& projects() const { return mProjects; }
    // The photos that failed in the last transfer.
    const std::vector<std::string>& transferErrors() const { return mTransferErrors; }

    QTableWidget* projectTable() const { return mTable; }
    QLineEdit* folderEdit() const { return mFolder; }
    QCheckBox* createProjectFolderCheck() const { return mCreateFolder; }
    QDialogButtonBox* buttonBox() const { return mButtons; }

signals:
    void ended();

public slots:
    void run();
    void accept() override;

private slots:
    void selectOutputDirectory();

private:
    void onTableInitialized(VistrelDeviceImport::ScanResult scan);
    void onTransferFinished(const VistrelDeviceImport::TransferResult& result);
    int currentProject() const;
    void fillTable();

    InterfaceServices mServices;
    DeviceManagerFactory mDevices;
    TransferFinished mTransferFinished;
    QStringList mTransferredFiles;
    std::vector<std::string> mTransferErrors;
    std::vector<VistrelProjectInfo> mProjects;
    QTableWidget* mTable;
    QLineEdit* mFolder;
    QCheckBox* mCreateFolder;
    QDialogButtonBox* mButtons;
};
