/*
 * Checks a settings store that keeps each value as text under a "category/key" name and parses it
 * again when it is read. A read takes the stored value, then the default, and last a logged
 * fallback that reads as zero or false. Stored values go to and from an XML file whose bytes are
 * fixed by the tests; loading replaces what the store held, even when it fails.
 */
#include "VeskCore/TestSupport.h"

#include "VeskCore/Settings/SettingsXml.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using VeskCore::Settings;
using VeskCore::SettingsXml;
using VeskTest::LogCapture;

namespace {
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
// The temporary stream closes at the end of the statement, so the file is complete before a load
// reads it.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

TEST(Settings, ValuesAreTextInFixedForms)
{
    // Six significant digits are kept, so 1234567 becomes 1.23457e+06 and would read back as
    // 1234570.
    struct Case {
        double value;
        const char* text;
    } doubles[] = {{100.0, "100"}, {0.1, "0.1"}, {0.75, "0.75"}, {40.0, "40"},
                   {1234567.0, "1.23457e+06"}, {0.0000001, "1e-07"}, {-2.5, "-2.5"}};
    for (const Case& c : doubles)
        EXPECT_EQ(Settings::formatDouble(c.value), c.text);
    EXPECT_EQ(Settings::formatBool(true), "1");

    // Integers take the leading number after spaces and give 0 without one. For booleans just the
    // exact texts "0" and "false" here are false, so "False", "00" and even the empty text are
    // true.
    struct Parse {
        const char* text;
        int asInt;
        bool asBool;
    } parses[] = {{"12abc", 12, true}, {"abc", 0, true}, {" 7", 7, true}, {"0", 0, false},
                  {"false", 0, false}, {"False", 0, true}, {"no", 0, true}, {"00", 0, true}, {"", 0, true}};
    for (const Parse& p : parses) {
        EXPECT_EQ(Settings::parseInt(p.text), p.asInt) << p.text;
        EXPECT_EQ(Settings::parseBool(p.text), p.asBool) << p.text;
    }
}

TEST(Settings, DefaultsAndTheirKeys)
{
    SettingsXml store;
    LogCapture listener;
    store.setDefault("Miravel", "MinimumMatches", 10);
    store.setDefault("Stereo", "WindowSize", std::string("7"));
    store.setDefault("StereoExtra", "A", 1.5);
    store.setDefault("", "Stereo", true);
    // A literal converts to bool before std::string in overload resolution, so reading 9 back also
    // shows that it was taken as text.
    store.setDefault("Stereo", "WindowSize", "9"); // second text wins
    EXPECT_EQ(store.makeKey("Stereo", "WindowSize"), "Stereo/WindowSize");
    EXPECT_EQ(store.makeKey("", "WindowSize"), "/WindowSize");
    EXPECT_EQ(store.getInt("Stereo", "WindowSize"), 9);
    EXPECT_EQ(store.getInt("Miravel", "MinimumMatches"), 10);
    EXPECT_DOUBLE_EQ(store.getDouble("StereoExtra", "A"), 1.5);
    EXPECT_TRUE(store.hasDefault("Stereo", "WindowSize"));
    EXPECT_FALSE(store.contains("Stereo", "WindowSize"));
    // A named category matches up to its slash, which leaves out StereoExtra, and the keys come
    // back without it; the empty category lists whole keys.
    EXPECT_EQ(store.defaultKeys("Stereo"), (std::vector<std::string>{"WindowSize"}));
    EXPECT_EQ(store.defaultKeys(""),
              (std::vector<std::string>{"/Stereo", "Miravel/MinimumMatches", "Stereo/WindowSize", "StereoExtra/A"}));
    // Reads answered by a default log nothing; the missing key below does.
    EXPECT_TRUE(listener.pieces.empty());

    EXPECT_EQ(store.getString("Miravel", "MaxKeypointsPerImage"), "0");
    EXPECT_TRUE(listener.contains("MaxKeypointsPerImage value not found"));
    EXPECT_FALSE(store.getBool("Miravel", "Missing"));
}

TEST(SettingsXml, StoredValuesOverrideDefaults)
{
    SettingsXml store;
    store.setDefault("Stereo", "WindowSize", 7);
    store.setValue("Stereo", "WindowSize", 5);
    store.setValue("Stereo", "Ratio", 0.75);
    store.setValue("Stereo", "Flag", false);
    store.setValue("Stereo", "Text", "12abc");
    store.setValue("Stereo", "Empty", std::string());
    store.setValue("StereoExtra", "B", "x");
    EXPECT_EQ(store.getInt("Stereo", "WindowSize"), 5);
    EXPECT_DOUBLE_EQ(store.getDouble("Stereo", "Ratio"), 0.75);
    EXPECT_FALSE(store.getBool("Stereo", "Flag"));
    EXPECT_EQ(store.getInt("Stereo", "Text"), 12);
    // An empty stored text is present, yet a read passes over it to the default.
    EXPECT_TRUE(store.contains("Stereo", "Empty"));
    store.setDefault("Stereo", "Empty", "fallback");
    EXPECT_EQ(store.getString("Stereo", "Empty"), "fallback");
    // keys(): prefix test on the whole key, returned whole.
    EXPECT_EQ(store.keys("Stereo").size(), 6u);
    // The six above are five Stereo keys plus StereoExtra/B, which begins with the same letters.
    EXPECT_EQ(store.keys("StereoExtra"), (std::vector<std::string>{"StereoExtra/B"}));
}

TEST(SettingsXml, FileFormIsExactAndReadsBack)
{
    VeskTest::TempFolder dir{"vesk_core"};
    SettingsXml store;
    store.setValue("Stereo", "WindowSize", 7);
    store.setValue("Application", "FontSize", 12);
    store.setValue("Application", "Quote", "a&b\"c<d>'");
    // An entry without a category or without a key is not saved, and Temp, left with no entries,
    // gets no element.
    store.setValue("", "NoCategory", 1);
    store.setValue("Temp", "", 1);
    const std::string path = dir.path("settings.xml");
    ASSERT_TRUE(store.save(path));
    // Categories come out by name, so Application precedes Stereo though it was set later.
    const std::string expected = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
                                 "<Settings>\n"
                                 "\t<Category name=\"Application\">\n"
                                 "\t\t<Entry key=\"FontSize\" value=\"12\"/>\n"
                                 "\t\t<Entry key=\"Quote\" value=\"a&amp;b&quot;c&lt;d&gt;&apos;\"/>\n"
                                 "\t</Category>\n"
                                 "\t<Category name=\"Stereo\">\n"
                                 "\t\t<Entry key=\"WindowSize\" value=\"7\"/>\n"
                                 "\t</Category>\n"
                                 "</Settings>\n";
    EXPECT_EQ(readFile(path), expected);
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    }

    SettingsXml loaded(path);
    EXPECT_EQ(loaded.getFileName(), path);
    EXPECT_EQ(loaded.getInt("Stereo", "WindowSize"), 7);
    EXPECT_EQ(loaded.getString("Application", "Quote"), "a&b\"c<d>'");
    ASSERT_TRUE(loaded.save(dir.path("again.xml")));
    EXPECT_EQ(readFile(dir.path("again.xml")), expected);

    SettingsXml empty;
    ASSERT_TRUE(empty.save(dir.path("empty.xml")));
    EXPECT_EQ(readFile(dir.path("empty.xml")), "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<Settings/>\n");
}

TEST(SettingsXml, ReadingSkipsIncompleteEntries)
{
    VeskTest::TempFolder dir{"vesk_core"};
    const std::string path = dir.path("in.xml");
    writeFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Settings>\r\n"
                    " <Category name=\"A\"><Entry key=\"k\" value=\"1\"/><Entry key=\"\" value=\"2\"/>"
                    "<Entry key=\"e\" value=\"\"/><Entry key=\"k\" value=\"3\"/><Other key=\"o\" value=\"1\"/></Category>\r\n"
                    " <Category><Entry key=\"x\" value=\"1\"/></Category>\r\n"
                    " <Category name=\"A\"><Entry key=\"m\" value=\"4\"/></Category>\r\n"
                    "</Settings>\r\n");
    SettingsXml store;
    ASSERT_TRUE(store.load(path));
    // An empty key, an empty value, an element other than Entry and a Category without a name are
    // skipped. Of the two k entries the later wins, and the second A block adds to the first.
    EXPECT_EQ(store.keys(""), (std::vector<std::string>{"A/k", "A/m"}));
    EXPECT_EQ(store.getInt("A", "k"), 3);

    // Another root element is no error: the load succeeds, and the earlier keys are gone.
    writeFile(path, "<?xml version=\"1.0\"?>\n<Other><Category name=\"A\"/></Other>\n");
    EXPECT_TRUE(store.load(path));
    EXPECT_TRUE(store.keys("").empty());
}

TEST(SettingsXml, MissingAndMalformedFilesFailWithoutEndingTheProcess)
{
    VeskTest::TempFolder dir{"vesk_core"};
    LogCapture listener;
    SettingsXml missing(dir.path("none.xml"));
    EXPECT_TRUE(listener.contains("Warning: Failed to load settings file from disk."));
    listener.clear();
    SettingsXml store;
    store.setValue("A", "b", 1);
    EXPECT_FALSE(store.load(dir.path("none.xml")));
    EXPECT_TRUE(listener.contains("Failed to load settings file from disk"));
    EXPECT_TRUE(store.keys("").empty());

    const std::string path = dir.path("bad.xml");
    struct Case {
        const char* text;
        int line;
    } cases[] = {{"<?xml version=\"1.0\"?>\n<Settings>\n\t<Category name=\"A\">\n</Settings>\n", 3},
                 {"", 1},
                 {"<?xml version=\"1.0\"?>\n<Settings>\n  <Entry value=\"&bogus;\"/>\n</Settings>\n", 3}};
    for (const Case& c : cases) {
        writeFile(path, c.text);
        listener.clear();
        // Stored anew each round, so the empty key list proves that the failed load cleared it.
        store.setValue("A", "b", 1);
        EXPECT_FALSE(store.load(path));
        EXPECT_TRUE(store.keys("").empty());
        EXPECT_TRUE(listener.contains("XML Parsing error inside file")) << c.text;
        EXPECT_TRUE(listener.contains("At line " + std::to_string(c.line) + ", column")) << listener.text();
    }
}
