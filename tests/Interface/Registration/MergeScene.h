#pragma once
// Two projects of the rendered object ring for the workspace-merge tests:
// the first half of its cameras and the second, sharing six views, each
// with a sparse cloud of the true points they see (exact projections) and
// the control points "CP1".."CP4" seen in the shared views. A project may
// hold the world in its own frame p' = s Q p + o. Every camera's photo is
// a small file of its own, kept as a path.
#include <string>
#include <vector>

#include <Eigen/Core>

#include "support/RenderedScene.h"

class WorkspaceDocument;

namespace MergeTest {

struct Frame {
    double scale = 1.0;
    Eigen::Matrix3d Q = Eigen::Matrix3d::Identity();
    Eigen::Vector3d offset = Eigen::Vector3d::Zero();
    Eigen::Vector3d apply(const Eigen::Vector3d& p) const { return scale * Q * p + offset; }
};

struct Ring {
    Ring();
    VeskTest::RenderedScene scene;
    std::vector<Eigen::Vector3d> points;        // the sparse points in the world
    std::vector<Eigen::Vector3d> controlPoints; // CP1..CP4 in the world
    Eigen::Vector3d extra;                      // seen twice by the second half only
    double sceneSize = 0;                       // largest distance between true centres

    // Views 0..14 and 9..23.
    static std::vector<int> firstHalf();
    static std::vector<int> secondHalf();

    // Fills the document: cameras of the views (photos written into the
    // folder as photo_<view>.png), their sparse cloud and CP1..CP4; with
    // extras also "Extra" (two observations, position off) and "Single"
    // (one observation), the dense cloud "Dense" of the first 100 points,
    // the mesh "Mesh" and the textured mesh "Textured" of the next three
    // (with the truth in densePoints()). With features every observation of a sparse
    // point carries a keypoint whose descriptor is near that point's (one
    // per world point, so that the halves match).
    void build(WorkspaceDocument& document, const std::vector<int>& views, const Frame& frame,
               const std::string& photoFolder, bool extras, bool features = false) const;
    // The world points the extras' dense cloud and meshes are made of.
    Eigen::Matrix3Xd densePoints() const;
    Eigen::Matrix3Xd meshPoints() const;
    // The view of a camera from its photo's name, -1 without.
    static int viewOf(const std::string& imagePath);
};

} // namespace MergeTest
