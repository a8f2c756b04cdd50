#pragma once
// The one way the program asks the user something or tells the user
// something: message boxes, questions, file and folder choices and modal
// dialogs. The application installs Qt's (Interface/UserDialogs.h) in its
// context; this base is the quiet one: messages go to the log, every
// question is answered No (Cancel), no file is chosen and no dialog is
// accepted. RecordingPrompts is the fake the tests answer with.
//
// Called on the GUI thread. Parent windows are the implementation's concern
// (Qt's uses the active window).
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

class QDialog;

class UserPrompts {
public:
    virtual ~UserPrompts();

    virtual void showError(const QString& text);
    virtual void showWarning(const QString& text);
    // A question with Yes and No; true for Yes.
    virtual bool askYesNo(const QString& /*text*/, const QString& /*informativeText*/) { return false; }
    // A question with Save (the default) and Cancel; true for Save.
    virtual bool askToSave(const QString& /*text*/, const QString& /*informativeText*/) { return false; }
    // One existing file; empty when cancelled.
    virtual QString chooseFile(const QString& /*caption*/, const QString& /*initialSelection*/,
                               const QString& /*filter*/)
    {
        return {};
    }
    virtual QStringList chooseFiles(const QString& /*caption*/, const QString& /*folder*/, const QString& /*filter*/)
    {
        return {};
    }
    virtual QString chooseSaveFile(const QString& /*caption*/, const QString& /*folder*/, const QString& /*filter*/)
    {
        return {};
    }
    virtual QString chooseFolder(const QString& /*caption*/, const QString& /*folder*/) { return {}; }
    // Runs the dialog modally; true when it was accepted.
    virtual bool exec(QDialog& /*dialog*/) { return false; }
};

// Records every prompt as one line ("error <text>", "warning <text>",
// "yesno <text>", "save <text>", "file <caption>", "files <caption>",
// "savefile <caption>", "folder <caption>", "dialog <objectName>") and
// answers from the scripted queues, first in first out; an empty queue
// answers as the quiet base does.
class RecordingPrompts : public UserPrompts {
public:
    void showError(const QString& text) override;
    void showWarning(const QString& text) override;
    bool askYesNo(const QString& text, const QString& informativeText) override;
    bool askToSave(const QString& text, const QString& informativeText) override;
    QString chooseFile(const QString& caption, const QString& initialSelection, const QString& filter) override;
    QStringList chooseFiles(const QString& caption, const QString& folder, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& folder, const QString& filter) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;
    bool exec(QDialog& dialog) override;

    std::vector<std::string> take();

    std::vector<std::string> lines;
    std::deque<bool> answers;        // askYesNo and askToSave
    std::deque<QStringList> files;   // every file and folder choice: the first entry, or the list
    // Acts on a dialog (fills it in) and says whether it was accepted.
    std::function<bool(QDialog&)> onExec;
};
