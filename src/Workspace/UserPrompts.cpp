#include "Workspace/UserPrompts.h"

#include <QDialog>

#include "VeskCore/Logger.h"

UserPrompts::~UserPrompts() = default;

void UserPrompts::showError(const QString& text) { VeskCore::logLine(text.toStdString()); }

void UserPrompts::showWarning(const QString& text) { VeskCore::logLine(text.toStdString()); }

namespace {

bool nextAnswer(std::deque<bool>& answers)
{
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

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

bool RecordingPrompts::askYesNo(const QString& text, const QString&)
{
    lines.push_back("yesno " + text.toStdString());
    return nextAnswer(answers);
}

bool RecordingPrompts::askToSave(const QString& text, const QString&)
{
    lines.push_back("save " + text.toStdString());
    return nextAnswer(answers);
}

QString RecordingPrompts::chooseFile(const QString& caption, const QString&, const QString&)
{
    lines.push_back("file " + caption.toStdString());
    const QStringList chosen = nextFiles(files);
    return chosen.isEmpty() ? QString() : chosen.front();
}

QStringList RecordingPrompts::chooseFiles(const QString& caption, const QString&, const QString&)
{
    lines.push_back("files " + caption.toStdString());
    return nextFiles(files);
}

QString RecordingPrompts::chooseSaveFile(const QString& caption, const QString&, const QString&)
{
    lines.push_back("savefile " + caption.toStdString());
    const QStringList chosen = nextFiles(files);
    return chosen.isEmpty() ? QString() : chosen.front();
}

QString RecordingPrompts::chooseFolder(const QString& caption, const QString&)
{
    lines.push_back("folder " + caption.toStdString());
    const QStringList chosen = nextFiles(files);
    return chosen.isEmpty() ? QString() : chosen.front();
}

bool RecordingPrompts::exec(QDialog& dialog)
{
    lines.push_back("dialog " + dialog.objectName().toStdString());
    return onExec ? onExec(dialog) : false;
}

std::vector<std::string> RecordingPrompts::take()
{
    std::vector<std::string> out;
    out.swap(lines);
    return out;
}
