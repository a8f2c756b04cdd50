/*
 * Defines the abstract marker's virtual destructor out of line, in one translation unit.
 */
#include "Rendering/PivotMarker.h"

PivotMarker::~PivotMarker() = default;
