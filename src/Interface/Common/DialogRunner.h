#pragma once
// Runs the program's modal dialogs. The application installs one in its
// context (ApplicationContext::setDialogs); with none installed no dialog is
// shown and none is accepted, as the quiet prompts answer. Tests install a
// RecordingDialogRunner. Called on the GUI thread.
class ApplicationContext;
class QDialog;

class DialogRunner {
public:
    virtual ~DialogRunner();

    // Runs the dialog modally; true when it was accepted.
    virtual bool exec(QDialog& dialog);

    // The dialog through the context's runner; false when it has none.
    static bool run(const ApplicationContext& context, QDialog& dialog);
};
