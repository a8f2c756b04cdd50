/*
 * Offers an iteration count and a sigma for smoothing a mesh. Apply reaches the inherited run(),
 * which calls takeParameters() on the GUI thread and then applyFilter() on a worker with a private
 * copy. The two share the values through mIterations and mSigma.
 */
#include "Interface/Options/FilterMeshBilateralDialog.h"

#include "Interface/Options/FilterWindowOpen.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "VeskBramor/StereoMesh.h"

FilterMeshBilateralDialog::FilterMeshBilateralDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : FilterMeshBaseDialog(services, meshIndex, parent)
{
    // The title also names the undo step and the run's summary, so it replaces the general one.
    setWindowTitle(tr("Bilateral Mesh Filtering"));
    mIterationsSpin = new QSpinBox(this);
    mIterationsSpin->setRange(1, 20);
    mIterationsSpin->setSingleStep(1);
    mIterationsSpin->setValue(5);
    mSigmaSpin = new QDoubleSpinBox(this);
    mSigmaSpin->setRange(0.01, 1.0);
    mSigmaSpin->setSingleStep(0.01);
    mSigmaSpin->setDecimals(2);
    mSigmaSpin->setValue(0.2);
    auto* iterationsRow = new QHBoxLayout;
    iterationsRow->addWidget(new QLabel(tr("Iterations: "), this));
    iterationsRow->addWidget(mIterationsSpin);
    auto* sigmaRow = new QHBoxLayout;
    sigmaRow->addWidget(new QLabel(tr("Sigma: "), this));
    sigmaRow->addWidget(mSigmaSpin);
    mContentLayout->addLayout(mMeshRow);
    mContentLayout->addLayout(iterationsRow);
    mContentLayout->addLayout(sigmaRow);
    mContentLayout->addWidget(mButtonBox);
    // Setting the layout makes its widgets children of the content frame, so run() disables them
    // all with it.
    mContentFrame->setLayout(mContentLayout);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void FilterMeshBilateralDialog::takeParameters(const WorkspaceStereoMeshPtr&)
{
    // Widgets may be touched only on the GUI thread, so the worker gets plain copies of the
    // values.
    mIterations = mIterationsSpin->value();
    mSigma = mSigmaSpin->value();
}

bool FilterMeshBilateralDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar*)
{
    // 10 normal-filtering and 10 vertex-update passes per iteration, normal
    // filter 1; only the normals are recomputed.
    mesh->filterBilateral(mIterations, 10, 10, 1, float(mSigma), false);
    // A run that does not throw counts as a change and pushes a step.
    return true;
}

void FilterMeshBilateralDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    openFilterWindow<FilterMeshBilateralDialog>(services, true, closeOnWorkspaceChange);
}
