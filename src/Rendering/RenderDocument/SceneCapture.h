#pragma once
// Off-screen captures of the render document's active view: as it is, with
// one object alone, or with the screenshot's objects and display aids. Every
// visibility and colouring the capture changes is restored after it.
#include <cstdint>
#include <string>

#include "Rendering/RenderDocument/RenderDocumentShowState.h"

class QImage;
class RenderDocument;

// What grabObjectImage renders: one render object alone (by name; empty:
// none singled out), a dense cloud's colour mode for the capture (0: as it
// is) and whether the image keeps the rendered alpha.
struct ImageCaptureSpec {
    std::string name;
    std::uint8_t colourMode = 0;
    bool keepAlpha = false;
};

// What grabImageWithOptions renders: the object of that name alone among
// the elements' objects (empty: all as they are, unless drawingElementsOnly),
// the eight display aids as shown, the named dense cloud in confidence
// colours, the rendered alpha kept, or only the drawing elements.
struct ScreenshotOptions {
    std::string name;
    RenderDocumentShowState show;
    bool confidenceColours = false;
    bool keepAlpha = false;
    bool drawingElementsOnly = false;
};

class SceneCapture {
public:
    // The render document outlives the capture.
    explicit SceneCapture(RenderDocument& render) : mRender(render) {}

    // The active view rendered off screen at that size; null without one,
    // and for a size above maxImageSize.
    QImage grabImage(unsigned width, unsigned height, bool keepAlpha);
    // The largest width and height the adapter renders off screen; 0 when
    // unknown (no scene, or OpenGL cannot be asked).
    unsigned maxImageSize() const;
    // The same with the capture's object alone; the view is restored after.
    QImage grabObjectImage(unsigned width, unsigned height, const ImageCaptureSpec& spec);
    // The view with the options' objects and aids for the grab; every
    // visibility and colouring is restored after.
    QImage grabImageWithOptions(unsigned width, unsigned height, const ScreenshotOptions& options);

private:
    RenderDocument& mRender;
};
