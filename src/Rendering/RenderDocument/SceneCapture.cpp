/*
 * Renders the active viewport into an off-screen target and returns the pixels as a QImage. The
 * three grabs share one sequence: find the viewport, start rendering to texture, draw one frame
 * through the viewport controller, read the image, stop. Two of them first change the live scene,
 * keep the old state in local variables and put it back after the frame. Objects are remembered by
 * address and looked up in the scene again before they are restored, so one deleted in between is
 * not touched.
 */
#include "Rendering/RenderDocument/SceneCapture.h"

#include <map>

#include <QImage>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/AdapterLimits.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/Viewport/Viewport.h"

unsigned SceneCapture::maxImageSize() const { return mRender.isSceneAvailable() ? AdapterLimits::renderTargetSize() : 0; }

QImage SceneCapture::grabImage(unsigned width, unsigned height, bool keepAlpha)
{
    Viewport* viewport = mRender.isSceneAvailable() ? mRender.viewport().activeViewport() : nullptr;
    if (!viewport)
        return QImage();
    viewport->startRenderToTexture(width, height);
    mRender.viewport().renderActiveView();
    // Whether the target came about is asked here, after the start and the frame; without it the
    // result is a null image. The stop follows in both cases.
    QImage image = viewport->isRenderingToTexture() ? viewport->grabImage(keepAlpha) : QImage();
    viewport->stopRenderToTexture();
    return image;
}

QImage SceneCapture::grabObjectImage(unsigned width, unsigned height, const ImageCaptureSpec& spec)
{
    Viewport* viewport = mRender.isSceneAvailable() ? mRender.viewport().activeViewport() : nullptr;
    if (!viewport)
        return QImage();
    viewport->startRenderToTexture(width, height);
    // The named object alone, in the capture's colour mode.
    std::map<AbstractRenderObject*, bool> visibility;
    StereoPointCloudRenderObject* recoloured = nullptr;
    bool previousMode = false;
    // An empty or unknown name leaves the map empty and recoloured null, so the scene is drawn as
    // it is and both restoring steps below do nothing.
    if (!spec.name.empty() && mRender.scene().renderObject(spec.name)) {
        for (AbstractRenderObject* object : mRender.scene().renderObjects()) {
            visibility.emplace(object, object->isVisible());
            const bool named = object->name() == spec.name;
            object->setVisible(named);
            // Mode 0 keeps the cloud's own colouring; 1 and 2 alike switch the flag on. Only the
            // first cloud of that name is recoloured, so one pointer and one saved mode are enough
            // to undo it.
            if (named && spec.colourMode != 0 && object->type() == RenderObjectType::StereoPointCloud && !recoloured) {
                if (auto* cloud = dynamic_cast<StereoPointCloudRenderObject*>(object)) {
                    recoloured = cloud;
                    previousMode = cloud->colorMode();
                    cloud->setColorMode(spec.colourMode != 0);
                }
            }
        }
    }
    mRender.viewport().renderActiveView();
    // Only the objects that still exist get their visibility back.
    for (AbstractRenderObject* object : mRender.scene().renderObjects()) {
        auto it = visibility.find(object);
        if (it != visibility.end())
            object->setVisible(it->second);
    }
    // The pointer is only compared until the scene is known to still hold the cloud.
    if (recoloured && mRender.scene().renderObjects().contains(recoloured))
        recoloured->setColorMode(previousMode);
    QImage image = viewport->isRenderingToTexture() ? viewport->grabImage(spec.keepAlpha) : QImage();
    viewport->stopRenderToTexture();
    return image;
}

QImage SceneCapture::grabImageWithOptions(unsigned width, unsigned height, const ScreenshotOptions& options)
{
    Viewport* viewport = mRender.isSceneAvailable() ? mRender.viewport().activeViewport() : nullptr;
    if (!viewport)
        return QImage();
    // Read before setDisplayOptions replaces it below; this is the state the view returns to.
    const RenderDocumentShowState shown = mRender.displayOptions().showState();
    std::map<AbstractRenderObject*, bool> visibility;
    for (AbstractRenderObject* object : mRender.scene().renderObjects())
        visibility.emplace(object, object->isVisible());
    StereoPointCloudRenderObject* recoloured = nullptr;
    bool previousMode = false;
    // An unknown name counts as none: without drawingElementsOnly no visibility is changed at all.
    const bool single = !options.name.empty() && mRender.scene().renderObject(options.name);
    if (single || options.drawingElementsOnly) {
        const QList<AbstractRenderObject*> drawings =
            mRender.scene().elementRenderObjects(WorkspaceObject::DrawingElement, false);
        for (AbstractRenderObject* object : mRender.scene().elementRenderObjects(RenderScene::kAnyElementKind, false)) {
            // The two conditions add up: a name together with drawingElementsOnly leaves the named
            // object and the drawing elements visible.
            const bool named = single && object->name() == options.name;
            const bool drawing = options.drawingElementsOnly && drawings.contains(object);
            object->setVisible(named || drawing);
            if (named && !recoloured && object->type() == RenderObjectType::StereoPointCloud)
                if (auto* cloud = dynamic_cast<StereoPointCloudRenderObject*>(object)) {
                    // The mode is set even when confidenceColours is false, so a cloud now shown
                    // in confidence colours is captured without them. Without a name the option
                    // has no effect.
                    recoloured = cloud;
                    previousMode = cloud->colorMode();
                    cloud->setColorMode(options.confidenceColours);
                }
        }
    }
    mRender.setDisplayOptions(DisplayOptions::showing(options.show));
    viewport->startRenderToTexture(width, height);
    mRender.viewport().renderActiveView();
    QImage image = viewport->isRenderingToTexture() ? viewport->grabImage(options.keepAlpha) : QImage();
    viewport->stopRenderToTexture();
    // The labels and the camera switch, then every object that still
    // exists as it was.
    mRender.setDisplayOptions(DisplayOptions::showing(shown));
    // Read after the frame and after the display options are back, so the recorded visibilities
    // have the last word.
    const QList<AbstractRenderObject*> objects = mRender.scene().renderObjects();
    for (AbstractRenderObject* object : objects) {
        auto it = visibility.find(object);
        if (it != visibility.end())
            object->setVisible(it->second);
    }
    if (recoloured && objects.contains(recoloured))
        recoloured->setColorMode(previousMode);
    return image;
}
