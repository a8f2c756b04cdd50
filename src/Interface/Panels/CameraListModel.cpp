/*
 * Supplies the camera rows' text, thumbnail and checkability on top of ElementListModel.
 * Thumbnails are made when a row is added or rotated and kept in a map by object address, so
 * painting a row is just a lookup.
 */
#include "Interface/Panels/CameraListModel.h"

#include <QImage>

#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

// Virtual calls made while the base constructor runs cannot reach this class's rowAdded, so rows
// that already exist get their thumbnails here.
CameraListModel::CameraListModel(WorkspaceDocument* document, ElementVisibility* visibility, QObject* parent)
    : ElementListModel(WorkspaceObject::Camera, document, visibility, parent)
{
    for (int row = 0; row < rowCount(); ++row)
        rowAdded(element(index(row)));
}

CameraListModel::~CameraListModel() = default;

WorkspaceCamera* CameraListModel::camera(const QModelIndex& index) const
{
    const WorkspaceObject e = element(index);
    return e.isCamera() ? e.toCamera().get() : nullptr;
}

// A camera without an engine object counts as not oriented.
bool CameraListModel::isOriented(const WorkspaceCamera& camera)
{
    const auto engine = camera.getCamera();
    return engine && engine->isOriented();
}

QPixmap CameraListModel::thumbnailOf(const WorkspaceCamera& camera, bool grey)
{
    const QImage& thumbnail = camera.thumbnail();
    if (thumbnail.isNull())
        return QPixmap();
    // The width follows the aspect ratio: 600 x 400 becomes 90 x 60.
    const QImage scaled = thumbnail.scaledToHeight(60, Qt::FastTransformation);
    if (!grey)
        return QPixmap::fromImage(scaled);
    QImage converted(scaled.width(), scaled.height(), QImage::Format_ARGB32);
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x) {
            const QRgb c = scaled.pixel(x, y);
            // The weights sum to 32 and the shift divides by 32, so white stays 255. For (200,
            // 100, 50) the sum is 4050 and the level 126.
            const int level = (11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) >> 5;
            converted.setPixel(x, y, qRgba(level, level, level, 255));
        }
    return QPixmap::fromImage(converted);
}

QVariant CameraListModel::elementData(const WorkspaceObject& element, int role) const
{
    const WorkspaceCamera& c = *element.toCamera();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return isOriented(c) ? nameOf(element) : QString("%1 (N/O)").arg(nameOf(element));
    case Qt::DecorationRole:
        return mThumbnails.value(element.getObject().get());
    default:
        return QVariant();
    }
}

bool CameraListModel::isCheckable(const WorkspaceObject& element) const { return isOriented(*element.toCamera()); }

void CameraListModel::rowAdded(const WorkspaceObject& element)
{
    const WorkspaceCamera& c = *element.toCamera();
    mThumbnails.insert(element.getObject().get(), thumbnailOf(c, !isOriented(c)));
}

// The key is a bare address, so a leftover entry could pass to a later object created at the same
// place.
void CameraListModel::rowRemoved(const WorkspaceObject& element) { mThumbnails.remove(element.getObject().get()); }

void CameraListModel::rowChanged(const WorkspaceObject& element, int what)
{
    // A turned photo gets a new thumbnail, in colour whatever its state.
    if (what == static_cast<int>(WorkspaceDocument::ElementChange::Rotated) &&
        mThumbnails.contains(element.getObject().get()))
        mThumbnails.insert(element.getObject().get(), thumbnailOf(*element.toCamera(), false));
}
