#pragma once
// What a tool sees of the manager that runs it: the tool manager of the
// program implements it.
#include <QObject>

class Tool;

class ToolControl : public QObject {
    Q_OBJECT
public:
    explicit ToolControl(QObject* parent = nullptr) : QObject(parent) {}
    ~ToolControl() override = default;
    // Ends the active tool, then makes tool (owned from then on, may be
    // null) the active one.
    virtual void setTool(Tool* tool) = 0;
    // Asks the manager to end the active tool once the event being handled
    // is over.
    virtual void requestToolFinish() = 0;

signals:
    // A tool has ended; it is deleted soon after: receivers must not keep it.
    void toolDisabled(Tool* tool);
};
