#pragma once
// Flushes the GL before each later part of a point list drawn in parts
// (PointListWriter::setParts): a software rasteriser then rasterises the
// parts before on its threads while the GUI thread hands it the next one,
// instead of starting only once the whole list was handed over (a
// graphics card is only handed its work sooner). Listens to the scene
// manager's render operations; GUI thread only, with the render system's
// context current.
#include <OgreRenderObjectListener.h>

class PointListFlush : public Ogre::RenderObjectListener {
public:
    PointListFlush();

    void notifyRenderSingleObject(Ogre::Renderable* renderable, const Ogre::Pass* pass,
                                  const Ogre::AutoParamDataSource* source, const Ogre::LightList* lights,
                                  bool suppressRenderStateChanges) override;

    // The flushes so far.
    unsigned long long flushes() const { return mFlushes; }

private:
    using Flush = void (*)();
    Flush mFlush = nullptr;
    unsigned long long mFlushes = 0;
};
