/*
 * Defaults that let a document run with no window: a fixed box, and messages that become log lines
 * without opening a dialog.
 */
#include "Workspace/WorkspaceDocumentEnvironment.h"

#include "VeskCore/Logger.h"

WorkspaceDocumentEnvironment::~WorkspaceDocumentEnvironment() = default;

void WorkspaceDocumentEnvironment::getBoundingBox(std::vector<double>& size, std::vector<double>& position,
                                                  std::vector<double>& orientation) const
{
    // Assigning replaces size and contents, so the caller's vectors may arrive empty.
    size = {1.0, 1.0, 1.0};
    position = {0.0, 0.0, 0.0};
    // As a quaternion this is no rotation only with the scalar part first.
    orientation = {1.0, 0.0, 0.0, 0.0};
}

void WorkspaceDocumentEnvironment::showErrorMessage(const QString& text) { VeskCore::logLine(text.toStdString()); }

void WorkspaceDocumentEnvironment::showWarningMessage(const QString& text) { VeskCore::logLine(text.toStdString()); }
