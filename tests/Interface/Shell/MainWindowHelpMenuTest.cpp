// The Help menu driven through the menu bar: the manual and the web pages
// reach the desktop's URL handlers (recorded here, nothing is opened), and
// the about box shows the version and closes on a click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <regex>
#include <QUrl>

#include "Interface/Shell/HelpMenu.h"
#include "Interface/Shell/Splash.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/ConditionWait.h"

namespace {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

class HelpMenu_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    HelpMenu_()
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    }
    ~HelpMenu_() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    UrlRecorder recorder;
};

} // namespace

TEST_F(HelpMenu_, ManualAndWebPagesOpenTheirAddressesAndEmptyOnesAreHidden)
{
    settings.setValue("Help", "ForumAddress", std::string("https://forum.example.org/board"));
    // Not a web address: hidden, never handed to the desktop.
    settings.setValue("Help", "NewsletterAddress", std::string("file:///usr/bin/xterm"));
    showWindow();
    chooseFromMenu("HelpMenu", "HelpMenu/UserManual");
    chooseFromMenu("HelpMenu", "HelpMenu/Forums");
    const std::vector<QUrl> expected = {
        QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).filePath("doc/manual/index.html")),
        QUrl("https://forum.example.org/board")};
    EXPECT_EQ(recorder.urls, expected);
    EXPECT_EQ(HelpMenu::manualPath(), expected[0].toLocalFile());
    for (const char* hidden : {"HelpMenu/Tutorials", "HelpMenu/Newsletter"}) {
        QAction* entry = findAction(window.get(), hidden);
        EXPECT_FALSE(entry->isVisible() || entry->isEnabled()) << hidden;
    }
    static_cast<HelpMenu*>(window->menu(MainWindow::HelpMenuId))->openNewsletter();
    static_cast<HelpMenu*>(window->menu(MainWindow::HelpMenuId))->openTutorial();
    EXPECT_EQ(recorder.urls.size(), 2u);
}

TEST_F(HelpMenu_, AboutBoxShowsTheVersionAndClosesOnAClick)
{
    showWindow();
    std::string message, text;
    bool closed = false;
    prompts.onExec = [&](QDialog& dialog) {
        auto* about = qobject_cast<Splash*>(&dialog);
        if (!about)
            return false;
        message = about->message().toStdString();
        about->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(about));
        // The version and the libraries as text on the box.
        auto* label = about->findChild<QLabel*>("Interface/AboutBox/Text");
        EXPECT_TRUE(label && label->isVisible());
        if (label) {
            text = label->text().toStdString();
            EXPECT_TRUE(about->rect().contains(label->geometry()));
        }
        InterfaceTest::screenshot(*about, "AboutBox");
        QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(20, about->height() - 20));
        closed = VeskTest::processEventsUntil([about] { return !about->isVisible(); });
        return true;
    };
    chooseFromMenu("HelpMenu", "HelpMenu/About");
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog Interface/AboutBox"});
    EXPECT_EQ(message, " v. " + QCoreApplication::applicationVersion().toStdString());
    EXPECT_TRUE(std::regex_match(text, std::regex("Ovt Corvane 3\\.100\nRuns on Qt 5\\.[0-9.]+, OGRE 1\\.12\\.[0-9]+, "
                                                  "Eigen 3\\.[0-9.]+")))
        << text;
    EXPECT_TRUE(closed);
}

#include "MainWindowHelpMenuTest.moc"
