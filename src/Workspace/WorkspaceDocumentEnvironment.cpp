#include "Workspace/WorkspaceDocumentEnvironment.h"

WorkspaceDocumentEnvironment::~WorkspaceDocumentEnvironment() = default;

void WorkspaceDocumentEnvironment::getBoundingBox(std::vector<double>& size, std::vector<double>& position,
                                                  std::vector<double>& orientation) const
{
    size = {1.0, 1.0, 1.0};
    position = {0.0, 0.0, 0.0};
    orientation = {1.0, 0.0, 0.0, 0.0};
}
