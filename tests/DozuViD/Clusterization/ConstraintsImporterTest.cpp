/*
 * Feeds small text files to ConstraintsImporter and checks the camera positions and control points
 * it reads. Project supplies named cameras and a temporary folder; each test writes its input
 * there, imports it and then looks at the return value, the error code and the parsed lists.
 * Return value and code are separate results: a position import can return true and still report
 * that something was not matched. The tests pin down how names are matched to cameras, which
 * separators are accepted, and which bad lines are skipped and which fail the import.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "../SceneTestSupport.h"
#include "support/TempFolder.h"
#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/ConstraintsImporter.h"

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

struct Project {
    std::vector<Pointer0<Camera>> cameras;
    // Must be declared before dir, because members are initialised in order of declaration and dir
    // takes its path from this folder.
    VeskTest::TempFolder tempFolder{"vesk_scene"};
    std::string dir = tempFolder.dir().string();

    explicit Project(const std::vector<std::string>& names)
    {
        for (const std::string& n : names) {
            cameras.emplace_back(new Camera());
            cameras.back()->setName(n);
        }
    }
    std::string file(const std::string& name, const std::string& text) const
    {
        const std::string path = dir + "/" + name;
        // Binary mode keeps the "\r\n" of the test data as written on every platform. The stream
        // is a temporary that closes at the end of the statement, so the text is on disk before
        // the path is returned; writing the same name again replaces the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

} // namespace

TEST(ConstraintsImporter, CameraPositionsMatchWholeFileNames)
{
    Project p({"/photos/IMG_1.JPG", "/photos/IMG_10.JPG", "/photos/IMG_2.JPG"});
    ConstraintsImporter importer(p.cameras);
    const std::string path = p.file("positions.txt",
                                    "IMG_10.JPG 1 2 3\r\n"
                                    "\n"
                                    "IMG_1 4\t5 6 extra\n"
                                    "IMG_1.JPG 7 8 9\n"       // repeats IMG_1: code 4, first stays
                                    "IMG_3.JPG 1 2 3\n"       // no such camera
                                    "IMG_2.JPG x 2 3\n"       // no number
                                    "IMG_2.JPG, 1, 2, 3\n");  // a comma and a blank are one separator
    // The usable lines are enough for true, and each of the three cameras has a position, yet the
    // code still tells of the lines that were not used.
    EXPECT_TRUE(importer.importCameraPositions(path));
    EXPECT_EQ(importer.getErrorCode(), ConstraintsImporter::ConstraintsNotMatched);
    const std::vector<CameraPosition>& positions = importer.getCameraPositions();
    ASSERT_EQ(positions.size(), 3u);
    // Positions follow the order of the lines in the file, not that of the cameras: IMG_10 comes
    // first although it is the second camera.
    EXPECT_EQ(positions[0].camera, p.cameras[1]);
    EXPECT_EQ(positions[0].z, 3.0);
    EXPECT_EQ(positions[1].camera, p.cameras[0]);
    EXPECT_EQ(positions[1].x, 4.0);
    EXPECT_EQ(positions[1].z, 6.0);
    EXPECT_EQ(positions[2].camera, p.cameras[2]);
    // Had the comma and the blank counted as two separators, an empty field would have shifted the
    // numbers and y would not be 2.
    EXPECT_EQ(positions[2].y, 2.0);
    EXPECT_EQ(importer.unmatchedNames(), std::vector<std::string>({"IMG_3.JPG"}));

    // Every camera once: no error.
    ConstraintsImporter all(p.cameras);
    EXPECT_TRUE(all.importCameraPositions(p.file("all.txt", "IMG_1 0 0 0\nIMG_10 0 0 1\n/photos/IMG_2.JPG 0 0 2\n")));
    EXPECT_EQ(all.getErrorCode(), ConstraintsImporter::NoError);
}

TEST(ConstraintsImporter, CameraPositionsPreferTheWholeNameThenTheStemThenAUniquePart)
{
    // IMG_10 before IMG_1, as a folder lists them: a contained name alone
    // would give the first.
    Project p({"IMG_10.jpg", "IMG_1.jpg", "DSC_0042.jpg", "IMG_1", "scan_7.png"});
    ConstraintsImporter importer(p.cameras);
    EXPECT_TRUE(importer.importCameraPositions(p.file("positions.txt",
                                                      "IMG_1 1 0 0\n"      // the whole name of the fourth
                                                      "IMG_1.jpg 2 0 0\n"
                                                      "IMG_10 3 0 0\n"     // the stem
                                                      "0042 4 0 0\n"       // the one name containing it
                                                      "IMG 5 0 0\n"        // in four names: unused
                                                      "photo 6 0 0\n")));  // in none
    const std::vector<CameraPosition>& positions = importer.getCameraPositions();
    ASSERT_EQ(positions.size(), 4u);
    // Camera index for each accepted line. IMG_1 goes to camera 3 by its whole name although it is
    // also the stem of camera 1, and 0042 goes to camera 2 as a unique part.
    const int expected[] = {3, 1, 0, 2};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(positions[i].camera, p.cameras[static_cast<std::size_t>(expected[i])]) << i;
        EXPECT_EQ(positions[i].x, static_cast<double>(i + 1)) << i;
    }
    // A part found in several names is reported just like one found in none; no candidate is
    // picked.
    EXPECT_EQ(importer.unmatchedNames(), std::vector<std::string>({"IMG", "photo"}));
    EXPECT_EQ(importer.getErrorCode(), ConstraintsImporter::ConstraintsNotMatched); // scan_7 has none

    // Measurements name their photographs by the first two rules only.
    ConstraintsImporter points(p.cameras);
    ASSERT_TRUE(points.importControlPoints(p.file("m.txt", "g1 0042 1 2\ng1 IMG_10 3 4\n"),
                                           p.file("xyz.txt", "g1 0 0 0\n")));
    ASSERT_EQ(points.getPointConstraints().size(), 1u);
    ASSERT_EQ(points.getPointConstraints()[0].observations.size(), 1u);
    EXPECT_EQ(points.getPointConstraints()[0].observations[0].camera, p.cameras[0]);
}

TEST(ConstraintsImporter, OneCasePerErrorCode)
{
    // Two cameras share a file name in different folders, so IMG_1.JPG cannot be decided, while
    // IMG_7.JPG is unique.
    Project p({"a/IMG_1.JPG", "b/IMG_1.JPG", "IMG_7.JPG"});
    struct Case {
        const char* name;
        const char* positions; // null: a missing file
        bool result;
        std::int32_t code;
    };
    // One matched camera is enough for true in the partial case, but an ambiguous name fails the
    // import even though the IMG_7 line before it was good.
    for (const Case& c : {Case{"moved", nullptr, false, ConstraintsImporter::FileNotOpened},
                          Case{"empty", "", false, ConstraintsImporter::ConstraintsNotMatched},
                          Case{"partial", "IMG_7 1 2 3\n", true, ConstraintsImporter::ConstraintsNotMatched},
                          Case{"ambiguous", "IMG_7 1 2 3\nIMG_1.JPG 1 2 3\n", false,
                               ConstraintsImporter::AmbiguousName}}) {
        // A new importer for each case, so that no code or position carries over from the one
        // before.
        ConstraintsImporter importer(p.cameras);
        const std::string path = c.positions ? p.file(std::string(c.name) + ".txt", c.positions)
                                             : p.dir + "/missing.txt";
        EXPECT_EQ(importer.importCameraPositions(path), c.result) << c.name;
        EXPECT_EQ(importer.getErrorCode(), c.code) << c.name;
    }

    const std::string measurements = p.file("m.txt", "g1 IMG_7.JPG 10 20\n");
    struct PointCase {
        const char* name;
        const char* measurements;
        const char* coordinates; // null: a missing file
        std::int32_t code;
    };
    // Coordinate files are read strictly: a fifth field, a leading blank or a bad number fails the
    // whole import. A measurement line with five fields is merely skipped, as
    // ControlPointsFromTwoFiles shows.
    for (const PointCase& c :
         {PointCase{"coordinates moved", "g1 IMG_7.JPG 10 20\n", nullptr, ConstraintsImporter::FileNotOpened},
          PointCase{"five fields", "g1 IMG_7.JPG 10 20\n", "g1 1 2 3 4\n", ConstraintsImporter::InvalidFormat},
          PointCase{"indented", "g1 IMG_7.JPG 10 20\n", " g1 1 2 3\n", ConstraintsImporter::InvalidFormat},
          PointCase{"not a number", "g1 IMG_7.JPG 10 20\n", "g1 1 y 3\n", ConstraintsImporter::InvalidFormat},
          PointCase{"ambiguous photo", "g1 IMG_1.JPG 10 20\n", "g1 1 2 3\n", ConstraintsImporter::AmbiguousName},
          PointCase{"good", "g1 IMG_7.JPG 10 20\n", "g1 1 2 3\n", ConstraintsImporter::NoError}}) {
        ConstraintsImporter importer(p.cameras);
        const std::string m = p.file("m.txt", c.measurements);
        const std::string xyz = c.coordinates ? p.file("xyz.txt", c.coordinates) : p.dir + "/none.txt";
        // Unlike camera positions, these cases return true exactly when the code is NoError.
        EXPECT_EQ(importer.importControlPoints(m, xyz), c.code == ConstraintsImporter::NoError) << c.name;
        EXPECT_EQ(importer.getErrorCode(), c.code) << c.name;
    }
    ConstraintsImporter importer(p.cameras);
    // The measurement file stands in for the coordinates here, and its IMG_7.JPG field is no
    // number; the absent first file must still be what is reported.
    EXPECT_FALSE(importer.importControlPoints(p.dir + "/none.txt", measurements));
    EXPECT_EQ(importer.getErrorCode(), ConstraintsImporter::FileNotOpened);

    EXPECT_STREQ(ConstraintsImporter::errorText(1), "One or more files have been moved.");
    EXPECT_STREQ(ConstraintsImporter::errorText(3), "One or more cameras were not matched.");
    // A number without a text of its own gets the general answer.
    EXPECT_STREQ(ConstraintsImporter::errorText(9), "Unknown error");
}

TEST(ConstraintsImporter, ControlPointsFromTwoFiles)
{
    Project p({"IMG_1.JPG", "IMG_10.JPG"});
    ConstraintsImporter importer(p.cameras);
    const std::string m = p.file("m.txt",
                                 "g1 IMG_1.JPG 10 20\n"
                                 "g1 IMG_10.JPG 11 21\n"
                                 "g2 img_1.jpg 1 1\n"        // case differs: g2 gets nothing and goes
                                 "g3 IMG_10.JPG 5 6 7\n"     // five fields: skipped
                                 "g4;IMG_10.JPG;30;40\n"
                                 "g4 ,IMG_1.JPG,\t31 ; 41\n");  // mixed separators

    const std::string xyz = p.file("xyz.txt", "g1 1.5 2.5 3.5\ng5,7,8,9\n");
    ASSERT_TRUE(importer.importControlPoints(m, xyz));
    const std::vector<PointConstraint>& points = importer.getPointConstraints();
    // g1, g4 and g5 remain: points with usable measurements come first, and g5, known only from
    // the coordinate file, follows them.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].name, "g1");
    ASSERT_EQ(points[0].observations.size(), 2u);
    EXPECT_EQ(points[0].observations[1].camera, p.cameras[1]);
    // The importer sets the camera but leaves the index at -1, since an index has meaning only
    // within the camera list of a ConstrainedBa.
    EXPECT_EQ(points[0].observations[1].cameraIndex, -1);
    EXPECT_EQ(points[0].observations[1].y, 21.0);
    EXPECT_EQ(points[0].z, 3.5);
    EXPECT_DOUBLE_EQ(points[0].threshold, 1.0);
    EXPECT_EQ(points[1].name, "g4");
    ASSERT_EQ(points[1].observations.size(), 2u);
    EXPECT_EQ(points[1].observations[1].camera, p.cameras[0]);
    EXPECT_EQ(points[1].observations[1].y, 41.0);
    // g4 was measured but has no line in the coordinate file, and NaN marks that. It needs isnan
    // because NaN is unequal even to itself.
    EXPECT_TRUE(std::isnan(points[1].x));
    EXPECT_EQ(points[2].name, "g5");
    // A point with coordinates alone is kept, with no observations.
    EXPECT_TRUE(points[2].observations.empty());
    EXPECT_EQ(points[2].y, 8.0);
}

TEST(ConstraintsImporter, QuotedNamesMayHoldBlanks)
{
    Project p({"IMG 1.JPG", "IMG_2.JPG"});
    ConstraintsImporter importer(p.cameras);
    // Without regard to the quotes the first line would split into six fields instead of four. The
    // quotes themselves are not part of the names, and numbers may carry an exponent.
    const std::string m = p.file("m.txt",
                                 "\"gcp 1\"\t\"IMG 1.JPG\"\t1.00000000e+01\t2.00000000e+01\n"
                                 "\"gcp 1\"\t\"IMG_2.JPG\"\t3.0\t4.0\n");
    const std::string xyz = p.file("xyz.txt", "\"gcp 1\"\t1.5\t2.5\t3.5\n");
    ASSERT_TRUE(importer.importControlPoints(m, xyz));
    const std::vector<PointConstraint>& points = importer.getPointConstraints();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].name, "gcp 1");
    ASSERT_EQ(points[0].observations.size(), 2u);
    EXPECT_EQ(points[0].observations[0].camera, p.cameras[0]);
    EXPECT_EQ(points[0].observations[0].x, 10.0);
    EXPECT_EQ(points[0].z, 3.5);
}
