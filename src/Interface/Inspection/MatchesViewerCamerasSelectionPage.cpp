/*
 * Lets the user pick two cameras from two lists, where the choice on the left decides what the
 * right list offers. The chosen pair is kept in the wizard, not here: the list signals reach the
 * two slots, which write to the wizard, and isComplete reads the pair back from it. Each slot
 * emits completeChanged after its writes, so that the wizard asks isComplete again.
 */
#include "Interface/Inspection/MatchesViewerCamerasSelectionPage.h"

#include <algorithm>
#include <map>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DozuViD/Point.h"
#include "Interface/Inspection/MatchesViewerWizard.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// The box belongs to parent and the list to the box, so Qt's parent tree deletes them.
CamerasListWidget* listInBox(const QString& title, QWidget* parent, QHBoxLayout* row)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    auto* list = new CamerasListWidget(box);
    layout->addWidget(list);
    row->addWidget(box);
    return list;
}

} // namespace

MatchesViewerCamerasSelectionPage::MatchesViewerCamerasSelectionPage(const InterfaceServices& services,
                                                                     MatchesViewerWizard* wizard)
    : QWizardPage(wizard), mServices(services), mWizard(wizard)
{
    setTitle(tr("Cameras selection"));
    setSubTitle(tr("Select the cameras to compare."));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    mLeftList = listInBox(tr("Left camera"), this, row);
    mLeftList->setObjectName("LeftCameras");
    mRightList = listInBox(tr("Right camera"), this, row);
    mRightList->setObjectName("RightCameras");
    const QVector<WorkspaceCameraPtr> oriented = mServices.workspaceDocument().getCameras(false);
    // Filled before the signals are connected, so filling does not call the slots; initializePage
    // makes the first selection.
    mLeftList->setCameras(oriented);
    mRightList->setCameras(oriented);
    connect(mLeftList, &CamerasListWidget::currentCameraChanged, this,
            &MatchesViewerCamerasSelectionPage::onLeftCameraChanged);
    connect(mRightList, &CamerasListWidget::currentCameraChanged, this,
            &MatchesViewerCamerasSelectionPage::onRightCameraChanged);
}

// The left camera must come first: its change filters the right list, and only then is the first
// visible right camera one that shares points with it.
void MatchesViewerCamerasSelectionPage::initializePage()
{
    const QList<WorkspaceCameraPtr> left = mLeftList->allCameras();
    if (!left.isEmpty())
        mLeftList->setCurrentCamera(left.first());
    const QList<WorkspaceCameraPtr> right = mRightList->visibleCameras();
    if (!right.isEmpty())
        mRightList->setCurrentCamera(right.first());
}

bool MatchesViewerCamerasSelectionPage::isComplete() const
{
    return mWizard->leftCamera() && mWizard->rightCamera() && mWizard->leftCamera() != mWizard->rightCamera();
}

QList<WorkspaceCameraPtr> MatchesViewerCamerasSelectionPage::candidates(const WorkspaceCameraPtr& camera) const
{
    QList<WorkspaceCameraPtr> out;
    if (!camera || !camera->getCamera())
        return out;
    // Points refer to engine cameras, so this maps them back to the workspace's elements. A camera
    // that is not among the oriented ones has no entry and is dropped below.
    std::map<const DozuViD::Camera*, WorkspaceCameraPtr> elements;
    for (const WorkspaceCameraPtr& c : mServices.workspaceDocument().getCameras(false))
        if (c && c->getCamera())
            elements[c->getCamera().get()] = c;
    for (const DozuViD::Camera::Observation& o : camera->getCamera()->getPoints()) {
        if (!o.first)
            continue;
        // If the camera sees one point shared with B and another shared with B and C, out becomes
        // B, C: contains keeps B from being added twice, and the camera itself is left out.
        for (DozuViD::Camera* seeing : o.first->getCameras()) {
            const auto found = elements.find(seeing);
            if (found != elements.end() && found->second != camera && !out.contains(found->second))
                out.append(found->second);
        }
    }
    // Names compare character by character, so IMG_10 comes before IMG_9. Cameras of equal name
    // keep the order in which they were found.
    std::stable_sort(out.begin(), out.end(), [](const WorkspaceCameraPtr& a, const WorkspaceCameraPtr& b) {
        return a->getName() < b->getName();
    });
    return out;
}

// May set the right camera twice, through the list's signal and directly; both give the wizard the
// same camera.
void MatchesViewerCamerasSelectionPage::onLeftCameraChanged(WorkspaceCameraPtr camera)
{
    mWizard->setLeftCamera(camera);
    const QList<WorkspaceCameraPtr> shared = candidates(camera);
    mRightList->showOnlyCameras(shared);
    if (shared.isEmpty()) {
        // No pair for this camera: nothing on the right to choose.
        mRightList->setCurrentItem(nullptr);
        mWizard->setRightCamera(WorkspaceCameraPtr());
    } else {
        mRightList->setCurrentCamera(shared.first());
        // The list announces only a change of its current item.
        mWizard->setRightCamera(mRightList->currentCamera());
    }
    emit completeChanged();
}

void MatchesViewerCamerasSelectionPage::onRightCameraChanged(WorkspaceCameraPtr camera)
{
    mWizard->setRightCamera(camera);
    emit completeChanged();
}
