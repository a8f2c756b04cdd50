/*
 * Opens, saves and clears projects, loads models and keeps the list of recent projects. Open, Open
 * Recent and Clear first go through askToSaveChanges, which may call saveTriggered and, for a
 * project without a path, saveAsTriggered. Opening and saving do not touch the recent list
 * themselves: the document's loaded and saved signals bring the path to addFilenameToRecentList,
 * and updateRecentProjects rebuilds the submenu and the jump list from the stored list. Folders,
 * options and the list live in the application's settings; without a store, defaults and an empty
 * list are used.
 */
#include "Interface/Shell/FileMenu.h"

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Shell/JumpList.h"
#include "Interface/Shell/EntryReasons.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Common/SaveProjectDialog.h"
#include "Interface/ImportExport/ModelLoader.h"
#include "Interface/Shell/ModelLoaderTarget.h"
#include "InterfaceCore/StartFolder.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

constexpr int maxRecentProjects = 10;

// The key by which two spellings of one file compare equal: the canonical
// path of an existing file, else the cleaned absolute path.
QString fileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

FileMenu::FileMenu(MainWindow* parent) : Menu(parent), mWindow(parent), mJumpList(new JumpList)
{
    setIdentity(tr("&File"), "FileMenu");

    mOpen = createAction("Open", tr("&Open..."), ":/Icons/Open.png", QKeySequence::Open, tr("Open an existing project"));
    mClear = createAction("Clear", tr("&Clear..."), ":/Icons/Clear.png", QKeySequence(), tr("Clear current project"));
    mLoadModel = createAction("LoadModel", tr("Load model..."), ":/Icons/Import.png", QKeySequence(),
                              tr("Load a model (mesh or point cloud) into the workspace"));
    mLoadFromMiravel = createAction("LoadFromMiravel", tr("Load from Ovt Miravel..."), ":/Icons/Import.png",
                                    QKeySequence(), tr("Load an existing workspace, created with Ovt Miravel"));
    mLoadFromQVK = createAction("LoadFromQVK", tr("Load from QVK file (SDK)..."), ":/Icons/Import.png",
                                QKeySequence(), tr("Load a file saved with the Ovt SDK"));
    mLoadFromPSZ = createAction("LoadFromPSZ", tr("Load from PSZ file..."), ":/Icons/Import.png", QKeySequence(),
                                tr("Load a file saved in PSZ format"));
    mLoadPhotos = createAction(
        "LoadPhotos", tr("Load Photos with known parameters..."), ":/Icons/Import.png", QKeySequence(),
        tr("Load photos or video frames with known camera interior and exterior parameters"));
    mSave = createAction("Save", tr("&Save"), ":/Icons/Save.png", QKeySequence::Save, tr("Save project"));
    mSaveAs = createAction("SaveAs", tr("&Save As..."), ":/Icons/SaveAs.png", QKeySequence::SaveAs,
                           tr("Save (as) project"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    mExit = createAction("Exit", tr("&Exit"), ":/Icons/Quit.png", QKeySequence::Quit, tr("Exit the application"),
                         QKeySequence(Qt::CTRL | Qt::Key_Q));

    mRecentMenu = new QMenu(tr("Open Recent"), this);
    mRecentMenu->setObjectName("FileMenu/RecentMenu");
    mRecentMenu->menuAction()->setObjectName("FileMenu/OpenRecent");
    mClearRecent = createAction("ClearRecent", tr("Clear list"), QString(), QKeySequence(),
                                tr("Clear the recently opened projects list"));

    WorkspaceDocument& document = parent->workspaceDocument();
    // Both signals feed the recent list, so a project enters it whichever slot or other caller
    // loaded or saved it.
    connect(&document, &WorkspaceDocument::loaded, this, &FileMenu::addFilenameToRecentList);
    connect(&document, &WorkspaceDocument::saved, this, &FileMenu::addFilenameToRecentList);
    connect(mClearRecent, &QAction::triggered, this, &FileMenu::clearRecentTriggered);
    // Exit only closes the window, so it takes the same path as the window's own close button.
    connect(mExit, &QAction::triggered, parent, &QWidget::close);
    connect(mOpen, &QAction::triggered, this, &FileMenu::openTriggered);
    connect(mClear, &QAction::triggered, this, &FileMenu::closeTriggered);
    connect(mLoadModel, &QAction::triggered, this, &FileMenu::loadModelTriggered);
    connect(mSave, &QAction::triggered, this, &FileMenu::saveTriggered);
    connect(&document, &WorkspaceDocument::changed, mSave, [this](bool unsaved) {
        EntryReasons::setEnabled(mSave, unsaved ? QString() : tr("The project has no unsaved changes."));
    });
    connect(mSaveAs, &QAction::triggered, this, &FileMenu::saveAsTriggered);
    connectImports();

    addAction(mOpen);
    addMenu(mRecentMenu);
    addAction(mClear);
    addSeparator();
    addAction(mSave);
    addAction(mSaveAs);
    addSeparator();
    addAction(mLoadModel);
    addAction(mLoadFromMiravel);
    addAction(mLoadFromQVK);
    addAction(mLoadFromPSZ);
    addAction(mLoadPhotos);
    addSeparator();
    addAction(mExit);

    updateRecentProjects();
}

FileMenu::~FileMenu() = default;

QToolBar* FileMenu::createToolBar() { return makeToolBar("FilesToolBar", {mOpen, mSave}); }

// The fallback covers a missing store and a missing key. A key that is present with an empty value
// returns that empty value.
QString FileMenu::setting(const char* category, const char* key, const QString& fallback) const
{
    const VeskCore::Settings* settings = mWindow->context().settings();
    if (!settings || !settings->contains(category, key))
        return fallback;
    return QString::fromStdString(settings->getString(category, key));
}

void FileMenu::setSetting(const char* category, const char* key, const QString& value)
{
    if (VeskCore::Settings* settings = mWindow->context().settings())
        settings->setValue(category, key, value.toStdString());
}

QString FileMenu::startFolder(const char* key) const
{
    return projectStartFolder(mWindow->workspaceDocument().filePath(), mWindow->context().settings(), key);
}

QString FileMenu::startFolder(const VeskCore::Settings* settings, const char* key)
{
    // The global qualifier picks the free function; without it this member would call itself
    // without end.
    return ::startFolder(settings, key);
}

// The extension includes its leading dot. projectFilter, saveAsTriggered and the autosave test in
// addFilenameToRecentList join it to names without adding one.
QString FileMenu::projectExtension() const
{
    return setting("Application", "WorkspaceFileFormatExtension", ".cvn");
}

QString FileMenu::projectFilter() const
{
    // With the fallback values this gives "Project File (*.cvn)".
    return QString("%1 (*%2)").arg(setting("Application", "WorkspaceFileFormatDescription", tr("Project File")),
                                   projectExtension());
}

// True means that the caller may replace the document: it was unchanged, has been saved, or its
// changes were given up. Callers must stop on false.
bool FileMenu::askToSaveChanges(WorkspaceDocument* document)
{
    if (!document->isChanged())
        return true;
    for (;;) {
        // Read again on each turn, because a save attempt may have given the document a path, and
        // the path decides which question is asked.
        const QString path = document->filePath();
        const int answer = path.isEmpty() ? mWindow->askSaveUnsavedWorkspace(mWindow)
                                          : mWindow->askSaveModifiedWorkspace(mWindow, path);
        if (answer == QMessageBox::Save || answer == QMessageBox::Yes) {
            // A save that fails or is cancelled in the Save As dialog brings the question back, so
            // the changes are not lost by going on as if they had been saved.
            if (saveTriggered())
                return true;
            continue;
        }
        // Any answer other than giving up the changes, such as Cancel or a closed box, keeps the
        // document.
        return answer == QMessageBox::Discard || answer == QMessageBox::No;
    }
}

// Asks for the file first and about unsaved changes second, so cancelling the file dialog leaves
// the current project alone and raises no further question.
void FileMenu::openTriggered()
{
    const QString folder = startFolder("OpenProject");
    const QString title = tr("Open %1 project file").arg(QCoreApplication::applicationName());
    const QString path = mWindow->context().prompts().chooseFile(title, folder, projectFilter());
    if (path.isEmpty())
        return;
    WorkspaceDocument& document = mWindow->workspaceDocument();
    if (!askToSaveChanges(&document))
        return;
    document.load(path, true);
    // The result of load is not consulted: the folder is remembered whenever the chosen file
    // exists.
    const QFileInfo info(path);
    if (info.exists())
        setSetting("Directories", "OpenProject", info.absolutePath());
}

void FileMenu::loadModelTriggered()
{
    const QString path = mWindow->context().prompts().chooseFile(tr("Select the model to load"),
                                                                 startFolder("LoadModel"), ModelLoader::fileFilter(false));
    if (path.isEmpty())
        return;
    const std::unique_ptr<ModelLoader> loader = makeModelLoader(*mWindow);
    // The render options are updated only after a model was really opened; the folder below is
    // remembered in either case.
    if (loader->openModel(path))
        loader->updateRenderOptions();
    setSetting("Directories", "LoadModel", QFileInfo(path).absolutePath());
}

void FileMenu::closeTriggered()
{
    WorkspaceDocument& document = mWindow->workspaceDocument();
    if (!askToSaveChanges(&document))
        return;
    document.cleanup();
    // Reached only after the user has saved or given up the changes, so the autosave file is no
    // longer needed for them.
    mWindow->removeAutosaveFile();
}

// Returns whether the project is now saved, which askToSaveChanges relies on. A project that has
// no path yet goes to Save As.
bool FileMenu::saveTriggered()
{
    WorkspaceDocument& document = mWindow->workspaceDocument();
    const QString path = document.filePath();
    if (path.isEmpty())
        return saveAsTriggered();
    return document.save(path, true, true).ok;
}

bool FileMenu::saveAsTriggered()
{
    const QString folder = startFolder("SaveProject");
    SaveProjectDialog dialog(mWindow, folder, projectFilter());
    const VeskCore::Settings* settings = mWindow->context().settings();
    // Without a store or a stored choice the box starts unticked; contains is tested first so that
    // getBool is not asked for a missing key.
    dialog.saveImagesAsPathsBox()->setChecked(settings && settings->contains("Application", "SaveImagesAsPaths") &&
                                          settings->getBool("Application", "SaveImagesAsPaths"));
    // False here also tells askToSaveChanges that nothing was saved.
    if (!DialogRunner::run(mWindow->context(), dialog))
        return false;
    QString name = dialog.chosenFile();
    if (name.isEmpty())
        return false;
    const QString extension = projectExtension();
    // The suffix is what follows the last dot, compared in lower case. With the extension .cvn,
    // "house" becomes "house.cvn", "house.v2" becomes "house.v2.cvn", and "house.CVN" stays as
    // typed.
    if ("." + QFileInfo(name).suffix().toLower() != extension)
        name += extension;
    // The folder and the option are stored before the save, so they are kept even when it fails.
    const QFileInfo info(name);
    if (info.absoluteDir().exists())
        setSetting("Directories", "SaveProject", info.absolutePath());
    rememberDialogFolder(mWindow->context().settings(), info.absoluteFilePath());
    if (VeskCore::Settings* store = mWindow->context().settings())
        store->setValue("Application", "SaveImagesAsPaths", dialog.saveImagesAsPathsBox()->isChecked());
    return mWindow->workspaceDocument().save(name, true, true).ok;
}

QStringList FileMenu::recentProjects() const
{
    auto* settings = mWindow->context().settingsStore();
    if (!settings)
        return {};
    QStringList list = settings->getStringList("Application", "RecentlyOpenedProjects");
    // Drops empty entries, so indices into the result count real paths only. Those are the indices
    // that openRecentTriggered receives.
    list.removeAll(QString());
    return list;
}

void FileMenu::storeRecentProjects(const QStringList& list)
{
    if (auto* settings = mWindow->context().settingsStore())
        settings->setStringList("Application", "RecentlyOpenedProjects", list);
}

void FileMenu::addFilenameToRecentList(const QString& path)
{
    // Loading or saving the autosave file must not list it as a project. The test looks at the
    // file name alone, in whatever folder it lies.
    if (path.isEmpty() || QFileInfo(path).fileName() == "autosave" + projectExtension())
        return;
    const QString key = fileKey(path);
    QStringList list = recentProjects();
    // Removing the old entry before prepending moves a known project to the front instead of
    // listing it twice. Reopening the third of 10 keeps 10 entries, while a new project makes 11
    // and the last one is dropped.
    list.erase(std::remove_if(list.begin(), list.end(), [&key](const QString& entry) { return fileKey(entry) == key; }),
               list.end());
    list.prepend(key);
    while (list.size() > maxRecentProjects)
        list.removeLast();
    storeRecentProjects(list);
    if (auto* settings = mWindow->context().settingsStore())
        settings->save();
    updateRecentProjects();
}

// Rebuilds the submenu and the jump list together from one pruned list, so both offer the same
// projects in the same order.
void FileMenu::updateRecentProjects()
{
    const QStringList arguments = QCoreApplication::arguments();
    const QString program = arguments.isEmpty() ? QString() : arguments.first();
    mJumpList->resetTasks();

    // Later: the entry being chosen may be the one that led here.
    for (QAction* entry : mRecentMenu->actions()) {
        // The Clear list entry is taken out but not deleted, because it is created once and added
        // again below the new entries.
        mRecentMenu->removeAction(entry);
        if (entry != mClearRecent)
            entry->deleteLater();
    }

    QStringList list = recentProjects();
    list.erase(std::remove_if(list.begin(), list.end(), [](const QString& entry) { return !QFileInfo::exists(entry); }),
               list.end());
    // Stored before the entries are made: each entry carries only its index, and
    // openRecentTriggered looks that index up in the stored list. Left unpruned, the two would
    // disagree after a missing file.
    storeRecentProjects(list);

    for (int i = 0; i < list.size(); ++i) {
        QString text = list[i];
        // A single ampersand would be read as a mnemonic mark, so "R&D.cvn" is shown from
        // "R&&D.cvn". The replacement changes the copy in text; the jump list below gets the real
        // path.
        QAction* entry = mRecentMenu->addAction(text.replace('&', "&&"));
        entry->setObjectName(QString("FileMenu/Recent%1").arg(i));
        connect(entry, &QAction::triggered, this, [this, i] { openRecentTriggered(i); });
        // The task starts this program again with the project path as its argument.
        mJumpList->addTask(tr("Open project `%1`").arg(QFileInfo(list[i]).baseName()), program, {list[i]});
    }
    mRecentMenu->addSeparator();
    mRecentMenu->addAction(mClearRecent);
    EntryReasons::setEnabled(mClearRecent, list.isEmpty() ? tr("No project has been opened or saved yet.") : QString());
}

void FileMenu::openRecentTriggered(int index)
{
    // This copy is taken before the question about unsaved changes. Saving there can move the
    // current project to the front of the stored list, and the index would then name another
    // project.
    const QStringList list = recentProjects();
    if (index < 0 || index >= list.size())
        return;
    WorkspaceDocument& document = mWindow->workspaceDocument();
    if (!askToSaveChanges(&document))
        return;
    const QFileInfo info(list[index]);
    // The file may have vanished since the menu was built; the current project then stays open.
    if (!info.exists())
        return;
    document.load(list[index], true);
    setSetting("Directories", "OpenProject", info.absolutePath());
}

void FileMenu::clearRecentTriggered()
{
    storeRecentProjects({});
    mJumpList->clear();
    mJumpList->resetTasks();
    // With the list now empty, this removes the project entries and disables Clear list with its
    // reason.
    updateRecentProjects();
}
