/*
 * Switches a dense cloud's confidence colouring along with the window's life. Showing turns it on;
 * closing, done and destruction turn it off, each guarded by mColouring so that it is given back
 * once.
 */
#include "Interface/Common/ConfidenceDialog.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoPointCloudRenderObject.h"

ConfidenceDialog::ConfidenceDialog(std::function<RenderDocument*()> renderDocument, QWidget* parent,
                                   Qt::WindowFlags flags)
    : QDialog(parent, flags), mRenderDocument(std::move(renderDocument))
{
}

ConfidenceDialog::~ConfidenceDialog()
{
    // A window deleted without closing still gives the colouring back.
    if (mColouring)
        applyColouring(mCloud, false);
}

void ConfidenceDialog::setStereoPointCloud(const WorkspaceStereoPointCloudPtr& cloud)
{
    if (cloud == mCloud)
        return;
    // The order matters: the colouring is taken off while mCloud still names the old cloud, then
    // put on the new one.
    const bool colouring = mColouring;
    if (colouring)
        setConfidenceColouring(false);
    mCloud = cloud;
    if (colouring)
        setConfidenceColouring(true);
}

void ConfidenceDialog::setConfidenceColouring(bool enabled)
{
    mColouring = enabled;
    applyColouring(mCloud, enabled);
}

void ConfidenceDialog::applyColouring(const WorkspaceStereoPointCloudPtr& cloud, bool enabled)
{
    RenderDocument* render = mRenderDocument ? mRenderDocument() : nullptr;
    if (!render || !cloud)
        return;
    // A cloud may have no render object; the view is still reduced to dense clouds then.
    if (StereoPointCloudRenderObject* object = render->scene().stereoPointCloudRenderObject(cloud.get()))
        object->setColorMode(enabled);
    render->showOnlyKind(RenderObjectType::StereoPointCloud);
}

void ConfidenceDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Being restored by the window system is not an opening and leaves the colouring as it was.
    if (!event->spontaneous())
        setConfidenceColouring(true);
}

void ConfidenceDialog::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    // An ignored event leaves the window open, so the colouring stays. QDialog's close handling
    // can already have gone through done, which clears mColouring.
    if (event->isAccepted() && mColouring)
        setConfidenceColouring(false);
}

void ConfidenceDialog::done(int result)
{
    if (mColouring)
        setConfidenceColouring(false);
    QDialog::done(result);
}
