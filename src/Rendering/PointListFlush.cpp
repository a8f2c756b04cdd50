#include "Rendering/PointListFlush.h"

#include <dlfcn.h>

#include <OgreRenderOperation.h>
#include <OgreRenderable.h>

PointListFlush::PointListFlush()
{
    // The GL render system has the library loaded: found in the process
    // without linking OpenGL here.
    using GetProcAddress = void* (*)(const unsigned char*);
    if (auto* lookUp = reinterpret_cast<GetProcAddress>(dlsym(RTLD_DEFAULT, "glXGetProcAddressARB")))
        mFlush = reinterpret_cast<Flush>(lookUp(reinterpret_cast<const unsigned char*>("glFlush")));
}

void PointListFlush::notifyRenderSingleObject(Ogre::Renderable* renderable, const Ogre::Pass*,
                                              const Ogre::AutoParamDataSource*, const Ogre::LightList*, bool)
{
    if (!mFlush || !renderable)
        return;
    Ogre::RenderOperation operation;
    renderable->getRenderOperation(operation);
    if (operation.operationType == Ogre::RenderOperation::OT_POINT_LIST && operation.vertexData &&
        operation.vertexData->vertexStart > 0) {
        mFlush();
        ++mFlushes;
    }
}
