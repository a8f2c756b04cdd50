/*
 * Answers and changes the visibility of workspace elements by looking up their render objects in
 * the document's scene, with no visibility state kept here. The document's two change signals
 * become one signal carrying an element kind, where Null also serves for changes not tied to one
 * kind. With no document attached the queries return false and the setters do nothing.
 */
#include "Interface/Panels/RenderElementVisibility.h"

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderObjectType.h"
#include "Workspace/WorkspaceObject.h"

namespace {

// The element kind a render object of that kind draws; Null for the others.
int elementKindOfRenderObject(int renderObjectKind)
{
    // The mapping is written out so that it does not depend on the two enumerations sharing
    // numbers. A render kind without a case here is reported as Null.
    switch (renderObjectKind) {
    case RenderObjectType::Camera:
        return WorkspaceObject::Camera;
    case RenderObjectType::PointCloud:
        return WorkspaceObject::PointCloud;
    case RenderObjectType::StereoPointCloud:
        return WorkspaceObject::StereoPointCloud;
    case RenderObjectType::StereoMesh:
        return WorkspaceObject::StereoMesh;
    case RenderObjectType::StereoTexturedMesh:
        return WorkspaceObject::StereoTexturedMesh;
    case RenderObjectType::DrawingElement:
        return WorkspaceObject::DrawingElement;
    default:
        return WorkspaceObject::Null;
    }
}

} // namespace

RenderElementVisibility::RenderElementVisibility(QObject* parent) : ElementVisibility(parent) {}

RenderElementVisibility::~RenderElementVisibility() = default;

RenderDocument* RenderElementVisibility::renderDocument() const { return mDocument; }

void RenderElementVisibility::setRenderDocument(RenderDocument* document)
{
    // The old document is cut off first; otherwise its changes would still arrive here, and
    // setting the same document twice would report each change twice. The QPointer reads null once
    // the document is destroyed, so the test holds then as well.
    if (mDocument)
        disconnect(mDocument, nullptr, this, nullptr);
    mDocument = document;
    if (document) {
        connect(document, qOverload<AbstractRenderObject*, bool>(&RenderDocument::visibilityChanged), this,
                [this](AbstractRenderObject* object, bool) {
                    if (object)
                        emit visibilityChanged(elementKindOfRenderObject(object->type()));
                });
        // The show-only operations also switch objects without the
        // per-object signal.
        connect(document, qOverload<VisibilityGroups>(&RenderDocument::visibilityChanged), this,
                [this](VisibilityGroups) { emit visibilityChanged(WorkspaceObject::Null); });
    }
    // Sent on detaching too, since a change of document can change the answer for any element.
    emit visibilityChanged(WorkspaceObject::Null);
}

bool RenderElementVisibility::isDrawn(const WorkspaceObject& element) const
{
    // True for a hidden object as well: this asks whether a render object exists, while isVisible
    // asks whether it is shown.
    return mDocument && mDocument->scene().renderObject(element) != nullptr;
}

bool RenderElementVisibility::isVisible(const WorkspaceObject& element) const
{
    return mDocument && mDocument->scene().isRenderObjectVisible(mDocument->scene().renderObject(element));
}

void RenderElementVisibility::setVisible(const WorkspaceObject& element, bool visible)
{
    if (mDocument)
        mDocument->setRenderObjectVisible(mDocument->scene().renderObject(element), visible);
}

void RenderElementVisibility::showOnly(const WorkspaceObject& element)
{
    if (mDocument)
        mDocument->showOnly(element);
}
