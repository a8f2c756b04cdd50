/*
 * Shows the project files of one folder as a tree: a folder row, a row per file and, once known,
 * the file's elements in groups. The document's saved and loaded signals choose the folder, fill
 * the open project's row and mark it as current; a file watcher adds and removes rows as files
 * come and go. mProjectItems maps a normalised path to its row and must stay in step with the
 * model, which owns the rows. Names come either from the open document or, on "Update", from a
 * separate read of the file, and both ways end in fillProjectItem.
 */
#include "Interface/Panels/WorkspaceNavigatorWidget.h"

#include <fstream>
#include <memory>

#include <QAction>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>

#include "Interface/Common/JobRunner.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// Resources of a static library are registered by hand, outside any namespace.
static void initNavigatorPanelIcons() { Q_INIT_RESOURCE(PanelIcons); }

namespace {

// The groups of a project row, in their order.
enum NavigatorGroup {
    CamerasGroup,
    PointCloudsGroup,
    StereoPointCloudsGroup,
    StereoMeshesGroup,
    StereoTexturedMeshesGroup,
    DrawingElementsGroup,
    ControlPointsGroup,
    ControlDistancesGroup,
    // Stays last: its value, 8, sizes the name lists and the table of group titles and bounds the
    // loop over them.
    NavigatorGroupCount
};

// Works for any list of pointers to named elements. Null entries are skipped, so the result can be
// shorter than the list.
template <class List>
QStringList navigatorNames(const List& elements)
{
    QStringList names;
    for (const auto& element : elements)
        if (element)
            names << QString::fromStdString(element->getName());
    return names;
}

} // namespace

// The element names of one project, one list per group, indexed by NavigatorGroup. It keeps
// fillProjectItem independent of where the names were read.
struct WorkspaceNavigatorWidget::Contents {
    QStringList names[NavigatorGroupCount];
};

WorkspaceNavigatorWidget::WorkspaceNavigatorWidget(const InterfaceServices& services, QWidget* parent)
    : QWidget(parent), mServices(services)
{
    initNavigatorPanelIcons();
    setObjectName("WorkspaceNavigatorWidget");
    mTree = new QTreeView(this);
    mModel = new QStandardItemModel(this);
    mRootItem = mModel->invisibleRootItem();
    mWatcher = new QFileSystemWatcher(this);
    mTree->setHeaderHidden(true);
    // With this policy the tree emits customContextMenuRequested instead of handling the menu
    // itself.
    mTree->setContextMenuPolicy(Qt::CustomContextMenu);
    mTree->setModel(mModel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mTree);

    // The tree stays empty until the first saved or loaded signal; the constructor itself lists no
    // folder.
    connect(mWatcher, &QFileSystemWatcher::fileChanged, this, &WorkspaceNavigatorWidget::onFileChanged);
    connect(mWatcher, &QFileSystemWatcher::directoryChanged, this, &WorkspaceNavigatorWidget::onDirectoryChanged);
    connect(&document(), &WorkspaceDocument::saved, this, &WorkspaceNavigatorWidget::onWorkspaceSaved);
    connect(&document(), &WorkspaceDocument::loaded, this, &WorkspaceNavigatorWidget::onWorkspaceLoaded);
    connect(mTree, &QWidget::customContextMenuRequested, this,
            &WorkspaceNavigatorWidget::onTreeContextMenuRequested);
}

WorkspaceNavigatorWidget::~WorkspaceNavigatorWidget() = default;

// The key under which a file's row is stored. Relative and untidy paths come out alike, so
// "/work/a/../site.cvn" and "/work/site.cvn" find the same row. Symbolic links are not resolved.
QString WorkspaceNavigatorWidget::itemKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Tests the text after the last dot for the lower-case letters anywhere in it: "site.cvn" and
// "site.cvnx" pass, "site.CVN" and "cvn.txt" do not.
bool WorkspaceNavigatorWidget::isProjectFile(const QFileInfo& info)
{
    return info.suffix().contains(QLatin1String("cvn"), Qt::CaseSensitive);
}

QList<QFileInfo> WorkspaceNavigatorWidget::listProjectFiles() const
{
    QList<QFileInfo> files;
    const QFileInfoList entries =
        mDirectory.entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : entries)
        if (isProjectFile(info))
            files << info;
    return files;
}

// Makes a row with its path but no contents. ContentsPendingRole stays true until fillProjectItem
// has added the groups, so listing a folder opens none of its files.
QStandardItem* WorkspaceNavigatorWidget::makeProjectItem(const QFileInfo& info) const
{
    auto* item = new QStandardItem(info.completeBaseName());
    item->setEditable(false);
    item->setData(info.absoluteFilePath(), ProjectFilePathRole);
    item->setData(true, ContentsPendingRole);
    return item;
}

// Moves the navigator to another folder. Old watches go first, so that later signals concern this
// folder alone, and the tree is then built from nothing.
void WorkspaceNavigatorWidget::setRootDirectory(const QDir& folder)
{
    // Qt warns when removePaths gets an empty list, hence the tests.
    if (!mWatcher->files().isEmpty())
        mWatcher->removePaths(mWatcher->files());
    if (!mWatcher->directories().isEmpty())
        mWatcher->removePaths(mWatcher->directories());
    mWatcher->addPath(folder.absolutePath());
    mModel->clear();
    // clear() deletes all items and gives the model a new root. The root must be fetched again,
    // and the folder item and the map, which point to deleted rows, are reset before populate.
    mRootItem = mModel->invisibleRootItem();
    mFolderItem = nullptr;
    mDirectory = folder;
    mProjectItems.clear();
    populate();
}

// Expects mDirectory to be set and mProjectItems to be empty. Each project file gets a row, a map
// entry and a watch of its own; the watch is what later reports its removal to onFileChanged.
void WorkspaceNavigatorWidget::populate()
{
    mRootItem->removeRows(0, mRootItem->rowCount());
    mFolderItem = new QStandardItem(mDirectory.absolutePath());
    mFolderItem->setEditable(false);
    mRootItem->appendRow(mFolderItem);
    for (const QFileInfo& info : listProjectFiles()) {
        QStandardItem* item = makeProjectItem(info);
        mProjectItems.insert(itemKey(info.absoluteFilePath()), item);
        mWatcher->addPath(info.absoluteFilePath());
        mFolderItem->appendRow(item);
    }
}

// Adds rows for files that are new in the folder. Known files are passed over, so their contents
// and labels survive; rows of deleted files are taken out by onFileChanged.
void WorkspaceNavigatorWidget::onDirectoryChanged(const QString& path)
{
    if (!QFileInfo::exists(path) || !mFolderItem)
        return;
    for (const QFileInfo& info : listProjectFiles()) {
        const QString key = itemKey(info.absoluteFilePath());
        if (mProjectItems.contains(key))
            continue;
        QStandardItem* item = makeProjectItem(info);
        mProjectItems.insert(key, item);
        mWatcher->addPath(info.absoluteFilePath());
        mFolderItem->appendRow(item);
    }
}

void WorkspaceNavigatorWidget::onFileChanged(const QString& path)
{
    const QString key = itemKey(path);
    QStandardItem* item = mProjectItems.value(key, nullptr);
    if (!item)
        return;
    // A change signal also comes for a deleted or renamed file, so the file's existence decides
    // between keeping the row and removing it.
    if (QFileInfo::exists(path)) {
        // The file was written again (its contents are not re-read). A file
        // replaced by rename leaves the watcher, which followed the old file:
        // watch the one now under the name.
        if (mWatcher->files().contains(path))
            mWatcher->removePath(path);
        mWatcher->addPath(path);
        return;
    }
    // The map entry goes first, because removeRow deletes the item and the map would otherwise
    // keep a dangling pointer.
    mProjectItems.remove(key);
    if (mFolderItem)
        for (int row = 0; row < mFolderItem->rowCount(); ++row)
            if (mFolderItem->child(row) == item) {
                mFolderItem->removeRow(row);
                break;
            }
}

// A save can give the project a new name or folder, so it takes the same path as a load. An empty
// path names no file and is ignored.
void WorkspaceNavigatorWidget::onWorkspaceSaved(const QString& path)
{
    if (!path.isEmpty())
        onWorkspaceLoaded(path);
}

void WorkspaceNavigatorWidget::onWorkspaceLoaded(const QString& path)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    // True the first time and whenever the project lies in another folder. Within the same folder
    // the tree is kept, with the contents already filled in.
    if (!mFolderItem || folder != mDirectory)
        setRootDirectory(folder);
    const QString currentKey = itemKey(path);
    QStandardItem* item = mProjectItems.value(currentKey, nullptr);
    // Happens, for example, when the file's suffix does not pass isProjectFile. The labels then
    // stay unchanged.
    if (!item) {
        VeskCore::logLine("WorkspaceNavigator: no root found for ", path.toStdString());
        return;
    }
    // The open document already holds the names, so the file is not read. Once filled, the row
    // keeps its groups on later saves and loads; "Update" reads them anew from the file.
    if (item->data(ContentsPendingRole).toBool()) {
        Contents contents;
        contents.names[CamerasGroup] = navigatorNames(document().getCameras(false));
        contents.names[PointCloudsGroup] = navigatorNames(document().pointClouds());
        contents.names[StereoPointCloudsGroup] = navigatorNames(getStereoPointClouds(document(), true));
        contents.names[StereoMeshesGroup] = navigatorNames(getStereoMeshes(document(), true));
        contents.names[StereoTexturedMeshesGroup] = navigatorNames(document().stereoTexturedMeshes());
        contents.names[DrawingElementsGroup] = navigatorNames(document().drawingElements());
        contents.names[ControlPointsGroup] = navigatorNames(document().controlPoints());
        contents.names[ControlDistancesGroup] = navigatorNames(document().distances());
        fillProjectItem(item, contents, document().filePath());
    }
    // All labels are set again, not just the new one, so that the previously open project loses
    // its mark. After a change from site.cvn to roof.cvn the rows read "site" and "roof
    // (current)".
    for (auto each = mProjectItems.constBegin(); each != mProjectItems.constEnd(); ++each) {
        const QString base = QFileInfo(each.key()).baseName();
        each.value()->setText(each.key() == currentKey ? tr("%1 (current)").arg(base) : base);
    }
}

// Appends the groups to the row and clears its pending mark. It does not remove old groups, so the
// row must have no children yet. Empty groups are shown too.
void WorkspaceNavigatorWidget::fillProjectItem(QStandardItem* item, const Contents& contents,
                                               const QString& filePath) const
{
    struct Group {
        const char* text;
        const char* icon;
    };
    // Read by group number, so the entries must keep the order of NavigatorGroup. QT_TR_NOOP only
    // marks the titles for translation; tr() below translates them when the row is built.
    static const Group groups[NavigatorGroupCount] = {
        {QT_TR_NOOP("Cameras"), ":/Icons/CameraList.png"},
        {QT_TR_NOOP("Point Clouds"), ":/Icons/PointCloudList.png"},
        {QT_TR_NOOP("Stereo Point Clouds"), ":/Icons/DensePointCloudList.png"},
        {QT_TR_NOOP("Stereo Meshes"), ":/Icons/MeshesList.png"},
        {QT_TR_NOOP("Stereo Textured Meshes"), ":/Icons/TexturedMeshesList.png"},
        {QT_TR_NOOP("Drawing Elements"), ":/Icons/DrawingElementList.png"},
        {QT_TR_NOOP("Control Points"), ":/Icons/StopAnimation.png"},
        {QT_TR_NOOP("Control Distances"), ":/Icons/StopAnimation.png"},
    };
    QList<QStandardItem*> rows;
    for (int group = 0; group < NavigatorGroupCount; ++group) {
        auto* groupItem = new QStandardItem(QIcon(groups[group].icon), tr(groups[group].text));
        groupItem->setEditable(false);
        for (const QString& name : contents.names[group]) {
            auto* element = new QStandardItem(name);
            element->setEditable(false);
            groupItem->appendRow(element);
        }
        rows << groupItem;
    }
    item->setData(QFileInfo(filePath).absoluteFilePath(), ProjectFilePathRole);
    item->setData(false, ContentsPendingRole);
    for (QStandardItem* row : rows)
        item->appendRow(row);
}

void WorkspaceNavigatorWidget::onTreeContextMenuRequested(const QPoint& position)
{
    // The current row decides which project is meant; the position only places the menu. The
    // folder, group and element rows carry no path and so get no menu.
    const QModelIndex index = mTree->currentIndex();
    const QString path = mModel->itemData(index).value(ProjectFilePathRole).toString();
    if (path.isEmpty())
        return;
    QMenu menu;
    QAction* load = menu.addAction(tr("Load"));
    load->setObjectName("WorkspaceNavigatorWidget/Load");
    QAction* update = menu.addAction(tr("Update"));
    update->setObjectName("WorkspaceNavigatorWidget/Update");
    // Runs until the user chooses or dismisses the menu. Dismissal gives null, which matches
    // neither action.
    QAction* chosen = menu.exec(mTree->viewport()->mapToGlobal(position));
    if (chosen == load)
        loadProject(path);
    else if (chosen == update)
        updateProjectItem(path);
}

void WorkspaceNavigatorWidget::loadProject(const QString& path)
{
    // The open project's changes are not dropped unasked: the shell's save
    // question comes first, as for every other way of opening a file.
    if (!mServices.askToSaveChanges())
        return;
    // The tree is not changed here; the document's loaded signal leads to onWorkspaceLoaded.
    document().load(path, true);
}

// Reads a project file apart from the open document and replaces the names under its row. The row
// is touched only after a successful read, so a failure leaves the old contents in place.
void WorkspaceNavigatorWidget::updateProjectItem(const QString& path)
{
    const ApplicationContext& context = document().context();

    // The file's embedded photographs go to a folder of this read, not to
    // the open project's temporary folder, where they would replace the
    // open project's photographs of the same name.
    QTemporaryDir photos(QDir(QString::fromStdString(context.tempPath())).filePath("navigator-XXXXXX"));
    // Settings for this read alone, with the temporary path pointing to the new folder. Folder,
    // settings and context are declared before the loader and so outlive it; the folder is deleted
    // with its contents at the end of the method.
    VeskCore::SettingsXml readSettings;
    readSettings.setValue("Workspace", "TempPath", QDir(photos.path()).absolutePath().toStdString() + "/");
    const ApplicationContext readContext(&readSettings, &context.progress());
    bool result = false;
    std::unique_ptr<WorkspaceAsyncLoader> loader;
    // Without a temporary folder nothing is read: result stays false and the error box below
    // appears.
    if (photos.isValid()) {
        loader = std::make_unique<WorkspaceAsyncLoader>(path, false, readContext);
        WorkspaceAsyncLoader* reader = loader.get();
        const auto read = JobRunner(mServices, tr("Updating workspace...")).wait([reader] {
            std::ifstream* opened = nullptr;
            // The stream goes whatever the read does.
            struct Close {
                // A reference to the pointer, not a copy: it is still null when the guard is made,
                // and load sets it afterwards. Deleting a null pointer does nothing, so a read
                // that opened no stream is covered.
                std::ifstream*& stream;
                ~Close() { delete stream; }
            } close{opened};
            return reader->load(opened);
        });
        // A job that ended without a value counts as a failed read.
        result = read.value.value_or(false);
    }
    // The loader can be null here, but only with result false, so it is not followed then. The
    // serializer is a plain pointer obtained from the loader, which stays in scope until the names
    // are taken.
    WorkspaceSerializer* file = result ? loader->serializer() : nullptr;
    if (!file) {
        context.prompts().showBox(UserPrompts::Box::Error, tr("Failed to load the selected workspace"));
        return;
    }
    // The row may have gone during the read (another folder shown).
    if (QStandardItem* item = mProjectItems.value(itemKey(path), nullptr)) {
        Contents contents;
        contents.names[CamerasGroup] = navigatorNames(file->cameras());
        contents.names[PointCloudsGroup] = navigatorNames(file->pointClouds());
        contents.names[StereoPointCloudsGroup] = navigatorNames(file->stereoPointClouds());
        contents.names[StereoMeshesGroup] = navigatorNames(file->stereoMeshes());
        contents.names[StereoTexturedMeshesGroup] = navigatorNames(file->stereoTexturedMeshes());
        contents.names[DrawingElementsGroup] = navigatorNames(file->drawingElements());
        contents.names[ControlPointsGroup] = navigatorNames(file->controlPoints());
        contents.names[ControlDistancesGroup] = navigatorNames(file->distances());
        // The old groups go first, since fillProjectItem only appends and a second update would
        // otherwise show each group twice.
        item->removeRows(0, item->rowCount());
        fillProjectItem(item, contents, path);
    }
}
