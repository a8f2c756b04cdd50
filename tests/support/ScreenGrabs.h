#pragma once
// Grabs from the screen that were drawn after the action before them, as
// pictures for the pixel checks (support/PixelChecks.h):
//   - grabWindow(widget): a window, once it has painted since the call;
//   - ViewFrames: the 3-D view, once its window has finished a frame since
//     the call (a finished frame is on the screen when the event loop runs
//     again: the window swaps its buffers in the call that finishes it).
//     The view draws on demand, so the call asks for that frame as a paint
//     of the widget does: a change made straight through the model, with no
//     input after it, may have been drawn already before the call.
//
//   VeskTest::ViewFrames frames(*widget);
//   element->setVisible(false);
//   const VeskTest::Picture hidden = frames.grab("panel-hidden");
#include <OgreRenderTargetListener.h>
#include <OgreRenderWindow.h>

#include <QApplication>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "Interface/Shell/OgreRenderWidget.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"

namespace VeskTest {

// Counts the paint events of one window's widgets.
class WindowPaints : public QObject {
public:
    explicit WindowPaints(QWidget* window) : mWindow(window) { qApp->installEventFilter(this); }
    ~WindowPaints() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == mWindow)
            ++count;
        return false;
    }
    long count = 0;

private:
    QWidget* mWindow;
};

// The widget as the screen shows it, once its exposed window has painted
// after the call (it is asked to); a widget not on a screen of the xcb
// platform as it paints itself.
inline Picture grabWindow(QWidget& widget)
{
    QWidget* window = widget.window();
    if (QGuiApplication::platformName() != "xcb" || !widget.isVisible() || !window->windowHandle())
        return Picture::madeByTheAction(widget.grab().toImage());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window->windowHandle(), int(kConditionDeadline.count())))
        << "the window is not exposed";
    WindowPaints paints(window);
    window->update();
    EXPECT_TRUE(processEventsUntil([&paints] { return paints.count > 0; })) << "the window did not paint";
    return Picture::drawnSince(widget.screen()->grabWindow(widget.winId()).toImage(), 0, paints.count);
}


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

    // Asks the view for a frame and runs the event loop until a frame has
    // been finished since the call.
    [[nodiscard]] bool waitForFrame()
    {
        const long at = mCount;
        mWidget.update();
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

} // namespace VeskTest
