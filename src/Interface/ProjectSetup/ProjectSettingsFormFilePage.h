#pragma once
// A wizard page that takes the settings of one category from a settings
// file: the file's entries are checked against the keys the built-in
// defaults declare for the category (Ok, Unknown, Multiple Value; the
// declared keys the file lacks are Optional), shown as a table, and the
// application's settings with the file's known values are handed on by
// newSettingsLoaded. A file that is missing or cannot be read is reported
// and keeps the page incomplete until a file is read.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <QString>

#include "Interface/Common/StyledWizardPage.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class SettingsQt;

class ProjectSettingsFormFilePage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ProjectSettingsFormFilePage(const QString& category, QWidget* parent = nullptr);
    ~ProjectSettingsFormFilePage() override;

    // The store whose values the page starts from (not owned); without one
    // the page starts from the built-in defaults.
    void setApplicationSettings(const SettingsQt* settings) { mApplicationSettings = settings; }

    void initializePage() override;
    // True once a file was read.
    bool isComplete() const override;
    bool validatePage() override { return isComplete(); }

    const QString& fileName() const { return mFileName; }
    const SettingsQt& settings() const { return *mSettings; }
    QLabel* messageLabel() const { return mMessage; }
    QTableWidget* table() const { return mTable; }
    QCheckBox* showOtherOptionsBox() const { return mShowOtherOptions; }
    QPushButton* reloadButton() const { return mReload; }
    // The counts of the last load: entries of the file, and declared keys
    // it lacks.
    int fileEntryCount() const { return mFileEntries; }
    int optionalCount() const { return mOptionalEntries; }

signals:
    void newSettingsLoaded(const SettingsQt& settings);

public slots:
    void setFileName(QString fileName);

private slots:
    void loadAdSetUp();
    void showOtherOptions(bool show);

private:
    QString mFileName;
    QString mCategory;
    const SettingsQt* mApplicationSettings = nullptr;
    std::unique_ptr<SettingsQt> mSettings;
    // Key to value and status, in key order.
    std::map<std::string, std::pair<std::string, int>> mResult;
    int mFileEntries = 0;
    int mOptionalEntries = 0;
    bool mLoaded = false;
    QLabel* mMessage;
    QTableWidget* mTable;
    QCheckBox* mShowOtherOptions;
    QPushButton* mReload;
};
