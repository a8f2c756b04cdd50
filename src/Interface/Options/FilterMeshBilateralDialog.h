#pragma once
// Feature-preserving (bilateral) smoothing of the chosen mesh; only the
// normals are recomputed.
#include "Interface/Options/FilterMeshBaseDialog.h"

class QDoubleSpinBox;
class QSpinBox;

class FilterMeshBilateralDialog : public FilterMeshBaseDialog {
    Q_OBJECT
public:
    // The Tools menu's entry: a modal tool window on no preselected element.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    FilterMeshBilateralDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);

    QDoubleSpinBox* sigmaSpin() const { return mSigmaSpin; }
    QSpinBox* iterationsSpin() const { return mIterationsSpin; }

protected:
    bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar* progress) override;
    void takeParameters(const WorkspaceStereoMeshPtr& element) override;

private:
    QDoubleSpinBox* mSigmaSpin;
    QSpinBox* mIterationsSpin;
    int mIterations = 5;
    double mSigma = 0.2;
};
