#include "Rendering/RenderingSettingsListener.h"

#include <OgreColourValue.h>

#include <QColor>
#include <QStringList>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/DrawingElementRenderObject.h"
#include "Rendering/GhostRenderObject.h"
#include "Rendering/GridRenderObject.h"
#include "Rendering/KeyPointsTrackerRenderObject.h"
#include "Rendering/RenderObjectType.h"
#include "Workspace/WorkspaceDrawingElement.h"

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
    {"Rendering/CameraPyramidColor", SLOT(cameraPyramidColorChanged(QVariant))},
    {"Rendering/CameraPyramidApha", SLOT(cameraPyramidAlphaChanged(QVariant))},
    {"Rendering/CameraPyramidScale", SLOT(cameraPyramidScaleChanged(QVariant))},
    {"Rendering/BBColor", SLOT(bbColorChanged(QVariant))},
    {"Rendering/BBBorderColor", SLOT(bbBorderChanged(QVariant))},
    {"Rendering/ControlPointsColor", SLOT(controlPointsColorChanged(QVariant))},
    {"Rendering/UnstructuredControlPointsColor", SLOT(unstructuredControlPointsColorChanged(QVariant))},
    {"Rendering/ControlPointsSize", SLOT(controlPointsSizeChanged(QVariant))},
    {"Rendering/ControlPointsTextColor", SLOT(controlPointsTextColorChanged(QVariant))},
    {"Rendering/ControlPointsTextSize", SLOT(controlPointsTextSizeChanged(QVariant))},
    {"Rendering/ControlDistancesColor", SLOT(controlDistancesColorChanged(QVariant))},
    {"Rendering/ControlDistancesTextColor", SLOT(controlDistancesTextColorChanged(QVariant))},
    {"Rendering/ControlDistancesTextSize", SLOT(controlDistancesTextSizeChanged(QVariant))},
    {"Rendering/ShowRefSystemOverlay", SLOT(changeRefSysOverlayVisible(QVariant))},
    {"Rendering/RefSystemOverlayPosition", SLOT(changeRefSysPosition(QVariant))},
    {"Rendering/LineWidth", SLOT(lineWidthChanged(QVariant))},
    {"Rendering/GhostsAlpha", SLOT(ghostsAlphaChanged(QVariant))},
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
    // After the value took effect, the view shows it.
    if (document)
        for (const FollowedKey& followed : kFollowedKeys)
            subscribe(QString::fromLatin1(followed.key), document, SLOT(requestFrame()));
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

void RenderingSettingsListener::cameraPyramidColorChanged(QVariant value)
{
    mDocument->setCameraPyramidColor(colourOf(value));
}

void RenderingSettingsListener::cameraPyramidAlphaChanged(QVariant value)
{
    mDocument->setCameraPyramidAlpha(value.toFloat());
}

void RenderingSettingsListener::cameraPyramidScaleChanged(QVariant value)
{
    mDocument->setCameraPyramidScale(value.toFloat());
}

void RenderingSettingsListener::bbColorChanged(QVariant value)
{
    if (BoundingBoxRenderObject* box = mDocument->boundingBox())
        box->setBoxColour(colourOf(value));
}

void RenderingSettingsListener::bbBorderChanged(QVariant value)
{
    if (BoundingBoxRenderObject* box = mDocument->boundingBox())
        box->setBorderColour(colourOf(value));
}

void RenderingSettingsListener::controlPointsColorChanged(QVariant value)
{
    mDocument->setControlPointsColor(colourOf(value));
}

void RenderingSettingsListener::unstructuredControlPointsColorChanged(QVariant value)
{
    mDocument->setUnstructuredControlPointsColor(colourOf(value));
}

void RenderingSettingsListener::controlPointsSizeChanged(QVariant value)
{
    mDocument->setControlPointsSize(float(value.toDouble()));
}

void RenderingSettingsListener::controlPointsTextColorChanged(QVariant value)
{
    mDocument->setControlPointsTextColor(colourOf(value));
}

void RenderingSettingsListener::controlPointsTextSizeChanged(QVariant value)
{
    mDocument->setControlPointsTextSize(float(value.toDouble()));
}

void RenderingSettingsListener::controlDistancesColorChanged(QVariant value)
{
    mDocument->setControlDistancesColor(colourOf(value));
}

void RenderingSettingsListener::controlDistancesTextColorChanged(QVariant value)
{
    mDocument->setControlDistancesTextColor(colourOf(value));
}

void RenderingSettingsListener::controlDistancesTextSizeChanged(QVariant value)
{
    mDocument->setControlDistancesTextSize(float(value.toDouble()));
}

void RenderingSettingsListener::lineWidthChanged(QVariant value)
{
    WorkspaceDocument* document = mDocument->document();
    if (!document)
        return;
    const double width = value.toDouble();
    for (const WorkspaceDrawingElementPtr& drawing : document->drawingElements())
        if (DrawingElementRenderObject* object = mDocument->drawingElementRenderObject(drawing.get()))
            object->setLineWidth(width);
}

void RenderingSettingsListener::ghostsAlphaChanged(QVariant value)
{
    // Stored: the ghosts show it at their next update.
    const double alpha = value.toDouble();
    for (AbstractRenderObject* object : mDocument->renderObjects())
        if (object->type() == RenderObjectType::Ghost)
            if (auto* ghost = dynamic_cast<GhostRenderObject*>(object))
                ghost->setAlpha(alpha);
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
