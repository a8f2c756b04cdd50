/*
 * Looks up glFlush once at construction, then checks each renderable announced to it and flushes
 * before point lists that start past vertex 0.
 */
#include "Rendering/PointListFlush.h"

#include <OgreRenderOperation.h>
#include <OgreRenderable.h>

#include "Rendering/GlEntryPoint.h"

PointListFlush::PointListFlush() : mFlush(GlEntryPoint::find<Flush>("glFlush")) {}

void PointListFlush::notifyRenderSingleObject(Ogre::Renderable* renderable, const Ogre::Pass*,
                                              const Ogre::AutoParamDataSource*, const Ogre::LightList*, bool)
{
    if (!mFlush || !renderable)
        return;
    Ogre::RenderOperation operation;
    renderable->getRenderOperation(operation);
    // Ten points in two parts start at vertices 0 and 5, so only the second part flushes.
    if (operation.operationType == Ogre::RenderOperation::OT_POINT_LIST && operation.vertexData &&
        operation.vertexData->vertexStart > 0) {
        mFlush();
        ++mFlushes;
    }
}
