/*
 * Resamples a mesh to a chosen number of vertices, with one class serving both directions through
 * the Preset. Choosing a mesh moves the bound of the spin box on the count's side; takeParameters
 * then stores the target, and applyFilter checks it again against the mesh it is given before
 * resampling.
 */
#include "Interface/Options/FilterMeshVertexTargetDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "VeskBramor/StereoMesh.h"

FilterMeshVertexTargetDialog::FilterMeshVertexTargetDialog(const InterfaceServices& services, int meshIndex,
                                                           const Preset& preset, QWidget* parent)
    : FilterMeshBaseDialog(services, meshIndex, parent), mDirection(preset.direction)
{
    setWindowTitle(preset.title);
    setObjectName("Interface/FilterMeshBaseDialog");
    mTargetSpin = new QSpinBox(this);
    mTargetSpin->setRange(preset.minimum, preset.maximum);
    mTargetSpin->setSingleStep(1000);
    mTargetSpin->setValue(100000);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(preset.targetLabel, this));
    row->addWidget(mTargetSpin);
    mContentLayout->addLayout(mMeshRow);
    mContentLayout->addLayout(row);
    mContentLayout->addWidget(mButtonBox);
    mContentFrame->setLayout(mContentLayout);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(mMeshList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterMeshVertexTargetDialog::onCurrentIndexChanged);
    // The connection above misses the selection made while the base was constructed, so the first
    // mesh is applied by hand.
    if (mMeshList->count() > 0)
        onCurrentIndexChanged(mMeshList->currentIndex());
}

void FilterMeshVertexTargetDialog::onCurrentIndexChanged(int index)
{
    const WorkspaceStereoMeshPtr element = meshAt(index);
    if (!element || !element->getStereoMesh())
        return;
    // Qt keeps the range valid: a count past the other bound moves it too.
    const int count = int(element->getStereoMesh()->getNumVertices());
    // Lowering a mesh of 80000 vertices caps the target at 80000, so the starting 100000 drops to
    // 80000. Raising one of 40000 sets the minimum to 40000 and keeps 100000.
    if (mDirection == Direction::Lower) {
        mTargetSpin->setMaximum(count);
        if (count < mTargetSpin->value())
            mTargetSpin->setValue(count);
    } else {
        mTargetSpin->setMinimum(count);
        if (mTargetSpin->value() < count)
            mTargetSpin->setValue(count);
    }
}

void FilterMeshVertexTargetDialog::takeParameters(const WorkspaceStereoMeshPtr&) { mTarget = mTargetSpin->value(); }

bool FilterMeshVertexTargetDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh,
                                               VeskCore::ProgressBar*)
{
    // A negative target must stop before the cast, which would turn -1 into 4294967295.
    if (mTarget < 0)
        return false;
    const std::uint32_t target = std::uint32_t(mTarget);
    const std::uint32_t count = mesh->getNumVertices();
    // Equality counts as nothing to do in both directions, so a target left at the mesh's own
    // count returns false without resampling.
    if (mDirection == Direction::Lower ? target >= count : count >= target)
        return false;
    mesh->resample(target, 30.0f, true, true);
    return true;
}
