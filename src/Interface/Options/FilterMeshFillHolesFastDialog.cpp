/*
 * Finds the holes of the chosen mesh, previews the selected ones as outlines and patches in the
 * 3-D view, and appends their triangles to the mesh on Apply. onMeshChanged() runs findHoles() on
 * a worker, which fills mHoleOutlines, mHoleFills and mMeshTriangles; selectedHoles() turns the
 * controls into hole numbers for the preview and the run. The fills are indices into the vertices
 * of the mesh searched, so these three members must match the current mesh. Apply does no new
 * search: applyFilter() joins the stored fills to the stored triangles.
 */
#include "Interface/Options/FilterMeshFillHolesFastDialog.h"

#include "Interface/Options/FilterWindowOpen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "Interface/Common/JobRunner.h"
#include "Rendering/FillHolesRenderObject.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Math/MeshHoleFillerEx.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

FilterMeshFillHolesFastDialog::FilterMeshFillHolesFastDialog(const InterfaceServices& services, int meshIndex,
                                                             QWidget* parent)
    : FilterMeshBaseDialog(services, meshIndex, parent), mCurrentMesh(meshIndex)
{
    setWindowTitle(tr("Fill Holes - Selective"));
    setObjectName("Interface/FilterMeshBaseDialog");
    applyButton()->setText(tr("Fill Selected"));

    mNumberGroup = new QGroupBox(tr("Select By Number"), this);
    mNumberGroup->setCheckable(true);
    // One of the two groups is checked at any time: the first states are set before the signals
    // are connected, and the toggle slots keep them opposite.
    mNumberGroup->setChecked(true);
    mSizeGroup = new QGroupBox(tr("Select By Size"), this);
    mSizeGroup->setCheckable(true);
    mSizeGroup->setChecked(false);
    mSlider = new QSlider(Qt::Horizontal, this);
    mSlider->setRange(0, 0);
    mHoleList = new QComboBox(this);
    mAvoidCheck = new QCheckBox(tr("Avoid Self Intersection"), this);

    auto* numberRow = new QHBoxLayout(mNumberGroup);
    numberRow->addWidget(new QLabel(tr("Hole:"), mNumberGroup));
    numberRow->addWidget(mHoleList);
    auto* sizeRow = new QHBoxLayout(mSizeGroup);
    sizeRow->addWidget(new QLabel(tr("Maximum Size:"), mSizeGroup));
    sizeRow->addWidget(mSlider);
    auto* description = new QLabel(
        tr("This algorithm will close one hole at a time in a fast way. However, it can cause faces to overlap and it "
           "does not work with complex cases. If you need a global algorithm, please use the 'Fill Holes - "
           "WaterTight' tool"),
        this);
    description->setWordWrap(true);
    mContentLayout->addWidget(description);
    mContentLayout->addLayout(mMeshRow);
    mContentLayout->addWidget(mNumberGroup);
    mContentLayout->addWidget(mSizeGroup);
    mContentLayout->addWidget(mAvoidCheck);
    mContentLayout->addWidget(mButtonBox);
    mContentFrame->setLayout(mContentLayout);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(mNumberGroup, &QGroupBox::toggled, this, &FilterMeshFillHolesFastDialog::selectByNumber);
    connect(mSizeGroup, &QGroupBox::toggled, this, &FilterMeshFillHolesFastDialog::selectBySize);
    connect(mAvoidCheck, &QCheckBox::toggled, this, &FilterMeshFillHolesFastDialog::avoidIntersectionsToggled);
    // The frame's own slot on this signal was connected first, so the mesh is shown alone before
    // the search for its holes starts.
    connect(mMeshList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterMeshFillHolesFastDialog::onMeshChanged);
    connect(mHoleList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterMeshFillHolesFastDialog::onHoleChanged);
    // Only the release counts, so dragging does not rebuild the preview at each step.
    connect(mSlider, &QSlider::sliderReleased, this, &FilterMeshFillHolesFastDialog::onHoleSizeChanged);
    // Hole numbers and fills describe the mesh as it was searched, so a change of the document
    // closes the dialog.
    connect(&document(), &WorkspaceDocument::changed, this, &FilterMeshFillHolesFastDialog::close);
    updateApplyButton();
}

FilterMeshFillHolesFastDialog::~FilterMeshFillHolesFastDialog()
{
    // hideEvent() clears mGhost, so it is still set only when the dialog is destroyed while shown,
    // and by then this class's hideEvent() can no longer be reached.
    if (mGhost && renderDocument())
        renderDocument()->scene().removeGhost(mGhost);
}

void FilterMeshFillHolesFastDialog::showEvent(QShowEvent* event)
{
    RenderDocument* render = renderDocument();
    // The ghost has to exist before onMeshChanged(), which draws the first preview into it.
    if (render && !mGhost) {
        mGhost = new FillHolesRenderObject("FillHolesGhost", render->ogreScene()->renderFrame(),
                                           render->context().settings());
        render->scene().addGhost(mGhost);
    }
    // A preselection outside the list, such as -1, falls back to the first mesh.
    onMeshChanged(mCurrentMesh >= 0 && mCurrentMesh < mMeshList->count() ? mCurrentMesh : 0);
    // Not the frame's: this dialog stays on its mesh.
    QDialog::showEvent(event);
}

void FilterMeshFillHolesFastDialog::hideEvent(QHideEvent* event)
{
    if (mGhost && renderDocument())
        renderDocument()->scene().removeGhost(mGhost);
    // Null makes the next show create a new ghost and keeps the destructor from removing this one
    // again.
    mGhost = nullptr;
    QDialog::hideEvent(event);
}

void FilterMeshFillHolesFastDialog::onMeshChanged(int index)
{
    mCurrentMesh = index;
    const WorkspaceStereoMeshPtr element = meshAt(index);
    {
        // Clearing and refilling the list moves its current index; unblocked, that would call
        // onHoleChanged() halfway through the refill.
        const QSignalBlocker blocker(mHoleList);
        mHoleList->clear();
        mHoleOutlines.clear();
        mHoleFills.clear();
        mMeshTriangles.resize(0);
        if (element && element->getStereoMesh()) {
            setEnabled(false);
            const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = element->getStereoMesh();
            // Read here because findHoles() runs off the GUI thread.
            const bool avoid = mAvoidCheck->isChecked();
            const auto outcome = JobRunner(services(), QStringLiteral("Counting mesh holes..."))
                                     .abortable()
                                     .wait([this, mesh, avoid] { findHoles(mesh, avoid); });
            setEnabled(true);
            if (!outcome.succeeded()) {
                // findHoles() writes straight into the members, so a throw can leave outlines
                // without fills; emptying all three gives the state of a mesh with no holes.
                mHoleOutlines.clear();
                mHoleFills.clear();
                mMeshTriangles.resize(0);
                services().showErrorMessageBox(
                    tr("The holes of this mesh could not be found: %1").arg(QString::fromStdString(outcome.error())),
                    this);
            }
            for (std::size_t k = 0; k < mHoleOutlines.size(); ++k)
                mHoleList->addItem(QString::number(k));
        }
    }
    mHoleList->setEnabled(mHoleList->count() > 0);
    const int holes = numberOfHoles();
    mSlider->setRange(1, holes);
    // At its maximum the slider selects every hole. With none, Qt raises the maximum to the
    // minimum of 1, and selectedHoles() still returns nothing.
    mSlider->setValue(holes);
    // The blocked list sent no signal for its first entry, so the preview of hole 0 is asked for
    // here.
    if (holes > 0 && mNumberGroup->isChecked())
        onHoleChanged(0);
    // With no holes this passes an empty list, which clears the previous mesh's preview.
    if (mSizeGroup->isChecked() || holes == 0)
        updatePreview(selectedHoles());
    updateApplyButton();
    if (mGhost)
        mGhost->setVisible(true);
    if (element && holes == 0)
        services().showWarningMessageBox(tr("No holes found in the selected mesh"), this);
}

void FilterMeshFillHolesFastDialog::findHoles(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh, bool avoid)
{
    // The search works on the mesh centred with unit spread, in floats.
    VeskCore::Mesh core;
    Eigen::Vector3d centre;
    double scale = 1.0;
    mesh->toWorkingMesh(core, centre, scale);
    VeskCore::MeshHoleFillerEx filler(core);
    const VeskCore::Mesh::IndexMatrix faces = VeskCore::meshTriangles(core);
    mMeshTriangles = Eigen::Map<const IndexColumn>(faces.data(), faces.size());
    const Eigen::MatrixXf points = VeskCore::meshVertices(core);
    const int holes = filler.numberOfHoles();
    mHoleOutlines.resize(std::size_t(holes));
    mHoleFills.resize(std::size_t(holes));
    for (int h = 0; h < holes; ++h) {
        const auto loop = filler.holeVertices(h);
        Eigen::Matrix3Xd outline(3, loop.size());
        // Dividing by the scale and adding the centre undoes the working coordinates: with scale
        // 0.5 and centre 10, a working 1 becomes 1 / 0.5 + 10 = 12. The cast to double comes first
        // so that large coordinates keep their digits.
        for (Eigen::Index i = 0; i < loop.size(); ++i)
            outline.col(i) = points.col(Eigen::Index(loop(i))).cast<double>() / scale + centre;
        mHoleOutlines[std::size_t(h)] = outline;
    }
    for (int h = 0; h < holes; ++h) {
        const VeskCore::MeshHoleFillerEx::IndexMatrix fill = filler.fillHole(h, avoid);
        // Three indices make a triangle; the preview and applyFilter() take a fill of fewer as a
        // hole left open.
        mHoleFills[std::size_t(h)] = Eigen::Map<const IndexColumn>(fill.data(), fill.size());
    }
}

std::vector<int> FilterMeshFillHolesFastDialog::selectedHoles() const
{
    const int n = numberOfHoles();
    if (n == 0 || mHoleList->count() == 0)
        return {};
    if (mNumberGroup->isChecked()) {
        const int k = mHoleList->currentIndex();
        return k >= 0 && k < n ? std::vector<int>{k} : std::vector<int>{};
    }
    if (!mSizeGroup->isChecked())
        return {};
    std::vector<int> holes;
    // Counts from the end of the numbering: with n = 5 and the slider at 2, i = 1 and 2 give holes
    // 4 and 3. The slider is thus a number of holes, and "Maximum Size" relies on the filler
    // giving smaller holes the higher numbers.
    for (int i = 1; i <= std::min(mSlider->value(), n); ++i)
        holes.push_back(n - i);
    return holes;
}

void FilterMeshFillHolesFastDialog::updatePreview(const std::vector<int>& holes)
{
    setEnabled(false);
    bool allClosed = true;
    std::vector<FillHolesRenderObject::Outline> outlines;
    std::vector<std::uint32_t> indices;
    for (int h : holes) {
        const Eigen::Matrix3Xd& outline = mHoleOutlines[std::size_t(h)];
        FillHolesRenderObject::Outline points;
        for (Eigen::Index i = 0; i < outline.cols(); ++i)
            points.push_back(outline.col(i));
        outlines.push_back(points);
        const IndexColumn& fill = mHoleFills[std::size_t(h)];
        // The outline of an open hole is still drawn; only its patch is missing.
        if (fill.size() >= 3)
            indices.insert(indices.end(), fill.data(), fill.data() + fill.size());
        else
            allClosed = false;
    }
    mPreviewIndices = Eigen::Map<const IndexColumn>(indices.data(), Eigen::Index(indices.size()));
    const WorkspaceStereoMeshPtr element = meshAt(mCurrentMesh);
    if (mGhost && element && element->getStereoMesh()) {
        const VeskBramor::StereoMesh& mesh = *element->getStereoMesh();
        FillHolesRenderObject::ByteMatrix colours = mesh.colors();
        // Without exactly one colour per vertex the mesh gets a uniform 200 in all three channels,
        // so that colours and vertices match in number.
        if (colours.cols() != mesh.vertices().cols())
            colours = FillHolesRenderObject::ByteMatrix::Constant(3, mesh.vertices().cols(), 200);
        mGhost->setHoleBoundaries(outlines);
        mGhost->setPatch(mesh.vertices(), colours, mPreviewIndices);
        mGhost->update(true);
    }
    setEnabled(true);
    // Disabling the dialog took the keyboard focus from its controls; this gives it to the hole
    // list.
    mHoleList->setFocus(Qt::OtherFocusReason);
    updateApplyButton();
    if (!allClosed)
        services().showWarningMessageBox(tr("Not every hole has been closed."), this);
}

void FilterMeshFillHolesFastDialog::updateApplyButton() { applyButton()->setEnabled(!selectedHoles().empty()); }

void FilterMeshFillHolesFastDialog::onHoleChanged(int hole)
{
    if (hole >= 0 && hole < numberOfHoles())
        updatePreview({hole});
}

void FilterMeshFillHolesFastDialog::onHoleSizeChanged()
{
    if (mSizeGroup->isChecked())
        updatePreview(selectedHoles());
}

void FilterMeshFillHolesFastDialog::selectByNumber(bool on)
{
    // Unblocked, setting the other group would call selectBySize(), which sets this one in turn.
    const QSignalBlocker blocker(mSizeGroup);
    mSizeGroup->setChecked(!on);
    if (on || mSizeGroup->isChecked())
        updatePreview(selectedHoles());
    updateApplyButton();
}

void FilterMeshFillHolesFastDialog::selectBySize(bool on)
{
    const QSignalBlocker blocker(mNumberGroup);
    mNumberGroup->setChecked(!on);
    updatePreview(selectedHoles());
    updateApplyButton();
}

// The option changes the fills themselves, so the holes are searched again, which also returns the
// choice to hole 0 and the slider to its maximum.
void FilterMeshFillHolesFastDialog::avoidIntersectionsToggled(bool) { onMeshChanged(mCurrentMesh); }

// The choice is frozen on the GUI thread, as applyFilter() must not ask the widgets.
void FilterMeshFillHolesFastDialog::takeParameters(const WorkspaceStereoMeshPtr&) { mApplyHoles = selectedHoles(); }

bool FilterMeshFillHolesFastDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh,
                                                VeskCore::ProgressBar*)
{
    // The list starts from the triangles of the searched mesh, not those of the copy: 100
    // triangles give 300 indices, and a fill of two triangles makes 306.
    std::vector<std::uint32_t> triangles(mMeshTriangles.data(), mMeshTriangles.data() + mMeshTriangles.size());
    for (int h : mApplyHoles) {
        const IndexColumn& fill = mHoleFills[std::size_t(h)];
        if (fill.size() >= 3)
            triangles.insert(triangles.end(), fill.data(), fill.data() + fill.size());
    }
    // The hole data belong to the mesh searched; a mesh of other vertices
    // (the project changed meanwhile) is left alone.
    for (std::uint32_t index : triangles)
        if (index >= mesh->getNumVertices())
            return false;
    // Only the triangle list is replaced; no vertices are added, so data held per vertex keep
    // their length.
    mesh->triangles() = Eigen::Map<const VeskBramor::StereoMesh::IndexVector>(triangles.data(),
                                                                             Eigen::Index(triangles.size()));
    return true;
}

void FilterMeshFillHolesFastDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    openFilterWindow<FilterMeshFillHolesFastDialog>(services, false, closeOnWorkspaceChange);
}
