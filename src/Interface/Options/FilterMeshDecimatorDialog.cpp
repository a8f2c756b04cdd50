#include "Interface/Options/FilterMeshDecimatorDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "VeskBramor/StereoMesh.h"

FilterMeshDecimatorDialog::FilterMeshDecimatorDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : FilterMeshBaseDialog(services, meshIndex, parent)
{
    setWindowTitle(tr("Mesh Decimation"));
    setObjectName("Interface/FilterMeshBaseDialog");
    mTargetSpin = new QSpinBox(this);
    mTargetSpin->setRange(100, 1000000);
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
            &FilterMeshDecimatorDialog::onCurrentIndexChanged);
    if (mMeshList->count() > 0)
        onCurrentIndexChanged(mMeshList->currentIndex());
}

void FilterMeshDecimatorDialog::onCurrentIndexChanged(int index)
{
    const WorkspaceStereoMeshPtr element = meshAt(index);
    if (!element || !element->getStereoMesh())
        return;
    // Qt keeps the range valid: a count below 100 lowers the minimum too.
    const int count = int(element->getStereoMesh()->getNumVertices());
    mTargetSpin->setMaximum(count);
    if (count < mTargetSpin->value())
        mTargetSpin->setValue(count);
}

void FilterMeshDecimatorDialog::takeParameters(const WorkspaceStereoMeshPtr&) { mTarget = mTargetSpin->value(); }

bool FilterMeshDecimatorDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar*)
{
    if (mTarget < 0 || std::uint32_t(mTarget) >= mesh->getNumVertices())
        return false;
    mesh->resample(std::uint32_t(mTarget), 30.0f, true, true);
    return true;
}
