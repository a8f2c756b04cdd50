#pragma once
// The 3-D view's frames as the screen tests see them: a count of the frames
// its window has finished, and the view grabbed from the screen once a
// frame was drawn after the call (so after the action before it), checked
// by the pixel checks (support/PixelChecks.h).
//
//   InterfaceTest::ViewFrames frames(*widget);
//   element->setVisible(false);
//   const VeskTest::Picture hidden = frames.grab("panel-hidden");
//
// A finished frame is on the screen once the event loop runs again: the
// window swaps its buffers in the same call that finishes the frame.
#include <OgreRenderTargetListener.h>
#include <OgreRenderWindow.h>

#include <QScreen>
#include <QString>

#include "Interface/OgreRenderWidget.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"

namespace InterfaceTest {

class ViewFrames : public Ogre::RenderTargetListener {
public:
    // The widget's render window must exist.
    explicit ViewFrames(OgreRenderWidget& widget) : mWidget(widget), mWindow(widget.renderWindow())
    {
        if (mWindow)
            mWindow->addListener(this);
    }
    ~ViewFrames() override
    {
        if (mWindow && mWidget.renderWindow() == mWindow)
            mWindow->removeListener(this);
    }
    ViewFrames(const ViewFrames&) = delete;
    ViewFrames& operator=(const ViewFrames&) = delete;

    void postRenderTargetUpdate(const Ogre::RenderTargetEvent&) override { ++mCount; }
    long count() const { return mCount; }

    // Runs the event loop until a frame has been finished since the call.
    [[nodiscard]] bool waitForFrame()
    {
        const long at = mCount;
        return VeskTest::processEventsUntil([this, at] { return mCount > at; });
    }

    // The view on the screen after a frame drawn since the call; saved as
    // NAME.png for a person to look at.
    VeskTest::Picture grab(const QString& name)
    {
        const long at = mCount;
        EXPECT_TRUE(waitForFrame()) << "the view drew no frame for " << name.toStdString();
        VeskTest::Picture picture =
            VeskTest::Picture::drawnSince(mWidget.screen()->grabWindow(mWidget.winId()).toImage(), at, mCount);
        picture.save(name);
        return picture;
    }

private:
    OgreRenderWidget& mWidget;
    Ogre::RenderWindow* mWindow;
    long mCount = 0;
};

} // namespace InterfaceTest
