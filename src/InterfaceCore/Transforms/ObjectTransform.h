#pragma once
// The transform-objects tool without its view: a node's transform M = T R S
// from a translation, Euler angles in degrees (R = Rx Ry Rz) and a uniform
// scale, the values read back from a matrix, and the commands that apply
// the previewed matrices to the project.
#include <vector>

#include <Eigen/Core>

#include "Workspace/WorkspaceObject.h"

class QString;
class UndoCommand;

class ObjectTransform {
public:
    struct Values {
        Eigen::Vector3d translation = Eigen::Vector3d::Zero();
        Eigen::Vector3d angles = Eigen::Vector3d::Zero();  // alpha, beta, gamma in degrees
        double scale = 1;
    };

    static Eigen::Matrix4d compose(const Values& values);
    // The inverse of compose for beta strictly between -90 and 90 degrees and
    // alpha, gamma in (-180, 180]; at beta = +-90 gamma reads 0.
    static Values decompose(const Eigen::Matrix4d& matrix);

    // A previewed target: the structured objects together (world) or one
    // unstructured dense cloud or mesh, with its matrix.
    struct Target {
        bool world = false;
        WorkspaceObject element;
        Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    };
    // The commands Apply pushes, in order: one element transformation per
    // moved element, then the world transformation (named worldText). A
    // matrix exactly the identity gives none. The caller owns them.
    static std::vector<UndoCommand*> commands(const std::vector<Target>& targets, const QString& worldText);
};
