#pragma once
// What the commands share to reach their document's context: the
// application context of the document a command was pushed on (the quiet
// one before), and the announcement of an element's change in place.
#include "Workspace/ApplicationContext.h"
#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceDocument.h"

namespace CommandSupport {

inline const ApplicationContext& contextOf(const DocumentCommand& command)
{
    return command.document() ? command.document()->context() : ApplicationContext::quiet();
}

// The one view interface, for what the document cannot say: the selection
// whose items a command deleted or restored.
inline WorkspaceView& viewportOf(const DocumentCommand& command) { return contextOf(command).viewport(); }

// The element's data changed in place: the document marks the project
// modified and signals the change, which the view and the panels follow.
inline void changed(const DocumentCommand& command, const WorkspaceObject& element,
                    WorkspaceDocument::ElementChange what = WorkspaceDocument::ElementChange::Data)
{
    WorkspaceDocument* document = command.document();
    if (document && !element.isNull())
        document->changeElement(element, what);
}

} // namespace CommandSupport
