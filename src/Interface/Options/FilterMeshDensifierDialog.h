#pragma once
// Raises the chosen mesh's vertex count to a target; a target not above
// the count changes nothing. The target's minimum follows the mesh.
#include "Interface/Options/FilterMeshBaseDialog.h"

class QSpinBox;

class FilterMeshDensifierDialog : public FilterMeshBaseDialog {
    Q_OBJECT
public:
    FilterMeshDensifierDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);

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
