#include "edge-preserving-meshing/gc/System/PlaceholderText.h"

#include <gtest/gtest.h>

TEST(PlaceholderText, FillsPlaceholdersInOrderAndNeverRescansInsertedText)
{
    using Gc::System::PlaceholderText;
    EXPECT_EQ(PlaceholderText("Invalid node index. Nodes={0}, node={1}.").insert(4).insert(7).text(),
              "Invalid node index. Nodes=4, node=7.");
    // Every occurrence; an absent placeholder still moves the number on.
    EXPECT_EQ(PlaceholderText("{1}{0}{1}").insert("a").insert("b").text(), "bab");
    EXPECT_EQ(PlaceholderText("x{1}").insert("unused").insert(18446744073709551615ull).text(),
              "x18446744073709551615");
    // A value that looks like the placeholder is kept as it is (no endless loop).
    EXPECT_EQ(Gc::System::MessageFormatter("{0}-{0}").ReplaceNext("{0}").ReplaceNext("z").text(), "{0}-{0}");
}
