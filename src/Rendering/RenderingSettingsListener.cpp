#include "Rendering/RenderingSettingsListener.h"

#include <OgreColourValue.h>

#include <QColor>
#include <QStringList>

#include "Rendering/GridRenderObject.h"
#include "Rendering/KeyPointsTrackerRenderObject.h"

namespace {

struct FollowedKey {
    const char* key;
    const char* slot;
};

// Keys of the Rendering group and their slots, in connection order.
const FollowedKey kFollowedKeys[] = {
    {"Rendering/ShowGrid", SLOT(showGridChanged(QVariant))},
    {"Rendering/GridColor", SLOT(gridColorChanged(QVariant))},
    {"Rendering/CameraTopSpeed", SLOT(cameraTopSpeedChanged(QVariant))},
    {"Rendering/CameraZoomSpeed", SLOT(cameraZoomSpeedChanged(QVariant))},
    {"Rendering/ViewportBackgroundColor", SLOT(viewportBackgroundColorChanged(QVariant))},
    {"Rendering/PointCloudPointSize", SLOT(pointCloudPointSizeChanged(QVariant))},
    {"Rendering/StereoPointCloudPointSize", SLOT(stereoPointCloudPointSizeChanged(QVariant))},
    {"Rendering/ShowRefSystemOverlay", SLOT(changeRefSysOverlayVisible(QVariant))},
    {"Rendering/RefSystemOverlayPosition", SLOT(changeRefSysPosition(QVariant))},
    {"Rendering/MaxNumberOfPoints", SLOT(maxNumberOfPointsChanged(QVariant))},
    {"Rendering/KeyPointsColor", SLOT(keyPointsColorChanged(QVariant))},
    {"Rendering/KeyPointsSize", SLOT(keyPointsSizeChanged(QVariant))},
};

} // namespace

RenderingSettingsListener::RenderingSettingsListener(RenderDocument* document,
                                                     const RenderDocument::SettingsSubscriber& subscribe,
                                                     QObject* parent)
    : QObject(parent), mDocument(document)
{
    if (!subscribe)
        return;
    for (const FollowedKey& followed : kFollowedKeys)
        subscribe(QString::fromLatin1(followed.key), this, followed.slot);
}

QStringList RenderingSettingsListener::keys()
{
    QStringList keys;
    for (const FollowedKey& followed : kFollowedKeys)
        keys << QString::fromLatin1(followed.key);
    return keys;
}

Ogre::ColourValue RenderingSettingsListener::colourOf(const QVariant& value)
{
    QColor colour;
    if (value.canConvert<QColor>() && value.userType() == QMetaType::QColor)
        colour = value.value<QColor>();
    else
        colour = QColor(value.toString().trimmed());
    if (!colour.isValid())
        colour = Qt::black;
    return Ogre::ColourValue(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f);
}

void RenderingSettingsListener::showGridChanged(QVariant value)
{
    mDocument->setRenderObjectVisible(mDocument->gridRenderObject(), value.toBool());
}

void RenderingSettingsListener::gridColorChanged(QVariant value) { mDocument->setGridColor(colourOf(value)); }

void RenderingSettingsListener::cameraTopSpeedChanged(QVariant value)
{
    mDocument->setCameraTopSpeed(value.toDouble());
}

void RenderingSettingsListener::cameraZoomSpeedChanged(QVariant value)
{
    mDocument->setCameraZoomSpeed(value.toDouble());
}

void RenderingSettingsListener::viewportBackgroundColorChanged(QVariant value)
{
    mDocument->setBackgroundColour(colourOf(value));
}

void RenderingSettingsListener::pointCloudPointSizeChanged(QVariant value)
{
    mDocument->setPointCloudPointSize(value.toReal());
}

void RenderingSettingsListener::stereoPointCloudPointSizeChanged(QVariant value)
{
    mDocument->setStereoPointCloudPointSize(value.toReal());
}

void RenderingSettingsListener::changeRefSysOverlayVisible(QVariant value)
{
    mDocument->showRefenceSystemOverlay(value.toBool());
}

void RenderingSettingsListener::changeRefSysPosition(QVariant value)
{
    mDocument->setReferenceSystemOverlayPosition(value.toInt());
}

void RenderingSettingsListener::maxNumberOfPointsChanged(QVariant) { mDocument->redrawStereoPointClouds(); }

void RenderingSettingsListener::keyPointsColorChanged(QVariant value)
{
    if (KeyPointsTrackerRenderObject* keyPoints = mDocument->keyPointsRenderObject())
        keyPoints->setColour(colourOf(value));
}

void RenderingSettingsListener::keyPointsSizeChanged(QVariant value)
{
    if (KeyPointsTrackerRenderObject* keyPoints = mDocument->keyPointsRenderObject())
        keyPoints->setMarkerSize(value.toFloat());
}
