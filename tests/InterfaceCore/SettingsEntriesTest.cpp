// The settings entry check: file entries against the expected keys, and
// the status texts.
#include <gtest/gtest.h>

#include "InterfaceCore/SettingsEntries.h"
#include "InterfaceSettings/SettingsQt.h"
#include "support/TempFolder.h"

namespace {

TEST(SettingsEntries, RequiredKeysMissingFailTheComparison)
{
    const SettingsEntries entries = {{"a", "1"}, {"c", "3"}, {"a", "2"}};
    std::map<std::string, int> statuses{{"stale", 0}};
    // A key given with 0 is required and one given with 1 may be absent. Here b and d are both
    // missing: b gets status 2 and fails the comparison, d gets 3 and does not. The unexpected c
    // gets 1, and a, present twice, gets 4.
    EXPECT_FALSE(compareSettingsEntries({{"a", 0}, {"b", 0}, {"d", 1}}, entries, statuses));
    // The entry "stale" is gone, so the call replaces the caller's map instead of adding to it.
    EXPECT_EQ(statuses, (std::map<std::string, int>{{"a", 4}, {"b", 2}, {"c", 1}, {"d", 3}}));
    EXPECT_TRUE(compareSettingsEntries({{"a", 0}, {"d", 1}}, entries, statuses));
    EXPECT_EQ(settingsEntryStatusText(2), "Miss");
    // A number beyond the statuses above gives an empty text, not an error.
    EXPECT_EQ(settingsEntryStatusText(5), "");
}

TEST(SettingsEntries, AFileOfACategoryLoadsItsKnownKeysIntoAStore)
{
    VeskTest::TempFolder folder("settings-entries");
    const QString file = QString::fromStdString(folder.write(
        "stereo.xml", "<Settings><Category name=\"Stereo\">"
                      "<Entry key=\"Resume\" value=\"1\"/>"
                      "<Entry key=\"NotAKey\" value=\"1\"/>"
                      "<Entry key=\"Resume\" value=\"0\" hidden=\"1\"/>"
                      "</Category><Category name=\"Surface\"><Entry key=\"OctreeDepth\" value=\"5\"/>"
                      "<Entry value=\"6\"/></Category></Settings>"));
    // An entry lacking an attribute repeats the previous entry's.
    EXPECT_EQ(readSettingsEntries(file, "Surface"),
              (SettingsEntries{{"OctreeDepth", "5"}, {"OctreeDepth", "6"}}));
    // Set to true first, so that the false below proves the call wrote it.
    bool readable = true;
    EXPECT_TRUE(readSettingsEntries(QString::fromStdString(folder.path("none.xml")), "", &readable).empty());
    EXPECT_FALSE(readable);

    SettingsQt store(false, true);
    // Read before the load and compared with 5 at the end: were the default already 5, the check
    // after the load would prove nothing.
    const int depth = store.getInt("Surface", "OctreeDepth");
    EXPECT_TRUE(loadSettingsCategoryFile(file, "Surface", store));
    EXPECT_EQ(store.getInt("Surface", "OctreeDepth"), 5);
    // A key the defaults hide is not taken; nor an unknown one.
    const std::string resume = store.getString("Stereo", "Resume");
    // Skipped keys are no failure: the load returns true though it changes nothing.
    EXPECT_TRUE(loadSettingsCategoryFile(file, "Stereo", store));
    EXPECT_EQ(store.getString("Stereo", "Resume"), resume);
    EXPECT_FALSE(store.contains("Stereo", "NotAKey"));
    EXPECT_NE(depth, 5);
}

} // namespace
