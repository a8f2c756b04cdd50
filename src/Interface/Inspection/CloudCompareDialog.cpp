/*
 * Compares two dense clouds chosen in two combo boxes and shows the distances as a histogram, a
 * text and colours on the clouds themselves. A change in either combo leads to compareClouds,
 * which runs CloudComparison as a job and then updates the 3-D view and the results. The clouds'
 * own colours are copied at construction and put back before a new run, after an unsuccessful one
 * and when the dialog goes away. mRunning keeps runs from nesting, mAbort stops one, and
 * mRecoloured tells whether there are colours to restore.
 */
#include "Interface/Inspection/CloudCompareDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTimer>
#include <qwt_plot.h>

#include "Interface/Common/JobRunner.h"
#include "Interface/Common/ResidualsHistogram.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

constexpr int kHistogramBins = 128;

} // namespace

CloudCompareDialog::CloudCompareDialog(const InterfaceServices& services,
                                       std::function<RenderDocument*()> renderDocument, QWidget* parent)
    : QDialog(parent), mServices(services), mRenderDocument(std::move(renderDocument)), mReference(new QComboBox),
      mModel(new QComboBox), mPlot(new QwtPlot), mText(new QTextEdit)
{
    setObjectName("Interface/CloudCompareDialog");
    setWindowTitle(tr("Cloud comparison"));
    mReference->setObjectName("ReferenceCombo");
    mModel->setObjectName("ModelCombo");
    mText->setReadOnly(true);
    // The widgets were created without a parent; this layout, installed on the dialog, makes them
    // its children.
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Reference: ")), 0, 0);
    layout->addWidget(new QLabel(tr("Model: ")), 0, 1);
    layout->addWidget(mReference, 1, 0);
    layout->addWidget(mModel, 1, 1);
    layout->addWidget(mPlot, 2, 0, 1, 2);
    layout->addWidget(mText, 3, 0, 1, 2);
    setMinimumSize(700, 500);

    // Must happen before the first comparison, which showEvent can already start: colours copied
    // later could be those of a result. This is the one place that fills mSaved, so pointers into
    // it stay valid during a run.
    for (const WorkspaceStereoPointCloudPtr& element : denseClouds())
        if (const auto cloud = element->getStereoPointCloud())
            mSaved.emplace_back(element, cloud->getAllColors());

    connect(mReference, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CloudCompareDialog::onLeftComboChanged);
    connect(mModel, qOverload<int>(&QComboBox::currentIndexChanged), this, &CloudCompareDialog::onRightComboChanged);
    // The saved colours hold only while the project is unchanged; closed on
    // a later turn of the loop, never inside the change's emission.
    connect(&mServices.workspaceDocument(), &WorkspaceDocument::changed, this,
            [this] { QTimer::singleShot(0, this, [this] { close(); }); });
    // The direct connection sets the flag in the thread that emits the signal, without waiting for
    // this dialog's event loop; mAbort is atomic for that reason.
    if (ProgressBarQt* progress = ProgressBarQt::of(&mServices.context()))
        connect(progress, &ProgressBarQt::aborted, this, [this] { mAbort = true; }, Qt::DirectConnection);
}

CloudCompareDialog::~CloudCompareDialog()
{
    // Deleted while shown: the clouds still get their colours back.
    if (mRecoloured)
        restoreColours(false);
}

// Elements without a loaded cloud are left out, so the combos offer only clouds that can be
// compared.
QVector<WorkspaceStereoPointCloudPtr> CloudCompareDialog::denseClouds() const
{
    QVector<WorkspaceStereoPointCloudPtr> clouds;
    for (const WorkspaceStereoPointCloudPtr& element : getStereoPointClouds(mServices.workspaceDocument(), true))
        if (element && element->getStereoPointCloud())
            clouds.append(element);
    return clouds;
}

// The excluded element keeps a cloud from being compared with itself. The object stored as item
// data is what current() reads back.
void CloudCompareDialog::fillCombo(QComboBox* combo, const WorkspaceStereoPointCloudPtr& except)
{
    for (const WorkspaceStereoPointCloudPtr& element : denseClouds()) {
        if (element == except)
            continue;
        const WorkspaceObject object(element);
        combo->addItem(QIcon(), object.displayName(), object.toVariant());
    }
}

// Gives a null pointer when the entry holds no cloud, which compareClouds takes as nothing to do.
WorkspaceStereoPointCloudPtr CloudCompareDialog::current(QComboBox* combo) const
{
    const WorkspaceObject object(combo->currentData());
    return object.isStereoPointCloud() ? object.toStereoPointCloud() : WorkspaceStereoPointCloudPtr();
}

// Looks the element up by identity. Null means it was not among the dense clouds at construction,
// and compareClouds then refuses to run, since its colours could not be restored.
const CloudCompareDialog::Colours* CloudCompareDialog::savedColours(const WorkspaceStereoPointCloud* element) const
{
    for (const auto& saved : mSaved)
        if (saved.first.get() == element)
            return &saved.second;
    return nullptr;
}

void CloudCompareDialog::showEvent(QShowEvent* event)
{
    // A spontaneous event comes from the window system, such as restoring a minimised window;
    // refilling then would start the comparison again.
    if (!event->spontaneous()) {
        mReference->clear();
        // The first item added to the empty combo becomes current and emits currentIndexChanged,
        // so this call fills the model combo and starts a comparison by itself.
        fillCombo(mReference, {});
    }
    QDialog::showEvent(event);
}

void CloudCompareDialog::hideEvent(QHideEvent* event)
{
    // Hidden while a comparison writes colours (the project changed during
    // the wait): it is stopped, and the colours come back when it ends.
    if (mRunning)
        mAbort = true;
    else if (!event->spontaneous() && mRecoloured)
        restoreColours(true);
    QDialog::hideEvent(event);
}

void CloudCompareDialog::onLeftComboChanged(int /*index*/)
{
    {
        // Clearing and refilling would emit a change of index at each stage; blocked, the new
        // reference leads to just the one comparison started below.
        const QSignalBlocker blocker(mModel);
        mModel->clear();
        fillCombo(mModel, current(mReference));
        mModel->setCurrentIndex(0);
    }
    compareClouds();
}

void CloudCompareDialog::onRightComboChanged(int /*index*/) { compareClouds(); }

// Asks the render document's provider at each call instead of keeping the pointer. A cloud without
// an object in the scene is passed over.
void CloudCompareDialog::rebuild(const WorkspaceStereoPointCloudPtr& element) const
{
    RenderDocument* render = mRenderDocument ? mRenderDocument() : nullptr;
    if (!render)
        return;
    if (AbstractRenderObject* object = render->scene().renderObject(WorkspaceObject(element)))
        object->update(true);
}

// Writes the saved colours back into every cloud of mSaved, whether or not it took part in the
// last run. Pass false when the caller rebuilds the render objects itself or no longer needs them.
void CloudCompareDialog::restoreColours(bool rebuildObjects)
{
    for (const auto& saved : mSaved) {
        const auto cloud = saved.first->getStereoPointCloud();
        if (!cloud)
            continue;
        // Bounded by both counts: with 1000 saved colours and 1200 points, the first 1000 are
        // restored and the rest stay as they are; with 800 points, only 800 are written.
        const std::uint32_t n = static_cast<std::uint32_t>(
            std::min<Eigen::Index>(saved.second.cols(), cloud->positions().cols()));
        for (std::uint32_t i = 0; i < n; ++i)
            cloud->setColor(i, saved.second(0, i), saved.second(1, i), saved.second(2, i));
        if (rebuildObjects)
            rebuild(saved.first);
    }
    mRecoloured = false;
}

// Runs on the GUI thread and waits there for the job while events are still handled, so the dialog
// can be hidden or a combo changed before it returns. The steps after the wait therefore check the
// dialog's state again.
void CloudCompareDialog::compareClouds()
{
    const WorkspaceStereoPointCloudPtr reference = current(mReference), model = current(mModel);
    // A combo change during the wait arrives here again and is dropped by mRunning.
    if (!reference || !model || mRunning)
        return;
    const auto referenceCloud = reference->getStereoPointCloud(), modelCloud = model->getStereoPointCloud();
    const Colours* referenceOwn = savedColours(reference.get());
    const Colours* modelOwn = savedColours(model.get());
    if (!referenceCloud || !modelCloud || !referenceOwn || !modelOwn)
        return;

    // Colours of an earlier run go first, so that points kept by the cut
    // show their own colour.
    if (mRecoloured)
        restoreColours(false);
    RenderDocument* render = mRenderDocument ? mRenderDocument() : nullptr;
    // Hides all dense clouds during the run; the compared pair is shown again at the end.
    if (render)
        for (const WorkspaceStereoPointCloudPtr& element : denseClouds())
            if (AbstractRenderObject* object = render->scene().renderObject(WorkspaceObject(element)))
                render->setRenderObjectVisible(object, false);

    mRunning = true;
    mAbort = false;
    // Set before the job writes its first colour, so that a run stopped halfway is restored too.
    mRecoloured = true;
    // Not deleted inside the wait's event loop: a close meanwhile takes
    // effect once the run is over.
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    CloudComparison comparison;
    VeskBramor::StereoPointCloud& r = *referenceCloud;
    VeskBramor::StereoPointCloud& m = *modelCloud;
    const Colours& rOwn = *referenceOwn;
    const Colours& mOwn = *modelOwn;
    std::atomic<bool>* abort = &mAbort;
    // The job holds references to locals of this function and to entries of mSaved, so it must
    // have ended before wait returns.
    const auto run = JobRunner(mServices, tr("Working..."))
                         .abortable()
                         .wait([&comparison, &r, &m, &rOwn, &mOwn, abort](VeskCore::JobControl& control) {
                             comparison.compare(r, rOwn, m, mOwn, &control.progress(), abort);
                         });
    mRunning = false;
    setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    mSummary = comparison.summary();
    // Hidden during the wait: hideEvent only set mAbort, so the colours are restored here, with
    // the render objects rebuilt. The deletion held back above is made up for, and no result is
    // shown.
    if (!isVisible()) {
        restoreColours(true);
        if (deleteOnClose)
            deleteLater();
        return;
    }
    // A job can fail without the comparison noting it in its summary; the job's error is then
    // carried over, so that the result is not presented as a success.
    if (!run.succeeded() && !run.cancelled() && mSummary.succeeded())
        mSummary.end(VeskCore::RunSummary::Termination::Failed, run.error());
    // Only a finished run keeps its colours.
    if (!mSummary.succeeded())
        restoreColours(false);

    // Asked for again, because events handled during the wait may have changed the render
    // document.
    render = mRenderDocument ? mRenderDocument() : nullptr;
    if (render) {
        // Needed after success for the new colours and after a failure for the restored ones,
        // which were written without a rebuild.
        rebuild(reference);
        rebuild(model);
        AbstractRenderObject* referenceObject = render->scene().renderObject(WorkspaceObject(reference));
        AbstractRenderObject* modelObject = render->scene().renderObject(WorkspaceObject(model));
        // The order matters: showOnly hides everything else, so the model has to be made visible
        // after it.
        if (referenceObject)
            render->showOnly(referenceObject);
        if (modelObject)
            render->setRenderObjectVisible(modelObject, true);
    }
    showResult(reference, model, comparison);
}

void CloudCompareDialog::showResult(const WorkspaceStereoPointCloudPtr& reference,
                                    const WorkspaceStereoPointCloudPtr& model, const CloudComparison& comparison)
{
    const QString unit = mServices.workspaceDocument().unitOfMeasurement();
    // Rtti_PlotItem matches every kind of item, and true deletes them, so histograms of earlier
    // runs do not pile up.
    mPlot->detachItems(QwtPlotItem::Rtti_PlotItem, true);
    mPlot->setTitle(tr("Residuals histogram"));
    mPlot->setAxisTitle(QwtPlot::yLeft, tr("Points"));
    mPlot->setAxisTitle(QwtPlot::xBottom, tr("Residuals %1").arg(unit));
    const std::vector<double>& kept = comparison.surfaceDistances().getDistances();
    auto* histogram = new ResidualsHistogram(
        Eigen::Map<const Eigen::VectorXd>(kept.data(), static_cast<Eigen::Index>(kept.size())), kHistogramBins);
    histogram->attach(mPlot);
    mPlot->replot();

    const QString names = QString("%1 - %2").arg(WorkspaceObject(reference).displayName(),
                                                 WorkspaceObject(model).displayName());
    // Invalid input gets the full statistics as well, with the summary's message appended below
    // them.
    if (mSummary.succeeded() || mSummary.termination == VeskCore::RunSummary::Termination::InvalidInput) {
        const CloudComparison::Statistics st = comparison.statistics();
        // Six significant digits: 0.0123456789 becomes 0.0123457.
        const auto number = [](double v) { return QString::number(v, 'g', 6); };
        const QString suffix = unit.isEmpty() ? QString() : " " + unit;
        // Each single arg call fills the lowest marker left, so the calls must follow the
        // numbering; the last one fills %9 and %10 together. A cut of 0.25 with the unit mm reads
        // "beyond 0.25 mm".
        mText->setHtml(
            QString("%1 ---> <i>mean</i> <b>%2</b> - <i>median</i> <b>%3</b> - <i>RMS</i> <b>%4</b> - "
                    "<i>maximum</i> <b>%5</b>%6<br>")
                .arg(names.toHtmlEscaped(), number(st.mean), number(st.median), number(st.rms), number(st.maximum),
                     suffix.toHtmlEscaped()) +
            tr("Distances point to surface, both ways, between %1 evenly spread samples of the %2 points "
               "of %3 (the reference) and %4 samples of the %5 points of %6 (densification points included): for "
               "each sample the distance to the nearest sample of the other cloud, or to the least-squares plane "
               "of that sample and its 5 nearest neighbours where that is nearer; %7 of %8 kept, the outliers "
               "beyond %9%10 (3.5 median absolute deviations above the median) cut. "
               "CloudCompare gives these figures with Cloud/Cloud Dist. (local model: Least Square Plane, 6 "
               "neighbours) on as many samples of each cloud (Subsample, random), run each way, keeping the "
               "distances below the cut.")
                .arg(st.referenceSamples)
                .arg(st.referencePoints)
                .arg(WorkspaceObject(reference).displayName().toHtmlEscaped())
                .arg(st.modelSamples)
                .arg(st.modelPoints)
                .arg(WorkspaceObject(model).displayName().toHtmlEscaped())
                .arg(st.kept)
                .arg(st.measured)
                .arg(number(st.cut), suffix.toHtmlEscaped()));
        if (!mSummary.succeeded())
            mText->append(QString::fromStdString(mSummary.message).toHtmlEscaped());
    } else {
        mText->setHtml(QString("%1 ---> <b>%2</b>: %3")
                           .arg(names, QString::fromUtf8(VeskCore::RunSummary::nameOf(mSummary.termination)),
                                QString::fromStdString(mSummary.message).toHtmlEscaped()));
    }
}

void CloudCompareDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    // Both lambdas hold their own copy of the services, so neither depends on the caller's
    // reference once this function has returned.
    services.openToolWindow<CloudCompareDialog>(
        [services] {
            return new CloudCompareDialog(
                services, [services] { return services.renderDocument(); }, services.window());
        },
        false, false, closeOnWorkspaceChange);
}
