#pragma once
// What the workspace document asks of the rest of the application: the
// render document's scene, view and bounding box, the camera key points and
// the temporary workspace folder. The application installs its own; the
// default does nothing and reports a unit box and no key points.
#include <vector>

#include <QVector>

#include "Workspace/CameraKeyPoint.h"

class WorkspaceDocumentEnvironment {
public:
    virtual ~WorkspaceDocumentEnvironment();

    // Drops the render objects of the workspace elements.
    virtual void clearScene() {}
    // Returns the active viewport to its default view.
    virtual void resetView() {}
    // Deletes the files of the temporary workspace folder (the autosave too).
    virtual void cleanTemporaryFolder() {}
    // Size (3), position (3) and orientation (4) of the workspace box.
    virtual void getBoundingBox(std::vector<double>& size, std::vector<double>& position,
                                std::vector<double>& orientation) const;
    virtual QVector<CameraKeyPoint> cameraKeyPoints() const { return {}; }
    // The workspace box and the camera-animation key points follow a world
    // transformation p -> R (s p) + t (R = Rx Ry Rz of the angles in
    // degrees, s per axis) and its inverse.
    virtual void transformBoundingBox(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                      const std::vector<double>& /*s*/) {}
    virtual void inverseTransformBoundingBox(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                             const std::vector<double>& /*s*/) {}
    virtual void transformKeyPoints(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                    const std::vector<double>& /*s*/) {}
    virtual void inverseTransformKeyPoints(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                           const std::vector<double>& /*s*/) {}
};
