#pragma once
// Lowers the number of points of the chosen dense cloud by one of four
// methods: to a count, to a count through an octree, to an average
// distance between points, or to an octree size (a power of two).
#include "Interface/Options/FilterPointCloudBaseDialog.h"

class ExponentialStepSpinBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

class FilterPointCloudDecimatorDialog : public FilterPointCloudBaseDialog {
    Q_OBJECT
public:
    // The Tools menu's entry: a modal tool window on no preselected element.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    FilterPointCloudDecimatorDialog(const InterfaceServices& services, bool listAll,
                                    VeskCore::Pointer0<VeskBramor::StereoPointCloud> preselect,
                                    QWidget* parent = nullptr);

    // 2 to the power of log2(value) rounded to the nearest integer.
    static int roundToPowerOfTwo(int value);

    QComboBox* modeCombo() const { return mModeCombo; }
    QSpinBox* targetPointsSpin() const { return mTargetPointsSpin; }
    QDoubleSpinBox* targetDistanceSpin() const { return mTargetDistanceSpin; }
    QSpinBox* octreeSizeSpin() const;

protected:
    bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud, VeskCore::ProgressBar* progress) override;
    void takeParameters(const WorkspaceStereoPointCloudPtr& element) override;

private slots:
    void onCurrentIndexChanged(int index);
    void onDecimationModeIndexChanged(int mode);

private:
    QComboBox* mModeCombo;
    QLabel* mTargetPointsLabel;
    QLabel* mTargetDistanceLabel;
    QLabel* mOctreeSizeLabel;
    QSpinBox* mTargetPointsSpin;
    QDoubleSpinBox* mTargetDistanceSpin;
    ExponentialStepSpinBox* mOctreeSizeSpin;
    int mMode = 0;
    int mTargetPoints = 0;
    double mTargetDistance = 0.0;
    int mOctreeSize = 1024;
};
