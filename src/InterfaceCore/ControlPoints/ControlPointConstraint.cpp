/*
 * Tells a complete target from one with coordinates not given, since NaN is not finite.
 */
#include "InterfaceCore/ControlPoints/ControlPointConstraint.h"

#include <cmath>

bool ControlPointConstraint::hasFullTarget() const
{
    return std::isfinite(target[0]) && std::isfinite(target[1]) && std::isfinite(target[2]);
}
