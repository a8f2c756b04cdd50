#pragma once
// The progress mirrored on the main window's taskbar button. Linux has no
// such button: the default does nothing; a desktop integration may
// implement it.
class TaskbarProgress {
public:
    virtual ~TaskbarProgress() = default;
    virtual void setVisible(bool) {}
    virtual void setPaused(bool) {}
    virtual void setRange(int, int) {}
    virtual void setValue(int) {}
};
