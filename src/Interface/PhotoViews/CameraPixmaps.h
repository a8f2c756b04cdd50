#pragma once
// The photo of a camera as a pixmap, shared through the application-wide
// pixmap cache: every scene of the same photo, in any view, gets the one
// pixmap, and the photo is prepared once while the cache holds it.
#include <QPixmap>
#include <QString>

#include "Workspace/WorkspaceCamera.h"

class CameraPixmaps {
public:
    // The photo as taken (not undistorted) at full size; null without a
    // camera or when the camera cannot make its picture.
    static QPixmap pixmap(const WorkspaceCameraPtr& camera);
    // The cache key: the camera's name, its photo's path and the file's size
    // and modification time, so that another project's camera of the same
    // name, or a replaced photo, never shows a stale picture.
    static QString cacheKey(const WorkspaceCameraPtr& camera);
};
