/*
 * Renders a camera into a texture and reads the pixels back as an image. start() builds the
 * texture, its viewport and the camera's new aspect ratio; renderFrame() and grabImage() then work
 * on that target until stop() takes everything down. The camera is only borrowed and must live
 * until stop(), which writes its old aspect ratio back.
 */
#include "Rendering/OffscreenCapture.h"

#include <cstring>

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreRenderTexture.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include "Rendering/AdapterLimits.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

const char* const OffscreenCapture::kTextureName = "VideoRttTex";

OffscreenCapture::OffscreenCapture() = default;

OffscreenCapture::~OffscreenCapture() { stop(); }

bool OffscreenCapture::start(Ogre::Camera* camera, unsigned width, unsigned height,
                             const Ogre::ColourValue& background)
{
    VESK_CHECK(camera && width > 0 && height > 0, false, "Invalid off-screen capture of %ux%u pixels", width, height);
    // A limit of 0 turns the size check off.
    const unsigned limit = AdapterLimits::renderTargetSize();
    VESK_CHECK(limit == 0 || (width <= limit && height <= limit), false,
               "Off-screen capture of %ux%u pixels refused: the graphics adapter renders at most %ux%u", width, height,
               limit, limit);
    // Must run before the aspect ratio is read below: on a restart with the same camera, the
    // capture's own ratio would otherwise be saved as the original.
    stop();
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    if (textures.resourceExists(kTextureName, Ogre::RGN_DEFAULT))
        textures.remove(kTextureName, Ogre::RGN_DEFAULT);
    try {
        mTexture = textures.createManual(kTextureName, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, width, height, 1,
                                         Ogre::MIP_DEFAULT, Ogre::PF_A8R8G8B8, Ogre::TU_RENDERTARGET);
        // The target belongs to the texture, so it is never deleted here and is valid only while
        // the texture lives.
        mTarget = mTexture->getBuffer(0, 0)->getRenderTarget();
        Ogre::Viewport* viewport = mTarget->addViewport(camera, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        mTarget->setAutoUpdated(true);
        viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
        // Alpha 0 lets an image grabbed with keepAlpha show where nothing was drawn.
        viewport->setBackgroundColour(Ogre::ColourValue(background.r, background.g, background.b, 0.0f));
        viewport->setOverlaysEnabled(false);
    } catch (const Ogre::Exception& e) {
        VeskCore::logLine(e.what());
        // mCamera is still null after the stop() above, so this cleans up without changing an
        // aspect ratio.
        stop();
        return false;
    }
    mCamera = camera;
    mCameraAspect = camera->getAspectRatio();
    camera->setAspectRatio(float(width) / float(height));
    return true;
}

void OffscreenCapture::stop()
{
    if (mTarget)
        mTarget->removeAllViewports();
    mTarget = nullptr;
    if (mTexture) {
        Ogre::TextureManager::getSingleton().remove(mTexture);
        mTexture.reset();
    }
    if (mCamera)
        mCamera->setAspectRatio(mCameraAspect);
    mCamera = nullptr;
}

void OffscreenCapture::renderFrame()
{
    // Does nothing unless a capture is running.
    if (mTarget)
        mTarget->update(true);
}

QImage OffscreenCapture::grabImage(bool keepAlpha) const
{
    VESK_CHECK(mTarget, QImage(), "Render to texture not started");
    return readTarget(*mTarget, keepAlpha);
}

// Static, so it can read any render target, not just the capture's own. A target without area
// gives a null image.
QImage OffscreenCapture::readTarget(Ogre::RenderTarget& target, bool keepAlpha)
{
    const unsigned w = target.getWidth();
    const unsigned h = target.getHeight();
    if (w == 0 || h == 0)
        return QImage();
    QImage image(int(w), int(h), QImage::Format_ARGB32);
    // PF_A8R8G8B8 is one native 32-bit word 0xAARRGGBB per pixel, as is
    // Format_ARGB32; QImage pads rows to 4 bytes, so the rows are packed.
    Ogre::PixelBox box(w, h, 1, Ogre::PF_A8R8G8B8, image.bits());
    target.copyContentsToMemory(Ogre::Box(0, 0, w, h), box, Ogre::RenderTarget::FB_AUTO);
    if (!keepAlpha) {
        for (unsigned y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            // Sets alpha to opaque and keeps the colour: 0x00123456 becomes 0xFF123456.
            for (unsigned x = 0; x < w; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    return image;
}
