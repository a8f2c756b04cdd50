/*
 * Goes through the cameras of a loaded project and repairs the image paths that no longer lead to
 * a file. Each missing photo is looked for in the current search folder, then at the place
 * PhotoRelocation proposes, and then through a question to the user. An answer teaches both, so
 * later cameras can be resolved without asking. The first photo that stays missing or cannot be
 * copied ends the run, and the Summary tells the caller which of the two happened.
 */
#include "Interface/Registration/LoadedPhotosCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DozuViD/Camera.h"
#include "Interface/Common/PhotoRelocation.h"
#include "VeskCore/Logger.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceSerializer.h"

namespace {

// Uses the load page's translation context, as there is no QObject here to supply one.
QString tr(const char* text) { return QCoreApplication::translate("ImportWorkspaceWizardLoadPage", text); }

// A folder of that name does not count, and neither does an empty path, which is what a cancelled
// question leaves.
bool exists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// folder/name, or folder/base (n).suffix for the first n that is free.
QString freeName(const QString& folder, const QFileInfo& file)
{
    const QDir dir(folder);
    QString target = dir.filePath(file.fileName());
    // Counting starts at 2: with a.jpg and a (2).jpg already there, the result is a (3).jpg.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = dir.filePath(QStringLiteral("%1 (%2).%3").arg(file.completeBaseName()).arg(n).arg(file.suffix()));
    return target;
}

} // namespace

LoadedPhotosCheck::Summary LoadedPhotosCheck::run(WorkspaceSerializer& loaded, const QString& projectPath,
                                                  UserPrompts& prompts)
{
    Summary summary;
    QString searchFolder = QFileInfo(projectPath).absolutePath();
    PhotoRelocation relocation;
    QString copyFolder;
    bool keptAsPaths = false;
    for (const WorkspaceCameraPtr& element : loaded.cameras()) {
        if (!element || !element->getCamera())
            continue;
        DozuViD::Camera& camera = *element->getCamera();
        keptAsPaths = keptAsPaths || element->keepsImageAsPath();
        const QString recordedPath = QString::fromStdString(camera.getImagePath());
        if (exists(recordedPath))
            continue;
        // The recorded name, also from a path written with '\\', as one
        // safe component.
        QString name = recordedPath;
        // Where '/' is the one separator, fileName() would return all of C:\shots\a.jpg; after the
        // swap it returns a.jpg.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QFileInfo recorded(
            QString::fromStdString(safeFileNameComponent(QFileInfo(name).fileName().toStdString())));
        QString first = QDir(searchFolder).filePath(recorded.fileName());
        const QString second = relocation.candidate(recorded.completeBaseName());
        if (!exists(first) && !exists(second)) {
            prompts.showWarning(tr("Failed to load ") + recorded.fileName());
            ++summary.asked;
            // The answer replaces first and so goes through the same test below as a path found
            // without asking.
            first = prompts.chooseFile(tr("Locate file ") + recorded.fileName(), first,
                                       QStringLiteral("*.") + recorded.completeSuffix());
            if (!first.isEmpty()) {
                relocation.learn(first, recorded.completeBaseName());
                // Photos tend to move together: once a.jpg is located in a new folder, b.jpg is
                // tried there next, in place of the project's folder.
                searchFolder = QFileInfo(first).absolutePath();
            }
        }
        // Cameras handled before this point keep their new paths, and those after it are not
        // looked at.
        if (!exists(first) && !exists(second)) {
            summary.found = false;
            return summary;
        }
        const QString found = QFileInfo(exists(first) ? first : second).absoluteFilePath();
        QString path = found;
        if (!keptAsPaths) {
            // The photo travels inside the project: it gets a copy of its own.
            if (copyFolder.isEmpty())
                copyFolder = prompts.chooseFolder(tr("Choose a folder for the copies of the located photos"),
                                                  QFileInfo(found).absolutePath());
            // The folder is asked for once and reused for later photos. A cancelled choice counts
            // as a failed copy.
            if (copyFolder.isEmpty() || !QFileInfo(copyFolder).isDir()) {
                summary.found = false;
                summary.copyFailed = true;
                return summary;
            }
            // A photo already in the chosen folder is used where it lies. Canonical paths make the
            // comparison hold through symbolic links.
            if (QFileInfo(copyFolder).canonicalFilePath() != QFileInfo(found).canonicalPath()) {
                path = freeName(copyFolder, QFileInfo(found));
                VeskCore::logLine(("Copying " + found + " to " + path).toStdString());
                // QFile::copy does not overwrite, so it also fails if the name was taken since
                // freeName picked it.
                if (!QFile::copy(found, path)) {
                    VeskCore::logLine(("Unable to copy " + found + " to " + path).toStdString());
                    summary.found = false;
                    summary.copyFailed = true;
                    return summary;
                }
                ++summary.copied;
            }
        }
        // Passes the camera's own width and height back, so just the path changes.
        camera.setImagePath(path.toStdString(), camera.getWidth(), camera.getHeight());
        ++summary.located;
    }
    return summary;
}
