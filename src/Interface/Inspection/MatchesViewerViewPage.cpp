/*
 * Builds the page and refills it on entry: initializePage() gives the view a new scene for the
 * wizard's two cameras, has computeMatches() fill mMatches on a worker, and then sets the slider,
 * whose signal leads to drawMatches(). Later slider moves only redraw from mMatches, with no new
 * computation. The scene must exist before the drawing, since drawMatches() returns without one.
 */
#include "Interface/Inspection/MatchesViewerViewPage.h"

#include <algorithm>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "DozuViD/Camera.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Inspection/MatchesViewerGraphicsScene.h"
#include "Interface/Inspection/MatchesViewerGraphicsView.h"
#include "Interface/Inspection/MatchesViewerWizard.h"
#include "Workspace/ApplicationContext.h"

namespace {

// Written as #AARRGGBB, so the leading 7F is an alpha of 127 out of 255.
const char* const kMatchColours[20] = {"#7FF3C300", "#7F875692", "#7FF38400", "#7FA1CAF1", "#7FBE0032",
                                       "#7FC2B280", "#7F848482", "#7F008856", "#7FE68FAC", "#7F0067A5",
                                       "#7FF99379", "#7F604E97", "#7FF6A600", "#7FB3446C", "#7FDCD300",
                                       "#7F882D17", "#7F8DB600", "#7F654522", "#7FE25822", "#7F2B3D26"};

QPointF toPoint(const Eigen::Vector2d& v) { return QPointF(v(0), v(1)); }

} // namespace

// The colours repeat after 20: index 23 gives entry 3. The index must not be negative, as % keeps
// the sign and would leave the table.
QColor MatchesViewerViewPage::matchColour(int index) { return QColor(kMatchColours[index % 20]); }

QColor MatchesViewerViewPage::singleColour() { return QColor("#7f000000"); }

MatchesViewerViewPage::MatchesViewerViewPage(const InterfaceServices& services, MatchesViewerWizard* wizard)
    : QWizardPage(wizard), mServices(services), mWizard(wizard)
{
    setTitle(tr("Showing results"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mView = new MatchesViewerGraphicsView(this);
    layout->addWidget(mView, 100);
    auto* counts = new QHBoxLayout;
    mLeftPoints = new QLabel(this);
    mRightPoints = new QLabel(this);
    counts->addWidget(mLeftPoints, 50, Qt::AlignLeft);
    counts->addWidget(mRightPoints, 50, Qt::AlignRight);
    layout->addLayout(counts);
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(tr("Keypoints density:"), box), 0, 0);
    mSlider = new QSlider(Qt::Horizontal, box);
    mSlider->setRange(0, 100);
    // Set before the connection below, so building the page draws nothing.
    mSlider->setValue(100);
    grid->addWidget(mSlider, 0, 1);
    auto* errorCaption = new QLabel(tr("Largest reprojection error:"), box);
    errorCaption->setToolTip(
        tr("The distance in the photograph between a shown tie point and the projection of its 3-D point "
           "(for a match, the mean over its two photographs): the largest and the mean over the points shown. "
           "The density keeps the points of smallest error."));
    grid->addWidget(errorCaption, 1, 0);
    mErrorLabel = new QLabel(box);
    mErrorLabel->setToolTip(errorCaption->toolTip());
    grid->addWidget(mErrorLabel, 1, 1, Qt::AlignHCenter);
    grid->setColumnStretch(0, 40);
    grid->setColumnStretch(1, 60);
    layout->addWidget(box);
    // Slider 35 becomes a density of 0.35.
    connect(mSlider, &QSlider::valueChanged, this, [this](int value) { drawMatches(value / 100.0); });
}

void MatchesViewerViewPage::initializePage()
{
    const WorkspaceCameraPtr left = mWizard->leftCamera();
    const WorkspaceCameraPtr right = mWizard->rightCamera();
    // Replaces the scene of the pair shown before, so the drawing below starts from one made for
    // the new photographs.
    mView->setCameras(left, right);
    mMatches = ImageMatches();
    computeMatches(left, right);
    mSlider->setValue(100);
    // setValue() signals only a change, and the slider may already stand at 100; the explicit
    // signal makes sure the new matches are drawn.
    emit mSlider->valueChanged(100);
    setSubTitle(tr("Showing %1 matches.").arg(mMatches.matches.size()));
    // Counts 0 for a missing workspace camera or one without an engine camera.
    const auto seen = [](const WorkspaceCameraPtr& c) {
        return c && c->getCamera() ? static_cast<qulonglong>(c->getCamera()->getPoints().size()) : 0ull;
    };
    mLeftPoints->setText(tr("Visible points: %1").arg(seen(left)));
    mRightPoints->setText(tr("Visible points: %1").arg(seen(right)));
}

void MatchesViewerViewPage::computeMatches(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right)
{
    // Cleared first, so a missing camera or a failed job leaves the lists empty instead of holding
    // the last pair's.
    mMatches = ImageMatches();
    if (!left || !right || !left->getCamera() || !right->getCamera())
        return;
    // The job reads the two engine cameras; the GUI thread only runs the
    // local event loop until it has finished.
    const VeskCore::Pointer0<DozuViD::Camera> l = left->getCamera(), r = right->getCamera();
    const JobRunner runner(mServices, QStringLiteral("Computing matches"));
    // The lambda copies both pointers, so it does not refer to this function's locals while it
    // runs on the worker.
    auto result = runner.wait([l, r] { return ImageMatches::compute(*l, *r); });
    if (runner.reportFailure(result, tr("The matches were not computed"), this))
        return;
    mMatches = std::move(*result.value);
}

// Rebuilds the markers from a leading part of each of the three lists; which points a lower
// density keeps thus depends on their order in mMatches. The largest and the mean error run over
// all three lists together.
void MatchesViewerViewPage::drawMatches(double density)
{
    MatchesViewerGraphicsScene* scene = mView->matchesScene();
    if (!scene)
        return;
    scene->clear();
    double largest = 0.0, sum = 0.0;
    std::size_t shown = 0;
    // Truncates: 7 entries at 0.5 give 3, and a single entry shows only at 1.0.
    const auto kept = [density](std::size_t n) {
        return static_cast<std::size_t>(std::max(0, static_cast<int>(static_cast<double>(n) * density)));
    };
    for (std::size_t i = 0, n = kept(mMatches.matches.size()); i < n && i < mMatches.matches.size(); ++i) {
        const ImageMatch& m = mMatches.matches[i];
        scene->addMatch(toPoint(m.left), toPoint(m.right), matchColour(static_cast<int>(i % 20)));
        largest = std::max(largest, m.error);
        sum += m.error;
        ++shown;
    }
    for (std::size_t i = 0, n = kept(mMatches.leftOnly.size()); i < n && i < mMatches.leftOnly.size(); ++i) {
        scene->addLeftKeypoint(toPoint(mMatches.leftOnly[i].position), singleColour());
        largest = std::max(largest, mMatches.leftOnly[i].error);
        sum += mMatches.leftOnly[i].error;
        ++shown;
    }
    for (std::size_t i = 0, n = kept(mMatches.rightOnly.size()); i < n && i < mMatches.rightOnly.size(); ++i) {
        scene->addRightKeypoint(toPoint(mMatches.rightOnly[i].position), singleColour());
        largest = std::max(largest, mMatches.rightOnly[i].error);
        sum += mMatches.rightOnly[i].error;
        ++shown;
    }
    // With nothing shown the mean would divide by zero, so a fixed text stands in. The errors have
    // four significant digits: 1.23456 becomes 1.235.
    mErrorLabel->setText(shown == 0 ? tr("no point shown")
                                    : tr("%1 px of %2 points shown (mean %3 px)")
                                          .arg(QString::number(largest, 'g', 4))
                                          .arg(shown)
                                          .arg(QString::number(sum / double(shown), 'g', 4)));
}
