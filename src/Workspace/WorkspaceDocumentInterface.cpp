/*
 * Gives the interface's virtual destructor its single definition outside the header.
 */
#include "Workspace/WorkspaceDocumentInterface.h"

WorkspaceDocumentInterface::~WorkspaceDocumentInterface() = default;
