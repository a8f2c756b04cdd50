#pragma once
// The "Help" menu of the main window: the manual (HTML shipped in
// doc/manual beside the program, shown in the program's help window, or a
// message saying why not), the web pages, the update check and the
// about box. The web pages' addresses are the settings Help/TutorialsAddress,
// ForumAddress and NewsletterAddress; an entry whose address is empty (the
// default) or not http(s) is hidden, so nothing is opened.
#include "Interface/Shell/Menu.h"

#include <QPointer>

class HelpWindow;
class MainWindow;
class UpdateManager;
class QToolBar;

class HelpMenu : public Menu {
    Q_OBJECT
public:
    explicit HelpMenu(MainWindow* parent);
    // Its tool bar, "HelpToolBar"; called once by the main window.
    QToolBar* createToolBar();

    // The manual's index page beside the program.
    static QString manualPath();
    // The page "User Manual" opens (manualPath unless set).
    void setManualPage(const QString& path) { mManualPage = path; }
    // The help window once opened (null before).
    HelpWindow* helpWindow() const;
    // The checker "Check for Updates" drives (the application's, or a
    // test's) and the address of a manual download; none: the entry does
    // nothing.
    void setUpdateManager(UpdateManager* manager, const QString& downloadPage);

public slots:
    void openManual();
    void openTutorial();
    void openForum();
    void openNewsletter();
    void checkVersion();
    void showAboutDialog();

private:
    QString address(const char* key) const;
    void openAddress(const char* key);

    MainWindow* mWindow;
    UpdateManager* mUpdateManager = nullptr;
    QString mDownloadPage;
    QString mManualPage;
    QPointer<HelpWindow> mHelp;
    QAction* mManual;
    QAction* mTutorials;
    QAction* mForums;
    QAction* mNewsletter;
    QAction* mUpdates;
    QAction* mAbout;
};
