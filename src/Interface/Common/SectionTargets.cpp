/*
 * Lists the elements that can be cut in a combo box and shows the chosen one alone in the view.
 * fill() stores each element in its entry's data, and showOnlyCurrent() takes it back from there.
 */
#include "Interface/Common/SectionTargets.h"

#include <QComboBox>

#include "Interface/Common/InterfaceServices.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceView.h"

namespace SectionTargets {

int fill(QComboBox& combo, const WorkspaceDocument& document, bool withClouds)
{
    combo.clear();
    const auto add = [&combo](const auto& element) {
        if (element)
            combo.addItem(QString::fromStdString(element->getName()), QVariant::fromValue(WorkspaceObject(element)));
    };
    if (withClouds)
        for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(document, true))
            add(cloud);
    for (const WorkspaceStereoMeshPtr& mesh : getStereoMeshes(document, true))
        add(mesh);
    // Taken before the textured meshes are added: two clouds and three meshes give 4, so a higher
    // index means a textured mesh.
    const int lastUntextured = combo.count() - 1;
    for (const WorkspaceStereoTexturedMeshPtr& mesh : document.stereoTexturedMeshes())
        add(mesh);
    return lastUntextured;
}

void showOnlyCurrent(const InterfaceServices& services, const QComboBox& combo)
{
    // An empty box yields an invalid QVariant, hence a default WorkspaceObject, which the null
    // check stops.
    const WorkspaceObject element = combo.currentData().value<WorkspaceObject>();
    if (!element.isNull())
        services.context().viewport().showOnly(element);
}

} // namespace SectionTargets
