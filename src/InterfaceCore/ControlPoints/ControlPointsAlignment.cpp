/*
 * Fits the similarity that carries control points and cameras from their current positions to
 * known coordinates, and packs it as an undoable step. Constraints are gathered from the document,
 * may take targets from a text file, and go through fit, which picks the usable ones, solves, and
 * measures residuals; makeCommand then turns that result into commands. Residuals run parallel to
 * the constraint list, so the list must keep its order between fitting and reporting. The align
 * and control flags outlive a run as text, read back from a property of the first point cloud.
 */
#include "InterfaceCore/ControlPoints/ControlPointsAlignment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Geometry>
#include <Eigen/SVD>
#include <QCoreApplication>
#include <QUrl>

#include "Commands/BatchCommand.h"
#include "Commands/SetGeoreferenceRecordCommand.h"
#include "Commands/WorldTransformationCommand.h"
#include "DozuViD/Clusterization/ConstraintsImporter.h"
#include "VeskCore/Math/Absolute.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/ToEnginePath.h"

namespace {

QString alignmentTr(const char* text) { return QCoreApplication::translate("ControlPointsAlignment", text); }

Eigen::Vector3d positionOf(const ControlPointConstraint& c) { return {c.position[0], c.position[1], c.position[2]}; }
Eigen::Vector3d targetOf(const ControlPointConstraint& c) { return {c.target[0], c.target[1], c.target[2]}; }

// The points spread in at least two directions: the second singular value
// of the centred set is not negligible against the first.
bool spansAPlane(const Eigen::Matrix3Xd& points)
{
    // Centring makes the test depend on the shape alone. Map coordinates far from the origin would
    // otherwise yield one dominant singular value whatever the layout.
    const Eigen::Matrix3Xd centred = points.colwise() - points.rowwise().mean();
    // Singular values come in decreasing order, so s(0) measures the spread along the longest
    // direction and s(1) the spread across it. Reading s(1) needs at least two points; fit calls
    // this with three or more.
    const Eigen::Vector3d s = Eigen::JacobiSVD<Eigen::MatrixXd>(centred).singularValues();
    // Coincident points give s(0) = 0 and are rejected, as are non-finite values. The threshold is
    // relative: with s(0) = 1000, s(1) must exceed 0.001.
    return s(0) > 0.0 && std::isfinite(s(0)) && s(1) > 1e-6 * s(0);
}

QString alignmentNumber(double value, int decimals = 4) { return QString::number(value, 'f', decimals); }

QString withUnit(const QString& value, const QString& unit) { return unit.isEmpty() ? value : value + " " + unit; }

// Expects r.residuals to hold one entry per constraint, in the same order. It reads the residuals,
// counts and RMS values, so fit calls it last.
QString reportOf(const ControlPointsAlignmentResult& r, const QVector<ControlPointConstraint>& constraints,
                 const QString& unit)
{
    // The angle-axis form needs a pure rotation, which is why fit divides the scale out of the
    // matrix beforehand. Its angle is in radians and is converted to degrees below.
    const Eigen::AngleAxisd angle(r.rotation);
    QString html = QStringLiteral("<h3>%1</h3>").arg(alignmentTr("Alignment to control points"));
    const QString axis = QStringLiteral("%1, %2, %3")
                             .arg(alignmentNumber(angle.axis()(0), 6), alignmentNumber(angle.axis()(1), 6),
                                  alignmentNumber(angle.axis()(2), 6));
    const QString translation = QStringLiteral("%1, %2, %3")
                                    .arg(alignmentNumber(r.translation(0)), alignmentNumber(r.translation(1)),
                                         alignmentNumber(r.translation(2)));
    html += QStringLiteral("<p>%1: %2<br>%3: %4&deg; (%5)<br>%6: (%7)</p>")
                .arg(alignmentTr("Scale"), alignmentNumber(r.scale, 8), alignmentTr("Rotation"),
                     alignmentNumber(angle.angle() * 180.0 / M_PI, 6), axis, alignmentTr("Translation"), translation);
    html += QStringLiteral("<table border=\"1\" cellpadding=\"2\">"
                           "<tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th></tr>")
                .arg(alignmentTr("Name"), alignmentTr("Constraint"), alignmentTr("Control"),
                     unit.isEmpty() ? alignmentTr("Residual") : alignmentTr("Residual (%1)").arg(unit.toHtmlEscaped()));
    for (int i = 0; i < constraints.size(); ++i) {
        // NaN marks a constraint that took no part, so it gets no row.
        if (std::isnan(r.residuals[i]))
            continue;
        const ControlPointConstraint& c = constraints[i];
        // The values are substituted in a single arg call, so a name containing something like %2
        // is not taken for a placeholder. Names are escaped because they are free text inside
        // HTML.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(c.name.toHtmlEscaped(), c.useToAlign ? alignmentTr("Yes") : alignmentTr("No"),
                         c.useAsControl ? alignmentTr("Yes") : alignmentTr("No"), alignmentNumber(r.residuals[i], 6));
    }
    // rmsLines returns plain text, so the escaping happens here, before the lines are joined with
    // a tag that has to survive.
    QStringList lines = ControlPointsAlignment::rmsLines(r, unit);
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    html += QStringLiteral("</table><p>%1</p>").arg(lines.join("<br>"));
    return html;
}

// One line per control-point constraint: its two flags as 0 or 1, a tab and
// its percent-encoded name (names are unique in the document).
std::string constraintFlagsText(const QVector<ControlPointConstraint>& constraints)
{
    std::string text;
    // Encoding the name keeps tabs and line breaks out of it, so both can act as separators. A
    // point "P 1" used to align but not as a control gives "10", a tab, then "P%201". Cameras are
    // left out.
    for (const ControlPointConstraint& c : constraints)
        if (c.controlPoint)
            text += std::string(c.useToAlign ? "1" : "0") + (c.useAsControl ? "1" : "0") + '\t' +
                    QUrl::toPercentEncoding(c.name).toStdString() + '\n';
    return text;
}

// Reads back what constraintFlagsText writes. Lines of another shape and names that match nothing
// are ignored, and constraints the text does not mention keep the flags they had.
void applyConstraintFlags(const std::string& text, QVector<ControlPointConstraint>& constraints)
{
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int tab = line.indexOf(QLatin1Char('\t'));
        // The tab position is tested first: a tab at index 2 guarantees that line[0] and line[1]
        // exist.
        if (tab != 2 || (line[0] != '0' && line[0] != '1') || (line[1] != '0' && line[1] != '1'))
            continue;
        const QString name = QUrl::fromPercentEncoding(line.mid(tab + 1).toUtf8());
        // The controlPoint test keeps a camera with the same name as a point from picking up the
        // point's flags.
        for (ControlPointConstraint& c : constraints)
            if (c.controlPoint && c.name == name) {
                c.useToAlign = line[0] == '1';
                c.useAsControl = line[1] == '1';
            }
    }
}

} // namespace

QVector<ControlPointConstraint> ControlPointsAlignment::constraintsOf(const WorkspaceDocument& document)
{
    QVector<ControlPointConstraint> constraints;
    for (const WorkspaceControlPointPtr& point : document.controlPoints()) {
        ControlPointConstraint c;
        c.controlPoint = point;
        c.name = QString::fromStdString(point->getName());
        const Eigen::VectorXd& p = point->position();
        // Positions are vectors of dynamic size; one without exactly three elements leaves the
        // constraint's default coordinates in place. The same holds for the known coordinates and
        // camera centres below.
        if (p.size() == 3)
            for (int k = 0; k < 3; ++k)
                c.position[k] = p(k);
        const Eigen::VectorXd& known = point->knownCoordinates();
        if (known.size() == 3)
            for (int k = 0; k < 3; ++k)
                c.target[k] = known(k);
        c.reprojectionError = alignmentNumber(point->meanReprojectionError(), 3);
        constraints.push_back(c);
    }
    // The flags of the last alignment.
    const QVector<WorkspacePointCloudPtr> clouds = document.pointClouds();
    // Only the first cloud is consulted. In a project without clouds the points keep their default
    // flags.
    if (!clouds.isEmpty() && clouds.first())
        applyConstraintFlags(clouds.first()->getProperty(SetGeoreferenceRecordCommand::kConstraintFlagsKey),
                             constraints);
    for (const WorkspaceCameraPtr& camera : document.getCameras(false)) {
        if (!camera->getCamera())
            continue;
        ControlPointConstraint c;
        c.camera = camera;
        c.name = QString::fromStdString(camera->getName());
        const Eigen::VectorXd& centre = camera->getCamera()->getCenter();
        if (centre.size() == 3)
            for (int k = 0; k < 3; ++k)
                c.position[k] = centre(k);
        // A camera has no target at this point, so it starts out of the fit. importTargets
        // switches both flags on when the file names it.
        c.useToAlign = false;
        c.useAsControl = false;
        c.reprojectionError = alignmentNumber(camera->meanReprojectionError(), 3);
        constraints.push_back(c);
    }
    return constraints;
}

QString ControlPointsAlignment::importTargets(const QString& path, QVector<ControlPointConstraint>& constraints)
{
    std::vector<DozuViD::ConstraintsImporter::CoordinateLine> lines;
    std::string error;
    if (!DozuViD::ConstraintsImporter::readCoordinateLines(toEnginePath(path), lines, error))
        return QString::fromStdString(error);
    // Holds the constraint index for each line of the file. Resolving every name before the first
    // write means an unknown name on the last line still leaves the constraints untouched.
    std::vector<int> targets;
    for (const auto& line : lines) {
        const QString name = QString::fromStdString(line.name);
        int found = -1;
        // The first match wins, so in a list from constraintsOf a name shared by a control point
        // and a camera goes to the control point.
        for (int i = 0; i < constraints.size() && found < 0; ++i)
            if (constraints[i].name == name)
                found = i;
        if (found < 0)
            return alignmentTr("line %1, name: no control point or camera is named \"%2\"")
                .arg(line.lineNumber)
                .arg(name);
        targets.push_back(found);
    }
    // If two lines name the same constraint, the later one overwrites the earlier.
    for (std::size_t j = 0; j < lines.size(); ++j) {
        ControlPointConstraint& c = constraints[targets[j]];
        c.target[0] = lines[j].x;
        c.target[1] = lines[j].y;
        c.target[2] = lines[j].z;
        c.useToAlign = true;
        c.useAsControl = true;
    }
    return {};
}

QStringList ControlPointsAlignment::rmsLines(const ControlPointsAlignmentResult& r, const QString& unit)
{
    QStringList lines;
    lines << QStringLiteral("%1 (%2): %3")
                 .arg(alignmentTr("RMS of the constraints"))
                 .arg(r.alignCount)
                 .arg(withUnit(alignmentNumber(r.alignRms, 6), unit));
    // controlRms is 0 when there are no controls, which would read as a perfect match, so that
    // case is put into words.
    if (r.controlCount > 0)
        lines << QStringLiteral("%1 (%2): %3")
                     .arg(alignmentTr("RMS of the controls"))
                     .arg(r.controlCount)
                     .arg(withUnit(alignmentNumber(r.controlRms, 6), unit));
    else
        lines << alignmentTr("RMS of the controls: no controls");
    return lines;
}

// Each early return leaves ok false, a message for the user, and NaN for every residual. The
// residual list has the size of the input even then, so callers can index it by constraint.
ControlPointsAlignmentResult ControlPointsAlignment::fit(const QVector<ControlPointConstraint>& constraints,
                                                         const QString& unit)
{
    ControlPointsAlignmentResult r;
    r.residuals.assign(constraints.size(), std::numeric_limits<double>::quiet_NaN());
    std::vector<int> used;
    // Keeps indices rather than copies, in input order. A constraint ticked to align but lacking a
    // coordinate is passed over here, not reported as an error.
    for (int i = 0; i < constraints.size(); ++i)
        if (constraints[i].useToAlign && constraints[i].hasFullTarget() && positionOf(constraints[i]).allFinite())
            used.push_back(i);
    if (used.size() < 3) {
        r.message = alignmentTr("At least 3 constraints used to align need all three known coordinates; %1 have them.")
                        .arg(used.size());
        return r;
    }
    // One column per used constraint: target in the upper three rows, current position in the
    // lower three. The order sets the direction of the solution, from position to target; swapping
    // the halves would give the inverse move.
    Eigen::MatrixXd correspondences(6, used.size());
    for (std::size_t j = 0; j < used.size(); ++j) {
        correspondences.block<3, 1>(0, j) = targetOf(constraints[used[j]]);
        correspondences.block<3, 1>(3, j) = positionOf(constraints[used[j]]);
    }
    // Both sets are tested, since a line in either one leaves the rotation about that line
    // undetermined.
    if (!spansAPlane(correspondences.topRows<3>()) || !spansAPlane(correspondences.bottomRows<3>())) {
        r.message = alignmentTr("The constraints used to align lie on one line: they do not fix the orientation.");
        return r;
    }
    VeskCore::Absolute absolute(true);
    // The matrix size is checked before the assignment to the fixed 4 x 4 matrix below, which
    // cannot take another size.
    if (!absolute.compute(correspondences) || absolute.getMatrix().rows() != 4 || absolute.getMatrix().cols() != 4) {
        r.message = alignmentTr("The alignment could not be computed from these constraints.");
        return r;
    }
    r.matrix = absolute.getMatrix();
    const Eigen::Matrix3d sR = r.matrix.topLeftCorner<3, 3>();
    // A uniform scale s multiplies the determinant of a rotation by s cubed: a determinant of 8
    // means scale 2. A mirrored solution has a negative determinant and is refused by the next
    // test.
    r.scale = std::cbrt(sR.determinant());
    // Written as a negated comparison so that a NaN scale is refused too.
    if (!(r.scale > 0.0) || !std::isfinite(r.scale) || !r.matrix.allFinite()) {
        r.message = alignmentTr("The alignment could not be computed from these constraints.");
        return r;
    }
    r.rotation = sR / r.scale;
    r.translation = r.matrix.block<3, 1>(0, 3);
    {
        // The move of each point about the centroids, without the sums of
        // map-sized numbers that would round to more than it.
        const Eigen::Vector3d a = correspondences.topRows<3>().rowwise().mean();
        const Eigen::Vector3d b = correspondences.bottomRows<3>().rowwise().mean();
        double largest = (a - b).norm();
        // The fitted similarity carries centroid b onto centroid a, so a point at offset p from b
        // moves by (a - b) + sR p - p. Only small offsets are multiplied.
        for (std::size_t j = 0; j < used.size(); ++j) {
            const Eigen::Vector3d p = correspondences.block<3, 1>(3, j) - b;
            largest = std::max(largest, (a - b + sR * p - p).norm());
        }
        // The tolerance grows with the largest coordinate: at 5,000,000 it is about 7e-8. The
        // floor of 1.0 keeps it from shrinking to nothing for coordinates near zero.
        const double magnitude = std::max(1.0, correspondences.cwiseAbs().maxCoeff());
        r.unchanged = largest <= 64 * std::numeric_limits<double>::epsilon() * magnitude;
    }

    double alignSum = 0.0, controlSum = 0.0;
    for (int i = 0; i < constraints.size(); ++i) {
        const ControlPointConstraint& c = constraints[i];
        // A constraint with a full target but neither flag keeps its NaN and enters no count.
        if (!c.hasFullTarget() || !(c.useToAlign || c.useAsControl))
            continue;
        const double residual = (r.scale * r.rotation * positionOf(c) + r.translation - targetOf(c)).norm();
        r.residuals[i] = residual;
        if (c.useToAlign) {
            ++r.alignCount;
            alignSum += residual * residual;
        }
        // A constraint with both flags counts only among those used to align, so the control RMS
        // comes from points that did not shape the fit. With four points carrying both flags and
        // one carrying only the control flag, the counts are 4 and 1.
        if (c.useAsControl && !c.useToAlign) {
            ++r.controlCount;
            controlSum += residual * residual;
        }
    }
    // alignCount is at least 3 here, because each constraint in used passes the tests of the loop
    // above.
    r.alignRms = std::sqrt(alignSum / r.alignCount);
    r.controlRms = r.controlCount ? std::sqrt(controlSum / r.controlCount) : 0.0;
    r.ok = true;
    r.report = reportOf(r, constraints, unit);
    return r;
}

// Expects the result of a successful fit and the constraint list it was made from.
UndoCommand* ControlPointsAlignment::makeCommand(const ControlPointsAlignmentResult& result,
                                                 const QVector<ControlPointConstraint>& constraints)
{
    const QString text = alignmentTr("Align and scale with control points");
    auto* batch = new BatchCommand(text, false);
    // Repeating an alignment would otherwise shift the world by rounding noise; in that case the
    // step only stores the record.
    if (!result.unchanged)
        batch->addCommand(new WorldTransformationCommand(text, result.matrix, 1.0 / result.scale,
                                                         WorldTransformationCommand::FitUpAxis, false));
    // After the move, which carries known coordinates along with the points.
    auto* record = new SetGeoreferenceRecordCommand(text);
    // Known coordinates are stored for control points whatever their flags, so targets typed for
    // an unticked point are kept as well. Cameras are skipped.
    for (const ControlPointConstraint& c : constraints)
        if (c.controlPoint)
            record->setKnownCoordinates(c.controlPoint, targetOf(c));
    record->setAlignmentInfo(result.report.toStdString());
    record->setConstraintFlags(constraintFlagsText(constraints));
    batch->addCommand(record);
    return batch;
}
