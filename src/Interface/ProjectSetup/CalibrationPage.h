#pragma once
// The wizard page that assigns calibrations to the wizard's photographs: a
// table of one row per photo (its name, a combo box of the page's
// calibrations, its camera description), photos of one description
// sharing one calibration. The user reassigns (a choice in one row's combo
// box applies to every selected row), adds, modifies and clones
// calibrations. Every decision reaches the photo's engine camera at once
// (DozuViD::Camera::setCalibration); photos that share a calibration share
// the object, so editing it changes all of them.
//
// The new-project and add-photos wizards' pages derive from it and build
// the rows in their initializePage. All on the GUI thread.
#include <map>
#include <memory>

#include <QMap>
#include <QString>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/StyledWizardPage.h"
#include "VeskCore/memory/Pointer0.h"

class CalibrationsComboBox;
class CalibrationsManager;
class CalibrationsTableWidget;
class QLabel;
class QPushButton;
namespace DozuViD {
class Camera;
class CameraCalibration;
} // namespace DozuViD

class CalibrationPage : public StyledWizardPage {
    Q_OBJECT
public:
    using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;
    using CalibrationPtr = VeskCore::Pointer0<DozuViD::CameraCalibration>;

    ~CalibrationPage() override;

    // The page never keeps the wizard back.
    bool validatePage() override { return true; }

    CalibrationsManager& calibrationsManager() const { return *mManager; }
    CalibrationsTableWidget* table() const { return mTable; }
    CalibrationsComboBox* comboBox(int row) const;
    QPushButton* addButton() const { return mAddButton; }
    QPushButton* modifyButton() const { return mModifyButton; }
    // The photo of a row (by its name), null when none.
    CameraPtr cameraOfRow(int row) const;

    // Gives the row's photo the named calibration; false when the manager
    // has no such name or the row's photo is unknown.
    bool applyCalibrationToRow(const QString& name, int row);

public slots:
    // The selected photos get copies of their calibrations, named after the
    // calibration's object name and the photo.
    void cloneCalibrations();

protected:
    // hideAutocalibrated, hideAdjustments: what the calibration dialogs
    // leave out.
    CalibrationPage(const InterfaceServices& services, bool hideAutocalibrated, bool hideAdjustments, QWidget* parent);

    const InterfaceServices& services() const { return mServices; }
    QLabel* explanation() const { return mExplanation; }

    // Empties table, calibrations and photos and sets up the table's rows.
    void resetTable(int rows);
    // Fills row r with the photo (entered under its name) and a combo box;
    // the combo box shows no calibration yet.
    void setRow(int row, const CameraPtr& camera, const QString& description);
    // Shows the name in the row's combo box (exact text).
    void showCalibrationInRow(const QString& name, int row);
    // Which calibration each description received.
    QMap<QString, QString>& groups() { return mGroups; }

private slots:
    void applyToSelection(const QString& name);
    void applyCalibrationToCamera(const QString& name);
    void addNewCalibration();
    void modifyCalibration();
    void setCurrentSelected();

private:
    // The row whose combo box is the object, else -1.
    int rowOfComboBox(const QObject* object) const;

    InterfaceServices mServices;
    bool mHideAutocalibrated;
    bool mHideAdjustments;
    std::unique_ptr<CalibrationsManager> mManager;
    std::map<QString, CameraPtr> mCameraMap;
    QMap<QString, QString> mGroups;
    QLabel* mExplanation;
    CalibrationsTableWidget* mTable;
    QPushButton* mAddButton;
    QPushButton* mModifyButton;
};
