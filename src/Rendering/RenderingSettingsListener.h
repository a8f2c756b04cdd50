#pragma once
// Applies later changes of the Rendering settings to the 3-D view: one
// slot per key, connected to the key's value watcher through the render
// document's settings subscriber, converting the new value and handing it
// to the document. The initial values are applied where the objects are
// made. GUI thread only.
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
    RenderingSettingsListener(RenderDocument* document, const RenderDocument::SettingsSubscriber& subscribe,
                              QObject* parent = nullptr);

    // The full keys followed, in connection order.
    static QStringList keys();
    // A colour value or its text ("#FF0000") with alpha 1; black when it
    // names no colour.
    static Ogre::ColourValue colourOf(const QVariant& value);

protected slots:
    void showGridChanged(QVariant value);
    void gridColorChanged(QVariant value);
    void cameraTopSpeedChanged(QVariant value);
    void cameraZoomSpeedChanged(QVariant value);
    void viewportBackgroundColorChanged(QVariant value);
    void pointCloudPointSizeChanged(QVariant value);
    void stereoPointCloudPointSizeChanged(QVariant value);
    void cameraPyramidColorChanged(QVariant value);
    void cameraPyramidAlphaChanged(QVariant value);
    void cameraPyramidScaleChanged(QVariant value);
    void bbColorChanged(QVariant value);
    void bbBorderChanged(QVariant value);
    void controlPointsColorChanged(QVariant value);
    void unstructuredControlPointsColorChanged(QVariant value);
    void controlPointsSizeChanged(QVariant value);
    void controlPointsTextColorChanged(QVariant value);
    void controlPointsTextSizeChanged(QVariant value);
    void controlDistancesColorChanged(QVariant value);
    void controlDistancesTextColorChanged(QVariant value);
    void controlDistancesTextSizeChanged(QVariant value);
    void changeRefSysOverlayVisible(QVariant value);
    void changeRefSysPosition(QVariant value);
    void lineWidthChanged(QVariant value);
    void ghostsAlphaChanged(QVariant value);
    void maxNumberOfPointsChanged(QVariant value);
    void keyPointsColorChanged(QVariant value);
    void keyPointsSizeChanged(QVariant value);

private:
    RenderDocument* mDocument;
};
