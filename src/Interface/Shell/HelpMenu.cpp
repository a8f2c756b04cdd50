/*
 * Builds the Help menu and carries out its entries. The constructor creates the actions, connects
 * them and decides from the settings which web pages are offered; each page entry then goes
 * through openAddress, which reads the same setting again through address. The manual has a window
 * that is made on first use and kept, while the update wizard and the about box live just as long
 * as their run. The update check depends on setUpdateManager having been called with a manager.
 */
#include "Interface/Shell/HelpMenu.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QUrl>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/HelpWindow.h"
#include "Interface/Online/UpdaterWizard.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/RuntimeLibraries.h"
#include "Interface/Shell/Splash.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

HelpMenu::HelpMenu(MainWindow* parent) : Menu(parent), mWindow(parent)
{
    setIdentity(tr("&Help"), "HelpMenu");

    mManual = createAction("UserManual", tr("&User Manual"), ":/Icons/Help.png", QKeySequence(), tr("User manual"));
    mTutorials = createAction("Tutorials", tr("&Tutorials"), QString(), QKeySequence(),
                              tr("Open the tutorials page of the web site"));
    mForums =
        createAction("Forums", tr("Pelvar &Forums"), QString(), QKeySequence(), tr("Open the forum of the web site"));
    mNewsletter = createAction("Newsletter", tr("Pelvar &Newsletter"), QString(), QKeySequence(),
                               tr("Open the newsletter page of the web site"));
    mUpdates = createAction("CheckForUpdates", tr("Check for Updates"));
    mAbout = createAction("About", tr("&About"), QString(), QKeySequence(), tr("About this software"));

    connect(mManual, &QAction::triggered, this, &HelpMenu::openManual);
    connect(mTutorials, &QAction::triggered, this, &HelpMenu::openTutorial);
    connect(mForums, &QAction::triggered, this, &HelpMenu::openForum);
    connect(mNewsletter, &QAction::triggered, this, &HelpMenu::openNewsletter);
    connect(mUpdates, &QAction::triggered, this, &HelpMenu::checkVersion);
    connect(mAbout, &QAction::triggered, this, &HelpMenu::showAboutDialog);

    addAction(mManual);
    addAction(mTutorials);
    addAction(mForums);
    addAction(mNewsletter);
    addSeparator();
    addAction(mUpdates);
    addSeparator();
    addAction(mAbout);

    // Visibility is decided once, here: an address put into the settings later does not bring its
    // entry back until the menu is built again.
    const std::pair<QAction*, const char*> pages[] = {
        {mTutorials, "TutorialsAddress"}, {mForums, "ForumAddress"}, {mNewsletter, "NewsletterAddress"}};
    for (const auto& page : pages) {
        const bool shown = !address(page.second).isEmpty();
        page.first->setVisible(shown);
        page.first->setEnabled(shown);
    }
}

QToolBar* HelpMenu::createToolBar() { return makeToolBar("HelpToolBar", {mManual}); }

// The relative path goes through tr, so a translation can lead to a manual in its own language.
QString HelpMenu::manualPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(tr("doc/manual/index.html"));
}

// Gives the trimmed setting when it is a usable web address, otherwise an empty string, which
// callers take as "no page". Missing settings, a missing key, a scheme such as ftp or file, and an
// address without a host all end up empty.
QString HelpMenu::address(const char* key) const
{
    const VeskCore::Settings* settings = mWindow->context().settings();
    if (!settings || !settings->contains("Help", key))
        return QString();
    const QString text = QString::fromStdString(settings->getString("Help", key)).trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "https" || scheme == "http") && !url.host().isEmpty() ? text : QString();
}

// The setting is checked again at the click, because it may have changed since the constructor
// showed the entry.
void HelpMenu::openAddress(const char* key)
{
    const QString text = address(key);
    if (!text.isEmpty())
        QDesktopServices::openUrl(QUrl(text, QUrl::StrictMode));
}

void HelpMenu::openManual()
{
    const QString page = mManualPage.isEmpty() ? manualPath() : mManualPage;
    // mHelp is a QPointer, so it turns null if the window is destroyed, and the next call makes a
    // new one. The main window is its parent and deletes it.
    if (!mHelp)
        mHelp = new HelpWindow(mWindow);
    // When the page cannot be opened the help window is not brought up; the reason goes to the log
    // and to the user with the path that was tried.
    if (!mHelp->openPage(page)) {
        const QString text = tr("The user manual cannot be shown: %1 is missing or cannot be read.").arg(page);
        VeskCore::logLine(text.toStdString());
        mWindow->context().prompts().showError(text);
        return;
    }
    // show alone would leave a window that is already open behind the others, hence the raise and
    // the activation.
    mHelp->show();
    mHelp->raise();
    mHelp->activateWindow();
}
void HelpMenu::openTutorial() { openAddress("TutorialsAddress"); }
void HelpMenu::openForum() { openAddress("ForumAddress"); }
void HelpMenu::openNewsletter() { openAddress("NewsletterAddress"); }

// The manager is kept as a plain pointer that checkVersion dereferences, so it must stay alive
// until another one or null is set here.
void HelpMenu::setUpdateManager(UpdateManager* manager, const QString& downloadPage)
{
    mUpdateManager = manager;
    mDownloadPage = downloadPage;
}

void HelpMenu::checkVersion()
{
    if (!mUpdateManager)
        return;
    // The callback asks the main window to close. The QPointer covers a window that is already
    // gone, and the queued call lets the callback return before the close is handled in the event
    // loop, as the wizard and this function are still on the stack.
    const QPointer<QWidget> window(mWindow);
    UpdaterWizard wizard(mWindow, *mUpdateManager, mDownloadPage, [window] {
        if (window)
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
    });
    DialogRunner::run(mWindow->context(), wizard);
}

void HelpMenu::showAboutDialog()
{
    Splash about(QPixmap(":/Graphics/SplashCorvanePro.png"));
    about.setObjectName("Interface/AboutBox");
    about.setWindowTitle(tr("About"));
    about.setCloseOnClick(true);
    about.setTextColorAndPosition(QColor("white"), QPointF(338, 52));
    about.showMessage(" v. " + QCoreApplication::applicationVersion());
    // The name, the version and the libraries as text, not only painted on
    // the picture; clicks go through it to the box, which closes.
    auto* text = new QLabel(QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion() + "\n" +
                                tr("Runs on %1").arg(runtimeLibraries()),
                            &about);
    // The label is a child of the box on the stack and is deleted with it.
    text->setObjectName("Interface/AboutBox/Text");
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->setStyleSheet("QLabel { color: white; background: rgba(0, 0, 0, 140); padding: 6px; }");
    text->adjustSize();
    // Places the text 12 pixels from the left and bottom edges: in a box 300 high, a label 40 high
    // starts at 248. adjustSize has to run first, since the label's height is used here.
    text->move(12, about.height() - text->height() - 12);
    DialogRunner::run(mWindow->context(), about);
}

HelpWindow* HelpMenu::helpWindow() const { return mHelp.data(); }
