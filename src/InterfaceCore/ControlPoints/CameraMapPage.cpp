/*
 * The constructor builds the whole page as one string; the accessors only read what it stored. It
 * takes the medians over all cameras, uses them to decide which are placed, and lets only those
 * widen the bounds. The head needs the centre of the finished bounds, so the text is put together
 * last. The head leaves the script's init() open, the marker calls are appended inside it, and the
 * tail closes it.
 */
#include "InterfaceCore/ControlPoints/CameraMapPage.h"

#include <algorithm>
#include <limits>

#include <QBuffer>
#include <QByteArray>

#include "VeskCore/Logger.h"

namespace {

// %1 the script's address (HTML-escaped), %2 and %3 the centre's latitude
// and longitude.
const char* const kMapPageHead = R"page(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>layer OSM </title>
<style>html, body { width:100%; height:100%; margin:0; padding:0; }</style>
<script type="text/javascript" src="%1"></script>
<script type="text/javascript">
var mapCenterLat = %2;
var mapCenterLon = %3;
var zoom = 15;
var map = null;
var markers = null;
var mapReady = false;

function addMarker( map, markers, lat, lon, title, thumbWidthPx, thumbHeightPx, jpgPayload ) {
  var position = new OpenLayers.LonLat( lon, lat ).transform( new OpenLayers.Projection( "EPSG:4326" ), map.getProjectionObject() );
  var marker = new OpenLayers.Marker( position );
  marker.title = title;
  markers.addMarker( marker );
  marker.events.register( "mousedown", marker, function( evt ) {
    var content = "<div style='text-align:center;'><b>" + title + "</b><br>";
    if ( jpgPayload != "" )
      content += "<img src='" + jpgPayload + "' alt='' width='" + thumbWidthPx + "' height='" + thumbHeightPx + "'>";
    else
      content += "No thumbnail available.";
    content += "</div>";
    var popup = new OpenLayers.Popup.FramedCloud( "potato", position, new OpenLayers.Size( 200, 200 ), content, null, true );
    map.addPopup( popup, true );
    OpenLayers.Event.stop( evt );
  } );
}

function init() {
  map = new OpenLayers.Map( "map", {
    controls: [ new OpenLayers.Control.Navigation(), new OpenLayers.Control.ScaleLine(),
                new OpenLayers.Control.MousePosition(), new OpenLayers.Control.Attribution() ],
    projection: new OpenLayers.Projection( "EPSG:900913" ),
    displayProjection: new OpenLayers.Projection( "EPSG:4326" )
  } );
  map.addLayer( new OpenLayers.Layer.OSM( "OpenStreetMap (Mapnik)", "https://tile.openstreetmap.org/${z}/${x}/${y}.png" ) );
  map.setCenter( new OpenLayers.LonLat( mapCenterLon, mapCenterLat ).transform( new OpenLayers.Projection( "EPSG:4326" ), map.getProjectionObject() ), zoom );
  markers = new OpenLayers.Layer.Markers( "Markers" );
  map.addLayer( markers );
)page";

// %1 south, %2 west, %3 north, %4 east. Without a placed camera the bounds
// are not finite: the view keeps the centre and zoom.
const char* const kMapPageTail = R"page(  if ( markers.markers.length > 0 )
    map.zoomToExtent( new OpenLayers.Bounds( %2, %1, %4, %3 ).transform( new OpenLayers.Projection( "EPSG:4326" ), new OpenLayers.Projection( "EPSG:900913" ) ) );
  mapReady = true;
}
</script>
</head>
<body onload="init()">
<div id="map" style="width:100%;height:100%;"></div>
</body>
</html>
)page";

// QString::number ignores the user's locale, so the decimal sign is a point, as the script's
// syntax requires.
QString mapPageNumber(double value) { return QString::number(value, 'g', 12); }

} // namespace

// Works on its own copy, so sorting leaves the caller's order alone. The values 3, 1, 2 give 2;
// the values 4, 1, 3, 2 give (2 + 3) / 2 = 2.5.
double CameraMapPage::median(QVector<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

// The browser undoes the script string first and the HTML second, so the escapes are applied in
// the opposite order.
QString CameraMapPage::scriptText(const QString& text)
{
    // HTML first (the popup shows it as text), then the script string; '<'
    // and '>' never reach the page as such.
    const QString html = text.toHtmlEscaped().replace('\'', QStringLiteral("&#39;"));
    QString out;
    out.reserve(html.size() + 8);
    // Characters that get no short escape are written as a backslash, u and four hex digits: a
    // slash (0x2f) ends in 002f, a line feed in 000a. U+2028 and U+2029 are included because older
    // JavaScript treats them as line ends, which would break the string.
    for (const QChar c : html) {
        const ushort u = c.unicode();
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c == '"')
            out += QStringLiteral("\\\"");
        else if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 || c == '<' || c == '>' || c == '/')
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

int CameraMapPage::placedCount() const { return static_cast<int>(std::count(mPlaced.begin(), mPlaced.end(), true)); }

// The bounds start at opposite extremes, so the first placed camera replaces all four.
CameraMapPage::CameraMapPage(const QVector<CameraGpsEntry>& cameras, const QString& scriptUrl)
    : mSouth(std::numeric_limits<double>::max()), mNorth(-std::numeric_limits<double>::max()),
      mWest(std::numeric_limits<double>::max()), mEast(-std::numeric_limits<double>::max())
{
    QVector<double> latitudes, longitudes;
    latitudes.reserve(cameras.size());
    longitudes.reserve(cameras.size());
    for (const CameraGpsEntry& camera : cameras) {
        latitudes.append(camera.latitude);
        longitudes.append(camera.longitude);
    }
    // A median resists stray positions where a mean would not. Latitudes 48, 48.1 and 0 have the
    // median 48, and the window from 46.5 to 49.5 drops only the 0; around their mean of about 32
    // no camera would be placed.
    mMedianLatitude = median(latitudes);
    mMedianLongitude = median(longitudes);

    mPlaced.reserve(cameras.size());
    for (const CameraGpsEntry& camera : cameras) {
        const bool placed = camera.latitude > mMedianLatitude - kOutlierWindow &&
                            camera.latitude < mMedianLatitude + kOutlierWindow &&
                            camera.longitude > mMedianLongitude - kOutlierWindow &&
                            camera.longitude < mMedianLongitude + kOutlierWindow;
        // Stored for skipped cameras too, so that mPlaced[i] belongs to cameras[i] in the loop
        // below.
        mPlaced.append(placed);
        if (!placed)
            continue;
        mSouth = std::min(mSouth, camera.latitude);
        mNorth = std::max(mNorth, camera.latitude);
        mWest = std::min(mWest, camera.longitude);
        mEast = std::max(mEast, camera.longitude);
    }

    // One arg() call fills all three places in a single pass. With chained calls, a sequence such
    // as %2F in the address would be taken for place 2.
    mHtml = QString::fromUtf8(kMapPageHead)
                .arg(scriptUrl.toHtmlEscaped(), mapPageNumber(centreLatitude()), mapPageNumber(centreLongitude()));
    for (int i = 0; i < cameras.size(); ++i) {
        const CameraGpsEntry& camera = cameras[i];
        if (!mPlaced[i]) {
            VeskCore::logLine("skipping ", camera.name.toStdString(), " in preview - too far from median");
            continue;
        }
        QString payload;
        // The index counts list positions, skipped cameras included. From index 501 on the payload
        // stays empty, and the popup then shows its text for a missing thumbnail.
        if (i < kThumbnailCameras) {
            QByteArray bytes;
            if (!camera.thumbnail.isNull()) {
                // The buffer writes straight into bytes, which therefore holds the complete JPEG
                // once save() has returned.
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                camera.thumbnail.save(&buffer, "JPG");
            }
            payload = QStringLiteral("data:image/jpg;base64,") + QString::fromLatin1(bytes.toBase64());
        }
        // The arguments follow the order of addMarker() in the head, latitude first. The payload
        // goes in unescaped because Base64 has no quotes or backslashes. Joining the pieces
        // instead of using arg() keeps a percent sign in a name as plain text.
        mHtml += QStringLiteral("addMarker( map, markers, ") + mapPageNumber(camera.latitude) + QStringLiteral(", ") +
                 mapPageNumber(camera.longitude) + QStringLiteral(", \"") + scriptText(camera.name) +
                 QStringLiteral("\", ") + QString::number(camera.thumbnail.width()) + QStringLiteral(", ") +
                 QString::number(camera.thumbnail.height()) + QStringLiteral(", \"") + payload +
                 QStringLiteral("\" );\n");
    }
    if (cameras.size() > kNoteThreshold)
        VeskCore::logLine("Some thumbnails might have been skipped for a better preview experience.");
    // The values follow the tail's numbering: south, west, north, east. The tail itself reorders
    // them, because OpenLayers takes bounds as left, bottom, right, top.
    mHtml += QString::fromUtf8(kMapPageTail)
                 .arg(mapPageNumber(mSouth), mapPageNumber(mWest), mapPageNumber(mNorth), mapPageNumber(mEast));
}
