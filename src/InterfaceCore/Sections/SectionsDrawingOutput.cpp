/*
 * Carries section polylines between the 2-D drawing and 3-D, and delivers them as files or
 * workspace elements. slicePolylines3d is the shared way out: both writers and the import command
 * pass each slice through it, with linesOf supplying the slice's lines. meshSectionSlices goes the
 * other way and builds slices from 3-D cuts. Plane i and polyline entry i belong together
 * throughout, and the writers report failure through SectionsWriteResult.
 */
#include "InterfaceCore/Sections/SectionsDrawingOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <locale>
#include <sstream>

#include <QColor>

#include "Commands/AddDrawingElementCommand.h"
#include "InterfaceCore/ApplicationInfo.h"
#include "Commands/BatchCommand.h"
#include "InterfaceCore/Sections/SectionFrame.h"
#include "Output/DxfWriter.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "Workspace/NextDistinctColor.h"
#include "Workspace/WorkspaceDrawingElement.h"

std::vector<Polyline3> slicePolylines3d(const SectionPlane& plane, const SectionPolylines& lines)
{
    const SectionFrame frame(plane);
    std::vector<Polyline3> result;
    for (const QVector<QPointF>& line : lines) {
        if (line.size() < 2)
            continue;
        Polyline3 points;
        points.reserve(std::size_t(line.size()));
        // Drawing points carry no depth, so the results lie in the slice's plane.
        for (const QPointF& q : line)
            points.push_back(frame.to3d(q));
        result.push_back(std::move(points));
    }
    return result;
}

SectionSlices meshSectionSlices(const std::vector<SectionPlane>& planes,
                                const std::vector<std::vector<Polyline3>>& cuts)
{
    SectionSlices slices;
    slices.planes = planes;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const SectionFrame frame(planes[i]);
        SectionPolylines lines;
        // Planes beyond the end of cuts still get an empty entry below, which keeps polylines
        // aligned with planes. Short cuts are copied as they are; slicePolylines3d drops them
        // later.
        if (i < cuts.size())
            for (const Polyline3& cut : cuts[i]) {
                QVector<QPointF> line;
                line.reserve(int(cut.size()));
                for (const Eigen::Vector3d& p : cut)
                    line.push_back(frame.to2d(p));
                lines.push_back(line);
            }
        slices.polylines.push_back(lines);
    }
    return slices;
}

namespace {

const SectionPolylines& linesOf(const SectionSlices& slices, std::size_t i)
{
    // The function returns a reference, so the empty list must outlive the call. It stands in when
    // there are fewer lists than planes.
    static const SectionPolylines kNone;
    return int(i) < slices.polylines.size() ? slices.polylines[int(i)] : kNone;
}

} // namespace

SectionsWriteResult writeSectionsDxf(const std::string& path, const SectionSlices& slices, const std::string& unit)
{
    SectionsWriteResult result;
    std::vector<DxfWriter::Group> groups;
    DxfWriter::Layout layout;
    layout.units = DxfWriter::unitsCode(unit);
    groups.reserve(slices.planes.size());
    for (std::size_t i = 0; i < slices.planes.size(); ++i) {
        const SectionPlane& plane = slices.planes[i];
        // The group and its layer name are added in the same pass, even for an empty slice, so
        // both lists keep the slice's index.
        groups.push_back(slicePolylines3d(plane, linesOf(slices, i)));
        // The comparison is exact: a normal tilted by the least amount gets the index name.
        // Indices count from 0 and include empty slices.
        layout.layerNames.push_back(plane.normal == Eigen::Vector3d::UnitZ()
                                        ? DxfWriter::levelLayerName(plane.centre.z())
                                        : "Section " + std::to_string(i));
    }
    DxfWriter writer(path, 2, std::string("DXF created from ") + ApplicationInfo::kName);
    if (!writer.good()) {
        result.error = writer.errorMessage().empty() ? "cannot open " + path : writer.errorMessage();
        return result;
    }
    const bool written = writer.write(groups, layout);
    // close runs even after a failed write, and its own result counts too, since an error may
    // surface only there.
    const bool closed = writer.close();
    result.ok = written && closed;
    if (!result.ok)
        result.error = writer.errorMessage();
    return result;
}

SectionsWriteResult writeSectionsText(const std::string& path, const SectionSlices& slices)
{
    SectionsWriteResult result;
    VeskCore::AtomicOutputFile out(path);
    std::FILE* file = out.file();
    if (!file) {
        result.error = "cannot open " + path + ": " + out.reason();
        return result;
    }
    std::ostringstream text;
    // Keeps the decimal point a point and the digits ungrouped, whatever the global locale is.
    text.imbue(std::locale::classic());
    // The stream's default of 6 digits would turn 4512345.678 into 4.51235e+06.
    text.precision(15);
    bool failed = false;
    for (std::size_t i = 0; i < slices.planes.size() && !failed; ++i)
        for (const Polyline3& line : slicePolylines3d(slices.planes[i], linesOf(slices, i)))
            for (const Eigen::Vector3d& p : line) {
                // The stream is reused for each row, so its text is emptied first; locale and
                // precision survive this.
                text.str(std::string());
                text << p.x() << ' ' << p.y() << ' ' << p.z() << '\n';
                const std::string row = text.str();
                // A short write marks the whole output as failed: failed is never reset, the slice
                // loop stops on it, and commit is not reached.
                if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) {
                    failed = true;
                    break;
                }
            }
    // The order matters: commit is called only when no row failed.
    if (failed || !out.commit()) {
        result.error = "cannot write " + path + ": " + out.reason();
        return result;
    }
    result.ok = true;
    return result;
}

QString sectionElementName(const SectionPlane& plane, bool levelCurves, int number)
{
    if (levelCurves && plane.normal.x() == 0.0 && plane.normal.y() == 0.0 && plane.normal.z() == 1.0)
        return QString("Level Curve %1").arg(plane.centre.z(), 0, 'g', 6);
    return QString("Drawing Element %1").arg(number);
}

namespace {

// Adds each polyline as given, without checking its length; callers filter beforehand where they
// need to.
VeskCore::Pointer0<WorkspaceDrawingElement> buildElement(const std::vector<Polyline3>& polylines, const QString& name)
{
    VeskCore::Pointer0<WorkspaceDrawingElement> element(new WorkspaceDrawingElement);
    element->setName(name.toStdString());
    element->setColor(nextDistinctColor());
    for (const Polyline3& line : polylines) {
        WorkspaceDrawingElement::PolylinePtr polyline(new Drawing::Polyline);
        for (const Eigen::Vector3d& p : line)
            polyline->addPoint(p);
        element->addPolyline(polyline);
    }
    return element;
}

} // namespace

VeskCore::Pointer0<WorkspaceDrawingElement> makeSectionElement(const std::vector<Polyline3>& polylines,
                                                               const QString& name)
{
    // Tested before building, so an empty cut neither creates an element nor asks for a colour.
    if (polylines.empty())
        return {};
    return buildElement(polylines, name);
}

BatchCommand* makeSectionsImportCommand(const SectionSlices& slices, bool levelCurves, int firstNumber)
{
    // Allocated here and returned as a raw pointer, so the caller has to take charge of it, also
    // when it holds no commands.
    auto* batch = new BatchCommand(QStringLiteral("Import Sections to Workspace"), false);
    int number = firstNumber;
    for (std::size_t i = 0; i < slices.planes.size(); ++i) {
        const SectionPolylines& lines = linesOf(slices, i);
        if (lines.isEmpty())
            continue;
        const QString name = sectionElementName(slices.planes[i], levelCurves, number);
        const VeskCore::Pointer0<WorkspaceDrawingElement> element =
            buildElement(slicePolylines3d(slices.planes[i], lines), name);
        batch->addCommand(new AddDrawingElementCommand(element));
        // Advances for each imported slice, even one named as a level curve, but not for skipped
        // ones: with firstNumber 5 and an empty middle slice, three slices use 5 and 6.
        ++number;
    }
    return batch;
}
