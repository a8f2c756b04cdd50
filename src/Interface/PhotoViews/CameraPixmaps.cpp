#include "Interface/PhotoViews/CameraPixmaps.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QPixmapCache>

QString CameraPixmaps::cacheKey(const WorkspaceCameraPtr& camera)
{
    if (!camera)
        return QString();
    QString key = QString::fromStdString(camera->getName());
    if (const auto engine = camera->getCamera()) {
        const QString path = QString::fromStdString(engine->getImagePath());
        const QFileInfo file(path);
        key += QString("\n%1\n%2\n%3")
                   .arg(path)
                   .arg(file.size())
                   .arg(file.lastModified().toMSecsSinceEpoch());
    }
    return key;
}

QPixmap CameraPixmaps::pixmap(const WorkspaceCameraPtr& camera)
{
    if (!camera)
        return QPixmap();
    const QString key = cacheKey(camera);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const QImage image = camera->createThumbnail(false);
    if (image.isNull())
        return QPixmap();
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
