#pragma once
// The one way the program asks the user something or tells the user
// something, as text: message boxes, questions, file, folder and item
// choices (the interface's modal dialogs run through its DialogRunner). The
// application installs Qt's (Interface/Shell/UserDialogs.h) in its
// context; this base is the quiet one: messages go to the log, every
// question is answered No (Cancel) and no file is chosen. RecordingPrompts is the fake the tests answer with.
//
// Called on the GUI thread. Parent windows are the implementation's concern
// (Qt's uses the active window).
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

class UserPrompts {
public:
    virtual ~UserPrompts();

    // The kinds of message box, with their titles and icons.
    enum class Box { Information, Warning, Error, FatalError, Question };

    virtual void showError(const QString& text);
    virtual void showWarning(const QString& text);
    // A message box of the kind (Information, Warning, Error or FatalError)
    // with the text; the quiet base logs the text. The fatal error's caller
    // ends the application afterwards.
    virtual void showBox(Box kind, const QString& text);
    // A question box with the standard buttons (QMessageBox::StandardButtons
    // values); Save is the default when among them. Returns the button
    // pressed. The quiet base answers Cancel when offered, else No, else 0.
    virtual int askQuestion(const QString& text, const QString& informativeText, int buttons,
                            Box icon = Box::Question);
    // As askQuestion, with some buttons' texts replaced (button value,
    // text); the quiet base and the fake ignore the texts.
    virtual int askLabelledQuestion(const QString& text, const QString& informativeText, int buttons,
                                    const std::vector<std::pair<int, QString>>& /*labels*/)
    {
        return askQuestion(text, informativeText, buttons, Box::Question);
    }
    // A question with Yes and No; true for Yes.
    virtual bool askYesNo(const QString& /*text*/, const QString& /*informativeText*/) { return false; }
    // A question with Save (the default), Discard and Cancel; true for Save.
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
    // As chooseSaveFile, with the file type: selectedFilter (may be null)
    // names the filter to preselect (empty: the first) and returns the one
    // chosen.
    virtual QString chooseSaveFileOfType(const QString& caption, const QString& folder, const QString& filter,
                                         QString* /*selectedFilter*/)
    {
        return chooseSaveFile(caption, folder, filter);
    }
    virtual QString chooseFolder(const QString& /*caption*/, const QString& /*folder*/) { return {}; }
    // The caller did not take the file or folder chosen last (a folder it
    // may not use): the dialogs do not start from it next time.
    virtual void refuseLastChoice() {}
    // One of the items (the first current, not editable); empty when
    // cancelled.
    virtual QString chooseItem(const QString& /*title*/, const QString& /*label*/, const QStringList& /*items*/)
    {
        return {};
    }
};

// Records every prompt as one line ("error <text>", "warning <text>",
// "info <text>", "fatal <text>", "yesno <text>", "save <text>",
// "question <text>", "file <caption>", "files <caption>",
// "savefile <caption>", "folder <caption>", "refused" (refuseLastChoice),
// "item <label> <items joined by |>") and
// answers from the scripted queues, first in first out; an empty queue
// answers as the quiet base does. A save file's type is the answer's second
// entry, else the one preselected, else the filter's first.
class RecordingPrompts : public UserPrompts {
public:
    void showError(const QString& text) override;
    void showWarning(const QString& text) override;
    void showBox(Box kind, const QString& text) override;
    int askQuestion(const QString& text, const QString& informativeText, int buttons, Box icon) override;
    bool askYesNo(const QString& text, const QString& informativeText) override;
    bool askToSave(const QString& text, const QString& informativeText) override;
    QString chooseFile(const QString& caption, const QString& initialSelection, const QString& filter) override;
    QStringList chooseFiles(const QString& caption, const QString& folder, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& folder, const QString& filter) override;
    QString chooseSaveFileOfType(const QString& caption, const QString& folder, const QString& filter,
                                 QString* selectedFilter) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;
    void refuseLastChoice() override;
    QString chooseItem(const QString& title, const QString& label, const QStringList& items) override;

    std::vector<std::string> take();

    std::vector<std::string> lines;
    std::deque<bool> answers;        // askYesNo and askToSave
    std::deque<int> buttons;         // askQuestion: the button pressed
    std::deque<QStringList> files;   // every file and folder choice: the first entry, or the list
    std::deque<QString> items;       // chooseItem
    std::vector<QString> startFolders; // the folder (or file) each file or folder choice was given
    std::vector<QString> informativeTexts; // each question's informative text
};
