/*
 * Passes the document and dense cloud on to RemoveElementCommand; the translated text is all this
 * constructor adds itself.
 */
#include "Commands/RemoveStereoPointCloudCommand.h"

#include <QCoreApplication>

RemoveStereoPointCloudCommand::RemoveStereoPointCloudCommand(WorkspaceDocument* document,
                                                             const WorkspaceStereoPointCloudPtr& element)
    : RemoveElementCommand(document, element)
{
    setText(QCoreApplication::translate("QCoreApplication", "Remove Dense Point Cloud"));
}
