/*
 * Reads one category's entries from the chosen file, compares them with the keys of the built-in
 * defaults, and keeps the outcome twice: as a store in mSettings and as table content in mResult.
 * loadAdSetUp() does the whole load, both when the page is entered and when the reload button is
 * pressed. showOtherOptions() only redraws the table from mResult and the two counts.
 * setFileName() reads nothing, so the name has to be set before one of those loads.
 */
#include "Interface/ProjectSetup/ProjectSettingsFormFilePage.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "InterfaceCore/SettingsEntries.h"
#include "InterfaceSettings/SettingsQt.h"

namespace {

const char kBuiltInSettings[] = ":/DefaultSettings.xml";

// Clearing the flag leaves cells selectable but not editable; the table owns the item once
// setItem() has taken it.
QTableWidgetItem* settingsFileItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

ProjectSettingsFormFilePage::ProjectSettingsFormFilePage(const QString& category, QWidget* parent)
    : StyledWizardPage(parent), mCategory(category), mSettings(std::make_unique<SettingsQt>(false, true))
{
    setObjectName("ProjectSettingsFormFilePage");
    mMessage = new QLabel(this);
    mMessage->setWordWrap(true);
    mTable = new QTableWidget(this);
    mShowOtherOptions = new QCheckBox(QStringLiteral("Show other options"), this);
    mReload = new QPushButton(tr("Reload Settings"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mMessage);
    layout->addWidget(mTable);
    layout->addWidget(mShowOtherOptions);
    layout->addWidget(mReload);
    connect(mReload, &QPushButton::pressed, this, &ProjectSettingsFormFilePage::loadAdSetUp);
    connect(mShowOtherOptions, &QCheckBox::toggled, this, &ProjectSettingsFormFilePage::showOtherOptions);
}

// Defined here because the header only forward-declares SettingsQt, and unique_ptr needs the
// complete type to delete it.
ProjectSettingsFormFilePage::~ProjectSettingsFormFilePage() = default;

void ProjectSettingsFormFilePage::setFileName(QString fileName) { mFileName = std::move(fileName); }

void ProjectSettingsFormFilePage::initializePage() { loadAdSetUp(); }

bool ProjectSettingsFormFilePage::isComplete() const { return mLoaded; }

void ProjectSettingsFormFilePage::loadAdSetUp()
{
    bool readable = false;
    SettingsEntries fileEntries =
        mFileName.isEmpty() ? SettingsEntries() : readSettingsEntries(mFileName, mCategory, &readable);
    // Nothing is taken from a file broken part way.
    if (!readable)
        fileEntries.clear();
    const SettingsEntries defaults = readSettingsEntries(QString::fromLatin1(kBuiltInSettings), mCategory);
    std::map<std::string, int> expected;
    std::map<std::string, std::string> defaultValues;
    for (const auto& [key, value] : defaults) {
        expected[key] = 1;
        defaultValues.emplace(key, value);
    }
    std::map<std::string, int> statuses;
    compareSettingsEntries(expected, fileEntries, statuses);

    // The built-in defaults, then every value of the application's store.
    mSettings = std::make_unique<SettingsQt>(false, true);
    // The application's store is read again on each load, so it must still exist when the reload
    // button is pressed. The store object was just replaced, so a reference obtained earlier from
    // settings() is no longer valid.
    const SettingsQt* application = mApplicationSettings;
    if (application)
        mSettings->copyCategory(*application, QString());
    mFileEntries = 0;
    mOptionalEntries = 0;
    mResult.clear();
    const std::string category = mCategory.toStdString();
    for (const auto& [key, status] : statuses) {
        std::string value;
        if (status == static_cast<int>(SettingsEntryStatus::Optional)) {
            // Shown as it will be used: the application's value, else the
            // built-in default.
            value = mSettings->contains(category, key) ? mSettings->getString(category, key) : defaultValues[key];
            ++mOptionalEntries;
        } else {
            // A key the file repeats has one status but several entries. The search stops at the
            // first, so with x=1 and x=2 the table and the store both get 1, and the key counts
            // once.
            for (const auto& entry : fileEntries)
                if (entry.first == key) {
                    value = entry.second;
                    break;
                }
            ++mFileEntries;
            // Unknown keys appear in the table but stay out of the store that is handed on.
            if (status != static_cast<int>(SettingsEntryStatus::Unknown))
                mSettings->setValue(category, key, value);
        }
        mResult[key] = {value, status};
    }
    // Must be set before completeChanged() is emitted, because the wizard answers that signal by
    // asking isComplete(), which returns this flag.
    mLoaded = readable;
    showOtherOptions(mShowOtherOptions->isChecked());
    emit completeChanged();
    // After a failed load mSettings holds just the defaults and the application's values, and
    // newSettingsLoaded is not emitted.
    if (!mLoaded) {
        mMessage->setText(mFileName.isEmpty() ? tr("No settings file was chosen")
                                              : tr("The settings file is missing or cannot be read: %1")
                                                    .arg(mFileName));
        return;
    }
    emit newSettingsLoaded(*mSettings);
    mMessage->setText(tr("The following settings will be used"));
}

void ProjectSettingsFormFilePage::showOtherOptions(bool show)
{
    mTable->clear();
    mTable->horizontalHeader()->setSectionsClickable(false);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->setColumnCount(3);
    mTable->setHorizontalHeaderLabels({tr("Name"), tr("Value"), tr("Status")});
    // Has to match the rows the loop below writes: with 3 file keys and 2 optional ones, 3 rows
    // when the optional ones are hidden and 5 when shown.
    mTable->setRowCount(mFileEntries + (show ? mOptionalEntries : 0));
    int row = 0;
    for (const auto& [key, entry] : mResult) {
        if (entry.second == static_cast<int>(SettingsEntryStatus::Optional) && !show)
            continue;
        mTable->setItem(row, 0, settingsFileItem(QString::fromStdString(key)));
        mTable->setItem(row, 1, settingsFileItem(QString::fromStdString(entry.first)));
        mTable->setItem(row, 2, settingsFileItem(settingsEntryStatusText(entry.second)));
        ++row;
    }
    mTable->resizeColumnsToContents();
    // Set after the columns are fitted to their contents, so that the value column takes the
    // remaining width.
    mTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    mTable->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}
