#pragma once
// Applies later changes of the Rendering settings to the 3-D view: one
// handler per key, subscribed through the render document's settings
// subscriber, converting the new value and handing it to the document,
// which then draws a frame. The initial values are applied where the
// objects are made. GUI thread only.
#include <QObject>
#include <QVariant>

#include "Rendering/RenderDocument/RenderDocument.h"

namespace Ogre {
class ColourValue;
}

class RenderingSettingsListener : public QObject {
    Q_OBJECT
public:
    // Connects every key it follows; the document must outlive it.
    RenderingSettingsListener(RenderDocument* document, const SettingsSubscriber& subscribe,
                              QObject* parent = nullptr);

    // The full keys followed, in connection order.
    static QStringList keys();
    // A colour value or its text ("#FF0000") with alpha 1; black when it
    // names no colour.
    static Ogre::ColourValue colourOf(const QVariant& value);

private:
    using Handler = void (RenderingSettingsListener::*)(const QVariant& value);
    struct FollowedKey {
        const char* key;
        Handler apply;
    };
    // The keys of the Rendering group and their handlers, in connection
    // order.
    static const FollowedKey kFollowedKeys[];

    void showGridChanged(const QVariant& value);
    void gridColorChanged(const QVariant& value);
    void cameraTopSpeedChanged(const QVariant& value);
    void cameraZoomSpeedChanged(const QVariant& value);
    void viewportBackgroundColorChanged(const QVariant& value);
    void pointCloudPointSizeChanged(const QVariant& value);
    void stereoPointCloudPointSizeChanged(const QVariant& value);
    void cameraPyramidColorChanged(const QVariant& value);
    void cameraPyramidAlphaChanged(const QVariant& value);
    void cameraPyramidScaleChanged(const QVariant& value);
    void bbColorChanged(const QVariant& value);
    void bbBorderChanged(const QVariant& value);
    void controlPointsColorChanged(const QVariant& value);
    void unstructuredControlPointsColorChanged(const QVariant& value);
    void controlPointsSizeChanged(const QVariant& value);
    void controlPointsTextColorChanged(const QVariant& value);
    void controlPointsTextSizeChanged(const QVariant& value);
    void controlDistancesColorChanged(const QVariant& value);
    void controlDistancesTextColorChanged(const QVariant& value);
    void controlDistancesTextSizeChanged(const QVariant& value);
    void changeRefSysOverlayVisible(const QVariant& value);
    void changeRefSysPosition(const QVariant& value);
    void lineWidthChanged(const QVariant& value);
    void ghostsAlphaChanged(const QVariant& value);
    void maxNumberOfPointsChanged(const QVariant& value);
    void keyPointsColorChanged(const QVariant& value);
    void keyPointsSizeChanged(const QVariant& value);

    RenderDocument* mDocument;
};
