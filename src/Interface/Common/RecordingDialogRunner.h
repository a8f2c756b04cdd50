#pragma once
// The dialog runner the tests answer with: records each dialog as the line
// "dialog <objectName>" in the given log (a RecordingPrompts' lines, so that
// boxes and dialogs keep their order) and, instead of running it, lets
// onExec act on it (fill it in) and say whether it was accepted; without
// onExec no dialog is accepted. Given a context, it installs itself there
// for its lifetime.
#include <functional>
#include <string>
#include <vector>

#include "Interface/Common/DialogRunner.h"

class RecordingDialogRunner : public DialogRunner {
public:
    explicit RecordingDialogRunner(std::vector<std::string>& log) : mLog(&log) {}
    RecordingDialogRunner(ApplicationContext& context, std::vector<std::string>& log);
    ~RecordingDialogRunner() override;
    RecordingDialogRunner(const RecordingDialogRunner&) = delete;
    RecordingDialogRunner& operator=(const RecordingDialogRunner&) = delete;

    bool exec(QDialog& dialog) override;

    std::function<bool(QDialog&)> onExec;

private:
    std::vector<std::string>* mLog;
    ApplicationContext* mContext = nullptr;
};
