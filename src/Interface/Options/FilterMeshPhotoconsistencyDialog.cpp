/*
 * Edits the stored refinement settings through a set of controls and runs the photoconsistency
 * refinement with them. Data goes round through the settings store: the constructor loads the
 * controls from it, the change handlers write back through the write overloads, and takeParameters
 * reads the store, not the widgets, into mOptions. applyFilter then works from mOptions and
 * mHasSparseCloud, so takeParameters has to run before it. The engine's outcome comes back in
 * mRefinementSummary, whose message is shown to the user on failure and on success alike.
 */
#include "Interface/Options/FilterMeshPhotoconsistencyDialog.h"

#include "Interface/Options/FilterWindowOpen.h"

#include <algorithm>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "InterfaceCore/StageOptionsMapping.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Reads in the constructor and writes in the handlers share this group, so a control finds its
// value again only if both use the same key in it.
const char* const kGroup = "Surface";

// Builds one "label, control, optional extra widget" row. The layout is created without a parent,
// and the caller's addLayout takes ownership of it; the label belongs to the given parent.
QHBoxLayout* photoconsistencyRow(QWidget* parent, const QString& text, QWidget* control, QWidget* extra = nullptr)
{
    auto* layout = new QHBoxLayout;
    layout->addWidget(new QLabel(text, parent));
    layout->addWidget(control);
    if (extra)
        layout->addWidget(extra);
    return layout;
}

} // namespace

FilterMeshPhotoconsistencyDialog::FilterMeshPhotoconsistencyDialog(const InterfaceServices& services, int meshIndex,
                                                                   QWidget* parent)
    : FilterMeshBaseDialog(services, meshIndex, parent)
{
    setWindowTitle(tr("Photoconsistency Based Mesh Optimization"));
    VeskCore::Settings* settings = services.context().settings();
    // The fallback applies only when there is no settings object at all. When there is one, its
    // own answer is used, even for a key that was never set.
    const auto getInt = [settings](const char* key, int fallback) {
        return settings ? settings->getInt(kGroup, key) : fallback;
    };
    const auto getDouble = [settings](const char* key, double fallback) {
        return settings ? settings->getDouble(kGroup, key) : fallback;
    };

    auto* description = new QLabel(tr("The photoconsistency based mesh optimization will adjust the triangle "
                                      "positions<br> to maximize the photoconsistency of their reprojections."),
                                   this);
    description->setTextFormat(Qt::RichText);

    mMaxVerticesSpin = new QSpinBox(this);
    mMaxVerticesSpin->setRange(100, 30000000);
    double minimum = 0, maximum = 0;
    // A range known to the settings store takes the place of the built-in 100 to 30000000. Without
    // a store, or when getRange returns false, the built-in limits stay.
    if (SettingsQt* store = services.context().settingsStore())
        if (store->getRange(kGroup, "PCMaxNumberOfVertices", minimum, maximum))
            mMaxVerticesSpin->setRange(int(minimum), int(maximum));
    mMaxVerticesSpin->setSingleStep(100000);
    mMaxVerticesSpin->setValue(getInt("PCMaxNumberOfVertices", 5000000));
    connect(mMaxVerticesSpin, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { write("PCMaxNumberOfVertices", value); });

    mResolutionSlider = new QSlider(Qt::Horizontal, this);
    mResolutionSlider->setRange(1, 100);
    mResolutionLabel = new QLabel(this);
    mNeighboursCombo = new QComboBox(this);
    // The items read 1 to 10 while their indices run from 0 to 9, so index and camera count differ
    // by one wherever this combo box is read or set.
    for (int i = 1; i <= 10; ++i)
        mNeighboursCombo->addItem(QString::number(i));
    mMaxIterationsSpin = new QSpinBox(this);
    mMaxIterationsSpin->setRange(1, 100);
    mReprojectionAreaSpin = new QDoubleSpinBox(this);
    mReprojectionAreaSpin->setSingleStep(0.1);
    mReprojectionAreaSpin->setRange(8, 256);
    mSubdivisionsSpin = new QSpinBox(this);
    mSubdivisionsSpin->setRange(0, 2);
    mSymmetricPairsCheck = new QCheckBox(tr("Use Symmetric Pairs"), this);

    auto* parameters = new QVBoxLayout;
    parameters->addWidget(description);
    parameters->addLayout(photoconsistencyRow(this, tr("Max. Vertices"), mMaxVerticesSpin));
    parameters->addLayout(photoconsistencyRow(this, tr("Image Resolution: "), mResolutionSlider, mResolutionLabel));
    parameters->addLayout(photoconsistencyRow(this, tr("Number of neighbor cameras: "), mNeighboursCombo));
    parameters->addLayout(photoconsistencyRow(this, tr("Max Iterations: "), mMaxIterationsSpin));
    parameters->addLayout(photoconsistencyRow(this, tr("Target Reprojection Area: "), mReprojectionAreaSpin));
    parameters->addLayout(photoconsistencyRow(this, tr("Hierarchical Subdivisions: "), mSubdivisionsSpin));
    parameters->addWidget(mSymmetricPairsCheck);

    // These connections come after the ranges and items are set up. Adding the first combo item
    // moves its index from -1 to 0, and setRange(1, 100) lifts a spin box from 0 to 1; with the
    // handlers already connected, such set-up steps would overwrite the stored values.
    connect(mResolutionSlider, &QSlider::valueChanged, this,
            &FilterMeshPhotoconsistencyDialog::onPCImageResolutionChanged);
    connect(mNeighboursCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterMeshPhotoconsistencyDialog::onPCNumberOfNearestCamChanged);
    connect(mMaxIterationsSpin, qOverload<int>(&QSpinBox::valueChanged), this,
            &FilterMeshPhotoconsistencyDialog::onPCMaxIterationsChanged);
    connect(mReprojectionAreaSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FilterMeshPhotoconsistencyDialog::onPCReprojectionAreaChanged);
    connect(mSubdivisionsSpin, qOverload<int>(&QSpinBox::valueChanged), this,
            &FilterMeshPhotoconsistencyDialog::onPCSubdivisionsChanged);
    connect(mSymmetricPairsCheck, &QCheckBox::toggled, this,
            &FilterMeshPhotoconsistencyDialog::onSymmetricPairsChanged);

    mContentLayout->addLayout(mMeshRow);
    mContentLayout->addLayout(parameters);
    mContentLayout->addWidget(mButtonBox);
    // Installing the layout makes mContentFrame the parent of the widgets in it, although they
    // were created with the dialog as parent.
    mContentFrame->setLayout(mContentLayout);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Loaded with the connections live: a value the control clamps is
    // written back.
    const int neighbours = std::clamp(getInt("PCNumberOfNeighbors", 4), 1, 10);
    // The slider holds whole percents. A stored 33.7 passes the clamp, is cut to 33, and the
    // slider's handler then stores 33.0 and sets the label to "33 %".
    const float resolution = std::clamp(float(getDouble("PCMaxResolutionPercent", 50.0)), 1.0f, 100.0f);
    mResolutionSlider->setValue(int(resolution));
    // A count of 4 selects index 3, whose text is "4". A stored 25 is first clamped to 10 and
    // selects index 9, the last item.
    mNeighboursCombo->setCurrentIndex(neighbours - 1);
    mMaxVerticesSpin->setValue(getInt("PCMaxNumberOfVertices", 5000000));
    mMaxIterationsSpin->setValue(getInt("PCMaxIterations", 40));
    // A QDoubleSpinBox keeps two decimals by default, so a stored 20.126 becomes 20.13 here and
    // that rounded value is written back.
    mReprojectionAreaSpin->setValue(getDouble("PCTargetReprojectionArea", 20.0));
    mSubdivisionsSpin->setValue(getInt("PCSubdivisions", 1));
    mSymmetricPairsCheck->setChecked(settings ? settings->getBool(kGroup, "PCSymmetricPairs") : false);
}

// The write overloads do nothing when the context has no settings object, so the controls can
// still be moved then. The overload chosen by the argument's type decides the type that is stored.
void FilterMeshPhotoconsistencyDialog::write(const char* key, int value) const
{
    if (VeskCore::Settings* settings = services().context().settings())
        settings->setValue(kGroup, key, value);
}

void FilterMeshPhotoconsistencyDialog::write(const char* key, double value) const
{
    if (VeskCore::Settings* settings = services().context().settings())
        settings->setValue(kGroup, key, value);
}

// A plain string literal passed as the value would end up in this overload, because C++ prefers
// converting a pointer to bool over building a std::string. Text therefore has to be passed as a
// std::string.
void FilterMeshPhotoconsistencyDialog::write(const char* key, bool value) const
{
    if (VeskCore::Settings* settings = services().context().settings())
        settings->setValue(kGroup, key, value);
}

void FilterMeshPhotoconsistencyDialog::write(const char* key, const std::string& value) const
{
    if (VeskCore::Settings* settings = services().context().settings())
        settings->setValue(kGroup, key, value);
}

void FilterMeshPhotoconsistencyDialog::onPCImageResolutionChanged(int value)
{
    // The cast selects the double overload, matching the getDouble that reads this key in the
    // constructor; a bare int would be stored through the int overload.
    write("PCMaxResolutionPercent", double(value));
    mResolutionLabel->setText(QString("%1 %").arg(value));
}

void FilterMeshPhotoconsistencyDialog::onPCNumberOfNearestCamChanged(int index)
{
    // Stores the item's text, not its index: index 3 is written as the string "4". The constructor
    // reads the same key back with getInt.
    write("PCNumberOfNeighbors", QString("%1").arg(mNeighboursCombo->itemText(index)).toStdString());
}

void FilterMeshPhotoconsistencyDialog::onPCMaxIterationsChanged(int value) { write("PCMaxIterations", value); }
void FilterMeshPhotoconsistencyDialog::onPCReprojectionAreaChanged(double value)
{
    write("PCTargetReprojectionArea", value);
}
void FilterMeshPhotoconsistencyDialog::onPCSubdivisionsChanged(int value) { write("PCSubdivisions", value); }
void FilterMeshPhotoconsistencyDialog::onSymmetricPairsChanged(bool checked) { write("PCSymmetricPairs", checked); }

// Without a settings object the run uses the defaults of RefinementOptions, whatever the controls
// show.
void FilterMeshPhotoconsistencyDialog::takeParameters(const WorkspaceStereoMeshPtr&)
{
    // Every value the engine reads is in the store by now; the run works on
    // this copy of them.
    if (const VeskCore::Settings* settings = services().context().settings())
        mOptions = StageOptionsMapping::refinement(*settings);
    else
        mOptions = VeskBramor::RefinementOptions();
    // The document is consulted here, so applyFilter needs only the flag. One point cloud is
    // enough to set it.
    mHasSparseCloud = document().getNumberOfPointClouds() > 0;
}

bool FilterMeshPhotoconsistencyDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh,
                                                   VeskCore::ProgressBar* progress)
{
    // Both conditions must hold before the engine is started. A refusal returns before the summary
    // is reset, so mRefinementSummary still describes the run before.
    if (!mesh->hasVisibility() || !mHasSparseCloud) {
        services().showWarningMessageBox(
            tr("The mesh has been probably loaded form an external file and the visibility information is missing. "
               "Cannot run the photoconsistency based optimization procedure. "));
        return false;
    }
    bool result = false;
    {
        // The optional lets the progress scope exist only when there is a progress bar. The
        // surrounding block destroys it as soon as the refinement returns, so the scope has ended
        // before a message box opens.
        std::optional<VeskCore::ProgressScope> shown;
        if (progress) {
            shown.emplace(*progress, "Photoconsistency Based Optimization", true, true);
            progress->resetTicks(1, "Initializing...");
            progress->resetGlobalTicks(0, "Photoconsistency Based Optimization");
        }
        // Cleared for each run, so a message left from an earlier one cannot be shown as the
        // reason or result of this one.
        mRefinementSummary = VeskCore::RunSummary();
        result = VeskBramor::StereoMesh::refinePhotoconsistency(*mesh, mOptions, &mAbortRequested, &mPauseRequested,
                                                                progress, &mRefinementSummary);
    }
    if (!result) {
        // The engine's reason goes with the warning (photographs that share
        // no tie points give no pairs to compare, for one).
        QString text = tr("Photoconsistency based optimization failed.");
        // With an empty message the warning is just the first sentence; otherwise the reason
        // follows on a line of its own.
        if (!mRefinementSummary.message.empty())
            text += "\n" + tr("Reason: %1").arg(QString::fromStdString(mRefinementSummary.message));
        services().showWarningMessageBox(text, this);
    } else if (!mRefinementSummary.message.empty()) {
        // What the refinement made of the mesh (its triangles before and
        // after), as its summary gives it.
        services().showInfoMessageBox(
            tr("Photoconsistency based optimization: %1.").arg(QString::fromStdString(mRefinementSummary.message)),
            this);
    }
    // The message boxes do not alter the outcome: the caller gets exactly what the engine
    // returned.
    return result;
}

void FilterMeshPhotoconsistencyDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    // The second argument is true here and in the Laplacian dialog, the two windows that open
    // modal; the watertight dialog passes false.
    openFilterWindow<FilterMeshPhotoconsistencyDialog>(services, true, closeOnWorkspaceChange);
}
