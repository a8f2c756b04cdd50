#include "Workspace/RenderWorkflow.h"

#include "moc_RenderWorkflow.cpp"
