// The project's coordinate system as a user gives it, as it is shown, and
// the similarity that carries a project from one system into another.
#include <cmath>

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "InterfaceCore/Transforms/ReferenceSystemChange.h"
#include "Output/EpsgCode.h"
#include "Output/WktParser.h"
#include "support/DatumShiftSystems.h"
#include "support/ExternalTools.h"

#include <sstream>

namespace {

// Takes the EPSG code, such as 32611 for zone 11N, not the zone number.
QString utmText(int code) { return QString::fromStdString(EpsgCode::utmZoneText(code)); }

} // namespace

TEST(ProjectCoordinateSystem, CodesAndTextsAreTakenOrRefusedNamingWhatWasGiven)
{
    // One input with its outcome. The code is compared only when the input is taken, the refusal
    // only when it is not.
    struct Case {
        const char* given;
        bool ok;
        int code;             // of the system taken
        const char* refusal; // part of the message
    };
    // A complete projected system that carries no EPSG code, for the checks after the loop.
    const QString lambert = "PROJCS[\"Lambert\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
                            "6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
                            "PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"Central_Meridian\",3.0],"
                            "PARAMETER[\"Latitude_Of_Origin\",46.5],PARAMETER[\"Scale_Factor\",1.0],UNIT[\"Meter\",1.0]]";
    // A code is taken with or without its prefix, in either case and with spaces around it. The
    // word "local" and an empty text both mean local coordinates, which have no text and code 0.
    // The refused ones are systems that are not projected, have an unsupported projection or are
    // compound, codes PROJ does not know, and texts that define no usable system.
    const std::vector<Case> cases = {
        {"EPSG:32611", true, 32611, ""},
        {" epsg:32733 ", true, 32733, ""},
        {"32601", true, 32601, ""},
        {"local", true, 0, ""},
        {"", true, 0, ""},
        {"EPSG:2230", true, 2230, ""},
        {"25832", true, 25832, ""},
        {"epsg:27700", true, 27700, ""},
        {"EPSG:4326", false, 0, "EPSG:4326 cannot be used: The coordinate system is not a projected system."},
        {"EPSG:32661", false, 0, "EPSG:32661 cannot be used: The projection Polar_Stereographic is not supported"},
        {"EPSG:999999", false, 0, "EPSG:999999 cannot be used: The code 999999 is not in the EPSG database."},
        {"EPSG:12345678901234567890", false, 0, "The code 12345678901234567890 is not in the EPSG database."},
        {"PROJCS[\"broken\"", false, 0, "The coordinate system \"PROJCS[\"broken\"\" cannot be used"},
        {"WGS 84", false, 0, "\"WGS 84\""},
        {"+proj=utm +zone=17 +datum=WGS84", false, 0,
         "cannot be used: The text defines a coordinate operation, not a coordinate system (a PROJ string names "
         "one with +type=crs)."},
        {"EPSG:7415", false, 0,
         "EPSG:7415 cannot be used: The coordinate system is compound (a horizontal system with heights): give "
         "its horizontal system, EPSG:28992 (Amersfoort / RD New)."},
        {"PROJCS[\"x\",GEOGCS[\"y\"]]", false, 0, "cannot be used: The coordinate system names no projection."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // The marker shows that a refusal leaves the caller's text alone, so a project keeps its
        // system when the user mistypes a new one.
        QString wkt = "unchanged", error;
        EXPECT_EQ(ProjectCoordinateSystem::fromUserText(c.given, wkt, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(ProjectCoordinateSystem::epsgCode(wkt), c.code);
            // Within these cases code 0 goes with an empty text. That is no general rule: the
            // Lambert system below has code 0 and a text, so a local project is told by its empty
            // text, not by the code.
            EXPECT_EQ(wkt.isEmpty(), c.code == 0);
        } else {
            EXPECT_EQ(wkt, "unchanged");
            EXPECT_TRUE(error.contains(c.refusal)) << error.toStdString();
        }
    }
    QString wkt, error;
    ASSERT_TRUE(ProjectCoordinateSystem::fromUserText(lambert, wkt, error)) << error.toStdString();
    EXPECT_EQ(ProjectCoordinateSystem::epsgCode(wkt), 0);
    EXPECT_EQ(ProjectCoordinateSystem::displayName(wkt), "Lambert");
    // The name comes from the system's text, and the code follows it only where there is one:
    // compare "Lambert" above.
    EXPECT_EQ(ProjectCoordinateSystem::displayName(utmText(32611)), "WGS 84 / UTM zone 11N (EPSG:32611)");
    EXPECT_EQ(ProjectCoordinateSystem::displayName(QString()), "Local coordinates");

    // The unit a project takes with the system.
    EXPECT_EQ(ProjectCoordinateSystem::unitText(utmText(32611)), "m");
    EXPECT_EQ(ProjectCoordinateSystem::unitText(wkt), "m");
    // The copy is needed because QString::replace changes the string it is called on, and wkt must
    // stay as it was.
    EXPECT_EQ(ProjectCoordinateSystem::unitText(QString(wkt).replace("UNIT[\"Meter\",1.0]]", "UNIT[\"Foot_US\",0.3048006096012192]]")),
              "ft");
    EXPECT_EQ(ProjectCoordinateSystem::unitText(QString()), "");
    // A text that cannot be read gives no unit, just like local coordinates, so an empty result
    // does not tell the two apart.
    EXPECT_EQ(ProjectCoordinateSystem::unitText("PROJCS[\"broken\""), "");
}

// From zone 11N into 12N near their common meridian: every point of the
// project lands within a millimetre of its direct conversion; from or to
// local coordinates nothing moves.
TEST(ReferenceSystemChange, AdjacentZonesConvertToTheMillimetreAndLocalChangesMoveNothing)
{
    const WktParser zone11(EpsgCode::utmZoneText(32611)), zone12(EpsgCode::utmZoneText(32612));
    // The conversion works in place: the variables go in as latitude and longitude in degrees and
    // come out as easting and northing in metres. Longitude -114.05 lies just west of -114, where
    // zone 11 ends and zone 12 begins.
    double east = 34.0, north = -114.05;
    zone11.geographicToProjected(east, north);
    Eigen::Matrix3Xd points(3, 4);
    // Eigen fills row by row: four eastings, then four northings, then four heights, so each
    // column is one point.
    points << east, east + 200, east, east + 150, north, north, north + 300, north + 120, 1000, 1010, 990, 1005;
    for (bool upIsY : {false, true}) {
        SCOPED_TRACE(upIsY);
        // With y up, a point (east, north, height) is stored as (east, height, -north). The minus
        // sign keeps the axes right-handed: (1, 2, 3) becomes (1, 3, -2).
        Eigen::Matrix3Xd world = points;
        if (upIsY)
            for (Eigen::Index i = 0; i < world.cols(); ++i)
                world.col(i) = Eigen::Vector3d(points(0, i), points(2, i), -points(1, i));
        const ReferenceSystemChangeResult r =
            ReferenceSystemChange::compute(utmText(32611), utmText(32612), world, upIsY);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        // The matrix is one similarity fitted to the points, so some error remains. It stays below
        // a millimetre here because the points lie within a few hundred metres of one another.
        EXPECT_LT(r.rms, 1e-3);
        for (Eigen::Index i = 0; i < points.cols(); ++i) {
            double e = points(0, i), n = points(1, i);
            zone11.projectedToGeographic(e, n);
            zone12.geographicToProjected(e, n);
            // The directly converted point, in the same axes as the world points. The height is
            // taken over unchanged, as both zones share the WGS 84 datum and the metre.
            const Eigen::Vector3d truth = upIsY ? Eigen::Vector3d(e, points(2, i), -n) : Eigen::Vector3d(e, n, points(2, i));
            // A similarity has the last row 0 0 0 1, so the first three components need no
            // division by the fourth.
            const Eigen::Vector3d moved = (r.matrix * world.col(i).homogeneous()).head<3>();
            EXPECT_LT((moved - truth).norm(), 1e-3) << i;
        }
    }
    // Local coordinates have no known place on the earth, so there is nothing to convert by.
    // Giving a project a system, or taking it away, succeeds with the identity.
    for (const auto& [from, to] : {std::pair<QString, QString>{QString(), utmText(32611)}, {utmText(32611), QString()}}) {
        const ReferenceSystemChangeResult r = ReferenceSystemChange::compute(from, to, points, false);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.matrix.isIdentity());
    }
    // Without points there is nothing to fit a similarity to, and the result is a failure with a
    // message, not an identity.
    const ReferenceSystemChangeResult none =
        ReferenceSystemChange::compute(utmText(32611), utmText(32612), Eigen::Matrix3Xd(3, 0), false);
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.message.isEmpty());

    // A position not known yet (a camera not oriented) is left out; the
    // exact conversion carries heights into the target's unit.
    Eigen::Matrix3Xd withUnknown(3, points.cols() + 1);
    // The four points and a fifth column of NaN. A single NaN let into the fit would spread
    // through its sums and spoil the whole matrix.
    withUnknown << points, Eigen::Vector3d::Constant(std::nan(""));
    const QString feet = QString::fromStdString(WktParser("EPSG:2230").wkt());
    const ReferenceSystemChangeResult toFeet = ReferenceSystemChange::compute(utmText(32611), feet, withUnknown, false);
    ASSERT_TRUE(toFeet.ok) << toFeet.message.toStdString();
    // Besides the fitted matrix the result holds a function that converts a single point exactly.
    ASSERT_TRUE(toFeet.map);
    const WktParser stateFeet(feet.toStdString());
    for (Eigen::Index i = 0; i < points.cols(); ++i) {
        // With the third argument the height is converted in place as well.
        double e = points(0, i), n = points(1, i), h = points(2, i);
        zone11.projectedToGeographic(e, n, h);
        stateFeet.geographicToProjected(e, n, h);
        // The bound is a thousand times tighter than for the matrix, since the map has no fitting
        // error: it must agree with the direct conversion through latitude and longitude.
        EXPECT_LT((toFeet.map(points.col(i)) - Eigen::Vector3d(e, n, h)).norm(), 1e-6) << i;
        // For example, 1000 m becomes 3280.833 feet.
        EXPECT_NEAR(h, points(2, i) / 0.3048006096012192, 1e-6) << "heights in US survey feet";
    }
    // A target that cannot be read is a failure with a message, unlike the empty text above, which
    // means local coordinates.
    const ReferenceSystemChangeResult refused =
        ReferenceSystemChange::compute(utmText(32611), "PROJCS[\"broken\"", points, false);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.contains("cannot be converted")) << refused.message.toStdString();
}

namespace {

// cs2cs between two systems over "x y z" points.
std::vector<Eigen::Vector3d> systemCs2cs(const std::string& from, const std::string& to, const Eigen::Matrix3Xd& points)
{
    std::ostringstream lines;
    // Seventeen significant digits write a double without loss. The default of six would round a
    // northing of millions of metres to tens of metres.
    lines.precision(17);
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        lines << points(0, i) << " " << points(1, i) << " " << points(2, i) << "\\n";
    int status = 0;
    // The -- ends printf's options, so a first coordinate with a minus sign is not taken for one.
    // The single quotes keep the double quotes inside a WKT text, and the \n pairs reach printf as
    // two characters each, which it turns into line ends.
    const std::string output = VeskTest::runCommand(
        "printf -- '" + lines.str() + "' | cs2cs -f %.10f '" + from + "' '" + to + "'", status);
    std::vector<Eigen::Vector3d> result;
    std::istringstream in(output);
    std::string line;
    double x = 0, y = 0, z = 0;
    // A line that does not begin with three numbers is dropped, so the result can be shorter than
    // the input. Callers must check its size before they index it.
    while (std::getline(in, line))
        if (std::istringstream(line) >> x >> y >> z)
            result.emplace_back(x, y, z);
    return result;
}

} // namespace

// A system given with its own datum shift is kept as given (the text the
// project stores), is no EPSG system, and a project converts into it and
// back as cs2cs converts with the same text, to the millimetre.
TEST(ReferenceSystemChange, DatumShiftsAreKeptAsGivenAndConvertAsCs2cs)
{
    int status = 0;
    // The shell's lookup fails when the tool is absent. The test is then skipped, as cs2cs
    // supplies the values to compare with.
    VeskTest::runCommand("command -v cs2cs", status);
    if (status != 0)
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    for (const VeskTest::DatumShiftSystem& c : VeskTest::datumShiftSystems()) {
        SCOPED_TRACE(c.what);
        QString wkt, error;
        // The space in front and the line end behind are trimmed. Everything between them must
        // come back character for character.
        ASSERT_TRUE(ProjectCoordinateSystem::fromUserText(" " + QString::fromStdString(c.wkt) + "\n", wkt, error))
            << error.toStdString();
        EXPECT_EQ(wkt.toStdString(), c.wkt);
        EXPECT_EQ(ProjectCoordinateSystem::epsgCode(wkt), 0);
        EXPECT_EQ(ProjectCoordinateSystem::unitText(wkt), "m");
        EXPECT_FALSE(ProjectCoordinateSystem::displayName(wkt).contains("EPSG")) << ProjectCoordinateSystem::displayName(wkt).toStdString();

        // From the WGS 84 UTM zone of the point.
        const int zone = int(std::floor((c.lon + 180.0) / 6.0)) + 1;
        const std::string zoneCode = "EPSG:" + std::to_string(32600 + zone);
        const WktParser utm(EpsgCode::utmZoneText(32600 + zone));
        // As above, latitude and longitude go in and the easting and northing come out in the same
        // variables.
        double east = c.lat, north = c.lon;
        utm.geographicToProjected(east, north);
        Eigen::Matrix3Xd points(3, 4);
        points << east, east + 300, east - 200, east + 120, north, north, north + 250, north - 180, c.h, c.h + 12,
            c.h - 8, c.h + 3;
        const std::vector<Eigen::Vector3d> expected = systemCs2cs(zoneCode, c.wkt, points);
        // The loops below index four results, so a shorter list has to end the test here.
        ASSERT_EQ(expected.size(), 4u);
        const ReferenceSystemChangeResult into = ReferenceSystemChange::compute(utmText(32600 + zone), wkt, points, false);
        ASSERT_TRUE(into.ok) << into.message.toStdString();
        ASSERT_TRUE(into.map);
        Eigen::Matrix3Xd moved(3, 4);
        for (Eigen::Index i = 0; i < 4; ++i) {
            moved.col(i) = into.map(points.col(i));
            EXPECT_LT((moved.col(i) - expected[std::size_t(i)]).head<2>().norm(), 1e-3) << i;
            EXPECT_NEAR(moved(2, i), expected[std::size_t(i)].z(), 1e-3) << i;
            // The matrix gets a centimetre where the map gets a millimetre: a single similarity
            // cannot follow the change of datum and projection exactly at every point.
            EXPECT_LT(((into.matrix * points.col(i).homogeneous()).head<3>() - moved.col(i)).norm(), 1e-2) << i;
        }
        // Back, from the text as a saved project gives it (PROJ's inverse
        // of a 7-parameter shift is not exact to the millimetre: against
        // cs2cs's).
        const std::vector<Eigen::Vector3d> returned = systemCs2cs(c.wkt, zoneCode, moved);
        ASSERT_EQ(returned.size(), 4u);
        // Both ways back start from the same moved points, so the error of the way there does not
        // enter the comparison.
        const ReferenceSystemChangeResult back = ReferenceSystemChange::compute(wkt, utmText(32600 + zone), moved, false);
        ASSERT_TRUE(back.ok) << back.message.toStdString();
        for (Eigen::Index i = 0; i < 4; ++i)
            EXPECT_LT((back.map(moved.col(i)) - returned[std::size_t(i)]).norm(), 1e-3) << i;
    }
}

// Positions outside a system's area of use, as PROJ records it, are named
// with the area; inside it, or in a system PROJ records no area for,
// nothing is said. A change of system says it of the converted positions.
TEST(ProjectCoordinateSystem, PositionsOutsideTheAreaOfUseAreAWarning)
{
    // Latitude first, then longitude, in degrees.
    const std::vector<std::pair<double, double>> riverside = {{33.95, -117.39}, {33.96, -117.38}};
    const QString etrs32 = QString::fromStdString(WktParser("EPSG:25832").wkt());
    // The last argument is the noun the message uses for what it counts.
    const QString warning = ProjectCoordinateSystem::areaWarning(etrs32, riverside, "camera positions");
    EXPECT_TRUE(warning.startsWith("2 of 2 camera positions lie outside the area of use of ETRS89 / UTM zone 32N "
                                   "(EPSG:25832) (Europe"))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains("Spain - offshore: longitude 6.00 to 12.01, latitude 38.76 to 84.33 degrees")) << warning.toStdString();
    struct Case {
        const char* what;
        QString wkt;
        std::vector<std::pair<double, double>> positions;
    };
    // The system may be given as a code or as a text. The equator case has a position at latitude
    // 0 exactly, so the edge of the area counts as inside.
    const std::vector<Case> quiet = {
        {"inside, by code", "EPSG:2230", riverside},
        {"inside, by the ESRI text a project keeps", QString::fromStdString(WktParser("EPSG:2230").wkt()), riverside},
        {"inside a northern UTM zone at the equator", utmText(32611), {{0.0, -117.0}, {0.5, -116.0}}},
        {"a system without a recorded area", QString::fromStdString(VeskTest::datumShiftSystems()[0].wkt), riverside},
        {"local coordinates", QString(), riverside},
    };
    for (const Case& c : quiet)
        EXPECT_TRUE(ProjectCoordinateSystem::areaWarning(c.wkt, c.positions, "positions").isEmpty()) << c.what;
    // Zone 11 spans longitudes -120 to -114, so only the position at -100 is counted. One position
    // outside is enough for a warning.
    EXPECT_TRUE(ProjectCoordinateSystem::areaWarning(utmText(32611), {{33.95, -117.39}, {33.95, -100.0}}, "positions")
                    .startsWith("1 of 2 positions"));

    const WktParser zone11(EpsgCode::utmZoneText(32611));
    double east = 33.95, north = -117.39;
    zone11.geographicToProjected(east, north);
    Eigen::Matrix3Xd points(3, 2);
    points << east, east + 100, north, north + 100, 1040, 1045;
    // The conversion still succeeds: leaving the area of use adds a warning to the result and does
    // not refuse the change.
    const ReferenceSystemChangeResult away = ReferenceSystemChange::compute(utmText(32611), etrs32, points, false);
    ASSERT_TRUE(away.ok) << away.message.toStdString();
    EXPECT_TRUE(away.warning.startsWith("2 of 2 positions lie outside")) << away.warning.toStdString();
    // The same points go into a system whose area holds them, so the warning above comes from the
    // target and not from the points.
    const ReferenceSystemChangeResult near =
        ReferenceSystemChange::compute(utmText(32611), QString::fromStdString(WktParser("EPSG:2230").wkt()), points, false);
    ASSERT_TRUE(near.ok) << near.message.toStdString();
    EXPECT_TRUE(near.warning.isEmpty()) << near.warning.toStdString();
}
