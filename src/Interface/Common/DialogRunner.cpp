/*
 * Looks the runner up in the context on each call and goes through the virtual exec, so a derived
 * runner decides the answer.
 */
#include "Interface/Common/DialogRunner.h"

#include <QDialog>

#include "Workspace/ApplicationContext.h"

DialogRunner::~DialogRunner() = default;

bool DialogRunner::exec(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

bool DialogRunner::run(const ApplicationContext& context, QDialog& dialog)
{
    DialogRunner* runner = context.dialogs();
    return runner ? runner->exec(dialog) : false;
}
