#pragma once
// The wizard's first page: the reference plane from three or more control
// points, from one of the six axis directions, or from the view the user had
// when the wizard opened. Exactly one of the three groups is checked; the
// axis and current-view choices leave the 3-D camera in the orthographic
// pose the camera page starts from.
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Interface/Common/StyledWizardPage.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoReference.h"

class OrthoPhotoWizard;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

class OrthoPhotoPointsSelectionPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit OrthoPhotoPointsSelectionPage(OrthoPhotoWizard* wizard);

    OrthoPhotoReferenceMode referenceMode() const;
    OrthoPhotoAxis selectedAxis() const;
    // 3 x N: the positions of the listed control points found in the
    // project, in list order; 3 x 3 zeros (and a log line) with fewer than 3.
    Eigen::MatrixXd controlPointPositions() const;
    std::vector<std::string> listedControlPointNames() const;

    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override { return isComplete(); }

    QComboBox* axisCombo() const { return mAxisCombo; }
    QGroupBox* currentViewGroup() const { return mCurrentViewGroup; }
    QGroupBox* axisGroup() const { return mAxisGroup; }
    QGroupBox* controlPointsGroup() const { return mControlPointsGroup; }
    QListWidget* pointList() const { return mList; }

private slots:
    void addAllPoints();
    void addPoint();
    void removeSelectedPoint();
    void onCurrentAxisChanged(const QString& text);
    void onAxisModeGroupBoxToggled(bool on);
    void onControlPointsModeGroupBoxToggled(bool on);
    void onCurrentViewModeGroupBoxToggled(bool on);

private:
    void checkOnly(QGroupBox* group);
    void updateButtons();
    QStringList listedNames() const;

    OrthoPhotoWizard* mWizard;
    QLabel* mCurrentViewLabel;
    QLabel* mHintLabel;
    QListWidget* mList;
    QPushButton* mAdd;
    QPushButton* mAddAll;
    QPushButton* mRemove;
    QComboBox* mAxisCombo;
    QGroupBox* mCurrentViewGroup;
    QGroupBox* mAxisGroup;
    QGroupBox* mControlPointsGroup;
};
