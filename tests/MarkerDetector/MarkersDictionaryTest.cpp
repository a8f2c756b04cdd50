/*
 * Loads the landed marker file and checks the dictionary's size and spacing, its refusal of images
 * of another shape, and its matching of damaged reads. The first test establishes the distance
 * between codes on which the two-cell correction in the last one depends.
 */
#include <gtest/gtest.h>

#include <random>

#include "MarkerTestImages.h"

TEST(MarkersDictionary, TheLandedFileHolds28CodesFiveCellsApartUnderRotation)
{
    const MobImage<unsigned char> image = readMobImageBinary(MarkerTest::dictionaryPath());
    const MarkersDictionary all(image, 1000);
    ASSERT_EQ(all.size(), 28u);
    // A read with two wrong cells is 2 from its own code and at least 5 - 2 = 3 from another, so
    // the nearest code is the right one.
    EXPECT_GE(all.minimumDistance(), 5);
    // The printed ones are the first of them.
    const MarkersDictionary printed(image, 24);
    ASSERT_EQ(printed.size(), 24u);
    for (std::size_t i = 0; i < printed.size(); ++i)
        EXPECT_EQ(printed.markers()[i].code(), all.markers()[i].code());
}

TEST(MarkersDictionary, ImagesOfAnotherShapeHoldNoMarker)
{
    const std::uint8_t bytes[5 * 4 * 2 * 3] = {};
    const struct {
        const char* name;
        MobImage<unsigned char> image;
    } cases[] = {
        {"no pixels", MobImage<unsigned char>()},
        {"5 x 4 slices", MobImage<unsigned char>(bytes, 5, 4, 2, 1, false, 0)},
        {"three channels", MobImage<unsigned char>(bytes, 4, 4, 1, 3, false, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkersDictionary(c.image, 24).size(), 0u) << c.name;
}

TEST(MarkersDictionary, AMatchCorrectsUpToTwoCellsAndFindsTheTurn)
{
    const MarkersDictionary dictionary = MarkerTest::landedDictionary(28);
    std::mt19937 random(65);
    for (std::size_t index = 0; index < dictionary.size(); ++index) {
        std::uint16_t turned = dictionary.markers()[index].code();
        for (int rotation = 0; rotation < 4; ++rotation) {
            for (int flips = 0; flips <= 2; ++flips)
                for (int trial = 0; trial < 6; ++trial) {
                    std::uint16_t read = turned;
                    // b lies 1 to 15 places after a, modulo 16, so the two cells differ; were they
                    // equal, the second flip would undo the first and the distance would be 0, not
                    // 2.
                    int a = static_cast<int>(random() % 16), b = static_cast<int>((a + 1 + random() % 15) % 16);
                    if (flips >= 1)
                        read = static_cast<std::uint16_t>(read ^ (1u << a));
                    if (flips == 2)
                        read = static_cast<std::uint16_t>(read ^ (1u << b));
                    const MarkersDictionary::Match m = dictionary.match(read, 2);
                    EXPECT_EQ(m.index, static_cast<int>(index));
                    EXPECT_EQ(m.rotation, rotation);
                    EXPECT_EQ(m.distance, flips);
                }
            // Turned once per pass, so the expected rotation counts clockwise quarter turns from
            // the stored code.
            turned = Marker::rotateClockwise(turned);
        }
    }
    // Nothing is corrected beyond the allowance.
    const std::uint16_t code = dictionary.markers()[0].code();
    EXPECT_EQ(dictionary.match(static_cast<std::uint16_t>(code ^ 0x1), 0).index, -1);
    EXPECT_EQ(MarkersDictionary().match(code, 2).index, -1);
}
