#pragma once
// An interactive tool of the 3-D view. While active it sees the view's mouse
// and key events before the view's camera navigation; each hook answers
// whether it consumed the event. The tool manager owns the active tool.
#include <QObject>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWidget;
class ToolControl;

class Tool : public QObject {
    Q_OBJECT
public:
    explicit Tool(int cursorShape);

    int cursorShape() const { return mCursorShape; }
    bool isPressed() const { return mPressed; }

    // The manager that runs this tool; null while it runs none.
    ToolControl* control() const { return mControl; }
    void setControl(ToolControl* control) { mControl = control; }

    // Calls the hook the event type selects; a consumed press sets the
    // pressed flag, a consumed release clears it.
    bool handleEvent(QWidget* view, QEvent* event);

public slots:
    // Runs onEnabled or onDisabled, then emits enabledChanged.
    void setEnabled(bool value);

signals:
    void enabledChanged(bool value);

protected:
    virtual void onEnabled() {}
    virtual void onDisabled() {}
    virtual bool mousePressEvent(QWidget* view, QMouseEvent* event);
    virtual bool mouseReleaseEvent(QWidget* view, QMouseEvent* event);
    // Consumes drags, declines hovers.
    virtual bool mouseMoveEvent(QWidget* view, QMouseEvent* event);
    virtual bool mouseDoubleClickEvent(QWidget* view, QMouseEvent* event);
    virtual bool keyPressEvent(QWidget* view, QKeyEvent* event);
    virtual bool keyReleaseEvent(QWidget* view, QKeyEvent* event);
    // True keeps the view's context menu from opening.
    virtual bool contextMenuEvent(QWidget* view);

private:
    int mCursorShape;
    bool mPressed = false;
    ToolControl* mControl = nullptr;
};
