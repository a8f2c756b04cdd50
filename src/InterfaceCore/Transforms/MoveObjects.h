#pragma once
// Matching objects' centres: the centre and box of an object's points
// (about nine in ten of them, spread evenly), and the moves that bring each
// moving object's centre onto the destination's, optionally resized so that
// its box diagonal equals the destination's. The resize is about the moving
// object's own centre, so the centres coincide either way. Any thread.
#include <vector>

#include <Eigen/Core>

#include "Workspace/WorkspaceObject.h"

class QString;
class UndoCommand;
class WorkspaceDocument;

class MoveObjects {
public:
    struct Extent {
        Eigen::Vector3d centre = Eigen::Vector3d::Zero();
        Eigen::Vector3d min = Eigen::Vector3d::Zero(), max = Eigen::Vector3d::Zero();
        bool empty = true;
    };
    static Extent extentOf(const Eigen::MatrixXd& points);

    // p -> s (p - moving centre) + destination centre, with s the ratio of
    // the box diagonals when scaled, else 1.
    static Eigen::Matrix4d matrix(const Extent& destination, const Extent& moving, bool scale);

    // One moving object: an element, or all structured objects together.
    struct Moving {
        bool allStructured = false;
        WorkspaceObject element;
    };
    // The points of all structured dense clouds and meshes together.
    static Eigen::MatrixXd structuredPoints(const WorkspaceDocument& document);
    // The moves as one command "Move Objects" (null without a moving
    // object with points). Reads the elements only.
    static UndoCommand* command(const WorkspaceDocument& document, const WorkspaceObject& destination,
                                const std::vector<Moving>& moving, bool scale);
};
