#pragma once
// The scaling of a project by known distances: the factor is the mean,
// over the distances used to align, of measured length / known length; the
// world is scaled by its inverse. Widget-free, for the dialog and the batch
// host.
#include <vector>

#include <QString>

class UndoCommand;

struct DistanceScaleEntry {
    QString name;
    double measured = 0.0;
    double known = 0.0;
    bool useToAlign = false;
    bool useAsControl = false;
};

struct DistanceScalingResult {
    bool ok = false;
    // Why the scaling was refused; empty when ok.
    QString message;
    // Mean measured / known; the world is scaled by 1 / factor.
    double factor = 1.0;
    int alignCount = 0;
    int controlCount = 0;
    // Per entry: |measured / factor - known|; NaN when neither used nor known.
    std::vector<double> residuals;
    double alignRms = 0.0;
    double controlRms = 0.0;
    // Rich text kept in the project under "AlignmentInfo".
    QString report;
};

class DistanceScaling {
public:
    // Refuses a distance used to align whose known length is not above 0 (or
    // whose measured length is not), and no distance used to align.
    static DistanceScalingResult fit(const std::vector<DistanceScaleEntry>& entries);
    // One undo step titled "Scale with known distances": the world scaled by
    // 1 / factor (the view compensating), the report kept.
    static UndoCommand* makeCommand(const DistanceScalingResult& result);
};
