#pragma once
// Retopology: rebuilds the chosen mesh's triangulation toward triangles of
// one area, a factor times the mean area.
#include "Interface/Options/FilterMeshBaseDialog.h"

class QDoubleSpinBox;
class QSpinBox;

class FilterMeshRemeshDialog : public FilterMeshBaseDialog {
    Q_OBJECT
public:
    // The Tools menu's entry: a tool window on no preselected element.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    FilterMeshRemeshDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);

    QDoubleSpinBox* factorSpin() const { return mFactorSpin; }
    QSpinBox* iterationsSpin() const { return mIterationsSpin; }

protected:
    bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar* progress) override;
    void takeParameters(const WorkspaceStereoMeshPtr& element) override;

private:
    QDoubleSpinBox* mFactorSpin;
    QSpinBox* mIterationsSpin;
    double mFactor = 2.0;
    int mIterations = 5;
};
