/*
 * Connects the confidence entries to the current render document and to the statistics window. The
 * document is fetched through the stored function on each use instead of being kept, so the calls
 * follow a view that comes or goes; with no document, the setter and refresh() do nothing and
 * isShown() answers false.
 */
#include "Interface/Shell/ViewConfidenceDisplay.h"

#include "Interface/Inspection/StereoPointCloudConfidenceStatisticsDialog.h"
#include "Interface/Shell/MainWindow.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoPointCloudRenderObject.h"

ViewConfidenceDisplay::ViewConfidenceDisplay(std::function<RenderDocument*()> renderDocument)
    : mRenderDocument(std::move(renderDocument))
{
}

void ViewConfidenceDisplay::setConfidenceVisualization(bool enabled)
{
    if (RenderDocument* render = mRenderDocument())
        render->setDisplayOptions(DisplayOptions::with(&DisplayOptions::confidenceColours, ConfidenceColours{enabled}));
}

QDialog* ViewConfidenceDisplay::openStatistics(MainWindow& window)
{
    const InterfaceServices services = window.services();
    // The dialog receives the lookup function, not a document looked up now, so it can ask again
    // later.
    const std::function<RenderDocument*()> render = mRenderDocument;
    return window.openToolWindow(
        StereoPointCloudConfidenceStatisticsDialog::staticMetaObject,
        [&]() -> QDialog* { return new StereoPointCloudConfidenceStatisticsDialog(services, render, &window); }, false,
        false, true);
}

bool ViewConfidenceDisplay::setStereoPointCloud(QDialog* statistics, WorkspaceStereoPointCloud* cloud)
{
    auto* window = qobject_cast<StereoPointCloudConfidenceStatisticsDialog*>(statistics);
    // qobject_cast gives null for a null dialog or one of another class, and the result is then
    // false without touching the cloud.
    return window && window->setPointCloud(cloud);
}

bool ViewConfidenceDisplay::isShown(const WorkspaceStereoPointCloud& cloud) const
{
    RenderDocument* render = mRenderDocument();
    return render && render->scene().isRenderObjectVisible(render->scene().stereoPointCloudRenderObject(&cloud));
}

void ViewConfidenceDisplay::refresh(const WorkspaceStereoPointCloud& cloud)
{
    RenderDocument* render = mRenderDocument();
    // A cloud with no render object in the scene has nothing to redraw and is skipped.
    if (StereoPointCloudRenderObject* object = render ? render->scene().stereoPointCloudRenderObject(&cloud) : nullptr)
        object->update(true);
}
