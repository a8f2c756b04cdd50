#pragma once
// Fits a copy of a dense mesh to the drawings' polylines: samples along
// every segment, the mesh and the samples written before the fit, the
// fitted mesh after it (ASCII PLY files "<base>_in.ply", "<base>_pts.ply"
// and "<base>_out.ply" in one folder). The project's mesh is not changed.
#include <cstddef>
#include <string>

#include <Eigen/Core>
#include <QVector>

#include "VeskCore/memory/Pointer0.h"

class WorkspaceDrawingElement;

namespace MeshDrawingFit {

// `interval` samples per segment of every polyline of at least two points,
// p_j + (p_j+1 - p_j) n / interval for n = 0 .. interval - 1 (the segment's
// end is the next one's start), in drawing, polyline and segment order.
// None below 1.
Eigen::Matrix3Xd samples(const QVector<VeskCore::Pointer0<WorkspaceDrawingElement>>& drawings, int interval);

struct Result {
    bool ok = false;
    // The file that could not be written, or why the fit did not run.
    std::string error;
    // Mean distance of the samples to their nearest mesh vertex before
    // and after the fit.
    double meanBefore = 0.0, meanAfter = 0.0;
};

// The mesh is 3 x N vertices and 3T triangle corners; the fit runs around
// the vertices' centre so that map coordinates keep their precision.
Result run(const Eigen::Matrix3Xd& vertices, const Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>& triangles,
           const Eigen::Matrix3Xd& samples, const std::string& folder, const std::string& base);

} // namespace MeshDrawingFit
