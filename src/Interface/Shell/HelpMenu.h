#pragma once
// The "Help" menu of the main window: the manual (HTML shipped in
// doc/manual beside the program), the web pages, the update check and the
// about box. The web pages' addresses are the settings Help/TutorialsAddress,
// ForumAddress and NewsletterAddress; an entry whose address is empty (the
// default) or not http(s) is hidden, so nothing is opened.
#include "Interface/Shell/Menu.h"

class MainWindow;
class QToolBar;

class HelpMenu : public Menu {
    Q_OBJECT
public:
    explicit HelpMenu(MainWindow* parent);
    // Its tool bar, "HelpToolBar"; called once by the main window.
    QToolBar* createToolBar();

    // The manual's index page beside the program.
    static QString manualPath();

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
    QAction* mManual;
    QAction* mTutorials;
    QAction* mForums;
    QAction* mNewsletter;
    QAction* mUpdates;
    QAction* mAbout;
};
