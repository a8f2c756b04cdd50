#pragma once
// The common run of the alignment tools: one round per start(), in which a
// picker tool is the view's active tool, every click and move casts a ray
// into the scene and a ghost previews the picks. The round ends when the
// picker ends (the tool asked for it, or Escape, a non-left press, another
// tool); then the ghost is removed and the tool reports its result or
// cancelled(). Picks are in workspace (project) coordinates, in doubles.
// GUI thread only.
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <Eigen/Core>

#include "Rendering/PickingView.h"

class GhostRenderObject;
class PickerTool;
class RenderDocument;
class RenderFrame;
class Tool;
class ToolControl;

namespace VeskCore {
class Settings;
}

class AlignmentTool : public QObject {
    Q_OBJECT
public:
    // The render document, the manager and the view must outlive the tool.
    AlignmentTool(RenderDocument& renderDocument, ToolControl& tools, const PickingView& view,
                  QObject* parent = nullptr);
    ~AlignmentTool() override;

    // Starts a round; a round still running is ended (cancelled) first.
    void start();
    bool isRunning() const { return mPicker != nullptr; }
    // The preview of the running round; null between rounds and without a
    // 3-D scene.
    GhostRenderObject* ghost() const;

    // Two picks count as the same point when no coordinate differs by more
    // than this.
    static constexpr double kSamePointTolerance = 0.001;
    static bool samePoint(const Eigen::Vector3d& a, const Eigen::Vector3d& b);

signals:
    void started();
    void cancelled();

protected:
    // Clears the picks of the last round.
    virtual void resetRound() = 0;
    virtual GhostRenderObject* createGhost(const RenderFrame& frame, const VeskCore::Settings* settings) = 0;
    // The first drawing and visibility of the new ghost (in the scene).
    virtual void prepareGhost() = 0;
    virtual void rayCasted(const PickingRay& ray) = 0;
    virtual void rayCastedMove(const PickingRay& ray) = 0;
    // The round is over and its ghost gone: emit the result or cancelled().
    virtual void roundEnded() = 0;

    // Whether the ray hits the scene; the hit goes to point.
    bool pick(const PickingRay& ray, Eigen::Vector3d& point) const;
    // Ends the round after the event being handled.
    void requestFinish();

private slots:
    void onRayCasted(const PickingRay& ray);
    void onRayCastedMove(const PickingRay& ray);
    void onToolDisabled(Tool* tool);

private:
    void disconnectRound();

    RenderDocument& mRenderDocument;
    ToolControl& mTools;
    const PickingView& mView;
    PickerTool* mPicker = nullptr;  // compared only: the manager owns and deletes it
    // The render document deletes it, also when it clears the scene.
    QPointer<GhostRenderObject> mGhost;
    QMetaObject::Connection mRayConnection;
    QMetaObject::Connection mMoveConnection;
    QMetaObject::Connection mDisabledConnection;
};
