#pragma once
// "Launch Camera Calibration": calibrates one camera model from the open
// project's oriented photos of it. The first page chooses the calibration
// (one per camera model) and what is refined; the second runs the
// self-calibrating adjustment (BundleAdjustmentJob on that calibration's
// cameras, focal length, principal point and distortion free) on a worker
// thread, shows the parameters and names the result. Finish stores it in
// the wizard's CalibrationsManager under uniqueCalibrationName; "Save to
// file..." writes it as an XML internals file, which the calibration
// dialogs' "Import parameters from file" reads. The project is not
// changed. The caller restarts, shows and then runs the wizard.
#include <memory>

#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/memory/Pointer0.h"

class CalibrationsManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace DozuViD {
class CameraCalibration;
}

class CameraCalibrationWizard : public QWizard {
    Q_OBJECT
public:
    enum Page { SourcePage, ResultPage };

    // flags: the window flags (0 for the default).
    CameraCalibrationWizard(const InterfaceServices& services, QWidget* parent, int flags = 0);
    ~CameraCalibrationWizard() override;

    // Where Finish stores the calibration: the wizard's own manager unless
    // another is given.
    CalibrationsManager& calibrationsManager() const { return *mManager; }
    void setCalibrationsManager(CalibrationsManager* manager);

    QComboBox* calibrationChoice() const { return mSource; }
    QCheckBox* tangentialBox() const { return mTangential; }
    QPlainTextEdit* report() const { return mReport; }
    QLineEdit* nameField() const { return mName; }
    QPushButton* saveButton() const { return mSave; }
    // The adjusted calibration of the last run; null before or after a
    // failure.
    VeskCore::Pointer0<DozuViD::CameraCalibration> result() const { return mResult; }
    // The name it was stored under by Finish.
    QString storedName() const { return mStoredName; }

    // Writes the result to the file (XML internals); false with a message
    // box when it was not written.
    bool saveResult(const QString& path);

protected:
    void initializePage(int id) override;
    bool validateCurrentPage() override;

private:
    void fillSources();
    void calibrate();

    InterfaceServices mServices;
    std::unique_ptr<CalibrationsManager> mOwnManager;
    CalibrationsManager* mManager;
    QComboBox* mSource;
    QCheckBox* mTangential;
    QLabel* mSourceNote;
    QPlainTextEdit* mReport;
    QLineEdit* mName;
    QPushButton* mSave;
    // The calibrations offered, in the order of the choice.
    std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> mCalibrations;
    VeskCore::Pointer0<DozuViD::CameraCalibration> mResult;
    QString mStoredName;
};
