// Fixtures in tests/data/exif were made with exiftool (make-fixtures.sh).
#include <string>

#include <gtest/gtest.h>

#include "VeskCore/ExifReader.h"
#include "support/TestPaths.h"

using VeskCore::ExifReader;

namespace {

// Builds the path from the test data folder fixed at compile time, so the tests do not depend on
// the working directory.
std::string fixture(const char* name)
{
    return std::string(VESK_TEST_DATA_DIR) + "/exif/" + name;
}

} // namespace

TEST(ExifReader, CameraTagsAsText)
{
    ExifReader exif;
    ASSERT_TRUE(exif.open(fixture("camera.jpg")));
    struct Case {
        unsigned short tag;
        const char* value;
    };
    // Expected texts by numeric tag. They cover plain strings, named values such as the
    // orientation, numbers, a fraction and a length with its unit, as well as the low-numbered GPS
    // tags.
    const Case cases[] = {
        {271, "TestMake"},      {272, "TestModel"}, {274, "Right-top"},    {37386, "35.0 mm"},
        {40962, "16"},          {40963, "8"},       {41486, "4000"},       {41487, "4000.5"},
        {41488, "Inch"},        {41989, "52"},      {1, "N"},              {3, "E"},
        {6, "1200"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(exif.hasTag(c.tag)) << c.tag;
        EXPECT_EQ(exif.getTagValue(c.tag), c.value) << c.tag;
    }
    // Geotagged: latitude, longitude and altitude are all present.
    EXPECT_TRUE(exif.hasTag(2) && exif.hasTag(4) && exif.hasTag(6));
    EXPECT_FALSE(exif.hasTag(0x9003));
    // An absent tag gives an empty string, so hasTag() is what tells it from a tag with empty
    // text.
    EXPECT_EQ(exif.getTagValue(0x9003), "");
}

TEST(ExifReader, FirstDirectoryWinsAndLongValuesAreCut)
{
    ExifReader exif;
    ASSERT_TRUE(exif.open(fixture("camera.jpg")));
    // Orientation is 6 in IFD 0 and 3 in IFD 1 (the thumbnail's).
    EXPECT_EQ(exif.getTagValue(274), "Right-top");
    // The 1500-character image description comes back as 1023 characters.
    EXPECT_EQ(exif.getTagValue(270), std::string(1023, 'D'));
}

TEST(ExifReader, InteroperabilityTagsWithoutGps)
{
    ExifReader exif;
    ASSERT_TRUE(exif.open(fixture("interop.jpg")));
    // Tag numbers 1 and 2 are used by both the GPS and the interoperability directory. Here tag 1
    // holds R98, where camera.jpg has the latitude reference N, so its presence alone does not
    // mean a position; tags 4 and 6 are needed as well.
    EXPECT_TRUE(exif.hasTag(1));
    EXPECT_TRUE(exif.hasTag(2));
    EXPECT_EQ(exif.getTagValue(1), "R98");
    EXPECT_FALSE(exif.hasTag(4) && exif.hasTag(6));
}

TEST(ExifReader, ThumbnailIsHandedOutWhenPresent)
{
    ExifReader exif;
    ASSERT_TRUE(exif.open(fixture("camera.jpg")));
    const unsigned char* data = nullptr;
    unsigned int size = 0;
    ASSERT_TRUE(exif.getThumbnail(data, size));
    ASSERT_GT(size, 4u);
    // FF D8 is the marker that starts a JPEG stream. The size is asserted first so that these two
    // bytes can be read.
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xD8);

    ASSERT_TRUE(exif.open(fixture("interop.jpg")));
    // A recognisable pointer and the size 77 show that a failed call leaves both outputs alone,
    // which null and 0 could not tell from clearing them.
    const unsigned char* untouched = reinterpret_cast<const unsigned char*>("x");
    unsigned int keep = 77;
    data = untouched;
    EXPECT_FALSE(exif.getThumbnail(data, keep));
    EXPECT_EQ(data, untouched);
    EXPECT_EQ(keep, 77u);
}

TEST(ExifReader, MakerNoteByExactName)
{
    ExifReader exif;
    ASSERT_TRUE(exif.open(fixture("makernote.jpg")));
    EXPECT_TRUE(exif.hasMakerNoteTag("Quality"));
    // The trailing space belongs to the stored value and is not trimmed.
    EXPECT_EQ(exif.getMakerNoteValue("Quality"), "HI ");
    EXPECT_TRUE(exif.hasMakerNoteTag("Sharpness"));
    // Names are compared with case, so a differently written name counts as absent and yields an
    // empty value.
    EXPECT_FALSE(exif.hasMakerNoteTag("quality"));
    EXPECT_EQ(exif.getMakerNoteValue("quality"), "");
    EXPECT_FALSE(exif.hasMakerNoteTag("Lens Type"));

    ASSERT_TRUE(exif.open(fixture("camera.jpg")));
    // Opening another file must also drop the maker note entries of the one before.
    EXPECT_FALSE(exif.hasMakerNoteTag("Quality"));
}

TEST(ExifReader, FujiRawIsReadWhole)
{
    ExifReader exif;
    ASSERT_TRUE(exif.open(fixture("fujiraw.raf")));
    // A RAF file is not a JPEG, yet make and orientation must read the same as from camera.jpg.
    EXPECT_EQ(exif.getTagValue(271), "TestMake");
    EXPECT_EQ(exif.getTagValue(274), "Right-top");
}

TEST(ExifReader, MissingFileOrNoExifReleasesThePreviousBlock)
{
    ExifReader exif;
    // Asking before any file is open is allowed and finds nothing.
    EXPECT_FALSE(exif.hasTag(271));
    ASSERT_TRUE(exif.open(fixture("camera.jpg")));
    // A failed open must not leave the values of camera.jpg readable as if they belonged to the
    // new file.
    EXPECT_FALSE(exif.open(fixture("plain.jpg")));
    EXPECT_FALSE(exif.hasTag(271));
    EXPECT_EQ(exif.getTagValue(271), "");
    // Loaded again so that the missing file, too, has earlier values to drop.
    ASSERT_TRUE(exif.open(fixture("camera.jpg")));
    EXPECT_FALSE(exif.open(fixture("no-such-file.jpg")));
    EXPECT_FALSE(exif.hasTag(271));
}

// Numbers as stored, whatever libexif's text: a rational, a short unit (the
// centimetre and millimetre units that the text form names in words), and
// absent or textual tags.
TEST(ExifReader, NumericValuesAsStored)
{
    ExifReader exif;
    double value = -1.0;
    ASSERT_TRUE(exif.open(fixture("camera.jpg")));
    ASSERT_TRUE(exif.getTagNumber(37386, value));
    EXPECT_DOUBLE_EQ(value, 35.0);
    ASSERT_TRUE(exif.getTagNumber(41487, value));
    EXPECT_DOUBLE_EQ(value, 4000.5);
    // The text form of this tag is Inch, while the stored number is 2.
    ASSERT_TRUE(exif.getTagNumber(41488, value));
    EXPECT_EQ(value, 2.0);
    ASSERT_TRUE(exif.getTagNumber(41989, value));
    EXPECT_EQ(value, 52.0);
    // Set back to -1 so that the check after the two failing calls proves they did not write to
    // it.
    value = -1.0;
    EXPECT_FALSE(exif.getTagNumber(0x9003, value));
    EXPECT_FALSE(exif.getTagNumber(271, value)); // Make is text
    EXPECT_EQ(value, -1.0);
    // Units 3 and 4 are centimetre and millimetre; a mismatch also prints the text form.
    for (const auto& unit : {std::make_pair("focal_cm.jpg", 3.0), std::make_pair("focal_mm.jpg", 4.0)}) {
        ASSERT_TRUE(exif.open(fixture(unit.first))) << unit.first;
        ASSERT_TRUE(exif.getTagNumber(41488, value)) << unit.first;
        EXPECT_EQ(value, unit.second) << unit.first << " is shown as " << exif.getTagValue(41488);
    }
}
