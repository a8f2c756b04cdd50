// The Help menu driven through the menu bar: the manual and the web pages
// reach the desktop's URL handlers (recorded here, nothing is opened), and
// the about box shows the version and closes on a click; Check for Updates
// runs the updater against a local stub.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>

#include <regex>
#include <QUrl>

#include <QAbstractButton>
#include <QProgressBar>
#include <QTextEdit>
#include <QWizard>

#include <sodium.h>

#include "Interface/Common/HelpWindow.h"
#include "Interface/Online/UpdaterWizard.h"
#include "Interface/Online/UpdaterWizardAvailablePage.h"
#include "Interface/Online/UpdaterWizardDownloadPage.h"
#include "Interface/Shell/HelpMenu.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/UpdateManager.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"
#include "Interface/Shell/Splash.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/ConditionWait.h"
#include "support/TestPaths.h"

namespace {

// Qt calls a URL handler by slot name, so the class needs Q_OBJECT and open() has to stay a slot
// taking one QUrl; the moc include at the end of the test file belongs to it.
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
        // A handler is set for the whole process, one per scheme. With file among them, a manual
        // passed to the desktop would be recorded too and break the address checks.
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    }
    ~HelpMenu_() override
    {
        // Runs while the recorder still exists, since members are destroyed after this body, and
        // gives the schemes back to the desktop for the next test.
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    UrlRecorder recorder;
};

} // namespace

// The manual opens in the program's own help window, with no desktop
// viewer; a missing one says so. The web pages go to the desktop.
TEST_F(HelpMenu_, ManualAndWebPagesOpenTheirAddressesAndEmptyOnesAreHidden)
{
    settings.setValue("Help", "ForumAddress", std::string("https://forum.example.org/board"));
    // Not a web address: hidden, never handed to the desktop.
    settings.setValue("Help", "NewsletterAddress", std::string("file:///usr/bin/xterm"));
    showWindow();
    auto& help = *static_cast<HelpMenu*>(window->menu(MainWindow::HelpMenuId));
    EXPECT_EQ(HelpMenu::manualPath(), QDir(QCoreApplication::applicationDirPath()).filePath("doc/manual/index.html"));
    help.setManualPage(QString(VESK_TEST_SOURCE_DIR) + "/../doc/manual/index.html");
    chooseFromMenu("HelpMenu", "HelpMenu/UserManual");
    ASSERT_TRUE(help.helpWindow());
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return help.helpWindow()->isVisible(); }));
    EXPECT_EQ(help.helpWindow()->windowTitle(), "Ovt Corvane - User Manual");
    EXPECT_TRUE(help.helpWindow()->browser()->toPlainText().contains("Ovt Corvane User Manual"));
    EXPECT_TRUE(prompts.take().empty());
    help.helpWindow()->close();

    help.setManualPage(path("no-manual/index.html"));
    chooseFromMenu("HelpMenu", "HelpMenu/UserManual");
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"error The user manual cannot be shown: " +
                                                       path("no-manual/index.html").toStdString() +
                                                       " is missing or cannot be read."});

    chooseFromMenu("HelpMenu", "HelpMenu/Forums");
    const std::vector<QUrl> expected = {QUrl("https://forum.example.org/board")};
    // The list holds the forum alone, so neither attempt at the manual went to the desktop.
    EXPECT_EQ(recorder.urls, expected);
    for (const char* hidden : {"HelpMenu/Tutorials", "HelpMenu/Newsletter"}) {
        QAction* entry = findAction(window.get(), hidden);
        // Passes only if the entry is both hidden and disabled; one that is greyed out but visible
        // fails.
        EXPECT_FALSE(entry->isVisible() || entry->isEnabled()) << hidden;
    }
    // Called directly, past the hidden entries: the count stays 1, so the methods themselves
    // refuse an unusable address.
    help.openNewsletter();
    help.openTutorial();
    EXPECT_EQ(recorder.urls.size(), 1u);
}

TEST_F(HelpMenu_, AboutBoxShowsTheVersionAndClosesOnAClick)
{
    showWindow();
    std::string message, text;
    bool closed = false;
    // Runs while the chosen menu entry executes its dialog: the lambda shows the box, acts as the
    // user and fills the locals, and the checks on them come after chooseFromMenu() returns. For
    // any other dialog it returns false at once.
    dialogs.onExec = [&](QDialog& dialog) {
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
    // regex_match has to cover the whole text, so an added line fails. Name and version are the
    // ones the fixture's constructor sets; the library numbers may vary after the parts fixed
    // here, such as OGRE 1.12.
    EXPECT_TRUE(std::regex_match(text, std::regex("Ovt Corvane 3\\.100\nRuns on Qt 5\\.[0-9.]+, OGRE 1\\.12\\.[0-9]+, "
                                                  "Eigen 3\\.[0-9.]+")))
        << text;
    EXPECT_TRUE(closed);
}

// Check for Updates against a local stub: the wizard finds the update,
// shows its size and change log, downloads the signed installer and starts
// it on Next, which closes the main window; without an update it ends on
// its own page.
TEST_F(HelpMenu_, CheckForUpdatesDownloadsAndStartsTheSignedInstaller)
{
    // sodium_init() gives 0 the first time, 1 when the library is already set up and -1 on
    // failure, so 1 must pass as well.
    ASSERT_GE(sodium_init(), 0);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    // 27 bytes repeated 100 times make 2700 bytes, which is also the size the stub announces.
    const QByteArray installer = QByteArray("#!/bin/sh\necho new version\n").repeated(100);
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(installer.constData()),
                         static_cast<unsigned long long>(installer.size()), secretKey);

    // The reply is three fields split by bars: the verdict, the size in bytes (2700 here) and the
    // change log as HTML.
    InterfaceTest::HttpStub stub(
        InterfaceTest::httpOk("NEW_UPDATE|" + QByteArray::number(installer.size()) + "|<b>Faster</b> meshes"));
    stub.setRoute("/files/setup.run", InterfaceTest::httpOk(installer));
    stub.setRoute("/files/setup.run.sig", InterfaceTest::httpOk(signature));
    const std::string key =
        QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64().toStdString();
    InterfaceTest::RecordingLauncher launcher;
    UpdateManager manager(nullptr, {stub.url(), "en", key});
    manager.setLauncher(launcher.launcher());
    const QStringList& started = launcher.started;
    showWindow();
    // The menu exists only once the window does, so the manager is handed over after showWindow().
    // The address has an ampersand and angle brackets to check that it is escaped in the link.
    static_cast<HelpMenu*>(window->menu(MainWindow::HelpMenuId))
        ->setUpdateManager(&manager, "https://example.org/download?a=1&b=<2>");

    QString subtitle, changelog, link;
    bool downloaded = false;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<UpdaterWizard*>(&dialog);
        if (!wizard)
            return false;
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        // The page changes while events are processed. If it does not come, the lambda gives up
        // here and downloaded stays false, so the checks below fail.
        if (!VeskTest::processEventsUntil([wizard] { return wizard->currentId() == UpdaterWizard::AvailablePage; }))
            return false;
        auto* available = static_cast<UpdaterWizardAvailablePage*>(wizard->currentPage());
        subtitle = available->styledSubTitle();
        changelog = available->changelogView()->toPlainText();
        link = available->linkLabel()->text();
        InterfaceTest::screenshot(*wizard, "UpdaterAvailable");
        // The service now answers with the installer's address.
        stub.setResponse(InterfaceTest::httpOk(QByteArray::fromStdString(stub.urlOf("/files/setup.run"))));
        QTest::mouseClick(static_cast<QWidget*>(wizard->button(QWizard::NextButton)), Qt::LeftButton);
        auto* download = static_cast<UpdaterWizardDownloadPage*>(wizard->page(UpdaterWizard::DownloadPage));
        downloaded = VeskTest::processEventsUntil([download] { return download->isComplete(); });
        EXPECT_EQ(download->progressBar()->value(), 100);
        const VeskTest::Picture shot = VeskTest::grabWindow(*wizard);
        EXPECT_TRUE(shot.usable());
        shot.save("UpdaterDownloaded");
        QTest::mouseClick(static_cast<QWidget*>(wizard->button(QWizard::NextButton)), Qt::LeftButton);
        wizard->close();
        return true;
    };
    chooseFromMenu("HelpMenu", "HelpMenu/CheckForUpdates");
    // 2700 bytes are about 0.0025749 MB; the expected text comes from megabytes() so that test and
    // page round alike.
    EXPECT_EQ(subtitle.toStdString(), "There are updates for your software (" +
                                          UpdaterWizardAvailablePage::megabytes(int(installer.size())).toStdString() +
                                          " MB)");
    // toPlainText() leaves out the tags of rich text; a log set as plain text would still show
    // them and fail.
    EXPECT_EQ(changelog, "Faster meshes") << "the change log shows as rich text";
    EXPECT_TRUE(link.contains("href='https://example.org/download?a=1&amp;b=&lt;2&gt;'")) << link.toStdString();
    EXPECT_TRUE(downloaded);
    // List equality also proves that the launcher was used exactly once.
    EXPECT_EQ(started, QStringList{manager.installerPath()});
    // The close may need further events after the menu call, hence the wait. The fixture has
    // switched off quitting on the last closed window, so the test program goes on.
    EXPECT_TRUE(VeskTest::processEventsUntil([this] { return !window->isVisible(); })) << "the program closes";

}

// Without an update the wizard ends on its own page after one request.
TEST_F(HelpMenu_, CheckForUpdatesWithoutAnUpdateEndsOnItsPage)
{
    InterfaceTest::HttpStub stub(InterfaceTest::httpOk("UP_TO_DATE"));
    UpdateManager manager(nullptr, {stub.url(), "en", ""});
    showWindow();
    static_cast<HelpMenu*>(window->menu(MainWindow::HelpMenuId))->setUpdateManager(&manager, QString());
    // QWizard uses -1 for no page, so the check below also fails when the wizard never opened.
    int page = -1;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<UpdaterWizard*>(&dialog);
        if (!wizard)
            return false;
        wizard->show();
        // The result is not tested here: on a timeout the page is still CheckPage, which the
        // comparison after the menu call rejects.
        VeskTest::processEventsUntil([wizard] { return wizard->currentId() != UpdaterWizard::CheckPage; });
        page = wizard->currentId();
        InterfaceTest::screenshot(*wizard, "UpdaterUpToDate");
        wizard->reject();
        return false;
    };
    chooseFromMenu("HelpMenu", "HelpMenu/CheckForUpdates");
    EXPECT_EQ(page, UpdaterWizard::NotAvailablePage);
    // One request means the check was sent once and nothing was downloaded after it.
    EXPECT_EQ(stub.requests(), 1);
}

// With no update service set nothing is sent: the last page says so and
// where to set it, and its Close button closes the wizard.
TEST_F(HelpMenu_, CheckForUpdatesWithoutAServiceSaysNoneIsSetAndCloses)
{
    UpdateManager manager(nullptr, {"", "en", ""});
    showWindow();
    static_cast<HelpMenu*>(window->menu(MainWindow::HelpMenuId))->setUpdateManager(&manager, QString());
    QString said;
    bool closed = false;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<UpdaterWizard*>(&dialog);
        if (!wizard)
            return false;
        wizard->show();
        // The page is the one named for network errors, so its text is checked as well: it has to
        // name the setting and must not speak of a network error.
        EXPECT_TRUE(VeskTest::processEventsUntil([wizard] { return wizard->currentId() == UpdaterWizard::NetworkErrorPage; }));
        said = wizard->currentPage()->subTitle();
        InterfaceTest::screenshot(*wizard, "UpdaterNoService");
        QAbstractButton* close = wizard->button(QWizard::FinishButton);
        EXPECT_TRUE(close->isVisible());
        EXPECT_EQ(close->text(), "Close");
        QTest::mouseClick(close, Qt::LeftButton);
        // Read straight after the click, with no wait: the button has to hide the wizard within
        // the click itself.
        closed = !wizard->isVisible();
        return false;
    };
    chooseFromMenu("HelpMenu", "HelpMenu/CheckForUpdates");
    EXPECT_TRUE(said.contains("No update service is set")) << said.toStdString();
    EXPECT_TRUE(said.contains("Endpoint setting of the [Network] section")) << said.toStdString();
    EXPECT_FALSE(said.contains("network error")) << said.toStdString();
    EXPECT_TRUE(closed);
}

TEST(UpdaterWizardPages, SizesInMegabytes)
{
    // A megabyte is 1048576 bytes here: 52428800 / 1048576 is exactly 50, shown without decimals,
    // and 1000000 / 1048576 is 0.95367431..., rounded to six significant digits.
    EXPECT_EQ(UpdaterWizardAvailablePage::megabytes(52428800), "50");
    EXPECT_EQ(UpdaterWizardAvailablePage::megabytes(1000000), "0.953674");
}

#include "MainWindowHelpMenuTest.moc"
