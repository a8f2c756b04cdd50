#pragma once
// Picking in the render document's scene: the model point under a ray, with
// the cameras that see it and the element hit; the render objects whose
// bounds a pixel's ray crosses; and the object marked under the mouse.
#include <vector>

#include <QVector>

#include <Eigen/Core>

class AbstractRenderObject;
class RenderDocument;
class WorkspaceObject;
struct PickingRay;

namespace DozuViD {
class Camera;
}

class ScenePicker {
public:
    // The render document outlives the picker.
    explicit ScenePicker(const RenderDocument& render) : mRender(render) {}

    // The first visible textured mesh, mesh, dense cloud or sparse cloud
    // (in that order of kinds, each in element-address order) that the ray
    // (workspace coordinates) meets: the point hit, the engine cameras that
    // see it and the element. On a miss nothing is written.
    bool pick(const PickingRay& ray, Eigen::VectorXd& coordinates, std::vector<DozuViD::Camera*>* cameras = nullptr,
              WorkspaceObject* object = nullptr) const;
    // The render objects whose bounding boxes the ray through the active
    // view's pixel crosses, nearest first.
    QVector<AbstractRenderObject*> objectsAt(double x, double y) const;

    // The object marked under the mouse (hovered); null clears.
    void setSelected(AbstractRenderObject* object);
    AbstractRenderObject* selected() const { return mSelected; }
    // The object is about to be deleted: it is no longer marked.
    void forget(const AbstractRenderObject* object);

private:
    const RenderDocument& mRender;
    AbstractRenderObject* mSelected = nullptr;
};
