#pragma once
// The plane of the plane tools in the 3-D view: a translucent square ghost
// and a move, rotate and scale gizmo (uniform scaling) on its centre. The
// owner places the plane; a finished drag reports the gizmo's pose, which
// the owner folds into its fields and places again (the gizmo then starts
// unturned). Both exist between create and release; without a view or its
// scene nothing is made and the side stays 15.
#include <string>

#include <Eigen/Core>
#include <QObject>
#include <QPointer>

#include "Interface/Common/SectionsGhost.h"
#include "Interface/Common/ViewGizmo.h"

class RenderDocument;
class SectionsRenderObject;
class TransformsRenderTool;

class PlaneGhostGizmo : public QObject {
    Q_OBJECT
public:
    PlaneGhostGizmo(RenderDocument* render, std::string ghostName, QObject* parent = nullptr);
    ~PlaneGhostGizmo() override;

    // The ghost, and the gizmo of extent side (workspace units) when the
    // view has no other gizmo installed.
    void create(double side);
    void release();

    // Redraws the square at the origin, turned by rotation (its columns the
    // first axis, the second axis and the normal), and puts the gizmo there
    // unturned.
    void place(const Eigen::Vector3d& origin, const Eigen::Matrix3d& rotation);
    void setGhostVisible(bool visible);

    // The square's side: the gizmo's extent in workspace units, 15 without.
    double side() const;
    SectionsRenderObject* ghost() const { return mGhost.object(); }
    TransformsRenderTool* gizmo() const { return mGizmo.tool(); }

signals:
    // After a finished move, turn or scale of the gizmo: the plane's new
    // origin and the turn to apply after the plane's own rotation.
    void moved(const Eigen::Vector3d& origin, const Eigen::Matrix3d& turn);

private:
    void onGizmoFinished();

    QPointer<RenderDocument> mRender;
    std::string mGhostName;
    SectionsGhost mGhost;
    ViewGizmo mGizmo;
    bool mGhostVisible = true;
    bool mPlacing = false;
};
