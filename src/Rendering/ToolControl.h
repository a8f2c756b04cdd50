#pragma once
// What a tool sees of the manager that runs it: the tool manager of the
// program implements it.
class Tool;

class ToolControl {
public:
    virtual ~ToolControl() = default;
    // Ends the active tool, then makes tool (owned from then on, may be
    // null) the active one.
    virtual void setTool(Tool* tool) = 0;
};
