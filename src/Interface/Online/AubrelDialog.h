#pragma once
// The cloud-processing service's site in a web view, with a button that
// opens it in the system browser. The address is the setting Aubrel/SiteUrl
// and must be HTTPS; otherwise nothing is loaded and the dialog says why.
// The 3-D view stops rendering while the dialog exists.
#include <QDialog>
#include <QUrl>

#include "Interface/Common/InterfaceServices.h"

class QLabel;
class QPushButton;

class AubrelDialog : public QDialog {
    Q_OBJECT
public:
    explicit AubrelDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    ~AubrelDialog() override;

    // The site shown; empty when the setting is not an HTTPS address.
    const QUrl& siteUrl() const { return mSite; }
    // The web view (a label naming the site without the web views module;
    // null without a site).
    QWidget* webView() const { return mView; }
    QPushButton* browserButton() const { return mBrowser; }

private:
    InterfaceServices mServices;
    QUrl mSite;
    QPushButton* mBrowser;
    QWidget* mView = nullptr;
};
