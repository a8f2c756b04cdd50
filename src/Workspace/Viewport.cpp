/*
 * Defines the destructor out of line, with default member cleanup only.
 */
#include "Workspace/Viewport.h"

Viewport::~Viewport() = default;
