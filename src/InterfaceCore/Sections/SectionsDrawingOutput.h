#pragma once
// The polylines of a stack of section slices taken out of the drawing: in
// 3-D through each slice's frame, written as DXF (a layer per slice) or as
// text (one "x y z" line per point), or turned into the drawing elements of
// one undoable import. Lines of fewer than two points are skipped
// everywhere.
#include <string>
#include <vector>

#include <QString>

#include "InterfaceCore/Sections/SectionTracing.h"
#include "Output/Polyline3.h"
#include "Output/SectionPlane.h"
#include "VeskCore/memory/Pointer0.h"

class BatchCommand;
class WorkspaceDrawingElement;

struct SectionSlices {
    std::vector<SectionPlane> planes;
    // One entry per plane, in drawing coordinates.
    QVector<SectionPolylines> polylines;
};

struct SectionsWriteResult {
    bool ok = false;
    // Why the file is incomplete (and removed); empty on success.
    std::string error;
};

// The slice's lines of two or more points, in 3-D.
std::vector<Polyline3> slicePolylines3d(const SectionPlane& plane, const SectionPolylines& lines);

// A mesh's cut (one polyline list per plane) as slices: each plane's lines
// in its drawing frame.
SectionSlices meshSectionSlices(const std::vector<SectionPlane>& planes,
                                const std::vector<std::vector<Polyline3>>& cuts);

// One group per slice, empty slices included, through DxfWriter: the layer
// of a level slice (normal +z) is named by its level, any other
// "Section <index>"; unit is the project's unit of measurement ($INSUNITS).
SectionsWriteResult writeSectionsDxf(const std::string& path, const SectionSlices& slices,
                                     const std::string& unit = std::string());
// Coordinates to 15 significant digits (map coordinates keep their
// millimetres), C locale, LF line ends; no header and nothing between lines
// or slices.
SectionsWriteResult writeSectionsText(const std::string& path, const SectionSlices& slices);

// "Level Curve <z>" for a plane whose normal is exactly (0, 0, 1) when
// levelCurves is set, else "Drawing Element <number>".
QString sectionElementName(const SectionPlane& plane, bool levelCurves, int number);

// The import as one step, "Import Sections to Workspace": an element per
// slice with a non-empty list (named by sectionElementName, numbered from
// firstNumber on, coloured by nextDistinctColor), each with its lines of
// two or more points. Empty when no slice has lines.
BatchCommand* makeSectionsImportCommand(const SectionSlices& slices, bool levelCurves, int firstNumber);

// The drawing element of one plane's mesh cut; null for an empty cut.
VeskCore::Pointer0<WorkspaceDrawingElement> makeSectionElement(const std::vector<Polyline3>& polylines,
                                                               const QString& name);
