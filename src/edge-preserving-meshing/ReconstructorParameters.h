#pragma once
// The caller's settings of one edge-preserving reconstruction. The
// reconstructor keeps a reference: the record must stay alive and
// unchanged until the results have been read.
#include <Eigen/Core>

#include <cstdint>
#include <string>

namespace VeskQuillon {

struct ReconstructorParameters {
    // Path prefix of the cache files ("triangulation.dat", "graph.dat");
    // empty disables caching.
    std::string cachePrefix;
    // Path prefix of the debug PLY files; empty disables them.
    std::string debugPrefix;
    // Stage messages from 1, per-camera messages above 1.
    std::int32_t verbosity = 2;
    // After the cut keep only the largest face-connected inside piece
    // (surface extraction only).
    bool keepLargestComponent = false;
    // Always triangulate with joggled input.
    bool joggle = false;
    // Triangulate with parallelDelaunay (on the VeskCore::Threads budget)
    // instead of qhull when joggle is off: the same tetrahedra on points in general position, and
    // no joggle or merged facets on degenerate ones (ParallelDelaunay.h).
    bool parallelTriangulation = false;
    // ... for sets of at least this many points (smaller ones take qhull's
    // fraction of a second).
    std::int32_t parallelTriangulationMinPoints = 100000;
    // Times the mean edge length of the tetrahedralization: the distance
    // scale of the visibility weights. Not negative.
    double sigmaFactor = 0.0;
    // Weight of the camera evidence in front of and behind each point. Not
    // negative.
    double visibilityWeight = 0.0;
    // 2 x 3: column k is quality step k + 1 (edge length, edge ratio,
    // circumsphere angle); row 0 its weight (the step runs when above 0),
    // row 1 above 0 multiplies each face's term by the face's visibility
    // count.
    Eigen::MatrixXd qualityWeights = Eigen::MatrixXd::Zero(2, 3);
};

// The record under the name the wizards' and tools' code uses.
using ParameterCurve = ReconstructorParameters;

} // namespace VeskQuillon
