#pragma once
// Tethered shooting with the reflex cameras on USB: lists them with their
// ISO speed, aperture and shutter speed, copies one camera's settings to
// the others, fires one camera or all of them, and stores every new
// picture under a generated name in the chosen folder (optionally deleting
// it from the card). Accepted ("Start new project"), the caller starts a
// project from imagePaths(). Without a camera it says so and closes
// itself, rejected.
//
// The cameras' callbacks may come on any thread: they are queued to the
// GUI thread, which keeps its event loop running while shots, waits and
// propagations run on the thread pool.
#include <memory>

#include <QDialog>
#include <QStringList>

#include "Interface/Common/InterfaceServices.h"
#include "Platform/Camera/ReflexCameraManager.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Platform {
class ReflexCamera;
}

class DslrDialog : public QDialog {
    Q_OBJECT
public:
    // The factory makes the started manager (the driver's, or an emulated
    // one in tests); what it throws leaves the constructor.
    DslrDialog(const InterfaceServices& services, const Platform::ReflexCameraManagerFactory& cameras,
               QWidget* parent = nullptr);
    ~DslrDialog() override;

    // The longest wait for a camera to report its picture.
    static constexpr int kReadyTimeoutMs = 120000;

    Platform::ReflexCameraManager& cameraManager() const { return *mCameras; }
    QLineEdit* outputDirectoryEdit() const { return mOutputDirectory; }
    QCheckBox* autoDeleteCheckBox() const { return mAutoDelete; }
    QTableWidget* cameraTable() const { return mTable; }
    QPushButton* shootAllButton() const { return mShootAll; }
    QDialogButtonBox* buttonBox() const { return mButtons; }

public slots:
    // The pictures stored in this session that still exist, in arrival order.
    QStringList imagePaths() const;
    void handleCameraError();
    void handlePropertyChanged();
    void handleDownloadPicture(Platform::ReflexCamera* camera);
    void shootAll();
    void shootOne(int index);
    void propagateFrom(int index);

private slots:
    void selectOutputDirectory();

private:
    void updateCameraTable();
    void setReadyToShoot(bool ready);
    // Polls the cameras until they are all ready or the bound passes; the
    // late ones are logged.
    bool waitUntilReady(const std::vector<Platform::ReflexCamera*>& cameras);
    QString picturePath(Platform::ReflexCamera& camera) const;

    InterfaceServices mServices;
    std::unique_ptr<Platform::ReflexCameraManager> mCameras;
    QLineEdit* mOutputDirectory;
    QCheckBox* mAutoDelete;
    QTableWidget* mTable;
    QPushButton* mShootAll;
    QDialogButtonBox* mButtons;
    QStringList mImagePaths;
    bool mTableRefreshEnabled = false;
};
