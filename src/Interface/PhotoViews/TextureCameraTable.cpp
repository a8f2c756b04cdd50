/*
 * Keeps a list of camera names and shows it as table rows, where row i displays mCameraNames[i].
 * Adding, removing and clearing change the list first and then call rebuild(), which recreates the
 * rows from it. The context menu's actions work on the selected row and find their camera through
 * its name, so no row holds a camera itself.
 */
#include "Interface/PhotoViews/TextureCameraTable.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/CameraPropertiesDialog.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

QTableWidgetItem* textureCameraItem(const QIcon& icon, const QString& name)
{
    auto* item = new QTableWidgetItem(icon, name);
    // Names are read back from the cell text when a row is removed, so an edited cell would no
    // longer match its entry in mCameraNames.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QIcon textureCameraIcon(const WorkspaceCameraPtr& camera) { return QIcon(QPixmap::fromImage(camera->thumbnail())); }

} // namespace

TextureCameraTable::TextureCameraTable(WorkspaceDocument& document, QWidget* parent)
    : QTableWidget(parent), mDocument(document)
{
    setObjectName("TextureCameraTable");
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

// Fills names and rows in the same pass, so their indexes agree without a rebuild. Whatever was
// listed before is dropped.
void TextureCameraTable::showAllCameras()
{
    const QVector<WorkspaceCameraPtr> cameras = mDocument.getCameras(false);
    mCameraNames.clear();
    setRowCount(cameras.size());
    setColumnCount(1);
    for (int row = 0; row < cameras.size(); ++row) {
        const QString name = QString::fromStdString(cameras[row]->getName());
        setItem(row, 0, textureCameraItem(textureCameraIcon(cameras[row]), name));
        mCameraNames.append(name);
    }
    resizeColumnsToContents();
}

void TextureCameraTable::addCamera(const QString& name)
{
    if (mCameraNames.contains(name))
        return;
    mCameraNames.append(name);
    rebuild();
}

void TextureCameraTable::clearCameras()
{
    mCameraNames.clear();
    rebuild();
}

// Fetches the document's cameras afresh on each call, so thumbnails are current. The search is
// linear per name, and the first camera with that name supplies the icon.
void TextureCameraTable::rebuild()
{
    // Deletes the old items but keeps the table's dimensions, hence the explicit counts that
    // follow. Item pointers taken earlier are dangling from here on.
    clear();
    setRowCount(mCameraNames.size());
    setColumnCount(1);
    const QVector<WorkspaceCameraPtr> cameras = mDocument.getCameras(false);
    for (int row = 0; row < mCameraNames.size(); ++row) {
        QIcon icon;
        for (const WorkspaceCameraPtr& camera : cameras)
            if (QString::fromStdString(camera->getName()) == mCameraNames[row]) {
                icon = textureCameraIcon(camera);
                break;
            }
        setItem(row, 0, textureCameraItem(icon, mCameraNames[row]));
    }
}

std::unique_ptr<QMenu> TextureCameraTable::createContextMenu(const QPoint& point)
{
    // The point merely decides whether there is a menu; the handlers look at the selection when
    // they are triggered.
    if (!itemAt(point))
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QAction* remove = menu->addAction(tr("Remove"));
    remove->setObjectName("TextureCameraTable/Remove");
    connect(remove, &QAction::triggered, this, &TextureCameraTable::removeSelectedCamera);
    menu->addSeparator();
    QAction* info = menu->addAction(tr("Info"));
    info->setObjectName("TextureCameraTable/Info");
    connect(info, &QAction::triggered, this, &TextureCameraTable::showCameraInfo);
    return menu;
}

void TextureCameraTable::contextMenuEvent(QContextMenuEvent* event)
{
    // itemAt() expects viewport coordinates, while exec() wants global ones. The menu lives until
    // exec() returns.
    if (const std::unique_ptr<QMenu> menu = createContextMenu(viewport()->mapFromGlobal(event->globalPos())))
        menu->exec(event->globalPos());
}

void TextureCameraTable::removeSelectedCamera()
{
    bool removed = false;
    for (const QTableWidgetItem* selected : selectedItems()) {
        if (selected->column() != 0)
            continue;
        // Looks up by text, not by row, and drops the first match; a name that is not in the list
        // is left alone.
        const int at = mCameraNames.indexOf(selected->text());
        if (at >= 0) {
            mCameraNames.remove(at);
            removed = true;
        }
    }
    if (!removed)
        return;
    // Waits until the loop is over, because rebuilding deletes the items that selectedItems()
    // returned.
    rebuild();
    emit cameraRemoved();
}

void TextureCameraTable::showCameraInfo()
{
    const QList<QTableWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    const int row = selected.first()->row();
    if (row < 0 || row >= mCameraNames.size())
        return;
    const std::string name = mCameraNames[row].toStdString();
    // When the document no longer has a camera of that name, the loop ends without opening a
    // dialog.
    for (const WorkspaceCameraPtr& camera : mDocument.getCameras(false))
        if (camera->getName() == name) {
            CameraPropertiesDialog dialog(mDocument);
            dialog.setCamera(camera);
            DialogRunner::run(mDocument.context(), dialog);
            return;
        }
}
