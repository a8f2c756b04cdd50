#pragma once
// The announced change log and size, and the address of a manual
// download; Next downloads the installer.
#include "Interface/Common/StyledWizardPage.h"

class QLabel;
class QTextEdit;
class UpdateManager;

class UpdaterWizardAvailablePage : public StyledWizardPage {
    Q_OBJECT
public:
    UpdaterWizardAvailablePage(UpdateManager& manager, const QString& downloadPage, QWidget* parent = nullptr);

    void initializePage() override;
    int nextId() const override;

    QTextEdit* changelogView() const { return mChangelog; }
    QLabel* linkLabel() const { return mLink; }
    // The announced size in megabytes, at most six significant digits.
    static QString megabytes(int bytes);

private:
    UpdateManager& mManager;
    QString mDownloadPage;
    QTextEdit* mChangelog;
    QLabel* mLink;
};
