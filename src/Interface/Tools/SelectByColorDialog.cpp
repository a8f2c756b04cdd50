/*
 * Selects the points of the visible dense clouds whose colour matches a reference colour within a
 * threshold. The colour window and the slider hold the two inputs, and each change of them, or of
 * the clouds' visibility, runs updateSelection, which rebuilds the whole selection from scratch.
 * Picking from the scene only sets the colour window's colour and lets its signal do the rest.
 * Cancel hides that window and restores the state found at the start.
 */
#include "Interface/Tools/SelectByColorDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "Commands/MultipleSelection.h"
#include "Commands/SelectionManager.h"
#include "Commands/StereoPointCloudSelection.h"
#include "Interface/Common/SelectionToolSnapshot.h"
#include "InterfaceCore/SelectionCriteria.h"
#include "Rendering/PickerTool.h"
#include "Rendering/RayPicker.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/VisibilityGroups.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/ToolControl.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

SelectByColorDialog::SelectByColorDialog(const SelectionToolContext& context, QWidget* parent)
    : QDialog(parent), mContext(context), mBefore(new SelectionToolSnapshot(context, this))
{
    setWindowTitle(tr("Selection By Color"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* hint = new QLabel(
        tr("Make sure you have set visible the dense point clouds on which you want to make the selection."), this);
    hint->setWordWrap(true);
    mColorButton = new QPushButton(this);
    mPickButton = new QPushButton(tr("Pick color from scene"), this);
    mClearButton = new QPushButton(tr("Clear current selection"), this);
    mSlider = new QSlider(Qt::Horizontal, this);
    mSlider->setRange(1, 100);
    // Without tracking, a drag reports its value on release only, so the colours of all visible
    // clouds are not compared again at every step.
    mSlider->setTracking(false);
    mThresholdLabel = new QLabel(this);
    mCount = new QLabel(this);
    for (QWidget* w : std::initializer_list<QWidget*>{hint, mColorButton, mPickButton, mClearButton, mSlider,
                                                      mThresholdLabel, mCount})
        layout->addWidget(w);
    layout->addStretch();
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(mButtons);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    mColorDialog = new QColorDialog();
    // With no buttons of its own the window applies each colour at once through
    // currentColorChanged.
    mColorDialog->setOption(QColorDialog::NoButtons);

    connect(mColorButton, &QPushButton::clicked, this, &SelectByColorDialog::onSelectColorButtonClicked);
    connect(mPickButton, &QPushButton::clicked, this, &SelectByColorDialog::onPickColorButtonClicked);
    connect(mClearButton, &QPushButton::clicked, this, &SelectByColorDialog::onClearSelectionButtonClicked);
    connect(mColorDialog, &QColorDialog::currentColorChanged, this,
            &SelectByColorDialog::onColorDialogCurrentColorChanged);
    connect(mSlider, &QSlider::valueChanged, this, &SelectByColorDialog::onThresholdSliderValueChanged);
    if (mContext.renderDocument)
        connect(mContext.renderDocument, QOverload<VisibilityGroups>::of(&RenderDocument::visibilityChanged), this,
                &SelectByColorDialog::onVisibilityChanged);
    // Black differs from the dialog's white start, so both slots run.
    mColorDialog->setCurrentColor(Qt::black);
    if (mColorDialog->currentColor() == QColor(Qt::black))
        onColorDialogCurrentColorChanged(Qt::black);
    // setRange has already raised the slider to 1, so 50 is a change: the slot fills the threshold
    // label and selects again with tolerance 0.5. The labels and connections must exist by now.
    mSlider->setValue(50);
}

SelectByColorDialog::~SelectByColorDialog()
{
    // The colour window has no parent: it goes with the dialog.
    delete mColorDialog;
}

void SelectByColorDialog::reject()
{
    // The colour window is a top-level window without a parent, so it would stay open when the
    // dialog hides.
    mColorDialog->hide();
    mBefore->restore();
    QDialog::reject();
}

void SelectByColorDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    RenderDocument* render = mContext.renderDocument;
    if (!render || !mContext.document)
        return;
    render->setShowMeshVolume(false);
    const auto clouds = getStereoPointClouds(*mContext.document, true);
    if (clouds.isEmpty())
        return;
    // One visible cloud is enough to leave the user's visibility alone; only when none is visible
    // is the first one shown by itself.
    for (const auto& cloud : clouds) {
        const AbstractRenderObject* object = render->scene().stereoPointCloudRenderObject(cloud.get());
        if (object && object->isVisible())
            return;
    }
    if (auto* first = render->scene().stereoPointCloudRenderObject(clouds.first().get()))
        render->showOnly(first);
}

void SelectByColorDialog::onSelectColorButtonClicked() { mColorDialog->show(); }

void SelectByColorDialog::onColorDialogCurrentColorChanged(const QColor& color)
{
    // Each channel is padded to two hex digits: (255, 8, 0) gives #ff0800, whereas unpadded it
    // would be #ff80, another colour.
    mColorButton->setStyleSheet(QString("background: #%1%2%3;")
                                    .arg(color.red(), 2, 16, QChar('0'))
                                    .arg(color.green(), 2, 16, QChar('0'))
                                    .arg(color.blue(), 2, 16, QChar('0')));
    mColorButton->repaint();
    updateSelection();
}

void SelectByColorDialog::onThresholdSliderValueChanged(int value)
{
    mThresholdLabel->setText(tr("Threshold: %1").arg(static_cast<double>(static_cast<float>(value) / 100.0f), 0, 'f', -1));
    updateSelection();
}

void SelectByColorDialog::onVisibilityChanged(unsigned groups)
{
    // A closed window (deleted on a later turn of the event loop) keeps the
    // selection it gave back.
    if (isVisible() && (groups & VisibilityGroup::StereoPointClouds))
        updateSelection();
}

void SelectByColorDialog::onClearSelectionButtonClicked()
{
    if (mContext.selections)
        mContext.selections->clearSelection();
}

// Does nothing until the context is complete. The new selection replaces the current one, so
// points selected before the dialog opened or by another tool are not kept.
void SelectByColorDialog::updateSelection()
{
    if (!mContext.isComplete())
        return;
    VeskCore::Pointer0<MultipleSelection> selection(new MultipleSelection);
    const QColor colour = mColorDialog->currentColor();
    const std::uint8_t reference[3] = {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                                       static_cast<std::uint8_t>(colour.blue())};
    // The slider's 1 to 100 becomes 0.01 to 1.
    const double tolerance = mSlider->value() / 100.0;
    for (const auto& cloud : getStereoPointClouds(*mContext.document, true)) {
        const AbstractRenderObject* object = mContext.renderDocument->scene().stereoPointCloudRenderObject(cloud.get());
        // Hidden clouds, and those without point data, add nothing to the selection or to the
        // count shown below.
        if (!object || !object->isVisible() || !cloud->getStereoPointCloud())
            continue;
        const auto colours = cloud->getStereoPointCloud()->getAllColors();
        selection->add(VeskCore::Pointer0<Selection>(
            new StereoPointCloudSelection(cloud, SelectionCriteria::colourMask(colours, reference, tolerance))));
    }
    mContext.selections->setSelection(selection);
    mCount->setText(tr("Selected points: %1").arg(selection->count()));
}

// Returns true when a point was hit and its colour taken over, false when the context is
// incomplete or the ray misses every visible cloud.
bool SelectByColorDialog::pickColor(const PickingRay& ray)
{
    if (!mContext.isComplete())
        return false;
    // The picker takes two points on the ray, so the second is the origin moved by the direction.
    const Eigen::Vector3d from = ray.origin, to = ray.origin + ray.direction;
    RayPicker picker;
    for (const auto& cloud : getStereoPointClouds(*mContext.document, true)) {
        const AbstractRenderObject* object = mContext.renderDocument->scene().stereoPointCloudRenderObject(cloud.get());
        if (!object || !object->isVisible() || !cloud->getStereoPointCloud())
            continue;
        const auto positions = cloud->getStereoPointCloud()->getAllPositions();
        // The wider radius is tried only if the narrow one finds nothing, which favours a point
        // close to the ray. The first cloud in list order with a hit at either radius decides;
        // later clouds are not tested.
        for (double radius : {0.1, 0.2}) {
            const RayPicker::Index i = picker.pickNearestPointAlongRay(positions.data(), positions.cols(), from, to, radius);
            if (i < 0)
                continue;
            const auto colours = cloud->getStereoPointCloud()->getAllColors();
            // Columns are points and rows are red, green and blue. If the colour differs from the
            // current one, currentColorChanged restyles the button and updates the selection.
            mColorDialog->setCurrentColor(QColor(colours(0, i), colours(1, i), colours(2, i), 255));
            return true;
        }
    }
    return false;
}

// The dialog is minimised while the tool is active, to uncover the view. One cast ray ends the
// picking, hit or miss: the tool is asked to finish, and its toolDisabled signal brings the dialog
// back.
void SelectByColorDialog::onPickColorButtonClicked()
{
    if (!mContext.tools || !mContext.view)
        return;
    auto* picker = new PickerTool(mContext.view, false, false, true);
    connect(picker, &PickerTool::rayCasted, this, [this](const PickingRay& ray) {
        pickColor(ray);
        mContext.tools->requestToolFinish();
    });
    connect(mContext.tools, &ToolControl::toolDisabled, this, [this, picker](Tool* tool) {
        // The signal comes for other tools as well; only the end of this picker restores the
        // window. The pointer is compared, never dereferenced.
        if (tool == picker)
            showNormal();
    });
    mContext.tools->setTool(picker);
    showMinimized();
}
