#pragma once
// Laplacian smoothing of the chosen mesh: that many passes, then new
// vertex normals; colours and visibility stay.
#include "Interface/Options/FilterMeshBaseDialog.h"

class QSpinBox;

class FilterMeshLaplacianDialog : public FilterMeshBaseDialog {
    Q_OBJECT
public:
    // The Tools menu's entry: a modal tool window on no preselected element.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    FilterMeshLaplacianDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);

    QSpinBox* iterationsSpin() const { return mIterationsSpin; }

protected:
    bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar* progress) override;
    void takeParameters(const WorkspaceStereoMeshPtr& element) override;

private:
    QSpinBox* mIterationsSpin;
    int mIterations = 5;
};
