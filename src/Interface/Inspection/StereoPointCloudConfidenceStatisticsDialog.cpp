/*
 * Shows how a point cloud's confidences are distributed, colours the cloud in the 3-D view by the
 * chosen range and deletes the points below its minimum. setPointCloud is the way in: it picks the
 * cloud, shows it alone, and refreshes the list, histogram, text and colours. The sliders hold bin
 * numbers, which lower() and upper() turn into values through mSamples, so updateHistogram has to
 * run before they are read. Bin edges are offsets from the histogram's range minimum, which the
 * colouring and the deletion add back. reject() restores the view found at the start.
 */
#include "Interface/Inspection/StereoPointCloudConfidenceStatisticsDialog.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include "Commands/DeleteLowConfidencePointsCommand.h"
#include "Interface/Common/ConfidenceHistogram.h"
#include "Interface/Common/SelectionToolSnapshot.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Gives an empty list when the element has no cloud, so callers need no null check of their own.
std::vector<float> confidences(const WorkspaceStereoPointCloud& element)
{
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element.getStereoPointCloud();
    return cloud ? cloud->getConfidence() : std::vector<float>();
}

} // namespace

StereoPointCloudConfidenceStatisticsDialog::StereoPointCloudConfidenceStatisticsDialog(
    const InterfaceServices& services, std::function<RenderDocument*()> renderDocument, QWidget* parent)
    : ConfidenceDialog(std::move(renderDocument), parent, Qt::Tool), mServices(services), mSamples(kBins)
{
    setWindowTitle(tr("Confidence"));
    auto* cloudRow = new QHBoxLayout;
    cloudRow->addWidget(new QLabel(tr("Point Cloud:"), this));
    mClouds = new QComboBox(this);
    cloudRow->addWidget(mClouds, 1);
    // Filled before the signal is connected below, so adding the first entry does not yet select a
    // cloud.
    for (const WorkspaceStereoPointCloudPtr& cloud : clouds())
        mClouds->addItem(QString::fromStdString(cloud->getName()));

    mPlot = new QwtPlot(QwtText(tr("Confidence")), this);
    mPlot->setAutoReplot(true);
    mHistogram = new ConfidenceHistogram(tr("Confidence Histogram"));
    mHistogram->setBrush(QBrush(Qt::red));
    mHistogram->setPen(QPen(Qt::transparent));
    mHistogram->setColors(QColor(0, 0, 255), QColor(255, 0, 0));
    mHistogram->setRange(0.0f, 1.0f);
    mHistogram->attach(mPlot);

    auto* selection = new QGroupBox(tr("Confidence Selection"), this);
    auto* grid = new QGridLayout(selection);
    mMinimum = new QSlider(Qt::Horizontal, selection);
    mMaximum = new QSlider(Qt::Horizontal, selection);
    for (QSlider* slider : {mMinimum, mMaximum})
        slider->setRange(0, kBins - 1);
    mMinimum->setValue(0);
    mMaximum->setValue(kBins - 1);
    grid->addWidget(new QLabel(tr("Minimum"), selection), 0, 0);
    grid->addWidget(mMinimum, 0, 1);
    grid->addWidget(new QLabel(tr("Maximum"), selection), 1, 0);
    grid->addWidget(mMaximum, 1, 1);
    mInformation = new QLabel(this);
    mRemove = new QPushButton(tr("Remove points under minimum value"), this);
    mRemove->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cloudRow);
    layout->addWidget(mPlot);
    layout->addWidget(selection);
    layout->addWidget(mInformation);
    layout->addWidget(mRemove);
    setFixedWidth(800);
    setFixedHeight(sizeHint().height());

    // No cloud is set yet, so this fills the bins with even steps from 0 to 1 and gives lower()
    // and upper() valid intervals from the start.
    updateHistogram({});
    connect(mClouds, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        const QVector<WorkspaceStereoPointCloudPtr> all = clouds();
        // The list is fetched afresh and may differ from the one the box was filled with; the
        // index is also -1 when the box is empty.
        if (index >= 0 && index < all.size())
            setPointCloud(all[index].get());
    });
    connect(mRemove, &QPushButton::clicked, this, [this] { removeLowConfidencePoints(); });
    // actionTriggered comes from the user's handling of the slider and not from setValue, so
    // setPointCloud can reset the sliders without running these handlers.
    connect(mMinimum, &QSlider::actionTriggered, this, &StereoPointCloudConfidenceStatisticsDialog::minimumSelectionChanged);
    connect(mMaximum, &QSlider::actionTriggered, this, &StereoPointCloudConfidenceStatisticsDialog::maximumSelectionChanged);
    // A drag redraws only the histogram and the text while it moves; the cloud is recoloured once,
    // on release.
    connect(mMinimum, &QSlider::sliderReleased, this, &StereoPointCloudConfidenceStatisticsDialog::updateRendering);
    connect(mMaximum, &QSlider::sliderReleased, this, &StereoPointCloudConfidenceStatisticsDialog::updateRendering);
    WorkspaceDocument& document = mServices.workspaceDocument();
    // The window closes before the cloud it shows leaves the document; removing another element
    // does not concern it.
    connect(&document, &WorkspaceDocument::elementAboutToBeRemoved, this, [this](const WorkspaceObject& element) {
        if (element.isStereoPointCloud() && element.toStereoPointCloud().get() == stereoPointCloud().get())
            close();
    });
    // "this->" is needed: the constructor's parameter has the same name and has already been moved
    // from. The captured pointer is also the sender, so the connection ends with the object it
    // points to.
    if (RenderDocument* render = this->renderDocument())
        connect(render, &RenderDocument::displayOptionsChanged, this, [this, render] {
            if (render->displayOptions().confidenceColours->enabled)
                updateRendering();
        });
}

StereoPointCloudConfidenceStatisticsDialog::~StereoPointCloudConfidenceStatisticsDialog() = default;

QVector<WorkspaceStereoPointCloudPtr> StereoPointCloudConfidenceStatisticsDialog::clouds() const
{
    return getStereoPointClouds(mServices.workspaceDocument(), false);
}

// The bin must lie in 0 to kBins - 1, which the sliders' range ensures; the index is not checked
// here.
double StereoPointCloudConfidenceStatisticsDialog::lower(int bin) const { return mSamples[bin].interval.minValue(); }
double StereoPointCloudConfidenceStatisticsDialog::upper(int bin) const { return mSamples[bin].interval.maxValue(); }

// A null or unlisted element is replaced by a cloud from the document. Returns false when there is
// none, or when the chosen one has no usable confidences.
bool StereoPointCloudConfidenceStatisticsDialog::setPointCloud(WorkspaceStereoPointCloud* element)
{
    const QVector<WorkspaceStereoPointCloudPtr> all = clouds();
    WorkspaceStereoPointCloudPtr candidate;
    for (const WorkspaceStereoPointCloudPtr& cloud : all)
        if (cloud.get() == element)
            candidate = cloud;
    if (!candidate) {
        RenderDocument* render = renderDocument();
        // Stops at the first visible cloud. If none is visible, or there is no 3-D view, the loop
        // runs out and the last cloud in the list is taken.
        for (const WorkspaceStereoPointCloudPtr& cloud : all) {
            candidate = cloud;
            if (render && render->scene().isRenderObjectVisible(render->scene().stereoPointCloudRenderObject(cloud.get())))
                break;
        }
    }
    if (!candidate)
        return false;
    // What the window found when it is shown again.
    if (!isVisible()) {
        delete mBefore;
        mBefore = new SelectionToolSnapshot(mServices, this);
    }
    if (RenderDocument* render = renderDocument())
        if (AbstractRenderObject* object = render->scene().stereoPointCloudRenderObject(candidate.get()))
            render->showOnly(object);
    setStereoPointCloud(candidate);
    {
        // Clearing and refilling the box changes its index, which would call this method again
        // from within itself.
        const QSignalBlocker blocker(mClouds);
        mClouds->clear();
        for (int i = 0; i < all.size(); ++i) {
            mClouds->addItem(QString::fromStdString(all[i]->getName()));
            if (all[i] == candidate)
                mClouds->setCurrentIndex(i);
        }
    }
    const std::vector<float> values = confidences(*candidate);
    // An empty list is refused here too, since none_of is true for it, and so are values that are
    // all within 0.00001 of zero.
    if (std::none_of(values.begin(), values.end(), [](float c) { return std::abs(c) > 1e-5f; }))
        return false;
    // Reset before updateHistogram, which reads the sliders to place the selection; it then spans
    // all the bins of the new cloud.
    mMinimum->setValue(0);
    mMaximum->setValue(kBins - 1);
    updateHistogram(values);
    updateSelectionText();
    updateRendering();
    return true;
}

void StereoPointCloudConfidenceStatisticsDialog::updateHistogram(const std::vector<float>& values)
{
    for (int i = 0; i < kBins; ++i)
        mSamples[i] = QwtIntervalSample(0.0, double(i) / kBins, double(i + 1) / kBins);
    if (!stereoPointCloud()) {
        mHistogram->setRange(0.0f, 1.0f);
        mHistogram->setSelection(0.0f, 1.0f);
    } else {
        // The limits start the wrong way round, so any positive value replaces both. If they are
        // still reversed after the loop, there was no positive value and both become 0.
        float lo = 3.4028235e38f, hi = -3.4028235e38f;
        for (float c : values)
            if (c > 0) {
                lo = std::min(lo, c);
                hi = std::max(hi, c);
            }
        if (!(hi >= lo))
            lo = hi = 0.0f;
        // The range starts one step below the smallest value, but not below 0. With values from 1
        // to 5 that step is 4 / kBins, so f lies just under 1.
        const float f = std::max(0.0f, lo - (hi - lo) / kBins);
        // A single positive value (or all equal) gets bins of its own size.
        const float span = hi > f ? hi - f : std::max(hi, 1.0f);
        for (int i = 0; i < kBins; ++i)
            mSamples[i] = QwtIntervalSample(0.0, static_cast<float>(i * span / kBins),
                                            static_cast<float>((i + 1) * span / kBins));
        for (float c : values) {
            // Written as a negation so that NaN is left out along with zero and negative values;
            // the histogram and the counts taken from it cover positive confidences only.
            if (!(c > 0))
                continue;
            // t is the place within the range: a value equal to f gives 0 and bin 0, one halfway
            // gives 0.5 and bin 127, and the largest gives 1 and bin 254, before the index is
            // limited to the bins there are.
            const double t = std::max(0.0, std::min(1.0, double(c - f) / span));
            const int bin = std::max(0, std::min(kBins - 1, static_cast<int>(std::lround(254 * t))));
            mSamples[bin].value += 1.0;
        }
        mHistogram->setRange(f, f + span);
        mHistogram->setSelection(static_cast<float>(lower(mMinimum->value())), static_cast<float>(upper(mMaximum->value())));
    }
    mPlot->setAxisScale(QwtPlot::xBottom, mSamples.front().interval.minValue(), mSamples.back().interval.maxValue());
    mHistogram->setSamples(QVector<QwtIntervalSample>(mSamples.begin(), mSamples.end()));
    mHistogram->setBaseline(0.0);
    mPlot->replot();
}

void StereoPointCloudConfidenceStatisticsDialog::updateSelectionText()
{
    double sum = 0;
    // Both end bins are included. With the minimum slider beyond the maximum the loop does not run
    // and the text reports 0 points.
    for (int i = mMinimum->value(); i <= mMaximum->value(); ++i)
        sum += mSamples[i].value;
    mInformation->setText(tr("There are %1 points with confidence from %2 to %3.")
                              .arg(static_cast<qlonglong>(sum))
                              .arg(QString::number(static_cast<float>(lower(mMinimum->value())), 'g', 6))
                              .arg(QString::number(static_cast<float>(upper(mMaximum->value())), 'g', 6)));
}

void StereoPointCloudConfidenceStatisticsDialog::applySelection(int action)
{
    mHistogram->setSelection(static_cast<float>(lower(mMinimum->value())), static_cast<float>(upper(mMaximum->value())));
    mPlot->replot();
    updateSelectionText();
    // Single and page steps, as from the arrow keys, come without a sliderReleased, so the cloud
    // is recoloured here; for a drag this is left to the release.
    if (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderSingleStepSub ||
        action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
        updateRendering();
}

// actionTriggered comes before the slider takes its new position.
void StereoPointCloudConfidenceStatisticsDialog::minimumSelectionChanged(int action)
{
    // Takes over the new position at once, because the code called from here reads value() and
    // would otherwise work with the previous bin.
    mMinimum->setValue(mMinimum->sliderPosition());
    // Removal is offered from slider position 2 upwards.
    mRemove->setEnabled(mMinimum->value() > 1);
    applySelection(action);
}

void StereoPointCloudConfidenceStatisticsDialog::maximumSelectionChanged(int action)
{
    mMaximum->setValue(mMaximum->sliderPosition());
    applySelection(action);
}

void StereoPointCloudConfidenceStatisticsDialog::updateRendering()
{
    RenderDocument* render = renderDocument();
    const WorkspaceStereoPointCloudPtr current = stereoPointCloud();
    if (!render || !current)
        return;
    if (StereoPointCloudRenderObject* object = render->scene().stereoPointCloudRenderObject(current.get())) {
        const float f = mHistogram->rangeMinimum();
        // Turns the bin offsets into confidences: with a range minimum of 0.5 and a lower edge of
        // 0.25, colouring starts at 0.75.
        object->setColorRange(true, f + static_cast<float>(lower(mMinimum->value())),
                              f + static_cast<float>(upper(mMaximum->value())));
    }
}

void StereoPointCloudConfidenceStatisticsDialog::removeLowConfidencePoints()
{
    const WorkspaceStereoPointCloudPtr current = stereoPointCloud();
    if (!current)
        return;
    const std::vector<float> values = confidences(*current);
    // The same value that updateRendering uses as its lower colour limit, so the deletion goes by
    // the limit seen in the view.
    const float threshold = mHistogram->rangeMinimum() + static_cast<float>(lower(mMinimum->value()));
    const std::size_t staying =
        static_cast<std::size_t>(std::count_if(values.begin(), values.end(), [threshold](float c) { return c >= threshold; }));
    // At least 10 points must reach the threshold: with 9 the user gets the error and nothing is
    // changed.
    if (staying <= 9) {
        mServices.context().prompts().askQuestion(tr("Error"), tr("You are trying to remove too many points"),
                                                  QMessageBox::Ok, UserPrompts::Box::Error);
        return;
    }
    mServices.workspaceDocument().pushCommand(new DeleteLowConfidencePointsCommand(current, threshold));
    // The confidences are read again after the command, which gives a new range and bins and puts
    // the sliders back at both ends.
    setPointCloud(current.get());
}

void StereoPointCloudConfidenceStatisticsDialog::showEvent(QShowEvent* event)
{
    ConfidenceDialog::showEvent(event);
    updateRendering();
}

void StereoPointCloudConfidenceStatisticsDialog::closeEvent(QCloseEvent* event)
{
    emit closeSignal();
    ConfidenceDialog::closeEvent(event);
}

void StereoPointCloudConfidenceStatisticsDialog::reject()
{
    emit closeSignal();
    ConfidenceDialog::reject();
    // Brings back what was visible before setPointCloud showed one cloud alone. There is no
    // snapshot if no cloud was ever set.
    if (mBefore)
        mBefore->restore();
}
