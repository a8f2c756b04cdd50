#pragma once
// Moves, scales or turns the workspace box of the 3-D view and puts it back.
#include <vector>

#include <QString>
#include "Workspace/UndoCommand.h"

class BoundingBoxTransformCommand : public UndoCommand {
public:
    explicit BoundingBoxTransformCommand(const QString& text);

    // Orientation as w, x, y, z.
    void setNewTransform(const std::vector<double>& position, const std::vector<double>& orientation,
                         const std::vector<double>& size);
    void setOldTransform(const std::vector<double>& position, const std::vector<double>& orientation,
                         const std::vector<double>& size);

    // Apply the new state once it was set (a box at the origin included),
    // the old one unless its size is zero.
    void redo() override;
    void undo() override;

private:
    std::vector<double> mNewPosition{0, 0, 0}, mNewOrientation{1, 0, 0, 0}, mNewSize{0, 0, 0};
    std::vector<double> mOldPosition{0, 0, 0}, mOldOrientation{1, 0, 0, 0}, mOldSize{0, 0, 0};
    bool mNewStateSet = false;
};
