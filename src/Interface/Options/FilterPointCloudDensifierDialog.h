#pragma once
// Raises the number of points of the chosen dense cloud to a target; it
// lists only clouds with visibility. A target not above the count changes
// nothing and leaves the dialog open.
#include "Interface/Options/FilterPointCloudBaseDialog.h"

class QSpinBox;

class FilterPointCloudDensifierDialog : public FilterPointCloudBaseDialog {
    Q_OBJECT
public:
    // The Tools menu's entry: a modal tool window on no preselected element.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    // listAll is ignored: only clouds with visibility can be densified.
    FilterPointCloudDensifierDialog(const InterfaceServices& services, bool listAll,
                                    VeskCore::Pointer0<VeskBramor::StereoPointCloud> preselect,
                                    QWidget* parent = nullptr);

    QSpinBox* densifyTargetSpin() const { return mDensifyTargetSpin; }

protected:
    bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud, VeskCore::ProgressBar* progress) override;
    void takeParameters(const WorkspaceStereoPointCloudPtr& element) override;
    // The element's UseShapeFromSilhouette as the last Apply read it.
    bool useShapeFromSilhouette() const { return mUseShapeFromSilhouette; }

private slots:
    void onCurrentIndexChanged(int index);

private:
    QSpinBox* mDensifyTargetSpin;
    int mTarget = 0;
    bool mUseShapeFromSilhouette = false;
};
