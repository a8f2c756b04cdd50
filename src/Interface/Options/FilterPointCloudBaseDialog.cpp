/*
 * Supplies the dense-cloud filter dialogs with their fixed texts and the starting entry of the
 * cloud list, and ties their lifetime on screen to the project's state.
 */
#include "Interface/Options/FilterPointCloudBaseDialog.h"

#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// The list's index of preselect, the first entry when it is not listed.
int preselectedCloudIndex(const InterfaceServices& services, bool listAll,
                          const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& preselect)
{
    // Must use the same listAll as the dialog's own list, because the index counts listed entries:
    // if the first of three clouds is filtered out, the third has index 1, not 2.
    const QVector<WorkspaceStereoPointCloudPtr> clouds = getStereoPointClouds(services.workspaceDocument(), listAll);
    int index = 0;
    for (int i = 0; i < clouds.size(); ++i)
        if (preselect && clouds[i]->getStereoPointCloud().get() == preselect.get())
            index = i;
    return index;
}

} // namespace

FilterPointCloudBaseDialog::FilterPointCloudBaseDialog(const InterfaceServices& services, bool listAll,
                                                       VeskCore::Pointer0<VeskBramor::StereoPointCloud> preselect,
                                                       QWidget* parent)
    : FilterElementDialog(services,
                          {QStringLiteral("Interface/FilterPointCloudBaseDialog"), tr("Point cloud Filtering"),
                           tr("Stereo Point Cloud:"), QStringLiteral("Filtering Point Cloud"),
                           "point cloud filtered", false, true, true},
                          listAll, preselectedCloudIndex(services, listAll, preselect), parent),
      mCloudList(elementList()), mCloudRow(mElementRow)
{
    // Passing this as the context drops the connection when the dialog is destroyed.
    connect(&document(), &WorkspaceDocument::changed, this, [this] { reject(); });
}

FilterPointCloudBaseDialog::~FilterPointCloudBaseDialog() = default;
