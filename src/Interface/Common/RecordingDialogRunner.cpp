/*
 * Logs dialogs and answers them through a callback, without showing them.
 */
#include "Interface/Common/RecordingDialogRunner.h"

#include <QDialog>

#include "Workspace/ApplicationContext.h"

RecordingDialogRunner::RecordingDialogRunner(ApplicationContext& context, std::vector<std::string>& log)
    : mLog(&log), mContext(&context)
{
    context.setDialogs(this);
}

RecordingDialogRunner::~RecordingDialogRunner()
{
    // Another runner may have been installed since; only this one's own registration is removed.
    if (mContext && mContext->dialogs() == this)
        mContext->setDialogs(nullptr);
}

bool RecordingDialogRunner::exec(QDialog& dialog)
{
    mLog->push_back("dialog " + dialog.objectName().toStdString());
    return onExec ? onExec(dialog) : false;
}
