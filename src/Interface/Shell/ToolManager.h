#pragma once
// Runs the 3-D view's one active tool: routes the view's mouse and key
// events to it (a declined event goes on to the view), shows its cursor,
// ends it on Escape or on request and announces its end. The ended tool is
// deleted once control returns to the event loop, so a tool may end itself
// from inside its own handlers. GUI thread only.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "Rendering/ToolControl.h"

class Tool;

class ToolManager : public ToolControl {
    Q_OBJECT
public:
    explicit ToolManager(QObject* parent = nullptr);
    ~ToolManager() override;

    // The watched view; null stops watching. The view may go first.
    void setView(QWidget* view);
    QWidget* view() const { return mView; }
    Tool* activeTool() const { return mActiveTool; }

    // Ends the active tool, then enables tool (owned from then on) and
    // gives the view the keyboard focus. Null only ends the active tool.
    void setTool(Tool* tool) override;
    // The active tool ends after the next routed event other than a key
    // press; the mouse entering the view cancels the request.
    void requestToolFinish() override { mFinishRequested = true; }
    bool finishRequested() const { return mFinishRequested; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endActiveTool();

    QPointer<QWidget> mView;
    Tool* mActiveTool = nullptr;
    bool mFinishRequested = false;
};
