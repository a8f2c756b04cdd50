/*
 * Maps each followed settings key to a member handler through one static table, which the
 * constructor walks to subscribe and keys() walks to report. An incoming QVariant is converted by
 * its handler and then takes one of two routes. Many handlers write a single field of the
 * document's display options through setOption; the others reach the affected objects directly,
 * through the display aids, the box editor or the scene. The listener keeps no copy of a value, so
 * its only state is the document pointer that the handlers work on.
 */
#include "Rendering/RenderingSettingsListener.h"

#include <OgreColourValue.h>

#include <QColor>
#include <QStringList>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/DrawingElementRenderObject.h"
#include "Rendering/GhostRenderObject.h"
#include "Rendering/GridRenderObject.h"
#include "Rendering/KeyPointsTrackerRenderObject.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Workspace/WorkspaceDrawingElement.h"

// A handler runs only if it has a row here, so a new setting needs both the member function and
// its row. Row order is also the subscription order and the order of keys().
const RenderingSettingsListener::FollowedKey RenderingSettingsListener::kFollowedKeys[] = {
    {"Rendering/ShowGrid", &RenderingSettingsListener::showGridChanged},
    {"Rendering/GridColor", &RenderingSettingsListener::gridColorChanged},
    {"Rendering/CameraTopSpeed", &RenderingSettingsListener::cameraTopSpeedChanged},
    {"Rendering/CameraZoomSpeed", &RenderingSettingsListener::cameraZoomSpeedChanged},
    {"Rendering/ViewportBackgroundColor", &RenderingSettingsListener::viewportBackgroundColorChanged},
    {"Rendering/PointCloudPointSize", &RenderingSettingsListener::pointCloudPointSizeChanged},
    {"Rendering/StereoPointCloudPointSize", &RenderingSettingsListener::stereoPointCloudPointSizeChanged},
    {"Rendering/CameraPyramidColor", &RenderingSettingsListener::cameraPyramidColorChanged},
    {"Rendering/CameraPyramidApha", &RenderingSettingsListener::cameraPyramidAlphaChanged},
    {"Rendering/CameraPyramidScale", &RenderingSettingsListener::cameraPyramidScaleChanged},
    {"Rendering/BBColor", &RenderingSettingsListener::bbColorChanged},
    {"Rendering/BBBorderColor", &RenderingSettingsListener::bbBorderChanged},
    {"Rendering/ControlPointsColor", &RenderingSettingsListener::controlPointsColorChanged},
    {"Rendering/UnstructuredControlPointsColor", &RenderingSettingsListener::unstructuredControlPointsColorChanged},
    {"Rendering/ControlPointsSize", &RenderingSettingsListener::controlPointsSizeChanged},
    {"Rendering/ControlPointsTextColor", &RenderingSettingsListener::controlPointsTextColorChanged},
    {"Rendering/ControlPointsTextSize", &RenderingSettingsListener::controlPointsTextSizeChanged},
    {"Rendering/ControlDistancesColor", &RenderingSettingsListener::controlDistancesColorChanged},
    {"Rendering/ControlDistancesTextColor", &RenderingSettingsListener::controlDistancesTextColorChanged},
    {"Rendering/ControlDistancesTextSize", &RenderingSettingsListener::controlDistancesTextSizeChanged},
    {"Rendering/ShowRefSystemOverlay", &RenderingSettingsListener::changeRefSysOverlayVisible},
    {"Rendering/RefSystemOverlayPosition", &RenderingSettingsListener::changeRefSysPosition},
    {"Rendering/LineWidth", &RenderingSettingsListener::lineWidthChanged},
    {"Rendering/GhostsAlpha", &RenderingSettingsListener::ghostsAlphaChanged},
    {"Rendering/MaxNumberOfPoints", &RenderingSettingsListener::maxNumberOfPointsChanged},
    {"Rendering/KeyPointsColor", &RenderingSettingsListener::keyPointsColorChanged},
    {"Rendering/KeyPointsSize", &RenderingSettingsListener::keyPointsSizeChanged},
};

namespace {

// One field of the render document's display options.
template <class T>
void setOption(RenderDocument& document, std::optional<T> DisplayOptions::*field, T value)
{
    // T is deduced from the field and from the value alike, so the two must agree exactly: an
    // optional float field needs a float argument, and a double would not compile. That is why
    // some handlers cast before they call this.
    document.setDisplayOptions(DisplayOptions::with(field, value));
}

// Null when the document has no such aid or when it is of another class, since a dynamic_cast of
// null is null too. Callers then drop the change.
KeyPointsTrackerRenderObject* keyPointsOf(const RenderDocument& document)
{
    return dynamic_cast<KeyPointsTrackerRenderObject*>(document.displayAid(RenderObjectType::KeyPointsTracker));
}

} // namespace

RenderingSettingsListener::RenderingSettingsListener(RenderDocument* document,
                                                     const SettingsSubscriber& subscribe,
                                                     QObject* parent)
    : QObject(parent), mDocument(document)
{
    // An empty std::function would throw when called, so without a subscriber the listener stays
    // constructed but follows nothing.
    if (!subscribe)
        return;
    for (const FollowedKey& followed : kFollowedKeys) {
        // The member pointer is copied into the closure because the closure outlives this loop.
        // Passing this as the context ends the subscription together with the listener, so the
        // captured this does not dangle.
        const Handler apply = followed.apply;
        // After the value took effect, the view shows it.
        subscribe(QString::fromLatin1(followed.key), this, [this, apply](const QVariant& value) {
            (this->*apply)(value);
            if (mDocument)
                mDocument->viewport().requestFrame();
        });
    }
}

// Built from the table the constructor subscribes from, so the list cannot drift from what is
// really followed.
QStringList RenderingSettingsListener::keys()
{
    QStringList keys;
    for (const FollowedKey& followed : kFollowedKeys)
        keys << QString::fromLatin1(followed.key);
    return keys;
}

// Accepts both forms a store may deliver. For example " #FF8000 " is trimmed and parsed to red
// 1.0, green about 0.502 and blue 0.0.
Ogre::ColourValue RenderingSettingsListener::colourOf(const QVariant& value)
{
    QColor colour;
    // The exact type is checked as well because a QString also reports that it can convert to
    // QColor; text has to take the other branch, where it is trimmed first.
    if (value.canConvert<QColor>() && value.userType() == QMetaType::QColor)
        colour = value.value<QColor>();
    else
        colour = QColor(value.toString().trimmed());
    // Text that QColor cannot parse, such as "notacolour", gives an invalid colour; black replaces
    // it so that callers get a usable value.
    if (!colour.isValid())
        colour = Qt::black;
    // Alpha is fixed at 1 whatever the source held: "#80FF0000" parses as half-transparent red and
    // comes out as opaque red. Transparency has settings of its own, such as the pyramid alpha.
    return Ogre::ColourValue(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f);
}

void RenderingSettingsListener::showGridChanged(const QVariant& value)
{
    // The grid is switched through the visibility of its display aid, not through a display
    // option. Text values work too: toBool reads "false" and "0" as false and other non-empty text
    // as true.
    mDocument->setRenderObjectVisible(mDocument->displayAid(RenderObjectType::Grid), value.toBool());
}

void RenderingSettingsListener::gridColorChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::gridColour, colourOf(value));
}

void RenderingSettingsListener::cameraTopSpeedChanged(const QVariant& value)
{
    // A value that is not a number converts to 0, and that 0 is passed on; no range is applied
    // here.
    setOption(*mDocument, &DisplayOptions::cameraTopSpeed, value.toDouble());
}

void RenderingSettingsListener::cameraZoomSpeedChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::cameraZoomSpeed, value.toDouble());
}

void RenderingSettingsListener::viewportBackgroundColorChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::backgroundColour, colourOf(value));
}

void RenderingSettingsListener::pointCloudPointSizeChanged(const QVariant& value)
{
    // toReal returns qreal, which some Qt builds define as float. The cast keeps the argument a
    // double, as setOption's deduction needs for this field.
    setOption(*mDocument, &DisplayOptions::pointCloudPointSize, double(value.toReal()));
}

void RenderingSettingsListener::stereoPointCloudPointSizeChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::stereoPointCloudPointSize, double(value.toReal()));
}

void RenderingSettingsListener::cameraPyramidColorChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::cameraPyramidColour, colourOf(value));
}

void RenderingSettingsListener::cameraPyramidAlphaChanged(const QVariant& value)
{
    // Read as float, not double, because the field holds a float; the pyramid scale is handled the
    // same way.
    setOption(*mDocument, &DisplayOptions::cameraPyramidAlpha, value.toFloat());
}

void RenderingSettingsListener::cameraPyramidScaleChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::cameraPyramidScale, value.toFloat());
}

void RenderingSettingsListener::bbColorChanged(const QVariant& value)
{
    // The box editor may have no box at the moment. The change is then dropped here, and a box
    // made later has to take its colour from the settings when it is created.
    if (BoundingBoxRenderObject* box = mDocument->boxEditor().object())
        box->setBoxColour(colourOf(value));
}

void RenderingSettingsListener::bbBorderChanged(const QVariant& value)
{
    // Same rule as the fill colour: only a box that exists now is recoloured.
    if (BoundingBoxRenderObject* box = mDocument->boxEditor().object())
        box->setBorderColour(colourOf(value));
}

void RenderingSettingsListener::controlPointsColorChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::controlPointsColour, colourOf(value));
}

void RenderingSettingsListener::unstructuredControlPointsColorChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::unstructuredControlPointsColour, colourOf(value));
}

void RenderingSettingsListener::controlPointsSizeChanged(const QVariant& value)
{
    // Read as double and narrowed to float to match the field's type, as for both text sizes
    // below.
    setOption(*mDocument, &DisplayOptions::controlPointsSize, float(value.toDouble()));
}

void RenderingSettingsListener::controlPointsTextColorChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::controlPointsTextColour, colourOf(value));
}

void RenderingSettingsListener::controlPointsTextSizeChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::controlPointsTextSize, float(value.toDouble()));
}

void RenderingSettingsListener::controlDistancesColorChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::controlDistancesColour, colourOf(value));
}

void RenderingSettingsListener::controlDistancesTextColorChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::controlDistancesTextColour, colourOf(value));
}

void RenderingSettingsListener::controlDistancesTextSizeChanged(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::controlDistancesTextSize, float(value.toDouble()));
}

void RenderingSettingsListener::lineWidthChanged(const QVariant& value)
{
    // The width is not a display option but is set on each drawing's render object, found by way
    // of the workspace document. Without a workspace document there are no drawings to visit.
    WorkspaceDocument* document = mDocument->document();
    if (!document)
        return;
    const double width = value.toDouble();
    // An element that has no render object in the scene is skipped, so the width reaches only
    // drawings that are shown as objects.
    for (const WorkspaceDrawingElementPtr& drawing : document->drawingElements())
        if (DrawingElementRenderObject* object = mDocument->scene().drawingElementRenderObject(drawing.get()))
            object->setLineWidth(width);
}

void RenderingSettingsListener::ghostsAlphaChanged(const QVariant& value)
{
    // Stored: the ghosts show it at their next update.
    const double alpha = value.toDouble();
    // The kind is compared first as a cheap filter, and the cast then confirms the class before
    // setAlpha is called. The loop dereferences each entry, so the scene must not list null
    // objects.
    for (AbstractRenderObject* object : mDocument->scene().renderObjects())
        if (object->type() == RenderObjectType::Ghost)
            if (auto* ghost = dynamic_cast<GhostRenderObject*>(object))
                ghost->setAlpha(alpha);
}

void RenderingSettingsListener::changeRefSysOverlayVisible(const QVariant& value)
{
    setOption(*mDocument, &DisplayOptions::referenceSystemOverlay, value.toBool());
}

void RenderingSettingsListener::changeRefSysPosition(const QVariant& value)
{
    // The corner travels as a plain integer; a value that does not convert becomes 0.
    setOption(*mDocument, &DisplayOptions::referenceSystemCorner, value.toInt());
}

// The new value is deliberately left unread: the handler only forces an update of the clouds the
// scene returns.
void RenderingSettingsListener::maxNumberOfPointsChanged(const QVariant&)
{
    // Rebuilt with their densification chunks under the new point budget.
    for (StereoPointCloudRenderObject* cloud : mDocument->scene().stereoPointCloudRenderObjects(false))
        cloud->update(true);
}

void RenderingSettingsListener::keyPointsColorChanged(const QVariant& value)
{
    // Goes straight to the tracker object, so the change has no effect while the document has no
    // tracker.
    if (auto* keyPoints = keyPointsOf(*mDocument))
        keyPoints->setColour(colourOf(value));
}

void RenderingSettingsListener::keyPointsSizeChanged(const QVariant& value)
{
    if (auto* keyPoints = keyPointsOf(*mDocument))
        keyPoints->setMarkerSize(value.toFloat());
}
