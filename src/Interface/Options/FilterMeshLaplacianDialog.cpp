/*
 * Smooths the chosen mesh by a number of passes picked in a spin box. The count travels from the
 * spin box through takeParameters into mIterations, which applyFilter hands to the mesh.
 */
#include "Interface/Options/FilterMeshLaplacianDialog.h"

#include "Interface/Options/FilterWindowOpen.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "VeskBramor/StereoMesh.h"

FilterMeshLaplacianDialog::FilterMeshLaplacianDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : FilterMeshBaseDialog(services, meshIndex, parent)
{
    setWindowTitle(tr("Laplacian Mesh Filtering"));
    setObjectName("Interface/FilterMeshBaseDialog");
    mIterationsSpin = new QSpinBox(this);
    // The range keeps the count between 1 and 20, so a run makes at least one pass. The starting
    // value 5 matches the initial value of mIterations.
    mIterationsSpin->setRange(1, 20);
    mIterationsSpin->setSingleStep(1);
    mIterationsSpin->setValue(5);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Iterations: "), this));
    row->addWidget(mIterationsSpin);
    mContentLayout->addLayout(mMeshRow);
    mContentLayout->addLayout(row);
    mContentLayout->addWidget(mButtonBox);
    mContentFrame->setLayout(mContentLayout);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void FilterMeshLaplacianDialog::takeParameters(const WorkspaceStereoMeshPtr&)
{
    // Copying the count lets applyFilter work without reading a widget.
    mIterations = mIterationsSpin->value();
}

bool FilterMeshLaplacianDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar*)
{
    mesh->filterLaplacian(mIterations, false);
    // There is no refusal here: unlike the other mesh filters, this one needs no visibility and
    // reports success every time.
    return true;
}

void FilterMeshLaplacianDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    openFilterWindow<FilterMeshLaplacianDialog>(services, true, closeOnWorkspaceChange);
}
