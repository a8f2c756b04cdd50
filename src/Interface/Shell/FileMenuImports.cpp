// The File menu's imports of results made outside the program.
#include <QAction>
#include <QDir>
#include <QFileInfo>

#include "Interface/Shell/FileMenu.h"
#include "Interface/Common/DialogRunner.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/ProjectImport.h"

void FileMenu::connectImports()
{
    connect(mLoadFromMiravel, &QAction::triggered, this, &FileMenu::importFromOvtMiravelTriggered);
    connect(mLoadFromQVK, &QAction::triggered, this, &FileMenu::importFromQVKTriggered);
    connect(mLoadFromPSZ, &QAction::triggered, this, &FileMenu::importFromPSZTriggered);
    connect(mLoadPhotos, &QAction::triggered, this, &FileMenu::loadPhotosWithKnownParameters);
}

// The open project stays until the wizard goes on to its run (see
// ProjectWizard::replaceOpenProject).
void FileMenu::loadPhotosWithKnownParameters()
{
    ProjectWizard wizard(mWindow->services(), true);
    wizard.restart();
    DialogRunner::run(mWindow->context(), wizard);
}

bool FileMenu::importFromOvtMiravelTriggered()
{
    // The shipped default names a Windows drive: a folder that is not there
    // starts the dialog in the home folder.
    const QString folder = mWindow->context().prompts().chooseFolder(
        tr("Select a directory containing a Miravel Workspace"), startFolder("MiravelImporting"));
    if (folder.isEmpty())
        return false;
    WorkspaceDocument& document = mWindow->workspaceDocument();
    if (!askToSaveChanges(&document))
        return false;
    document.cleanup();
    setSetting("Directories", "MiravelImporting", QDir(folder).absolutePath());
    ProjectImport(document).fromMiravel(folder);
    return true;
}

void FileMenu::importFile(const char* key, const QString& title, const QString& filter,
                          void (ProjectImport::*import)(QString))
{
    // Without a remembered folder the dialog chooses its own.
    const QString remembered = setting("Directories", key, QString());
    const QString start = !remembered.isEmpty() && QDir(remembered).exists() ? remembered : QString();
    const QString file = mWindow->context().prompts().chooseFile(title, start, filter);
    if (file.isEmpty())
        return;
    WorkspaceDocument& document = mWindow->workspaceDocument();
    if (!askToSaveChanges(&document))
        return;
    document.cleanup();
    setSetting("Directories", key, QFileInfo(file).absolutePath());
    (ProjectImport(document).*import)(file);
}

void FileMenu::importFromQVKTriggered()
{
    importFile("QVKImport", tr("Open an SDK file"), tr("Ovt SDK files (*.qvk)"), &ProjectImport::fromQVK);
}

void FileMenu::importFromPSZTriggered()
{
    importFile("PSZImport", tr("Open a PSZ file"), tr("PSZ files (*.PSZ *.psz)"),
               &ProjectImport::fromPSZ);
}
