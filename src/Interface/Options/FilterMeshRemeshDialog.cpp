/*
 * Collects a mesh, a size factor and an iteration count, then hands them to StereoMesh::remesh.
 * The constructor puts its spin boxes into the layouts inherited from the base dialog. On a run
 * takeParameters has to come before applyFilter: it copies the widget values into members, and
 * applyFilter reads those copies, not the widgets.
 */
#include "Interface/Options/FilterMeshRemeshDialog.h"

#include "Interface/Options/FilterWindowOpen.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "VeskBramor/StereoMesh.h"

FilterMeshRemeshDialog::FilterMeshRemeshDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : FilterMeshBaseDialog(services, meshIndex, parent)
{
    setWindowTitle(tr("Mesh Retopology"));
    setObjectName("Interface/FilterMeshBaseDialog");
    auto* description = new QLabel(
        tr("This algorithm will try to adjust triangles so that they will have approximately the same area. The "
           "`Factor` parameter controls the target size of triangles, based on the mean of the triangles areas."),
        this);
    description->setWordWrap(true);
    mFactorSpin = new QDoubleSpinBox(this);
    // The factor multiplies the mean area: the starting 2.0 aims at triangles of twice the mean,
    // 0.1 at a tenth of it.
    mFactorSpin->setRange(0.1, 50.0);
    mFactorSpin->setSingleStep(0.1);
    mFactorSpin->setValue(2.0);
    mIterationsSpin = new QSpinBox(this);
    mIterationsSpin->setRange(2, 20);
    mIterationsSpin->setSingleStep(1);
    mIterationsSpin->setValue(5);
    auto* factorRow = new QHBoxLayout;
    factorRow->addWidget(new QLabel(tr("Factor: "), this));
    factorRow->addWidget(mFactorSpin);
    auto* iterationsRow = new QHBoxLayout;
    iterationsRow->addWidget(new QLabel(tr("Iterations: "), this));
    iterationsRow->addWidget(mIterationsSpin);
    mContentLayout->addWidget(description);
    mContentLayout->addLayout(mMeshRow);
    mContentLayout->addLayout(factorRow);
    mContentLayout->addLayout(iterationsRow);
    mContentLayout->addWidget(mButtonBox);
    mContentFrame->setLayout(mContentLayout);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void FilterMeshRemeshDialog::takeParameters(const WorkspaceStereoMeshPtr&)
{
    mFactor = mFactorSpin->value();
    mIterations = mIterationsSpin->value();
}

// Reports a change whenever remesh returns; no comparison is made that could report an unchanged
// mesh.
bool FilterMeshRemeshDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar*)
{
    mesh->remesh(mFactor, mIterations, true, true);
    return true;
}

// The false makes the window non-modal. The template finds the constructor that takes an int mesh
// index and passes -1.
void FilterMeshRemeshDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    openFilterWindow<FilterMeshRemeshDialog>(services, false, closeOnWorkspaceChange);
}
