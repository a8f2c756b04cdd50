#pragma once
// The workspace box as the render document shows and edits it: the document
// holds the box; the box object draws it and, during a drag with the mouse
// (which the render widget forwards), the box being dragged, which the
// drag's command then writes to the document.
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Rendering/BoundingBoxDrag.h"
#include "Workspace/WorkspaceBox.h"

class BoundingBoxRenderObject;
class RenderDocument;
class WorkspacePointCloud;

class WorkspaceBoxEditor {
public:
    // The render document outlives the editor.
    explicit WorkspaceBoxEditor(RenderDocument& render) : mRender(render) {}

    // The box object, made when the scene is set up (null before). The
    // render document sets it and takes it away.
    BoundingBoxRenderObject* object() const { return mObject; }
    void setObject(BoundingBoxRenderObject* object) { mObject = object; }

    // The box as drawn: the document's, except during a drag.
    WorkspaceBox box() const;
    // Half-extents (3), position (3) and orientation (w, x, y, z) of the box.
    void getBoundingBox(std::vector<double>& size, std::vector<double>& position,
                        std::vector<double>& orientation) const;
    // Sets the document's box, without a command; other lengths than 3, 3
    // and 4 are refused ("Invalid bb parameters set").
    void setBoundingBox(const std::vector<double>& size, const std::vector<double>& position,
                        const std::vector<double>& orientation);
    void setBoundingBox(const WorkspaceBox& box);
    // Fits the document's box to the sparse cloud (robust, 5 % margin)
    // axis-aligned in the view; with spawnCommand as the undo step "Reset BB".
    void recomputeAndResetBB(WorkspacePointCloud* pointCloud, bool spawnCommand);
    // The document's box becomes the unit box: identity orientation, the
    // origin, size (1, 1, 1); no command.
    void resetBBox();
    // The box object takes the document's box.
    void showDocumentBox();

    // The edit mode of the mouse: translation, scale, rotation or none.
    void setEditMode(BoundingBoxDrag::EditMode mode);
    // A drag of the box along world rays; the part's name from
    // BoundingBoxRenderObject::pick.
    void beginDrag(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction, const std::string& part);
    void dragTo(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction);
    void endDrag();

private:
    RenderDocument& mRender;
    BoundingBoxRenderObject* mObject = nullptr;
};
