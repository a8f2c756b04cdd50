/*
 * Carries an element's rename from the document's signal to the name index, through a lookup that
 * finds the render object.
 */
#include "Rendering/RenameHelper.h"

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/RenderObjectIndex.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"

RenameHelper::RenameHelper(RenderObjectIndex* index, Lookup renderObjectOf, QObject* parent)
    : QObject(parent), mIndex(index), mRenderObjectOf(std::move(renderObjectOf))
{
}

void RenameHelper::follow(const WorkspaceDocument& document)
{
    // A second call for the same document would connect again, and each rename would then be
    // handled twice.
    connect(&document, &WorkspaceDocument::elementRenamed, this, &RenameHelper::onElementRenamed);
}

void RenameHelper::onElementRenamed(const WorkspaceObject& element, const QString&)
{
    switch (element.getType()) {
    case WorkspaceObject::Camera:
    case WorkspaceObject::PointCloud:
    case WorkspaceObject::StereoPointCloud:
    case WorkspaceObject::StereoMesh:
    case WorkspaceObject::StereoTexturedMesh:
    case WorkspaceObject::DrawingElement:
        break;
    default:
        return;
    }
    // The lookup is tested first, since calling an empty std::function throws.
    AbstractRenderObject* object = mRenderObjectOf ? mRenderObjectOf(element) : nullptr;
    if (!object || !mIndex)
        return;
    mIndex->rename(object, element.displayName().toStdString());
}
