#pragma once
// Brings the chosen mesh's vertex count to a target, lowering or raising
// it; a target on the wrong side of the count changes nothing. The bound on
// the count's side of the target's range follows the mesh.
#include <QString>

#include "Interface/Options/FilterMeshBaseDialog.h"

class QSpinBox;

class FilterMeshVertexTargetDialog : public FilterMeshBaseDialog {
    Q_OBJECT
public:
    enum class Direction { Lower, Raise };
    struct Preset {
        QString title;
        QString targetLabel;
        int minimum;
        int maximum;
        Direction direction;
    };

    FilterMeshVertexTargetDialog(const InterfaceServices& services, int meshIndex, const Preset& preset,
                                 QWidget* parent = nullptr);

    QSpinBox* targetSpin() const { return mTargetSpin; }

protected:
    bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar* progress) override;
    void takeParameters(const WorkspaceStereoMeshPtr& element) override;

private slots:
    void onCurrentIndexChanged(int index);

private:
    Direction mDirection;
    QSpinBox* mTargetSpin;
    int mTarget = 0;
};
