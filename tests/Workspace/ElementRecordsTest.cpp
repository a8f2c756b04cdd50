/*
 * Writes element records byte by byte, loads them under a chosen version tag and checks which
 * fields that tag brings and how damaged records are refused. Camera, sparse cloud and control
 * point records go through loadRecords, and the tests delete the objects they take from the
 * stream. The camera tests need settings that point to a temporary folder, because loading a
 * camera writes its embedded photograph there. The last two tests use no stream and check
 * geometry, distances and the generic element handle directly.
 */
#include "WorkspaceTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "Workspace/SafeFileName.h"
#include "Workspace/WorkspaceSerializer.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace WorkspaceTest;
using VeskTest::LogCapture;
using VeskTest::TempFolder;
namespace fs = std::filesystem;

// Produces a real PNG in memory, because a camera record without a stored thumbnail has its
// photograph decoded on load. The result is a copy, so it outlives the local buffer.
std::string pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// flagField tells whether the tag's record has the path flag at all, and flag gives its value.
// When set, the record stores a path in place of the photograph.
struct CameraCase {
    const char* tag;
    bool flagField, flag, thumbnailField;
};

TEST(CameraRecord, EveryVersionTagLoads)
{
    TempFolder dir("records");
    ScopedSettings settings(dir.dir().string());
    const std::string photo = pngBytes(40, 20);
    const CameraCase cases[] = {{"Pelvar_0401", false, false, false},
                                {"Pelvar_0403", false, false, true},
                                {"Pelvar_0405", true, true, true},
                                {"Pelvar_0430", true, false, true}};
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.tag);
        // The tag is part of the name, so each case writes its own file and one left by an earlier
        // case cannot satisfy the existence check.
        const std::string name = std::string("cam_") + c.tag;
        Bytes b;
        b.head(".WorkspaceCamera", 1, name).i32(0);
        // A record without the flag byte always embeds the photograph. Only a flag that is present
        // and set makes the size 0 and puts the path text where the photograph would be.
        const bool embedded = !(c.flagField && c.flag);
        b.put(static_cast<std::int64_t>(embedded ? photo.size() : 0));
        if (c.flagField)
            b.put(static_cast<std::uint8_t>(c.flag ? 1 : 0));
        if (embedded)
            b.data += photo;
        else
            b.text("/photos/IMG_1.JPG");
        // The thumbnail is its byte count, width, height and pixels: 2 * 1 * 4 = 8 bytes for two
        // 32-bit pixels. The second one is read back at (1, 0).
        if (c.thumbnailField)
            b.i32(2 * 1 * 4).i32(2).i32(1).u32(0xFF112233).u32(0xFF445566);
        auto stream = loadRecords(c.tag, b.data, &settings.context);
        ASSERT_NE(stream, nullptr);
        auto* camera = dynamic_cast<WorkspaceCamera*>(stream->getObjectAt(0));
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->getSaveImageAsPath(), !embedded);
        const std::string written = dir.path(name);
        EXPECT_EQ(fs::exists(written), embedded);
        if (embedded)
            EXPECT_EQ(readFile(written), photo);
        else
            EXPECT_EQ(camera->storedImagePath(), "/photos/IMG_1.JPG");
        if (c.thumbnailField) {
            ASSERT_EQ(camera->thumbnail().size(), QSize(2, 1));
            EXPECT_EQ(camera->thumbnail().pixel(1, 0), 0xFF445566u);
        } else {
            EXPECT_EQ(camera->thumbnail().height(), 512); // decoded from the photograph
        }
        EXPECT_EQ(camera->getStreamingSize(c.tag), static_cast<std::int64_t>(b.data.size()) - 16);
        delete camera;
    }
}

TEST(CameraRecord, DamageIsRefused)
{
    TempFolder dir("records");
    ScopedSettings settings(dir.dir().string());
    LogCapture log;
    // An image size beyond the record, and a thumbnail smaller than its
    // declared size.
    Bytes big;
    // The declared image size is 2^40 bytes and nothing follows it, so the size has to be checked
    // against the record before it is used.
    big.head(".WorkspaceCamera", 1, "c").i32(0).put(std::int64_t(1) << 40).put(std::uint8_t(0));
    EXPECT_EQ(loadRecords("Pelvar_0430", big.data, &settings.context), nullptr);
    Bytes small;
    small.head(".WorkspaceCamera", 1, "c").i32(0).put(std::int64_t(0)).put(std::uint8_t(0));
    // A 100 x 100 thumbnail needs 40,000 bytes at four bytes per pixel, but 4 are declared and
    // present. The byte counts agree with the record, so the camera loads and only the thumbnail
    // is left null.
    small.i32(4).i32(100).i32(100).u32(0);
    auto stream = loadRecords("Pelvar_0430", small.data, &settings.context);
    ASSERT_NE(stream, nullptr);
    auto* camera = dynamic_cast<WorkspaceCamera*>(stream->getObjectAt(0));
    EXPECT_TRUE(camera->thumbnail().isNull());
    delete camera;
    // A byte-count mismatch (a field missing at the end) fails the load.
    Bytes shortRecord;
    // An empty thumbnail still needs three integers. Only two are written, so the height is
    // missing.
    shortRecord.head(".WorkspaceCamera", 1, "c").i32(0).put(std::int64_t(0)).put(std::uint8_t(0)).i32(0).i32(0);
    EXPECT_EQ(loadRecords("Pelvar_0430", shortRecord.data, &settings.context), nullptr);
}

TEST(CameraRecord, EmbeddedPhotoNamesNeverLeaveTheTemporaryFolder)
{
    TempFolder dir("records");
    // The photo folder lies one level below the test folder, so a file written through
    // "../outside" would appear in dir, where the check after the loop looks for it.
    fs::create_directories(dir.path("tmp"));
    ScopedSettings settings(dir.path("tmp"));
    for (const char* name : {"../outside", "/etc/x", "..", "a/../../b"}) {
        SCOPED_TRACE(name);
        Bytes b;
        b.head(".WorkspaceCamera", 1, name).i32(0).put(std::int64_t(3)).put(std::uint8_t(0));
        b.data += "abc";
        b.i32(0).i32(0).i32(0);
        auto stream = loadRecords("Pelvar_0430", b.data, &settings.context);
        ASSERT_NE(stream, nullptr);
        auto* camera = dynamic_cast<WorkspaceCamera*>(stream->getObjectAt(0));
        // The file has to lie directly in the folder, not in a subfolder, whatever separators or
        // parent steps the camera name contains.
        EXPECT_EQ(fs::path(camera->embeddedImagePath()).parent_path(), fs::path(dir.path("tmp")));
        EXPECT_EQ(readFile(camera->embeddedImagePath()), "abc");
        delete camera;
    }
    EXPECT_FALSE(fs::exists(dir.path("outside")));
    // If both names mapped to one file name, two cameras could overwrite each other's photograph.
    // A plain name stays unchanged.
    EXPECT_NE(safeFileNameComponent("a/b"), safeFileNameComponent("a_b"));
    EXPECT_EQ(safeFileNameComponent("IMG_0001"), "IMG_0001");
}

TEST(PointCloudRecord, PropertiesFromTag0410)
{
    Bytes old;
    old.head(".WorkspacePointCloud", 1, "Sparse").i32(0);
    auto stream = loadRecords("Pelvar_0408", old.data);
    ASSERT_NE(stream, nullptr);
    auto* cloud = dynamic_cast<WorkspacePointCloud*>(stream->getObjectAt(0));
    EXPECT_TRUE(cloud->getProperties().empty());
    delete cloud;

    Bytes current;
    // A property with an empty value is still a property, so the size below is 2.
    current.head(".WorkspacePointCloud", 1, "Sparse").i32(0).u32(2).text("Date").text("").text("abc").text("abcd");
    stream = loadRecords("Pelvar_0430", current.data);
    ASSERT_NE(stream, nullptr);
    cloud = dynamic_cast<WorkspacePointCloud*>(stream->getObjectAt(0));
    ASSERT_EQ(cloud->getProperties().size(), 2u);
    EXPECT_EQ(cloud->getProperty("abc"), "abcd");
    // Setting an existing key replaces its value, while "date" differs in case and becomes a third
    // entry.
    cloud->setProperty("Date", "x");
    cloud->setProperty("date", "y");
    EXPECT_EQ(cloud->getProperties().size(), 3u);
    delete cloud;

    // A property count that the record cannot hold fails the load.
    Bytes lying;
    lying.head(".WorkspacePointCloud", 1, "Sparse").i32(0).u32(0x40000000u);
    EXPECT_EQ(loadRecords("Pelvar_0430", lying.data), nullptr);
}

TEST(ControlPointRecord, FieldsByTag)
{
    struct Case {
        const char* tag;
        int extra; // bytes beyond the common part, with 3 measurements
    } cases[] = {{"Pelvar_0409", 40}, {"Pelvar_0410", 88}, {"Pelvar_0421", 112}, {"Pelvar_0430", 120}};
    // The common part is followed by 4 + 3 * 4 + 3 * 8 = 40 bytes: the measurement count, three
    // ids and the position. Tag 0410 adds six doubles (88), 0421 three more (112) and 0429 two
    // integers (120).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // A std::string makes the comparisons below go by text; two char pointers would compare
        // addresses. Text order matches version order because the tags share a prefix and have
        // four digits.
        const std::string tag = c.tag;
        Bytes b;
        b.head(".WorkspaceControlPoint", 1, "GCP").i32(3).i32(0).i32(0).i32(0).f64(1).f64(2).f64(3);
        if (tag >= "Pelvar_0410")
            for (int i = 0; i < 6; ++i)
                b.f64(10 + i);
        if (tag >= "Pelvar_0421")
            b.f64(7).f64(8).f64(9);
        if (tag >= "Pelvar_0429")
            b.i32(0).i32(0);
        auto stream = loadRecords(c.tag, b.data);
        ASSERT_NE(stream, nullptr);
        auto* point = dynamic_cast<WorkspaceControlPoint*>(stream->getObjectAt(0));
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->getStreamingSize(c.tag) - VeskCore::Object::baseStreamingSize(point->getClassId(), "GCP"),
                  c.extra);
        EXPECT_EQ(point->position(), Eigen::Vector3d(1, 2, 3));
        EXPECT_EQ(point->hasKnownCoordinates(), tag >= "Pelvar_0421");
        EXPECT_TRUE(point->relatedObject().isMeta()); // old tags and a stored Null
        // All three ids are 0, yet the measurements keep their places as entries.
        EXPECT_EQ(point->measurementPoints().size(), 3u);
        delete point;
    }
}

TEST(Elements, GeometryAndDistance)
{
    Drawing::Polyline line;
    EXPECT_EQ(line.addPoint({1, 0, 0}), 0);
    // With one point, -1 and 1 are both out of range, and removing them has to change nothing.
    line.removePoint(-1);
    line.removePoint(1);
    EXPECT_EQ(line.size(), 1);
    EXPECT_FALSE(line.isValid());
    line.rotate({0, 0, 1}, M_PI / 2);
    EXPECT_NEAR((line.point(0) - Eigen::Vector3d(0, 1, 0)).norm(), 0.0, 1e-12);
    Eigen::Matrix4d half = Eigen::Matrix4d::Identity();
    // The last homogeneous coordinate becomes 2, and dividing by it halves the point: (0, 1, 0)
    // becomes (0, 0.5, 0).
    half(3, 3) = 2;
    line.transform(half);
    EXPECT_NEAR(line.point(0).y(), 0.5, 1e-12);

    WorkspaceControlPointPtr a(new WorkspaceControlPoint), b(new WorkspaceControlPoint);
    a->setName("P1");
    b->setName(u8"Bod č. 2");
    b->setPosition(Eigen::Vector3d(3, 4, 0));
    WorkspaceDistance distance;
    distance.updateName();
    EXPECT_EQ(distance.getName(), "N/A <-> N/A");
    distance.setFirstControlPoint(a);
    EXPECT_EQ(distance.length(), 0.0); // an empty end has no length
    distance.setSecondControlPoint(b);
    // The first point lies at the origin, so the length is that of (3, 4, 0). The name is current
    // without another updateName() call, because the setters refresh it.
    EXPECT_EQ(distance.length(), 5.0);
    EXPECT_EQ(distance.getName(), u8"P1 <-> Bod č. 2");
    // The length follows the control points' current positions and is not kept from the time they
    // were set.
    b->setPosition(Eigen::Vector3d(0, 0, 2));
    EXPECT_EQ(distance.length(), 2.0);

    // A point without known coordinates keeps them as NaN through a transform, while its errors
    // read 0 and not NaN.
    a->transform(half);
    EXPECT_EQ(a->knownCoordinates().size(), 3);
    EXPECT_TRUE(std::isnan(a->knownCoordinates()(0)));
    EXPECT_EQ(a->knownCoordinatesError(), 0.0);
    EXPECT_EQ(a->meanReprojectionError(), 0.0);
}

TEST(ElementHandle, TypesCastsAndVariants)
{
    WorkspaceObject none;
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.displayName(), "Empty");
    EXPECT_FALSE(none.isStructured());
    EXPECT_THROW(none.getPoints(), std::runtime_error);
    EXPECT_THROW(none.toCamera(), std::bad_cast);

    WorkspaceObject meta = WorkspaceObject::meta();
    EXPECT_EQ(meta.getType(), 9);
    EXPECT_EQ(meta.displayName(), "All structured objects");
    EXPECT_EQ(meta.getPoints().size(), 0);

    WorkspacePointCloudPtr cloud(new WorkspacePointCloud);
    cloud->setName("Same");
    WorkspaceDrawingElementPtr drawing(new WorkspaceDrawingElement);
    drawing->setName("Same");
    WorkspaceObject c(cloud), d(drawing);
    // The message is checked as well as the type, which EXPECT_THROW alone would not do.
    try {
        c.toCamera();
        FAIL();
    } catch (const std::bad_cast& e) {
        EXPECT_STREQ(e.what(), "Object is not a WorkspaceCamera");
    }
    EXPECT_EQ(c.toPointCloud().get(), cloud.get());
    EXPECT_FALSE(c == d);
    // Neither handle sorts before the other although they are unequal, so a container ordered by
    // this operator treats the two as equivalent.
    EXPECT_FALSE(c < d || d < c);
    const WorkspaceObject back(c.toVariant());
    EXPECT_TRUE(back == c);
    EXPECT_EQ(back.getObject().get(), cloud.get());
    // A variant that holds something other than a handle gives a null handle and does not throw.
    EXPECT_TRUE(WorkspaceObject(QVariant(5)).isNull());
    WorkspaceObject typed;
    // The type can be set without an object, and the type name then comes from the number alone.
    typed.setObject(nullptr, 5);
    EXPECT_EQ(typed.typeName(), "Stereo Textured Mesh");
    EXPECT_EQ(drawing->getName(), "Same");
}

} // namespace
