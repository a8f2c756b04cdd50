#pragma once
// Photoconsistency refinement of the chosen mesh against the photographs.
// Every control is bound to a key of the settings' "Surface" group: it
// shows the stored value, clamped to the control's range (a clamped value
// is written back), and writes the key at every change; the run takes the
// refinement's options from the store on Apply. A mesh without visibility
// or a project without a sparse cloud is refused with a warning.
#include "Interface/Options/FilterMeshBaseDialog.h"
#include "VeskBramor/RefinementOptions.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;

class FilterMeshPhotoconsistencyDialog : public FilterMeshBaseDialog {
    Q_OBJECT
public:
    // The Tools menu's entry: a modal tool window on no preselected element.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    FilterMeshPhotoconsistencyDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);

    QSlider* resolutionSlider() const { return mResolutionSlider; }
    QLabel* resolutionLabel() const { return mResolutionLabel; }
    QComboBox* neighboursCombo() const { return mNeighboursCombo; }
    QSpinBox* maxIterationsSpin() const { return mMaxIterationsSpin; }
    QDoubleSpinBox* reprojectionAreaSpin() const { return mReprojectionAreaSpin; }
    QSpinBox* subdivisionsSpin() const { return mSubdivisionsSpin; }
    QSpinBox* maxVerticesSpin() const { return mMaxVerticesSpin; }
    QCheckBox* symmetricPairsCheck() const { return mSymmetricPairsCheck; }
    // The refinement's own summary of the last run.
    const VeskCore::RunSummary& refinementSummary() const { return mRefinementSummary; }

protected:
    bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar* progress) override;
    void takeParameters(const WorkspaceStereoMeshPtr& element) override;

private slots:
    void onPCImageResolutionChanged(int value);
    void onPCNumberOfNearestCamChanged(int index);
    void onPCMaxIterationsChanged(int value);
    void onPCReprojectionAreaChanged(double value);
    void onPCSubdivisionsChanged(int value);
    void onSymmetricPairsChanged(bool checked);

private:
    void write(const char* key, int value) const;
    void write(const char* key, double value) const;
    void write(const char* key, bool value) const;
    void write(const char* key, const std::string& value) const;

    QSlider* mResolutionSlider;
    QLabel* mResolutionLabel;
    QComboBox* mNeighboursCombo;
    QSpinBox* mMaxIterationsSpin;
    QDoubleSpinBox* mReprojectionAreaSpin;
    QSpinBox* mSubdivisionsSpin;
    QSpinBox* mMaxVerticesSpin;
    QCheckBox* mSymmetricPairsCheck;
    // Taken on Apply.
    VeskBramor::RefinementOptions mOptions;
    bool mHasSparseCloud = false;
    VeskCore::RunSummary mRefinementSummary;
};
