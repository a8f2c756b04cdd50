#pragma once
// Renders a camera into an off-screen texture ("VideoRttTex", A8R8G8B8)
// instead of a window, and reads render targets back into QImages: the
// screenshots, the reports' view images and the video frames.
//
// start, then renderFrame between OgreScene::fireFrameStarted and
// fireFrameEnded, grabImage, stop. While it runs the camera's aspect ratio
// is the texture's; stop gives the camera its previous one back.
// GUI thread only.
#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>

#include <QImage>

class OffscreenCapture {
public:
    OffscreenCapture();
    ~OffscreenCapture();
    OffscreenCapture(const OffscreenCapture&) = delete;
    OffscreenCapture& operator=(const OffscreenCapture&) = delete;

    // A target of width x height drawing the camera, cleared to the
    // background colour with alpha 0 every frame, without OGRE overlays.
    // False (and a log line) when OGRE refuses, a size is 0 or a size is
    // above the adapter's render-target limit (AdapterLimits); a running
    // capture is stopped first.
    bool start(Ogre::Camera* camera, unsigned width, unsigned height, const Ogre::ColourValue& background);
    void stop();
    bool isRunning() const { return mTarget != nullptr; }

    // Renders one frame into the texture; nothing when not running.
    void renderFrame();
    // The texture as ARGB32, rows top to bottom; alpha from the texture
    // when keepAlpha, else opaque. A null image (and a log line) when not
    // running.
    QImage grabImage(bool keepAlpha) const;

    Ogre::RenderTarget* renderTarget() const { return mTarget; }
    const Ogre::TexturePtr& renderTexture() const { return mTexture; }

    // Any render target (a window too) read back the same way; a null
    // image for an empty one.
    static QImage readTarget(Ogre::RenderTarget& target, bool keepAlpha);

    static const char* const kTextureName;

private:
    Ogre::TexturePtr mTexture;
    Ogre::RenderTarget* mTarget = nullptr;
    Ogre::Camera* mCamera = nullptr;
    float mCameraAspect = 1.0f;
};
