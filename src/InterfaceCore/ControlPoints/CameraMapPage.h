#pragma once
// The camera map's web page: an OpenLayers 2 map of OpenStreetMap tiles with
// one marker per camera near the bulk of the project, whose popup shows the
// camera's name and its thumbnail. A camera is placed when its latitude and
// longitude both lie strictly within kOutlierWindow degrees of the medians;
// each one left off is logged. Only the first kThumbnailCameras cameras of
// the list carry their thumbnail (Base64 JPEG inside the page); above
// kNoteThreshold cameras a note is logged.
//
// Names are written escaped, so that quotes, backslashes or "</script>" stay
// text in the script and in the popup. Positions are written with twelve
// significant digits (about 1e-9 degrees).
#include <QString>
#include <QVector>

#include "InterfaceCore/ControlPoints/CameraGpsEntry.h"

class CameraMapPage {
public:
    static constexpr double kOutlierWindow = 1.5;
    static constexpr int kThumbnailCameras = 501;
    static constexpr int kNoteThreshold = 500;
    static constexpr int kInitialZoom = 15;

    // scriptUrl: where the page loads the OpenLayers script from.
    CameraMapPage(const QVector<CameraGpsEntry>& cameras, const QString& scriptUrl);

    const QString& html() const { return mHtml; }
    double medianLatitude() const { return mMedianLatitude; }
    double medianLongitude() const { return mMedianLongitude; }
    // Over the placed cameras; without any, the largest finite double and
    // its negative (the centre is then 0).
    double south() const { return mSouth; }
    double north() const { return mNorth; }
    double west() const { return mWest; }
    double east() const { return mEast; }
    double centreLatitude() const { return (mNorth + mSouth) * 0.5; }
    double centreLongitude() const { return (mEast + mWest) * 0.5; }
    // Whether each camera, in list order, has a marker.
    const QVector<bool>& placed() const { return mPlaced; }
    int placedCount() const;

    // The text as the content of a double-quoted script string that, put
    // into HTML by the script, shows as the text itself.
    static QString scriptText(const QString& text);
    // The median of the values (the mean of the middle two for an even
    // count); 0 for none.
    static double median(QVector<double> values);

private:
    QString mHtml;
    double mMedianLatitude = 0.0;
    double mMedianLongitude = 0.0;
    double mSouth, mNorth, mWest, mEast;
    QVector<bool> mPlaced;
};
