// The camera map's page: which cameras get a marker (the window around the
// medians, bounds exclusive), where the map is centred, which markers carry
// a thumbnail, what is logged, and names that stay text in the script.
#include <limits>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "InterfaceCore/ControlPoints/CameraMapPage.h"
#include "support/LogCapture.h"

namespace {

CameraGpsEntry entry(const QString& name, double latitude, double longitude, QImage thumbnail = QImage())
{
    return {latitude, longitude, name, std::move(thumbnail)};
}

// The sides differ so that a width and height exchanged on the way into the page would show.
QImage smallThumbnail()
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

// The marker lines' arguments, in page order: latitude, longitude, name,
// width, height, payload (the texts between the commas, quotes kept).
std::vector<QStringList> markerLines(const QString& html)
{
    // The name's group steps over a backslash together with the character after it, so an escaped
    // quote does not end the name. The anchors work per line, so a marker broken over two lines is
    // not matched and shows up as a wrong count.
    static const QRegularExpression line(
        R"re(^addMarker\( map, markers, ([^,]*), ([^,]*), "((?:[^"\\]|\\.)*)", (\d+), (\d+), "([^"]*)" \);$)re",
        QRegularExpression::MultilineOption);
    std::vector<QStringList> out;
    for (auto it = line.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.push_back({m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5), m.captured(6)});
    }
    return out;
}

// The script string's text as the popup shows it: script escapes undone,
// then HTML entities.
QString shownText(const QString& scriptString)
{
    QString html;
    // The pattern that captured the string lets a backslash stand only before another character,
    // so looking one ahead stays within the text.
    for (int i = 0; i < scriptString.size(); ++i) {
        if (scriptString[i] != '\\') {
            html += scriptString[i];
        } else if (scriptString[i + 1] == 'u') {
            html += QChar(scriptString.mid(i + 2, 4).toUShort(nullptr, 16));
            i += 5;
        } else {
            // Any other escape yields the character after the backslash. That suits quotes and
            // backslashes, but a line break written as \n would come out as the letter n.
            html += scriptString[++i];
        }
    }
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace

TEST(CameraMapPage, PlacesTheCamerasStrictlyInsideTheWindowAroundTheMedians)
{
    const double huge = std::numeric_limits<double>::max();
    struct Case {
        const char* what;
        QVector<CameraGpsEntry> cameras;
        double medianLatitude;
        QVector<bool> placed;
        double centreLatitude, centreLongitude;
    };
    // An even count takes the mean of the middle two: 45.1 and 45.2 give 45.15, so the window runs
    // from 43.65 to 46.65 and drops 50.0. The centre is then halfway between the placed extremes
    // 45.0 and 45.2, not the median. Two cameras at 44.0 and 47.0 each lie exactly 1.5 from 45.5,
    // so neither is placed.
    const std::vector<Case> cases = {
        {"one far north",
         {entry("A", 45.0, 15.0), entry("B", 45.1, 15.0), entry("C", 45.2, 15.0), entry("D", 50.0, 15.0)},
         45.15,
         {true, true, true, false},
         45.1,
         15.0},
        {"exactly 1.5 degrees on either side",
         {entry("A", 43.5, 15.0), entry("B", 45.0, 15.0), entry("C", 45.0, 15.0), entry("D", 46.5, 15.0)},
         45.0,
         {false, true, true, false},
         45.0,
         15.0},
        {"exactly 1.5 degrees east and west",
         {entry("A", 45.0, 13.5), entry("B", 45.0, 15.0), entry("C", 45.0, 16.5)},
         45.0,
         {false, true, false},
         45.0,
         15.0},
        {"two cameras three degrees apart", {entry("A", 44.0, 15.0), entry("B", 47.0, 15.0)}, 45.5, {false, false},
         0.0, 15.0},
        {"odd count", {entry("A", 10.0, 1.0), entry("B", 10.4, 1.2), entry("C", 10.2, 1.1)}, 10.2,
         {true, true, true}, 10.2, 1.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must exist before the page does, or messages logged while the page is being built would
        // be missed.
        VeskTest::LogCapture log;
        const CameraMapPage page(c.cameras, "file:///OpenLayers.js");
        EXPECT_NEAR(page.medianLatitude(), c.medianLatitude, 1e-12);
        EXPECT_EQ(page.placed(), c.placed);
        const std::vector<QStringList> markers = markerLines(page.html());
        EXPECT_EQ(static_cast<int>(markers.size()), page.placedCount());
        for (int i = 0; i < c.cameras.size(); ++i) {
            const std::string skipped =
                "skipping " + c.cameras[i].name.toStdString() + " in preview - too far from median";
            // Each camera left out is named once in the log, and a placed one not at all.
            EXPECT_EQ(log.count(skipped), c.placed[i] ? 0 : 1) << i;
        }
        if (page.placedCount() > 0) {
            EXPECT_NEAR(page.centreLatitude(), c.centreLatitude, 1e-12);
            EXPECT_NEAR(page.centreLongitude(), c.centreLongitude, 1e-12);
        } else {
            // Nothing placed: the untouched extremes, centred on 0.
            EXPECT_EQ(page.south(), huge);
            EXPECT_EQ(page.north(), -huge);
            EXPECT_EQ(page.centreLatitude(), 0.0);
            EXPECT_TRUE(page.html().contains("OpenLayers.Bounds( 1.79769313486e+308, 1.79769313486e+308, "
                                             "-1.79769313486e+308, -1.79769313486e+308 )"));
        }
        // Twelve significant digits leave nine decimals for a two-digit latitude.
        EXPECT_TRUE(page.html().contains(
            QString("var mapCenterLat = %1;").arg(QString::number(page.centreLatitude(), 'g', 12))));
    }
}

TEST(CameraMapPage, WritesCentreAndMarkersWithoutLosingPrecision)
{
    // Six significant digits would move a camera at longitude 120 by tens
    // of metres.
    const CameraMapPage page({entry("A", -33.8688197, 151.2092955), entry("B", -33.8688297, 151.2093055)}, "x.js");
    // The two cameras differ by 0.00001 degrees. With six digits both longitudes would read
    // 151.209 and the markers would coincide.
    const std::vector<QStringList> markers = markerLines(page.html());
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0][0], "-33.8688197");
    EXPECT_EQ(markers[0][1], "151.2092955");
    EXPECT_TRUE(page.html().contains("var mapCenterLon = 151.2093005;"));
    // The order is west, south, east, north, as OpenLayers expects its bounds.
    EXPECT_TRUE(page.html().contains("OpenLayers.Bounds( 151.2092955, -33.8688297, 151.2093055, -33.8688197 )"));
}

TEST(CameraMapPage, OnlyTheFirst501CamerasCarryThumbnails)
{
    QVector<CameraGpsEntry> cameras;
    // Names count from 1 and markers from 0, so IMG_7, the one without a thumbnail, is marker 6
    // below. The latitudes span about 0.006 degrees, which keeps all 600 inside the window.
    for (int i = 1; i <= 600; ++i)
        cameras << entry(QString("IMG_%1").arg(i), 45.0 + i * 1e-5, 15.0, i == 7 ? QImage() : smallThumbnail());
    VeskTest::LogCapture log;
    const CameraMapPage page(cameras, "x.js");
    const std::vector<QStringList> markers = markerLines(page.html());
    ASSERT_EQ(markers.size(), 600u);
    const QString prefix = "data:image/jpg;base64,";
    for (int i = 0; i < 600; ++i) {
        const QStringList& m = markers[static_cast<std::size_t>(i)];
        EXPECT_EQ(m[2], QString("IMG_%1").arg(i + 1));
        if (i == 6) {
            // No thumbnail within the first 501: the prefix without data.
            EXPECT_EQ(m[5], prefix);
            EXPECT_EQ(m[3], "0");
            EXPECT_EQ(m[4], "0");
        } else if (i < 501) {
            ASSERT_TRUE(m[5].startsWith(prefix)) << i;
            // Compares the decoded size and not the bytes, since encoding may alter the pixels.
            const QImage decoded = QImage::fromData(QByteArray::fromBase64(m[5].mid(prefix.size()).toLatin1()));
            EXPECT_EQ(decoded.size(), QSize(16, 8)) << i;
            EXPECT_EQ(m[3], "16");
            EXPECT_EQ(m[4], "8");
        } else {
            // From marker 501 on even the prefix is gone, which tells a camera past the limit from
            // one that has no thumbnail.
            EXPECT_EQ(m[5], "") << i;
        }
    }
    // Logged once for the page, not once for each of the 99 cameras past the limit.
    EXPECT_EQ(log.count("Some thumbnails might have been skipped for a better preview experience."), 1);

    VeskTest::LogCapture fewer;
    cameras.resize(500);
    (void)CameraMapPage(cameras, "x.js");
    EXPECT_FALSE(fewer.contains("Some thumbnails"));
}

TEST(CameraMapPage, NamesStayTextInTheScriptAndThePopup)
{
    // Each name attacks another layer: quotes and backslashes the script string, tags and entities
    // the popup's HTML, and %1 would be filled in if the page were assembled with chained
    // QString::arg calls. U+2028 counts as a line end in older JavaScript strings.
    const QStringList names = {"plain.jpg",
                               "quote\"d.jpg",
                               "it's.jpg",
                               "</script><script>alert(1)</script>",
                               "back\\slash\\\"",
                               "line\nbreak\r\u2028end",
                               "<b>&amp;</b>",
                               "${z} %1 %2",
                               QString::fromUtf8("Žabljak č ü")};
    QVector<CameraGpsEntry> cameras;
    for (const QString& name : names)
        cameras << entry(name, 45.0, 15.0);
    const CameraMapPage page(cameras, "file:///usr/share/javascript/openlayers/OpenLayers.js");
    // Only the page's own two script elements end.
    EXPECT_EQ(page.html().count("</script>", Qt::CaseInsensitive), 2);
    const std::vector<QStringList> markers = markerLines(page.html());
    ASSERT_EQ(markers.size(), static_cast<std::size_t>(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        const QString& written = markers[static_cast<std::size_t>(i)][2];
        // A raw angle bracket could close the script element, since the HTML parser looks for
        // </script> without regard to quotes, and a raw line break would end the string literal.
        EXPECT_FALSE(written.contains('<') || written.contains('>') || written.contains('\n')) << i;
        // HTML shows line breaks as spaces.
        EXPECT_EQ(shownText(written).simplified(), names[i].simplified()) << i;
    }
}
