// World files: six finite numbers in the C locale whose pixel steps span an
// area are taken in the file's order; everything else is refused with why.
#include <string>

#include <gtest/gtest.h>

#include "Output/WorldFile.h"
#include "support/TempFolder.h"

TEST(WorldFile, TakesSixFiniteNumbersInTheFilesOrder)
{
    WorldFileTerms terms;
    std::string reason;
    // The order is A, D, B, E, C, F, so the second number, 0.01, has to land in D and the third,
    // -0.02, in B. The text also mixes a CRLF ending, leading blanks and a plus sign, all of which
    // must be accepted.
    ASSERT_TRUE(WorldFile::parse("0.500000\r\n0.010000\n-0.020000\n-0.500000\n  500000.25\n+5000000.75\n", terms, reason))
        << reason;
    EXPECT_EQ(terms.A, 0.5);
    EXPECT_EQ(terms.D, 0.01);
    EXPECT_EQ(terms.B, -0.02);
    EXPECT_EQ(terms.E, -0.5);
    EXPECT_EQ(terms.C, 500000.25);
    EXPECT_EQ(terms.F, 5000000.75);
    EXPECT_TRUE(terms.isSet());
}

TEST(WorldFile, RefusesWhatIsNotAWorldFile)
{
    // An infinity spelled out is read and then refused as not finite, while 1e999 exceeds a double
    // and counts as no number. For 1, 2, 0.5, 1 the area A*E - B*D is 1*1 - 0.5*2 = 0, although no
    // term is zero.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "only 0 of the six numbers"},
        {"1\n0\n0\n-1\n10\n", "only 5 of the six numbers"},
        {"1\n0\n0\n-1\n10\n20\n30\n", "more than six numbers"},
        {"1\n0\n0\n-1\nten\n20\n", "term C is not a number"},
        {"1\n0\n0\n-1\n10x\n20\n", "term C is not a number"},
        {"1,5\n0\n0\n-1\n10\n20\n", "term A is not a number"},
        {"1\n0\n0\n-1\n10\ninf\n", "term F is not finite"},
        {"nan\n0\n0\n-1\n10\n20\n", "term A is not finite"},
        {"1\n0\n0\n1e999\n10\n20\n", "term E is not a number"},
        {"0\n0\n0\n-1\n10\n20\n", "the pixel size is zero"},
        {"1\n2\n0.5\n1\n10\n20\n", "the pixel size is zero"},
        {"1e200\n0\n0\n1e200\n10\n20\n", "the pixel size is zero"},
    };
    for (const auto& c : cases) {
        // Fresh terms for each case, so isSet() cannot reflect an earlier one.
        WorldFileTerms terms;
        std::string reason;
        EXPECT_FALSE(WorldFile::parse(c.text, terms, reason)) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
        EXPECT_FALSE(terms.isSet()) << c.text;
    }
}

TEST(WorldFile, ReadsFilesOfAWorldFilesSizeOnly)
{
    VeskTest::TempFolder dir("worldfile");
    WorldFileTerms terms;
    std::string reason;
    EXPECT_TRUE(WorldFile::read(dir.write("ortho.tfw", "2\n0\n0\n-2\n1\n1\n"), terms, reason)) << reason;
    EXPECT_EQ(terms.E, -2.0);
    EXPECT_FALSE(WorldFile::read(dir.path("missing.tfw"), terms, reason));
    EXPECT_EQ(reason, "cannot be opened");
    // One byte over the limit. The blanks hold no numbers either, so the expected reason shows
    // that size is judged first.
    EXPECT_FALSE(WorldFile::read(dir.write("big.tfw", std::string(WorldFile::kMaxBytes + 1, ' ')), terms, reason));
    EXPECT_EQ(reason, "larger than a world file");
}
