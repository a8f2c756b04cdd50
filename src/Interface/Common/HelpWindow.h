#pragma once
// The program's own help window: an HTML page shipped with the program
// (the user manual) in a browser of local pages, with its links; web
// addresses go to the desktop's browser. Needs no desktop viewer.
#include <QDialog>

class QTextBrowser;

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page; false (nothing shown) when it cannot be read.
    bool openPage(const QString& path);
    QTextBrowser* browser() const { return mBrowser; }

private:
    QTextBrowser* mBrowser;
};
