// Message catalogues: a region falls back to its language, an unknown
// language to the source texts, and Qt's own catalogue loads where there is
// one.
#include <gtest/gtest.h>

#include <QTranslator>

#include "Interface/Shell/Application.h"
#include "InterfaceCore/InterfaceTestSupport.h"

namespace {

TEST(Translations, RegionFallsBackToItsLanguageAndUnknownOnesAreNotFound)
{
    InterfaceTest::ensureApplication();
    // Set up before the first load, so that its messages are caught.
    InterfaceTest::LogRecorder log;
    QObject owner;
    QTranslator* zh = Application::loadProgramTranslator(&owner, "zh-CN");
    ASSERT_NE(zh, nullptr);
    // The path names the file found, the language's, while the log message below names the region
    // asked for.
    EXPECT_TRUE(zh->filePath().endsWith("corvane_zh.qm")) << zh->filePath().toStdString();
    EXPECT_TRUE(log.contains(":/corvane_zh-CN loaded."));
    // QTranslator returns an empty string for a missing entry, so the catalogue does hold this
    // text, worded like the source.
    EXPECT_EQ(zh->translate("Application", "Initializing workspace..."), "Initializing workspace...");

    // With no catalogue for the language the result is null and a message is logged, for either
    // prefix.
    EXPECT_EQ(Application::loadTranslator(&owner, ":/Translations/qt_", "fr"), nullptr);
    EXPECT_EQ(Application::loadTranslator(&owner, ":/corvane_", "fr"), nullptr);
    EXPECT_TRUE(log.contains(":/Translations/qt_fr not found."));
    EXPECT_TRUE(log.contains(":/corvane_fr not found."));
}

TEST(Translations, QtsOwnCatalogueIsLoadedForItalian)
{
    InterfaceTest::ensureApplication();
    QObject owner;
    QTranslator* qt = Application::loadTranslator(&owner, ":/Translations/qt_", "it");
    ASSERT_NE(qt, nullptr);
    // Looks up a text of Qt's own, so the content is checked and not just the loading.
    EXPECT_EQ(qt->translate("QPlatformTheme", "Cancel"), "Annulla");
    EXPECT_NE(Application::loadTranslator(&owner, ":/Translations/qt_", "zh"), nullptr);
}

} // namespace
