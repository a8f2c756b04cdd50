#pragma once
// A move, rotate and scale gizmo of a tool in the render document's one
// gizmo slot. install makes it on a scene node, connects its finished
// drags and puts it in the slot; when the slot is taken (another tool's
// gizmo is in) nothing stays made. release takes it out and deletes it, and
// the node too when it was made for the gizmo. Without the view, or once
// the view is gone, nothing of its scene is touched. GUI thread.
#include <functional>
#include <string>

#include <Eigen/Core>
#include <QPointer>

class QObject;
class RenderDocument;
class TransformsRenderTool;
namespace Ogre {
class SceneNode;
}

class ViewGizmo {
public:
    struct Shape {
        std::string name = "DaGizmo";
        // The extent in scene units and the pivot below the node.
        Eigen::Vector3d size = Eigen::Vector3d::Ones();
        Eigen::Vector3d pivot = Eigen::Vector3d::Zero();
        bool uniformScaling = false;
        // TransformsGizmo's transform and axis bits.
        int transforms = 0xFFFF;
        int axes = 0xFFFF;
    };

    ViewGizmo() = default;
    ViewGizmo(const ViewGizmo&) = delete;
    ViewGizmo& operator=(const ViewGizmo&) = delete;
    ~ViewGizmo();

    // The gizmo on a new child of parent; finished runs, for receiver, after
    // every finished move, turn or scale. False when nothing was made.
    bool installOnChild(RenderDocument* render, Ogre::SceneNode* parent, const Shape& shape, QObject* receiver,
                        const std::function<void()>& finished);
    // The gizmo on node itself, which stays the caller's.
    bool installOn(RenderDocument* render, Ogre::SceneNode* node, const Shape& shape, QObject* receiver,
                   const std::function<void()>& finished);
    void release();

    TransformsRenderTool* tool() const { return mTool; }
    TransformsRenderTool* operator->() const { return mTool; }
    explicit operator bool() const { return mTool != nullptr; }
    Ogre::SceneNode* node() const { return mNode; }

private:
    bool install(RenderDocument* render, Ogre::SceneNode* node, bool ownsNode, const Shape& shape,
                 QObject* receiver, const std::function<void()>& finished);

    QPointer<RenderDocument> mRender;
    TransformsRenderTool* mTool = nullptr;
    Ogre::SceneNode* mNode = nullptr;
    bool mOwnsNode = false;
};
