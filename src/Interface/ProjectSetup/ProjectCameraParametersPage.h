#pragma once
// The new-project wizard's page on which the known parameters of every
// camera are typed, one photograph after the other: a calibration made on
// the page, the camera's centre and its orientation as three angles or a
// rotation matrix (as the choice page says). Every value goes at once into
// the current camera; Next is enabled once the last photograph is shown.
#include <list>
#include <vector>

#include <Eigen/Core>
#include <QString>

#include "Interface/ProjectSetup/Calibration/CalibrationFileReader.h"
#include "Interface/Common/StyledWizardPage.h"
#include "VeskCore/memory/Pointer0.h"

class CalibrationsComboBox;
class CalibrationsManager;
class ProjectSetupState;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;
namespace DozuViD {
class Camera;
}

// The values typed for one camera.
struct CameraParametersEntry {
    QString calibrationName;
    double x = 0.0, y = 0.0, z = 0.0;
    double angle1 = 0.0, angle2 = 0.0, angle3 = 0.0;
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
};

class ProjectCameraParametersPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ProjectCameraParametersPage(QWidget* parent);
    ~ProjectCameraParametersPage() override;

    void initializePage() override;
    bool isComplete() const override;

    // How "Import parameters from file" of the calibration dialogs reads a
    // file; without one the entry is hidden.
    void setCalibrationFileReader(CalibrationFileReader reader) { mCalibrationReader = std::move(reader); }

    CalibrationsManager& calibrationsManager() const { return *mCalibrations; }
    int currentIndex() const { return mCurrentIndex; }
    bool matrixMode() const { return mMatrixMode; }
    const std::vector<CameraParametersEntry>& entries() const { return mEntries; }

    QLabel* cameraLabel() const { return mCameraLabel; }
    QGraphicsView* photoView() const { return mView; }
    // X, Y, Z.
    QLineEdit* positionField(int index) const { return mPosition[index]; }
    QLineEdit* angleField(int index) const { return mAngles[index]; }
    // Row by row, R11 to R33.
    QLineEdit* matrixField(int row, int column) const { return mMatrix[row * 3 + column]; }
    CalibrationsComboBox* calibrationBox() const { return mCalibrationBox; }
    QPushButton* addButton() const { return mAdd; }
    QPushButton* modifyButton() const { return mModify; }
    QPushButton* clipboardButton() const { return mClipboard; }
    QPushButton* previousButton() const { return mPrevious; }
    QPushButton* nextButton() const { return mNext; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void nextCamera();
    void prevCamera();
    void updateFlowButtons();
    void applyCurrentParameters();
    void addCalibration();
    void modifyCalibration();
    void onCopyFromClipboardPressed();
    void updatePage();

private:
    using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;
    ProjectSetupState* owner() const;
    void showCurrentCamera();
    void fitPhoto();
    std::vector<QLineEdit*> clipboardFields() const;

    CalibrationsManager* mCalibrations;
    std::list<CameraPtr> mCameras;
    std::list<CameraPtr>::iterator mCurrentCamera;
    std::vector<CameraParametersEntry> mEntries;
    int mCurrentIndex = 0;
    bool mMatrixMode = false;
    bool mUpdating = false;
    CalibrationFileReader mCalibrationReader;

    QLabel* mCameraLabel;
    QGraphicsScene* mScene;
    QGraphicsView* mView;
    QGraphicsPixmapItem* mPhoto;
    QLineEdit* mPosition[3];
    QLineEdit* mAngles[3];
    QLineEdit* mMatrix[9];
    QLabel* mAngleLabels[3];
    QLabel* mMatrixLabels[9];
    QPushButton* mClipboard;
    CalibrationsComboBox* mCalibrationBox;
    QPushButton* mAdd;
    QPushButton* mModify;
    QPushButton* mPrevious;
    QPushButton* mNext;
};
