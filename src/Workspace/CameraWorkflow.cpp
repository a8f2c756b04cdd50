#include "Workspace/CameraWorkflow.h"

#include "moc_CameraWorkflow.cpp"
