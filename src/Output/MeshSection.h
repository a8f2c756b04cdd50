#pragma once
// Sections and level curves of a triangle mesh: the polylines in which
// bounded section planes cut it.
//
// Every mesh edge that crosses a plane gives one hit, kept when it lies
// inside the plane's rectangle (|offset along uAxis| <= width / 2 and along
// vAxis <= height / 2, borders included; the depth is not used). A hit is
// keyed by its edge's vertex indices, lower first: one hit per edge, where
// vertices at exactly one position count as one (the first of them), so a
// mesh with split vertices cuts as its welded form does. A
// vertex on the plane is one hit of its own (key: the index twice), so a
// line through it passes it once; other edges parallel to the plane within
// 2^-52 give nothing. Hits on edges or vertices of one triangle are adjacent
// (adjacency through a shared vertex alone would jump across the vertex's
// fan and break a contour apart). Chains start at
// the smallest remaining key and grow from it in both directions, each step
// to the nearest remaining adjacent hit (equal distances: the smaller key).
// A chain of one hit is dropped; one of three or more whose ends are
// adjacent is closed by repeating its first point.
//
// Pure functions; any thread (each call runs on all of OpenMP's threads).
// Planes of one normal share one pass over the triangles, so a batch of
// level curves costs about one cut; besides the result, only one plane's
// hits per thread are held at a time. The result does not depend on the
// number of threads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Output/Polyline3.h"

struct SectionPlane;

struct MeshSections {
    // One list per plane, in the planes' order (empty lists included).
    std::vector<std::vector<Polyline3>> polylines;
    // Triangles left out because an index is not a vertex.
    std::size_t invalidTriangles = 0;
};

// vertices: x, y, z per vertex; triangles: three vertex indices per
// triangle (an incomplete last triple is ignored).
MeshSections computeMeshSections(const std::vector<SectionPlane>& planes, const std::vector<double>& vertices,
                                 const std::vector<std::uint32_t>& triangles);

// The same cut, each plane's polylines handed to onPlane (its position in
// planes, its lines) as soon as they are cut instead of kept in the result,
// whose lists stay empty: every plane once, in no fixed order, from the
// threads that cut them, several at a time.
using MeshSectionSink = std::function<void(std::size_t plane, std::vector<Polyline3>&& polylines)>;
MeshSections computeMeshSections(const std::vector<SectionPlane>& planes, const std::vector<double>& vertices,
                                 const std::vector<std::uint32_t>& triangles, const MeshSectionSink& onPlane);

std::vector<Polyline3> computeMeshSection(const SectionPlane& plane, const std::vector<double>& vertices,
                                                const std::vector<std::uint32_t>& triangles);
