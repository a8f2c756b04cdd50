/*
 * Derives a single scale for the world from distances of known length. fit averages the ratio of
 * measured to known length over the entries used to align, then applies that factor to the usable
 * entries for residuals, RMS values and a report. makeCommand batches the scaling with a record of
 * the report, so both belong to one step. The factor is measured over known, so lengths are
 * divided by it.
 */
#include "InterfaceCore/ControlPoints/DistanceScaling.h"

#include <cmath>
#include <limits>

#include <QCoreApplication>

#include "Commands/BatchCommand.h"
#include "Commands/SetGeoreferenceRecordCommand.h"
#include "Commands/WorldTransformationCommand.h"

namespace {

QString scalingTr(const char* text) { return QCoreApplication::translate("DistanceScaling", text); }

QString scalingNumber(double value, int decimals = 6) { return QString::number(value, 'f', decimals); }

// Zero, negative, infinite and NaN lengths all fail; the ratio and the division by the factor
// depend on this.
bool positiveLength(double value) { return std::isfinite(value) && value > 0.0; }

QString reportOf(const DistanceScalingResult& r, const std::vector<DistanceScaleEntry>& entries)
{
    // Shows the inverse of the factor, which is the number the world's lengths are multiplied by.
    QString html = QStringLiteral("<h3>%1</h3><p>%2: %3</p>")
                       .arg(scalingTr("World scaled with control distances"), scalingTr("Scale"),
                            scalingNumber(1.0 / r.factor, 8));
    html += QStringLiteral("<table border=\"1\" cellpadding=\"2\"><tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th>"
                           "<th>%5</th></tr>")
                .arg(scalingTr("Distance"), scalingTr("Known length"), scalingTr("Constraint"), scalingTr("Control"),
                     scalingTr("Residual"));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // NaN marks an entry that was not evaluated, so it has no row.
        if (std::isnan(r.residuals[i]))
            continue;
        const DistanceScaleEntry& e = entries[i];
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(e.name.toHtmlEscaped(), scalingNumber(e.known),
                         e.useToAlign ? scalingTr("Yes") : scalingTr("No"),
                         e.useAsControl ? scalingTr("Yes") : scalingTr("No"), scalingNumber(r.residuals[i]));
    }
    html += QStringLiteral("</table><p>%1 (%2): %3<br>%4 (%5): %6</p>")
                .arg(scalingTr("RMS of the constraints")).arg(r.alignCount).arg(scalingNumber(r.alignRms))
                .arg(scalingTr("RMS of the controls")).arg(r.controlCount).arg(scalingNumber(r.controlRms));
    return html;
}

} // namespace

// One bad length among the entries used to align refuses the whole fit instead of being skipped.
// The residuals are then still NaN, one per entry.
DistanceScalingResult DistanceScaling::fit(const std::vector<DistanceScaleEntry>& entries)
{
    DistanceScalingResult r;
    r.residuals.assign(entries.size(), std::numeric_limits<double>::quiet_NaN());
    double sum = 0.0;
    int used = 0;
    for (const DistanceScaleEntry& e : entries) {
        if (!e.useToAlign)
            continue;
        if (!positiveLength(e.known)) {
            r.message = scalingTr("The known length of %1 must be greater than 0.").arg(e.name);
            return r;
        }
        if (!positiveLength(e.measured)) {
            r.message = scalingTr("The measured length of %1 is 0: its ends coincide.").arg(e.name);
            return r;
        }
        // Each distance weighs the same whatever its length. Measured 2 for known 4 gives 0.5 and
        // measured 3 for known 5 gives 0.6, so the factor is 0.55.
        sum += e.measured / e.known;
        ++used;
    }
    if (used == 0) {
        r.message = scalingTr("No distance is used to align: check at least one with a known length.");
        return r;
    }
    r.factor = sum / used;
    double alignSum = 0.0, controlSum = 0.0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DistanceScaleEntry& e = entries[i];
        // Entries used to align have passed this length test already; here it drops controls
        // without a valid known length.
        if (!positiveLength(e.known) || !(e.useToAlign || e.useAsControl))
            continue;
        // With the factor 0.55, the distance measured as 2 becomes 3.636 against a known 4, a
        // residual of 0.364.
        const double residual = std::abs(e.measured / r.factor - e.known);
        r.residuals[i] = residual;
        // An entry with both flags counts as a constraint only, so the control RMS stays
        // independent of the fit.
        if (e.useToAlign) {
            ++r.alignCount;
            alignSum += residual * residual;
        } else {
            ++r.controlCount;
            controlSum += residual * residual;
        }
    }
    // alignCount cannot be 0: at least one entry was used, and each such entry has a positive
    // known length.
    r.alignRms = std::sqrt(alignSum / r.alignCount);
    r.controlRms = r.controlCount ? std::sqrt(controlSum / r.controlCount) : 0.0;
    r.ok = true;
    r.report = reportOf(r, entries);
    return r;
}

UndoCommand* DistanceScaling::makeCommand(const DistanceScalingResult& result)
{
    const QString text = scalingTr("Scale with known distances");
    auto* batch = new BatchCommand(text, false);
    // A factor of 0.5 means the model is half its true size, so the scale passed on is 2.
    batch->addCommand(new WorldTransformationCommand(text, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0 / result.factor,
                                                     WorldTransformationCommand::Compensate, false));
    auto* record = new SetGeoreferenceRecordCommand(text);
    record->setAlignmentInfo(result.report.toStdString());
    batch->addCommand(record);
    return batch;
}
