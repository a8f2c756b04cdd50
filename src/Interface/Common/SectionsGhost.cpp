/*
 * Keeps at most one ghost in a render document's scene: add() removes the old one first, and the
 * destructor removes the last.
 */
#include "Interface/Common/SectionsGhost.h"

#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/SectionsRenderObject.h"
#include "Workspace/ApplicationContext.h"

SectionsGhost::~SectionsGhost() { remove(); }

void SectionsGhost::add(RenderDocument* render, const std::string& name)
{
    remove();
    if (!render || !render->ogreScene())
        return;
    mRender = render;
    mGhost = new SectionsRenderObject(name, render->ogreScene()->renderFrame(), render->context().settings());
    render->scene().addGhost(mGhost);
}

void SectionsGhost::remove()
{
    // The QPointer turns null when the render document is destroyed; the ghost pointer is then
    // only dropped, not used.
    if (mRender && mGhost)
        mRender->scene().removeGhost(mGhost);
    mGhost = nullptr;
}
