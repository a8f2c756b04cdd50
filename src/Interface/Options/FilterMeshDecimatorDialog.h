#pragma once
// Lowers the chosen mesh's vertex count to a target; a target not below
// the count changes nothing. The target's maximum follows the mesh.
#include "Interface/Options/FilterMeshBaseDialog.h"

class QSpinBox;

class FilterMeshDecimatorDialog : public FilterMeshBaseDialog {
    Q_OBJECT
public:
    FilterMeshDecimatorDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);

    QSpinBox* targetSpin() const { return mTargetSpin; }

protected:
    bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar* progress) override;
    void takeParameters(const WorkspaceStereoMeshPtr& element) override;

private slots:
    void onCurrentIndexChanged(int index);

private:
    QSpinBox* mTargetSpin;
    int mTarget = 0;
};
