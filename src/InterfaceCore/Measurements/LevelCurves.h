#pragma once
// Level curves of a mesh: a family of equally spaced horizontal planes
// (perpendicular to the up axis) bounded by a rectangle, the count, step
// and depth rules that tie them together, and the cut of each plane as one
// drawing element. Any thread, apart from the command.
#include <cstdint>
#include <vector>

#include "Output/Polyline3.h"
#include "Output/SectionPlane.h"
#include "Workspace/WorkspaceDrawingElement.h"

class QString;
class UndoCommand;

class LevelCurves {
public:
    static constexpr int kMinSections = 2;
    static constexpr int kMaxSections = 1000;

    // Limits on the two horizontal axes and the up axis, as entered.
    struct Limits {
        double u0 = 0, v0 = 0, u1 = 0, v1 = 0, min = 0, max = 0;
    };
    // upAxis 2: Z up (U = x, V = y); 1: Y up (U = x, V = z, v axis -z).
    static void axes(int upAxis, int& uIndex, int& vIndex, Eigen::Vector3d& normal, Eigen::Vector3d& uAxis,
                     Eigen::Vector3d& vAxis);

    // floor(|max - min| / step) + 1 (a level a rounding error short of max
    // counts), within [kMinSections, kMaxSections];
    // kMinSections when that is not a finite number (a step of 0).
    static int sectionCount(double min, double max, double step);
    // The step for a typed count: |max - min| / sections.
    static double stepForCount(double min, double max, int sections);
    // The default step for a spacing: the largest of 1, 2, 2.5 and 5 times a
    // power of ten that is not above it (the spacing itself when it is not
    // a positive number).
    static double roundStep(double spacing);
    // The first and the last multiple of step within low .. high (both low
    // and high when there is none).
    static void roundLevels(double low, double high, double step, double& first, double& last);
    // The depth a step gives: a quarter of it.
    static double depthForStep(double step) { return step * 0.25; }

    // sections planes from min upwards by step, centred on the rectangle.
    static std::vector<SectionPlane> track(const Limits& limits, double step, int sections, double depth,
                                           int upAxis);

    // "Level Curve <z>" for a plane whose normal is exactly +z, else
    // "Drawing Element <index>".
    static QString curveName(const SectionPlane& plane, int index);

    // One drawing element per plane that cuts the mesh (vertices x, y, z
    // each, three indices a triangle), named by curveName and coloured by
    // nextDistinctColor (GUI thread for the colours).
    static std::vector<WorkspaceDrawingElementPtr> meshCurves(const std::vector<SectionPlane>& planes,
                                                              const std::vector<double>& vertices,
                                                              const std::vector<std::uint32_t>& triangles);
    // The same from cuts computed before (computeMeshSections' lists, one
    // per plane); GUI thread.
    static std::vector<WorkspaceDrawingElementPtr> drawings(const std::vector<SectionPlane>& planes,
                                                            const std::vector<std::vector<Polyline3>>& cuts);
    // The adds as one command; null for none.
    static UndoCommand* addCommand(const std::vector<WorkspaceDrawingElementPtr>& drawings);
};
