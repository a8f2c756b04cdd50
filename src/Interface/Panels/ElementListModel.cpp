/*
 * Keeps one row per element of a single kind and follows the document through its signals. The
 * constructor takes a snapshot with elementsOf and then connects; after that each handler drops
 * elements of another kind, finds the row by object address with rowOf and sends the matching
 * model notification. Row contents come from the subclass through elementData, while the check
 * state is read from and written to the visibility object, so no copy of it is held here. After
 * construction mRows changes only between the begin and end calls that Qt requires around row
 * changes.
 */
#include "Interface/Panels/ElementListModel.h"

#include "Interface/Panels/ElementVisibility.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

ElementListModel::ElementListModel(int elementKind, WorkspaceDocument* document, ElementVisibility* visibility,
                                   QObject* parent)
    : QAbstractListModel(parent), mKind(elementKind), mDocument(document), mVisibility(visibility)
{
    // Without a document the list starts empty and stays empty, since nothing else fills mRows.
    if (document) {
        mRows = elementsOf(*document, mKind);
        connect(document, &WorkspaceDocument::elementAdded, this, &ElementListModel::onElementAdded);
        connect(document, &WorkspaceDocument::elementAboutToBeRemoved, this,
                &ElementListModel::onElementAboutToBeRemoved);
        connect(document, &WorkspaceDocument::elementRenamed, this,
                [this](const WorkspaceObject& element, const QString&) { onElementRenamed(element); });
        // The change kind travels on as an int because the header only forward-declares
        // WorkspaceDocument and so cannot name its nested enum.
        connect(document, &WorkspaceDocument::elementChanged, this,
                [this](const WorkspaceObject& element, WorkspaceDocument::ElementChange what) {
                    onElementChanged(element, static_cast<int>(what));
                });
    }
    if (visibility)
        connect(visibility, &ElementVisibility::visibilityChanged, this, &ElementListModel::onVisibilityChanged);
}

ElementListModel::~ElementListModel() = default;

// An unknown kind gives an empty list. The order of the result matters: onElementAdded uses
// positions in it as row numbers.
QVector<WorkspaceObject> ElementListModel::elementsOf(const WorkspaceDocument& document, int elementKind)
{
    QVector<WorkspaceObject> elements;
    auto append = [&elements](const auto& list) {
        for (const auto& element : list)
            elements.append(WorkspaceObject(element));
    };
    switch (elementKind) {
    case WorkspaceObject::Camera:
        append(document.getCameras(true));
        break;
    case WorkspaceObject::PointCloud:
        append(document.pointClouds());
        break;
    case WorkspaceObject::StereoPointCloud:
        append(document.stereoPointClouds());
        break;
    case WorkspaceObject::StereoMesh:
        append(document.stereoMeshes());
        break;
    case WorkspaceObject::StereoTexturedMesh:
        append(document.stereoTexturedMeshes());
        break;
    default:
        break;
    }
    return elements;
}

// A valid parent is a row of this flat list, and rows have no children.
int ElementListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : mRows.size(); }

WorkspaceObject ElementListModel::element(const QModelIndex& index) const
{
    // The model check turns away indexes of a proxy model, whose row numbers may not match mRows.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= mRows.size())
        return WorkspaceObject();
    return mRows[index.row()];
}

QString ElementListModel::nameOf(const WorkspaceObject& element)
{
    const auto& object = element.getObject();
    return object ? QString::fromStdString(object->getName()) : QString();
}

// Compares addresses, so elements that share a name stay distinct. The search is linear and gives
// -1 when the element is not listed.
int ElementListModel::rowOf(const VeskCore::Object* element) const
{
    for (int row = 0; row < mRows.size(); ++row)
        if (mRows[row].getObject().get() == element)
            return row;
    return -1;
}

QModelIndex ElementListModel::indexOf(const VeskCore::Object* element) const
{
    const int row = rowOf(element);
    return row < 0 ? QModelIndex() : index(row);
}

QVariant ElementListModel::data(const QModelIndex& index, int role) const
{
    const WorkspaceObject e = element(index);
    if (e.isNull())
        return QVariant();
    // Handled before elementData, so a subclass is never asked for the check state. Without a
    // visibility object the box reads as unchecked.
    if (role == Qt::CheckStateRole)
        return (mVisibility && mVisibility->isVisible(e)) ? Qt::Checked : Qt::Unchecked;
    return elementData(e, role);
}

Qt::ItemFlags ElementListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}

bool ElementListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const WorkspaceObject e = element(index);
    if (e.isNull())
        return false;
    if (role != Qt::CheckStateRole)
        return QAbstractListModel::setData(index, value, role);
    // flags() offers a check box on every row, so an element that may not be checked now is
    // refused here, before anything is changed or announced.
    if (!isCheckable(e))
        return false;
    // Only Qt::Checked (2) shows the element; unchecked (0) and partially checked (1) both hide
    // it.
    const auto state = static_cast<Qt::CheckState>(value.toUInt());
    if (mVisibility)
        mVisibility->setVisible(e, state == Qt::Checked);
    // Emitted here so that the row's repaint does not depend on the visibility object announcing
    // the change.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit indexCheckStateChanged(index, state);
    return true;
}

void ElementListModel::refresh(const VeskCore::Object* element)
{
    // With no rows, the full range below would run from row 0 to row -1.
    if (mRows.isEmpty())
        return;
    if (!element) {
        emit dataChanged(index(0), index(mRows.size() - 1));
        return;
    }
    const int row = rowOf(element);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void ElementListModel::onElementAdded(const WorkspaceObject& element)
{
    // A repeated announcement is ignored, so an element never holds two rows.
    if (element.getType() != mKind || !element.getObject() || rowOf(element.getObject().get()) >= 0)
        return;
    // At the document's place for it (an undone removal goes back there).
    int row = mRows.size();
    if (mDocument) {
        // With rows A and C and the document holding A, B, C, an added B is found at 1 and goes
        // between them. An element that is not found, or is found past the end, is appended.
        const int index = elementsOf(*mDocument, mKind).indexOf(element);
        if (index >= 0 && index < row)
            row = index;
    }
    beginInsertRows(QModelIndex(), row, row);
    mRows.insert(row, element);
    // The hook runs with the element already in mRows but before views are told the insertion is
    // complete.
    rowAdded(element);
    endInsertRows();
}

void ElementListModel::onElementAboutToBeRemoved(const WorkspaceObject& element)
{
    if (element.getType() != mKind)
        return;
    const int row = rowOf(element.getObject().get());
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // The local handle keeps the element available to the hook after its row has left mRows.
    const WorkspaceObject gone = mRows.takeAt(row);
    rowRemoved(gone);
    endRemoveRows();
}

void ElementListModel::onElementRenamed(const WorkspaceObject& element)
{
    if (element.getType() == mKind)
        refresh(element.getObject().get());
}

void ElementListModel::onElementChanged(const WorkspaceObject& element, int what)
{
    if (element.getType() != mKind || rowOf(element.getObject().get()) < 0)
        return;
    // The subclass updates its own state first, so that the repaint below reads the new values.
    rowChanged(element, what);
    refresh(element.getObject().get());
}

// The signal names a kind and no element, so every row is repainted; Null counts as a match for
// any kind.
void ElementListModel::onVisibilityChanged(int elementKind)
{
    if (elementKind == mKind || elementKind == WorkspaceObject::Null)
        refresh(nullptr);
}

QColor ElementListModel::unstructuredTextColour() { return QColor(140, 140, 150); }
