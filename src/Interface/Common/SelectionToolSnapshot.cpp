/*
 * Records the selection and the visibility of each render object at construction, and puts them
 * back in restore(). In between it only listens to the document, noting whether the project has
 * changed. That flag decides whether the old selection may return; visibility is restored either
 * way.
 */
#include "Interface/Common/SelectionToolSnapshot.h"

#include <algorithm>

#include "Commands/SelectionManager.h"
#include "Interface/Common/InterfaceServices.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Workspace/WorkspaceDocument.h"

SelectionToolSnapshot::SelectionToolSnapshot(const SelectionToolContext& context, QObject* parent)
    : QObject(parent), mContext(context)
{
    if (mContext.selections)
        mSelection = mContext.selections->selection();
    if (mContext.renderDocument)
        for (const AbstractRenderObject* object : mContext.renderDocument->scene().renderObjects())
            mVisible.emplace_back(object, RenderScene::isRenderObjectVisible(object));
    if (mContext.document)
        connect(mContext.document, &WorkspaceDocument::changed, this, [this](bool changed) {
            // Once set the flag stays set: a later changed(false) does not make the old selection
            // valid again.
            mProjectChanged = mProjectChanged || changed;
        });
}

namespace {

// Starts from the view tools' context and fills in only a missing document or render document; a
// missing selection manager stays null, and the selection is then neither recorded nor restored.
SelectionToolContext contextOf(const InterfaceServices& services)
{
    SelectionToolContext context = services.viewTools();
    if (!context.document)
        context.document = &services.workspaceDocument();
    if (!context.renderDocument)
        context.renderDocument = services.renderDocument();
    return context;
}

} // namespace

SelectionToolSnapshot::SelectionToolSnapshot(const InterfaceServices& services, QObject* parent)
    : SelectionToolSnapshot(contextOf(services), parent)
{
}

void SelectionToolSnapshot::restore() const
{
    if (mContext.renderDocument) {
        // Walks the objects now in the scene and looks each up by address. The recorded pointers
        // are only compared, never dereferenced, since their objects may have been deleted since.
        for (AbstractRenderObject* object : mContext.renderDocument->scene().renderObjects()) {
            const auto was = std::find_if(mVisible.begin(), mVisible.end(),
                                          [object](const auto& entry) { return entry.first == object; });
            // Objects already in their recorded state are left alone, which spares a needless
            // visibility change.
            if (was != mVisible.end() && RenderScene::isRenderObjectVisible(object) != was->second)
                mContext.renderDocument->setRenderObjectVisible(object, was->second);
        }
    }
    if (mContext.selections && !mProjectChanged)
        mContext.selections->setSelection(mSelection);
}
