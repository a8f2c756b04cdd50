/*
 * Answers the program's prompts without a user, in two ways. The base class logs the text and
 * gives the most cautious answer the buttons allow. RecordingPrompts first notes the prompt in its
 * public lists and then takes the next entry of the matching queue, so a test fills the queues
 * beforehand and reads the lists afterwards. The file-local helpers hold the rule for an empty
 * queue in one place.
 */
#include "Workspace/UserPrompts.h"

#include "VeskCore/Logger.h"

UserPrompts::~UserPrompts() = default;

void UserPrompts::showError(const QString& text) { VeskCore::logLine(text.toStdString()); }

void UserPrompts::showWarning(const QString& text) { VeskCore::logLine(text.toStdString()); }

// The kind is dropped here, so a fatal error and a plain notice look the same in the log.
void UserPrompts::showBox(Box, const QString& text) { VeskCore::logLine(text.toStdString()); }

namespace {

// QMessageBox::StandardButton values (the model links no widget library).
constexpr int noButton = 0x00010000;
constexpr int cancelButton = 0x00400000;

int quietAnswer(int buttons)
{
    // Cancel is tested first: with 0x00410000 (No and Cancel) the result is 0x00400000, with No
    // alone it is 0x00010000.
    if (buttons & cancelButton)
        return cancelButton;
    if (buttons & noButton)
        return noButton;
    return 0;
}

} // namespace

int UserPrompts::askQuestion(const QString& text, const QString&, int buttons, Box)
{
    VeskCore::logLine(text.toStdString());
    return quietAnswer(buttons);
}

namespace {

bool nextAnswer(std::deque<bool>& answers)
{
    // Calling front() on an empty deque is undefined, so a test that scripted too few answers gets
    // false here.
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

// Takes one queue entry for each dialog, however many paths that entry lists.
QStringList nextFiles(std::deque<QStringList>& files)
{
    if (files.empty())
        return {};
    QStringList chosen = files.front();
    files.pop_front();
    return chosen;
}

} // namespace

void RecordingPrompts::showError(const QString& text) { lines.push_back("error " + text.toStdString()); }

void RecordingPrompts::showWarning(const QString& text) { lines.push_back("warning " + text.toStdString()); }

void RecordingPrompts::showBox(Box kind, const QString& text)
{
    // Box::Question is the fallthrough case, which gives it the same prefix that askQuestion
    // writes.
    const char* prefix = kind == Box::Information ? "info "
                         : kind == Box::Warning   ? "warning "
                         : kind == Box::Error     ? "error "
                         : kind == Box::FatalError ? "fatal "
                                                   : "question ";
    lines.push_back(prefix + text.toStdString());
}

int RecordingPrompts::askQuestion(const QString& text, const QString& informativeText, int offered, Box)
{
    // Both records are made before the queue is looked at, so an unscripted question is noted too.
    informativeTexts.push_back(informativeText);
    lines.push_back("question " + text.toStdString());
    // A scripted button is returned as it stands, without a check that it was offered; the offered
    // buttons matter only when the queue is empty.
    if (buttons.empty())
        return quietAnswer(offered);
    const int answer = buttons.front();
    buttons.pop_front();
    return answer;
}

bool RecordingPrompts::askYesNo(const QString& text, const QString& informativeText)
{
    informativeTexts.push_back(informativeText);
    lines.push_back("yesno " + text.toStdString());
    return nextAnswer(answers);
}

bool RecordingPrompts::askToSave(const QString& text, const QString& informativeText)
{
    informativeTexts.push_back(informativeText);
    lines.push_back("save " + text.toStdString());
    return nextAnswer(answers);
}

QString RecordingPrompts::chooseFile(const QString& caption, const QString& initialSelection, const QString&)
{
    startFolders.push_back(initialSelection);
    lines.push_back("file " + caption.toStdString());
    // An entry of two paths is used up whole by this call: the first is returned and the second is
    // gone.
    const QStringList chosen = nextFiles(files);
    return chosen.isEmpty() ? QString() : chosen.front();
}

QStringList RecordingPrompts::chooseFiles(const QString& caption, const QString& folder, const QString&)
{
    startFolders.push_back(folder);
    lines.push_back("files " + caption.toStdString());
    return nextFiles(files);
}

QString RecordingPrompts::chooseSaveFile(const QString& caption, const QString& folder, const QString&)
{
    startFolders.push_back(folder);
    lines.push_back("savefile " + caption.toStdString());
    const QStringList chosen = nextFiles(files);
    return chosen.isEmpty() ? QString() : chosen.front();
}

QString RecordingPrompts::chooseSaveFileOfType(const QString& caption, const QString& folder, const QString& filter,
                                               QString* selectedFilter)
{
    startFolders.push_back(folder);
    // The same prefix as in chooseSaveFile, so the recorded lines do not tell the two dialogs
    // apart.
    lines.push_back("savefile " + caption.toStdString());
    const QStringList chosen = nextFiles(files);
    if (selectedFilter) {
        // The entry {"a.x", "Type B"} returns a.x and reports Type B. With one path or none, a
        // preselected filter is left alone and an empty one becomes the part before the first
        // ";;". Splitting an empty filter still yields one empty part, so front() is valid.
        if (chosen.size() > 1)
            *selectedFilter = chosen[1];
        else if (selectedFilter->isEmpty())
            *selectedFilter = filter.split(";;").front();
    }
    return chosen.isEmpty() ? QString() : chosen.front();
}

QString RecordingPrompts::chooseFolder(const QString& caption, const QString& folder)
{
    startFolders.push_back(folder);
    lines.push_back("folder " + caption.toStdString());
    const QStringList chosen = nextFiles(files);
    return chosen.isEmpty() ? QString() : chosen.front();
}

void RecordingPrompts::refuseLastChoice() { lines.push_back("refused"); }

std::vector<std::string> RecordingPrompts::take()
{
    std::vector<std::string> out;
    // The swap empties lines, so the next call returns only the prompts recorded since this one.
    // The queues and the other records are not touched.
    out.swap(lines);
    return out;
}

QString RecordingPrompts::chooseItem(const QString&, const QString& label, const QStringList& offered)
{
    lines.push_back("item " + label.toStdString() + " " + offered.join('|').toStdString());
    // As with the buttons, a scripted item is not compared with the offered ones.
    if (items.empty())
        return {};
    const QString chosen = items.front();
    items.pop_front();
    return chosen;
}
