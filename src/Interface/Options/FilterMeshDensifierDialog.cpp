#include "Interface/Options/FilterMeshDensifierDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "VeskBramor/StereoMesh.h"

FilterMeshDensifierDialog::FilterMeshDensifierDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : FilterMeshBaseDialog(services, meshIndex, parent)
{
    setWindowTitle(tr("Mesh Densification"));
    setObjectName("Interface/FilterMeshBaseDialog");
    mTargetSpin = new QSpinBox(this);
    mTargetSpin->setRange(100, 50000000);
    mTargetSpin->setSingleStep(1000);
    mTargetSpin->setValue(100000);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Target Vertices: "), this));
    row->addWidget(mTargetSpin);
    mContentLayout->addLayout(mMeshRow);
    mContentLayout->addLayout(row);
    mContentLayout->addWidget(mButtonBox);
    mContentFrame->setLayout(mContentLayout);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(mMeshList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterMeshDensifierDialog::onCurrentIndexChanged);
    if (mMeshList->count() > 0)
        onCurrentIndexChanged(mMeshList->currentIndex());
}

void FilterMeshDensifierDialog::onCurrentIndexChanged(int index)
{
    const WorkspaceStereoMeshPtr element = meshAt(index);
    if (!element || !element->getStereoMesh())
        return;
    // Qt keeps the range valid: a count above the maximum raises it too.
    const int count = int(element->getStereoMesh()->getNumVertices());
    mTargetSpin->setMinimum(count);
    if (mTargetSpin->value() < count)
        mTargetSpin->setValue(count);
}

void FilterMeshDensifierDialog::takeParameters(const WorkspaceStereoMeshPtr&) { mTarget = mTargetSpin->value(); }

bool FilterMeshDensifierDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar*)
{
    if (mTarget < 0 || mesh->getNumVertices() >= std::uint32_t(mTarget))
        return false;
    mesh->resample(std::uint32_t(mTarget), 30.0f, true, true);
    return true;
}
