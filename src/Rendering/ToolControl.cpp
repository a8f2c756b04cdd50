// The tool control's signal is generated with this file's header.
#include "Rendering/ToolControl.h"
