// The widget-free half of loading model files: the file filters, the
// big-coordinates test and translation, which element a scan becomes, the
// checks of what a reader delivered, and the view fit after opening.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InterfaceCore/ModelLoading/CoordinateShift.h"
#include "InterfaceCore/ModelLoading/ModelFormats.h"
#include "InterfaceCore/ModelLoading/ModelScan.h"
#include "InterfaceCore/ModelLoading/ModelViewFit.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskIO/MeshReader.h"

namespace {

// The expected text is built from the reader's own list of extensions, so a new format does not
// break the first half of the test.
TEST(ModelFormatsTest, FiltersListEveryExtensionInOrder)
{
    const std::vector<std::string> extensions = VeskIO::MeshReader::supportedExtensions();
    std::string single = "All supported formats ( ";
    for (const std::string& e : extensions)
        single += "*." + e + " ";
    single += ")";
    EXPECT_EQ(ModelFormats::fileFilter(false), single);

    const std::string detailed = ModelFormats::fileFilter(true);
    // Searching backwards from position 0 can match at the very start only, so this asks whether
    // the detailed filter begins with the combined entry.
    ASSERT_EQ(detailed.rfind(single + ";;", 0), 0u);
    EXPECT_NE(detailed.find(";;Polygon file format ( *.ply );;"), std::string::npos);
    // A format without description starts with the blank; the last entry
    // has no separator after it.
    EXPECT_NE(detailed.find(";; ( *.rdb );;"), std::string::npos);
    const std::string last = ";; ( *.dp )";
    EXPECT_EQ(detailed.substr(detailed.size() - last.size()), last) << detailed;
}

TEST(ModelFormatsTest, PluginFormatsByTheirLastCharacters)
{
    // The pairs sit close together on purpose: "a.RDBX" is a plugin format and "a.rdb" is not,
    // capitals make no difference, and "ls" is shorter than any of the endings, so taking its last
    // characters must not run past the start.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"scan.fls", true}, {"SCAN.FLW", true},  {"a.zfs", true},  {"a.RDBX", true},
        {"a.fws", false},   {"a.rdb", false},    {"a.ply", false}, {"ls", false},
    };
    for (const auto& [path, plugin] : cases)
        EXPECT_EQ(ModelFormats::isPluginFormat(path), plugin) << path;
}

TEST(CoordinateShiftTest, BigMeansStrictlyBeyondOneHundredMillion)
{
    // The measure is the length of the vector, not its largest coordinate: three times 6e7 gives
    // about 1.04e8 and is big, three times 5e7 gives about 8.7e7 and is not. Exactly 1e8 is still
    // allowed.
    const std::vector<std::pair<Eigen::Vector3d, bool>> cases = {
        {{1e8, 0, 0}, false},
        {{1e8 + 1, 0, 0}, true},
        {{0, 0, -1e8 - 1}, true},
        {{6e7, 6e7, 6e7}, true}, // norm about 1.04e8
        {{5e7, 5e7, 5e7}, false},
    };
    for (const auto& [point, big] : cases) {
        Eigen::MatrixXd positions(3, 3);
        // The values are filled in row by row, so the columns are (0, 0, 0), (1, 0, 1) and the
        // point under test. One far point among near ones is enough to make the cloud big.
        positions << 0, 1, point.x(), 0, 0, point.y(), 0, 1, point.z();
        EXPECT_EQ(CoordinateShift::isBig(positions), big) << point.transpose();
    }
}

TEST(CoordinateShiftTest, KilometreCloudFarAwayKeepsItsDistancesAndLaterScansTheirPlace)
{
    // A 1 km cloud whose corner lies at 1e8 + 1 on x.
    const int n = 2000;
    // The remainders by 37, 11 and 7 spread the points over 1000 m on each axis. They repeat
    // together only after 2849 steps, so the 2000 points are all different.
    Eigen::MatrixXd first(3, n);
    for (int i = 0; i < n; ++i)
        first.col(i) = Eigen::Vector3d(1e8 + 1 + 1000.0 * (i % 37) / 36.0, 2e7 + 1000.0 * (i % 11) / 10.0,
                                       300.0 + 1000.0 * (i % 7) / 6.0);
    const Eigen::MatrixXd original = first;
    Eigen::MatrixXd second = first.array() + 5.0;
    const Eigen::MatrixXd originalSecond = second;

    CoordinateShift shift;
    // The order matters: the first cloud fixes the offset and the second is moved by that same
    // one. An offset of its own would put the second cloud on top of the first.
    shift.apply(first);
    shift.apply(second);
    ASSERT_TRUE(shift.hasOffset());
    EXPECT_LT(first.cwiseAbs().maxCoeff(), 600.0); // centred, not scaled into 0..1
    // The strides pick 21 by 23 pairs instead of all four million. The tolerance grows with the
    // distance but never falls below 1e-6.
    for (int i = 1; i < n; i += 97)
        for (int j = 0; j < n; j += 89) {
            const double before = (original.col(i) - original.col(j)).norm();
            const double after = (first.col(i) - first.col(j)).norm();
            EXPECT_NEAR(after, before, 1e-6 * std::max(before, 1.0));
        }
    // The second scan moved by the same offset: still 5 m off the first.
    EXPECT_NEAR(((second - first).colwise().norm().array() - std::sqrt(75.0)).abs().maxCoeff(), 0.0, 1e-6);
    // The offset is what was subtracted, original minus moved, so adding it brings a point back to
    // its place in the file.
    EXPECT_NEAR((originalSecond - second).col(0).x(), shift.offset().x(), 1e-6);
}

TEST(CoordinateShiftTest, EqualPositionsMoveToTheOriginWithoutNaN)
{
    // Four equal points have no extent, so a division by the size of the cloud would yield NaN
    // here. They must land on the origin exactly.
    Eigen::MatrixXd positions = Eigen::MatrixXd::Constant(3, 4, 2e8);
    CoordinateShift shift;
    shift.apply(positions);
    EXPECT_TRUE(positions.allFinite());
    EXPECT_EQ(positions.cwiseAbs().maxCoeff(), 0.0);
}

// A reader container filled by hand, as a reader would leave it.
struct Scan {
    VeskIO::MeshReader reader;
    // Corner k of triangle t is vertex (t + k) % points, so Scan(4, 2) holds the triangles 0 1 2
    // and 1 2 3. The indices are always in range, and with no triangles the face list is empty, as
    // for a point cloud.
    explicit Scan(int points, int triangles = 0)
    {
        reader.getVertices() = Eigen::MatrixXd::Random(3, points);
        reader.getFaces().resize(3 * triangles, 1);
        for (int t = 0; t < triangles; ++t)
            for (int k = 0; k < 3; ++k)
                reader.getFaces()(3 * t + k) = static_cast<std::uint32_t>((t + k) % points);
    }
};

// Each block spoils one field of an otherwise sound scan, so the message can only come from that
// field.
TEST(ModelScanTest, ProblemsNameTheField)
{
    {
        Scan two(2);
        EXPECT_NE(ModelScan::problem(two.reader).find("positions"), std::string::npos);
    }
    {
        Scan faces(4, 2);
        // Entry 5 is the last corner of the second triangle. With four vertices the highest valid
        // index is 3, so 4 is the first one out of range.
        faces.reader.getFaces()(5) = 4;
        EXPECT_NE(ModelScan::problem(faces.reader).find("faces"), std::string::npos);
    }
    {
        Scan normals(5);
        // One normal too few for five points; the colours below have one too many, so both
        // directions of a mismatch are covered.
        normals.reader.getNormals() = Eigen::MatrixXf::Zero(3, 4);
        EXPECT_NE(ModelScan::problem(normals.reader).find("normals"), std::string::npos);
    }
    {
        Scan colours(5);
        colours.reader.getColors() = VeskIO::MeshReader::ByteMatrix::Zero(3, 6);
        EXPECT_NE(ModelScan::problem(colours.reader).find("colours"), std::string::npos);
    }
    // Three points and one triangle are accepted, while two points were refused above.
    Scan good(3, 1);
    EXPECT_EQ(ModelScan::problem(good.reader), "");
}

TEST(ModelScanTest, DispatchByFacesTextureAndCoordinates)
{
    MobImage<unsigned char> texture(4, 4, 3, 1, 255);
    std::fill(texture.mData, texture.mData + texture.elementCount(), static_cast<unsigned char>(10));
    const MobImage<unsigned char> none;
    // An image with channels but no pixels must count as no texture, just like the default one.
    const MobImage<unsigned char> empty(0, 0, 3, 1, 255);

    Scan cloud(10);
    // The texture is given here as well, yet without faces it has no effect.
    EXPECT_EQ(ModelScan::kindOf(cloud.reader, texture), ModelScan::Kind::PointCloud);

    Scan mesh(6, 4);
    EXPECT_EQ(ModelScan::kindOf(mesh.reader, texture), ModelScan::Kind::Mesh); // no coordinates
    // Two rows and one column per vertex are what makes the mesh textured. The cases below take
    // away the texture, then one row, then one column, and each falls back to a plain mesh.
    mesh.reader.getTexCoords() = Eigen::MatrixXf::Constant(2, 6, 0.25f);
    EXPECT_EQ(ModelScan::kindOf(mesh.reader, texture), ModelScan::Kind::TexturedMesh);
    EXPECT_EQ(ModelScan::kindOf(mesh.reader, none), ModelScan::Kind::Mesh);
    EXPECT_EQ(ModelScan::kindOf(mesh.reader, empty), ModelScan::Kind::Mesh);
    mesh.reader.getTexCoords() = Eigen::MatrixXf::Constant(1, 6, 0.25f);
    EXPECT_EQ(ModelScan::kindOf(mesh.reader, texture), ModelScan::Kind::Mesh); // one row only
    mesh.reader.getTexCoords() = Eigen::MatrixXf::Constant(2, 5, 0.25f);
    EXPECT_EQ(ModelScan::kindOf(mesh.reader, texture), ModelScan::Kind::Mesh); // not one per vertex
}

TEST(ModelScanTest, ConvertsIntoNamedEngineObjects)
{
    Scan cloud(50);
    ModelScan a;
    a.convert(cloud.reader, {}, {}, "scan");
    ASSERT_TRUE(a.cloud());
    EXPECT_EQ(a.cloud()->getName(), "scan");
    EXPECT_EQ(a.cloud()->positions().cols(), 50);

    Scan textured(4, 2);
    textured.reader.getTexCoords().resize(2, 4);
    // The first four values are the u row and the rest the v row, so vertex 0 gets (0, 0.25) and
    // vertex 3 gets (1, 0.75).
    textured.reader.getTexCoords() << 0.f, 1.f, 0.f, 1.f, 0.25f, 0.25f, 0.75f, 0.75f;
    MobImage<unsigned char> texture(4, 4, 3, 1, 255);
    std::fill(texture.mData, texture.mData + texture.elementCount(), static_cast<unsigned char>(10));
    ModelScan b;
    b.convert(textured.reader, texture, {}, "tex");
    ASSERT_TRUE(b.texturedMesh());
    EXPECT_EQ(b.texturedMesh()->getName(), "tex");

    Scan mesh(4, 2);
    ModelScan c;
    // With neither texture nor coordinates the faces alone decide, and the result is found under
    // mesh().
    c.convert(mesh.reader, {}, {}, "mesh");
    ASSERT_TRUE(c.mesh());
    EXPECT_EQ(c.mesh()->getName(), "mesh");
}

TEST(ModelViewFitTest, LargestSideSpansTheGridAndTheLowestPointSitsOnTheGround)
{
    const Eigen::Quaterniond identity = Eigen::Quaterniond::Identity();
    // The box measures 4 by 2 by 1, so the scale is 50 / 4 = 12.5. On x and y the centre, 12 and
    // 21, moves to zero; on z it is the lowest value, 30.
    const ModelViewFit zUp =
        ModelViewFit::compute({10, 20, 30}, {14, 22, 31}, 50.0, false, identity);
    EXPECT_DOUBLE_EQ(zUp.scale, 12.5);
    EXPECT_TRUE(zUp.translation.isApprox(Eigen::Vector3d(-12 * 12.5, -21 * 12.5, -30 * 12.5)));
    // With y up the roles change: y now uses its lowest value 20, and z its centre 30.5.
    const ModelViewFit yUp = ModelViewFit::compute({10, 20, 30}, {14, 22, 31}, 50.0, true, identity);
    EXPECT_TRUE(yUp.translation.isApprox(Eigen::Vector3d(-12 * 12.5, -20 * 12.5, -30.5 * 12.5)));
    // A rotated reference turns the translation with it.
    const Eigen::Quaterniond quarter(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()));
    // The quarter turn about z takes the translation (-150, -262.5, -375) to (262.5, -150, -375),
    // leaving the height alone.
    const ModelViewFit turned = ModelViewFit::compute({10, 20, 30}, {14, 22, 31}, 50.0, false, quarter);
    EXPECT_TRUE(turned.translation.isApprox(quarter * zUp.translation));
    // Equal positions: a finite scale.
    const ModelViewFit point = ModelViewFit::compute({3, 3, 3}, {3, 3, 3}, 50.0, false, identity);
    // The largest side is zero here, so a plain 50 / 0 would make the scale infinite and carry
    // that into the translation.
    EXPECT_TRUE(std::isfinite(point.scale));
    EXPECT_TRUE(point.translation.allFinite());
}

} // namespace
