/*
 * Shows a text built from the document's projection method and unit, and rebuilds it whole on each
 * of four document signals. textOf is static and takes plain strings, so the same wording can be
 * had without a label or a document.
 */
#include "Interface/Common/CoordinateSystemLabel.h"

#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "Workspace/WorkspaceDocument.h"

CoordinateSystemLabel::CoordinateSystemLabel(WorkspaceDocument& document, QWidget* parent)
    : QLabel(parent), mDocument(document)
{
    setObjectName("CoordinateSystemLabel");
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(&document, &WorkspaceDocument::projectionMethodChanged, this, &CoordinateSystemLabel::refresh);
    connect(&document, &WorkspaceDocument::unitOfMeasurementChanged, this, &CoordinateSystemLabel::refresh);
    connect(&document, &WorkspaceDocument::loaded, this, &CoordinateSystemLabel::refresh);
    connect(&document, &WorkspaceDocument::cleaned, this, &CoordinateSystemLabel::refresh);
    // The signals report later changes only, so the first text is set here.
    refresh();
}

QString CoordinateSystemLabel::textOf(const QString& projectionMethod, const QString& unit)
{
    const QString system = tr("Coordinate system: %1").arg(ProjectCoordinateSystem::displayName(projectionMethod));
    // One arg call fills both places, so a percent sign followed by a digit in the system's name
    // is not taken for a placeholder.
    return unit.isEmpty() ? system : tr("%1, unit: %2").arg(system, unit);
}

void CoordinateSystemLabel::refresh() { setText(textOf(mDocument.projectionMethod(), mDocument.unitOfMeasurement())); }
