/*
 * Gives the view interface's virtual destructor its one out-of-line definition.
 */
#include "Workspace/WorkspaceView.h"

WorkspaceView::~WorkspaceView() = default;
