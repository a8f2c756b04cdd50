#pragma once
// Qt's form of the one prompt interface (Workspace/UserPrompts.h): the
// message boxes, the Yes/No and Save/Cancel questions, the file and folder
// and item dialogs, each parented to the active window. The message boxes
// carry the main window's titles and icons. Every file dialog starts where
// dialogStartPath (InterfaceCore/StartFolder.h) says: the fallback folder
// (the open project's), else the folder a file dialog chose last (kept in
// the settings given), else the given folder, else home.
// The application installs one in its context; tests use RecordingPrompts.
#include <functional>
#include <string>

#include "Workspace/UserPrompts.h"

namespace VeskCore {
class Settings;
}

class UserDialogs : public UserPrompts {
public:
    void setFallbackFolder(std::function<QString()> folder) { mFallbackFolder = std::move(folder); }
    // Where the folder used last is kept (asked at each dialog); none or
    // null: not kept.
    void setLastFolderStore(std::function<VeskCore::Settings*()> settings) { mSettings = std::move(settings); }
    void showError(const QString& text) override;
    void showWarning(const QString& text) override;
    void showBox(Box kind, const QString& text) override;
    int askQuestion(const QString& text, const QString& informativeText, int buttons, Box icon) override;
    int askLabelledQuestion(const QString& text, const QString& informativeText, int buttons,
                            const std::vector<std::pair<int, QString>>& labels) override;
    bool askYesNo(const QString& text, const QString& informativeText) override;
    bool askToSave(const QString& text, const QString& informativeText) override;
    QString chooseFile(const QString& caption, const QString& initialSelection, const QString& filter) override;
    QStringList chooseFiles(const QString& caption, const QString& folder, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& folder, const QString& filter) override;
    // Qt's own (not the platform's) dialog.
    QString chooseSaveFileOfType(const QString& caption, const QString& folder, const QString& filter,
                                 QString* selectedFilter) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;
    // The folder used last goes back to the one before the last choice.
    void refuseLastChoice() override;
    QString chooseItem(const QString& title, const QString& label, const QStringList& items) override;

private:
    QString startPath(const QString& given) const;
    // The chosen path, its folder kept as the one used last.
    QString chosen(const QString& path);

    std::function<QString()> mFallbackFolder;
    std::function<VeskCore::Settings*()> mSettings;
    // The folder used last before the last choice, and the one it kept.
    std::string mFolderBefore, mFolderChosen;
};
