/*
 * Static forwarders give tests a reconstructor's own triangulation and vertices, and run single
 * stages on them. All state stays in the reconstructor: a test fills the triangulation or has it
 * computed, and the stages called afterwards work on it.
 */
#pragma once
// The reconstructor's stages, run one by one on hand-made tetrahedralizations.
#include "edge-preserving-meshing/Graph.h"
#include "edge-preserving-meshing/Reconstructor.h"
#include "edge-preserving-meshing/TriangulationHelper.h"

namespace VeskQuillon {

struct ReconstructorTestAccess {
    static Triangulation& triangulation(Reconstructor& r) { return r.mTriangulation; }
    static const Eigen::Matrix3Xd& vertices(const Reconstructor& r) { return r.mVertices; }
    static void delaunay(Reconstructor& r)
    {
        r.reset();
        r.computeDelaunayTriangulation(1e-8, 0.01);
    }
    static void rebuild(Reconstructor& r, const std::vector<bool>& mask) { r.rebuildTriangulation(mask); }
    static void maxComponent(Reconstructor& r) { r.computeMaxComponent(); }
    static void removeComplexEdges(Reconstructor& r) { r.removeAllComplexEdges(); }
    static void surface(Reconstructor& r, bool repair)
    {
        r.initTopology();
        // Repair belongs between the other two steps; without it a point shared by two solids
        // stays one vertex.
        if (repair)
            r.repairTopology();
        r.finalizeTopology();
    }
    static void qualityRatio(Reconstructor& r, Graph& g, const TriangulationHelper& h, double w)
    {
        r.computeGraphQualityRatio(g, h, w);
    }
};

} // namespace VeskQuillon
