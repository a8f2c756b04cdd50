#pragma once
// Options of the photoconsistency refinement of a mesh
// (StereoMesh::refinePhotoconsistency). The defaults are the application's.
#include <string>

namespace VeskBramor {

struct RefinementOptions {
    // Working resolution of the photographs, percent of their long side
    // (clamped to 1..100).
    double maxResolutionPercent = 50.0;
    // Coarse-to-fine levels after the first (clamped to 0..3).
    int subdivisions = 1;
    // Most vertices the remesher makes (clamped to 100 000..30 000 000).
    int maxVertices = 5000000;
    double gradientStep = 0.1;
    double ratioElasticity = 0.9;
    double weightRegularity = 0.2;
    double varianceThreshold = 0.0001;
    double maxSimilarityError = 1.0;
    // Degrees.
    double maxViewAngle = 80.0;
    double maxPairAngle = 160.0;
    double minPairAngle = 1.0;
    int neighbours = 4;
    int gradientWindowSize = 5;
    int meanWindowSize = 7;
    int blurWindowSize = 0;
    // Iterations at the first level; each further level runs half as many,
    // or as many with a convergence threshold.
    int maxIterations = 40;
    // A level ends once its energy falls by less than this fraction over a
    // few iterations; 0 runs every iteration.
    double convergenceThreshold = 0.01;
    // Share of the last iteration's move that each iteration of the levels
    // after the first adds to its own (0 to 0.95; 0: none). No settings
    // key: the small-photo policy sets it.
    double momentum = 0.0;
    int verboseLevel = 0;
    bool computeScore = false;
    bool symmetricPairs = false;
    // 0: none, 1: remesh once, 2: remesh with five passes and feature edges.
    int remesherType = 1;
    // Pixels a triangle covers in the photographs after remeshing.
    double targetReprojectionArea = 20.0;
    // Whether the first level remeshes to targetReprojectionArea even where
    // that coarsens the mesh (a triangle size chosen for the photographs).
    // Otherwise it coarsens only for a coarser resolution than the
    // default's (a lower image resolution or a larger target area), and
    // else evens the mesh at no more than its own median face size. No
    // settings key: the small-photo policy sets it.
    bool remeshToTarget = false;
    // The CUDA devices, and the folder for the run's scratch files.
    std::string deviceList;
    std::string tempPath;

    // Empty when the options can run, else what is wrong.
    std::string check() const;
};

} // namespace VeskBramor
