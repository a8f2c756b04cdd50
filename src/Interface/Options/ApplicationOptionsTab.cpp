/*
 * Builds the settings form, fills it from the settings store and keeps the two in step. The
 * constructor creates the widgets, loads them and only then connects the signals, so the first
 * load triggers no slot. After that a change in a control reaches a slot, which updates the store
 * and, where it can, applies the value through the services, the hooks or the thread limit. Hooks
 * may be empty, so they are tested before they are called. A custom chime or temporary folder that
 * is refused leaves the earlier choice in force.
 */
#include "Interface/Options/ApplicationOptionsTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

#include "Interface/Common/ClampingSpinBox.h"
#include "InterfaceCore/Options/LogCache.h"
#include "InterfaceCore/Options/WavFileCheck.h"
#include "InterfaceCore/ApplicationInfo.h"
#include "InterfaceCore/StartFolder.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Platform/PrivateFolder.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"

namespace {

const std::string kApp = "Application";

// Turns the context's store pointer into a reference. The constructor binds mStore from it in the
// initializer list, so a missing store stops construction there and no other method has to test
// for null.
SettingsQt& storeOf(const InterfaceServices& services)
{
    SettingsQt* store = services.context().settingsStore();
    VESK_THROW_CHECK(store, "The application options need the application's settings store.");
    return *store;
}

// Puts a caption and its editor side by side in one widget. The layout hands both to that widget,
// which has no parent itself until the caller adds it to a layout.
QWidget* row(const QString& label, QWidget* editor)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label));
    layout->addWidget(editor);
    return widget;
}

} // namespace

ApplicationOptionsTab::ApplicationOptionsTab(const InterfaceServices& services, OptionsHooks hooks, QWidget* parent)
    : QFrame(parent), mServices(services), mHooks(std::move(hooks)), mStore(storeOf(services))
{
    mRestoreDefaults = new QPushButton(tr("Restore Factory Default Settings"));
    mAutosave = new QCheckBox(tr("Enable Autosave"));
    mOpenLogFolder = new QPushButton(tr("Open Log Folder"));
    mClearLogCache = new QPushButton(tr("Clear Log Cache"));
    auto* fontSize = new ClampingSpinBox;
    fontSize->setShownRange(6, 32);
    fontSize->setSingleStep(1);
    mFontSize = fontSize;

    // The display name is the key and the stored code is the value. QMap sorts by key, so the
    // combo box lists the names alphabetically, whatever the order of insertion.
    mLanguageCodes.insert(QStringLiteral("English"), QStringLiteral("en"));
    mLanguageCodes.insert(QStringLiteral("Italiano"), QStringLiteral("it"));
    mLanguage = new QComboBox;
    // Needs mLanguageCodes filled and mLanguage created. It runs before the language signal is
    // connected, so selecting the stored language shows no restart notice.
    fillLanguages();

    mCheckForUpdates = new QCheckBox(tr("Check for updates on Application Start"));
    mSendCalibrationData =
        new QCheckBox(tr("Allow application to send anonymous calibration data information to Pelvar"));
    mAllowGps = new QCheckBox(tr("Allow Structure from Motion to use GPS information from cameras"));

    mPlayChime = new QCheckBox(tr("Play a sound when the 3D reconstruction has finished"));
    mCustomChime = new QCheckBox(tr("Use a custom chime"));
    mCustomChimePath = new QLineEdit;
    mCustomChimePath->setReadOnly(true);
    mCustomChimeButton = new QPushButton("...");

    auto* tempGroup = new QGroupBox(tr("Temp Directory"));
    mTempDirectory = new QLineEdit;
    mTempDirectory->setReadOnly(true);
    mTempDirectoryButton = new QPushButton("...");
    auto* tempLayout = new QHBoxLayout(tempGroup);
    tempLayout->addWidget(mTempDirectory);
    tempLayout->addWidget(mTempDirectoryButton);

    mStyleSheet = new QComboBox;
    // The resource path travels as item data. It is what gets stored and applied, while the
    // visible text is translated and may differ between languages.
    mStyleSheet->addItem(tr("Windows Default"), QStringLiteral(":/Default.css"));
    mStyleSheet->addItem(tr("Blue"), QStringLiteral(":/Blue.css"));
    mStyleSheet->addItem(tr("Light Grey"), QStringLiteral(":/LightGrey.css"));
    mStyleSheet->addItem(tr("Dark Grey"), QStringLiteral(":/DarkGrey.css"));
    mStyleSheet->setCurrentIndex(0);

    mUpAxis = new QComboBox;
    mUpAxis->addItems({"Z", "Y"});

    mMaxCpuCores = new QComboBox;
    // Entry i of the list stands for i + 1 threads. With 8 CPUs the entries are 1 to 8, a limit of
    // 4 selects index 3, and a limit outside 1 to 8 selects index 7, the last one.
    const int hardware = VeskCore::Threads::availableCpus();
    for (int i = 1; i <= hardware; ++i)
        mMaxCpuCores->addItem(QString::number(i));
    // The budget in force: before any limit is set, every CPU.
    const int limit = VeskCore::Threads::workerThreads();
    if (mMaxCpuCores->count() > 0)
        mMaxCpuCores->setCurrentIndex(limit >= 1 && limit <= mMaxCpuCores->count() ? limit - 1
                                                                                    : mMaxCpuCores->count() - 1);

    mIconSize = new QComboBox;
    // The pixel size is kept as item data, so the store holds 24 and not a list position. Both
    // markers in the text take the same number, giving "24x24 px".
    for (int size : {16, 24, 32, 64, 128})
        mIconSize->addItem(QStringLiteral("%1x%1 px").arg(size), size);
    // Index 1 is 24 pixels. It stays selected when the stored size matches no entry.
    mIconSize->setCurrentIndex(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(row(tr("Theme:"), mStyleSheet));
    layout->addWidget(row(tr("Toolbar Icon Size:"), mIconSize));
    // The caption takes its limits from the spin box, so the text follows when the range is
    // changed.
    layout->addWidget(row(tr("Font Size (%1 to %2):").arg(mFontSize->minimum()).arg(mFontSize->maximum()), mFontSize));
    layout->addWidget(row(tr("Up Axis:"), mUpAxis));
    layout->addWidget(row(tr("Language"), mLanguage));
    layout->addWidget(row(tr("Max Cpu Cores:"), mMaxCpuCores));
    layout->addWidget(mCheckForUpdates);
    layout->addWidget(mSendCalibrationData);
    layout->addWidget(mAllowGps);
    layout->addWidget(mAutosave);
    layout->addWidget(mPlayChime);
    auto* chimeRow = new QHBoxLayout;
    chimeRow->addWidget(mCustomChime);
    chimeRow->addWidget(mCustomChimePath);
    chimeRow->addWidget(mCustomChimeButton);
    layout->addLayout(chimeRow);
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(mOpenLogFolder);
    logRow->addWidget(mClearLogCache);
    layout->addLayout(logRow);
    layout->addWidget(tempGroup);
    layout->addWidget(mRestoreDefaults);
    layout->addStretch();

    // Must stay ahead of the connections below. Otherwise loading the stored values would run the
    // slots, which write settings, apply fonts and style sheets and open message boxes.
    initializeValues();

    // Connects a switch that needs nothing more than being stored. The lambda keeps the category
    // and key as bare pointers, so they must outlive the connection, as string literals do.
    const auto storeBool = [this](QCheckBox* box, const char* category, const char* key) {
        connect(box, &QCheckBox::toggled, this,
                [this, category, key](bool on) { mStore.setBool(category, key, on); });
    };
    storeBool(mCheckForUpdates, "Application", "CheckForUpdatesOnStart");
    storeBool(mSendCalibrationData, "Application", "SendCalibrationData");
    storeBool(mAllowGps, "Application", "AllowZuZToUseGPS");
    storeBool(mAutosave, "Temp", "Autosave");
    connect(mPlayChime, &QCheckBox::toggled, this, &ApplicationOptionsTab::onPlayChimeToggled);
    connect(mCustomChime, &QCheckBox::toggled, this, &ApplicationOptionsTab::onPlayCustomChimeToggled);
    connect(mCustomChimeButton, &QPushButton::pressed, this, &ApplicationOptionsTab::onCustomChimePathButtonPressed);
    connect(mLanguage, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ApplicationOptionsTab::currentLanguageChanged);
    connect(mTempDirectoryButton, &QPushButton::pressed, this,
            &ApplicationOptionsTab::onTempDirectoryPushButtonPressed);
    connect(mIconSize, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ApplicationOptionsTab::currentIconSizeChanged);
    connect(mFontSize, qOverload<int>(&QSpinBox::valueChanged), this, &ApplicationOptionsTab::fontSizeChanged);
    connect(mRestoreDefaults, &QPushButton::pressed, this, &ApplicationOptionsTab::restoreFactoryDefault);
    connect(mOpenLogFolder, &QPushButton::pressed, this, &ApplicationOptionsTab::onOpenLogFolder);
    connect(mClearLogCache, &QPushButton::pressed, this, &ApplicationOptionsTab::onClearLogFolder);
    connect(mStyleSheet, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ApplicationOptionsTab::currentStylesheetChanged);
    connect(mUpAxis, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ApplicationOptionsTab::onUpAxisComboBoxChanged);
    connect(mMaxCpuCores, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ApplicationOptionsTab::onCpuCoreChanged);
}

// Selects the stored language and writes the resulting code back. A stored "it" selects Italiano;
// an empty or unknown code matches no entry, so English is selected and "en" is stored.
void ApplicationOptionsTab::fillLanguages()
{
    QString name = QStringLiteral("English");
    const QString stored = QString::fromStdString(mStore.getString(kApp, "Language"));
    if (stored != QLatin1String("en"))
        for (auto it = mLanguageCodes.cbegin(); it != mLanguageCodes.cend(); ++it)
            if (it.value() == stored) {
                name = it.key();
                break;
            }
    mLanguage->clear();
    mLanguage->addItems(mLanguageCodes.keys());
    mLanguage->setCurrentIndex(mLanguage->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    setLanguage(name);
}

// Stores the code that belongs to a display name. A name that is not in the map leaves the stored
// language unchanged.
void ApplicationOptionsTab::setLanguage(const QString& name)
{
    const auto it = mLanguageCodes.constFind(name);
    if (it != mLanguageCodes.cend())
        mStore.setQString(kApp, "Language", it.value());
}

// The trailing slash is part of the value, because initializeValues compares it with the stored
// text character by character.
QString ApplicationOptionsTab::defaultTempDirectory() const
{
    return ApplicationInfo::defaultTemporaryRoot() + "/";
}

// Copies the store into the controls. The constructor calls it before the signals are connected,
// but restoreFactoryDefault calls it afterwards, and then each control whose value really changes
// also runs its slot. The language and the thread limit are not loaded here.
void ApplicationOptionsTab::initializeValues()
{
    mCheckForUpdates->setChecked(mStore.getBool(kApp, "CheckForUpdatesOnStart"));
    mAutosave->setChecked(mStore.getBool("Temp", "Autosave"));
    const QString temp = QString::fromStdString(mStore.getString("Directories", "Temp"));
    // An unset folder and the default one are both shown as a description instead of a path, so
    // this text must not be read back as a folder. The store holds the real value.
    mTempDirectory->setText(temp.isEmpty() || temp == defaultTempDirectory()
                                ? tr("Default temporary folder")
                                : temp);
    // findData gives -1 for a size or style sheet that is not offered, and the current selection
    // is then kept.
    const int iconSize = mIconSize->findData(mStore.getInt(kApp, "ToolbarIconSize"));
    if (iconSize >= 0)
        mIconSize->setCurrentIndex(iconSize);
    const int sheet = mStyleSheet->findData(QString::fromStdString(mStore.getString(kApp, "Stylesheet")),
                                            Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (sheet >= 0)
        mStyleSheet->setCurrentIndex(sheet);
    mSendCalibrationData->setChecked(mStore.getBool(kApp, "SendCalibrationData"));
    mFontSize->setValue(mStore.getInt(kApp, "FontSize"));
    // A missing axis is written as "Z", so the key exists after the first load. A stored value
    // other than "Z" or "Y" leaves the selection as it is.
    if (mStore.contains(kApp, "UpAxis")) {
        const std::string axis = mStore.getString(kApp, "UpAxis");
        if (axis == "Z")
            mUpAxis->setCurrentIndex(0);
        else if (axis == "Y")
            mUpAxis->setCurrentIndex(1);
    } else {
        mStore.setValue(kApp, "UpAxis", std::string("Z"));
    }
    // These switches count as on until a value has been stored. Asking contains first keeps a
    // missing key apart from a stored false.
    const auto storedOr = [this](const char* key) {
        return mStore.contains(kApp, key) ? mStore.getBool(kApp, key) : true;
    };
    mAllowGps->setChecked(storedOr("AllowZuZToUseGPS"));
    mPlayChime->setChecked(storedOr("PlayChimeOnFinish"));
    mCustomChime->setChecked(storedOr("PlayCustomChimeOnFinish"));
    // The two enabled states are set by hand, since during construction the toggle slots that
    // maintain them are not connected yet.
    mCustomChime->setEnabled(mPlayChime->isChecked());
    mCustomChimeButton->setEnabled(storedOr("PlayCustomChimeOnFinish"));
    mCustomChimePath->setText(QString::fromStdString(mStore.getString(kApp, "ChimeCustomSoundPath")));
}

// Joins the three pieces without adding a space, so the ending has to begin with one, as " to
// apply changes." does.
QString ApplicationOptionsTab::restartNotice(const QString& ending) const
{
    return tr("Restart ") + QCoreApplication::applicationName() + ending;
}

void ApplicationOptionsTab::currentIconSizeChanged(int index)
{
    const int size = mIconSize->itemData(index).toInt();
    mStore.setInt(kApp, "ToolbarIconSize", size);
    if (mHooks.setToolBarIconSize)
        mHooks.setToolBarIconSize(size);
}

// Starts from the application's current font and replaces its pixel size, so family and weight are
// kept.
void ApplicationOptionsTab::fontSizeChanged(int pixels)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    mStore.setInt(kApp, "FontSize", font.pixelSize());
    mServices.applyFont(font);
}

void ApplicationOptionsTab::currentStylesheetChanged(int index)
{
    const QString path = mStyleSheet->itemData(index).toString();
    // The sheet is applied first and stored only when that succeeded, so a sheet that cannot be
    // applied is not remembered for later.
    if (!mServices.applyStyleSheetFile(path))
        return;
    mStore.setQString(kApp, "Stylesheet", path);
    mStore.setQString(kApp, "LastStylesheet", path);
    // The tool bar gets its stored icon size again after the new sheet has been applied.
    if (mHooks.setToolBarIconSize)
        mHooks.setToolBarIconSize(mStore.getInt(kApp, "ToolbarIconSize"));
}

void ApplicationOptionsTab::onUpAxisComboBoxChanged(int)
{
    mStore.setQString(kApp, "UpAxis", mUpAxis->currentText());
    mServices.showInfoMessageBox(restartNotice(tr(" to apply changes.")), this);
}

// Stores the new code at once and shows the restart notice, in the new language when a translator
// can be loaded.
void ApplicationOptionsTab::currentLanguageChanged(int index)
{
    const QString name = mLanguage->itemText(index);
    setLanguage(name);
    QString message = restartNotice(tr(" to apply new language."));
    const QString code = mLanguageCodes.value(name);
    // English is the language of the source texts and needs no translator. For another language
    // the translator is installed just long enough to build the notice again, then removed and
    // deleted, so the rest of the interface keeps its language until the restart.
    if (!code.isEmpty() && code != QLatin1String("en") && mHooks.loadTranslator)
        if (QTranslator* translator = mHooks.loadTranslator(this, code)) {
            QCoreApplication::installTranslator(translator);
            message = restartNotice(tr(" to apply new language."));
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    mServices.showInfoMessageBox(message, this);
}

// The last entry means no limit and is stored as 0 instead of a number, so the setting still means
// every CPU on a machine with more of them. With 8 entries, index 7 stores 0 and resets the limit,
// while index 3 stores 4 and sets it to 4.
void ApplicationOptionsTab::onCpuCoreChanged(int index)
{
    const int n = index + 1;
    if (n == mMaxCpuCores->count()) {
        mStore.setInt(kApp, "MaxCpuCores", 0);
        VeskCore::Threads::resetMaxThreads();
    } else {
        mStore.setInt(kApp, "MaxCpuCores", n);
        VeskCore::Threads::setMaxThreads(n);
    }
}

// The custom chime depends on the finish chime, so switching the latter off also disables the
// check box and the file button. The stored custom choice is not touched.
void ApplicationOptionsTab::onPlayChimeToggled(bool on)
{
    mStore.setBool(kApp, "PlayChimeOnFinish", on);
    mCustomChime->setEnabled(on);
    if (!on)
        mCustomChimeButton->setEnabled(false);
}

// Only switching off is stored here. Switching on merely enables the file button; the setting
// becomes true in onCustomChimePathButtonPressed, once a usable file has been chosen.
void ApplicationOptionsTab::onPlayCustomChimeToggled(bool on)
{
    mCustomChimeButton->setEnabled(on);
    if (!on)
        mStore.setBool(kApp, "PlayCustomChimeOnFinish", false);
}

void ApplicationOptionsTab::onCustomChimePathButtonPressed()
{
    const QString path = mServices.context().prompts().chooseFile(
        tr("Open audio file"), startFolder(&mStore, "ImageLoading"), tr("Wave Audio | ( *.wav ) "));
    // A cancelled choice keeps the chime as it was.
    if (path.isEmpty())
        return;
    // The file is inspected before anything is written, so a refused one leaves the shown path and
    // both chime settings as they were.
    const WavFileCheck check = WavFileCheck::inspectFile(path);
    if (!check.valid) {
        mServices.showErrorMessageBox(tr("The chime \"%1\" cannot be used: %2.")
                                          .arg(QDir::toNativeSeparators(path), QString::fromStdString(check.reason)),
                                      this);
        return;
    }
    mCustomChimePath->setText(path);
    mStore.setBool(kApp, "PlayCustomChimeOnFinish", true);
    mStore.setQString(kApp, "ChimeCustomSoundPath", path);
}

void ApplicationOptionsTab::onOpenLogFolder()
{
    if (mHooks.logFolder)
        QDesktopServices::openUrl(QUrl::fromLocalFile(mHooks.logFolder()));
}

void ApplicationOptionsTab::onClearLogFolder()
{
    if (mServices.showQuestionMessageBox(this, tr("Remove Log Cache"), tr("Are you sure you want to remove all logs?"),
                                         QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    if (!mHooks.logFolder)
        return;
    // The path of the log in use goes along with the folder, or an empty string when no hook
    // supplies it.
    LogCache::clear(mHooks.logFolder(), mHooks.runningLogFile ? mHooks.runningLogFile() : QString());
}

// Changes the folder in three stages: check the choice, store it and let the hook apply it, then
// compare what the store holds. A failure in the last two puts the old folder back.
void ApplicationOptionsTab::onTempDirectoryPushButtonPressed()
{
    // Read before anything changes, because it serves both as the dialog's starting folder and as
    // the value to return to.
    const QString old = QString::fromStdString(mStore.getString("Directories", "Temp"));
    const QString dir = mServices.context().prompts().chooseFolder(tr("Select Temporary Folder"), old);
    if (dir.isEmpty())
        return;
    const auto refuse = [this, &dir] {
        mServices.context().prompts().refuseLastChoice();
        mServices.showErrorMessageBox(tr("Error changing temp folder: %1 must be a folder of yours that you may write "
                                         "into and other users may not.")
                                          .arg(QDir::toNativeSeparators(dir)),
                                      this);
    };
    // A folder the set-up would not take leaves the session where it is.
    if (!QFileInfo(dir).isWritable() || !Platform::PrivateFolder::isOwnAndClosed(dir.toStdString())) {
        refuse();
        return;
    }
    mStore.setValue("Directories", "Temp", toEnginePath(dir));
    // The set-up takes the default folder in place of one that is not the
    // user's own or that others may write into.
    const auto taken = [this, &dir] {
        // Cleaning both paths makes spellings such as "/data/tmp/" and "/data/tmp" compare equal.
        return QDir::cleanPath(QString::fromStdString(mStore.getString("Directories", "Temp"))) == QDir::cleanPath(dir);
    };
    // The order matters: taken() is meaningful only after the hook has run, since the hook may
    // succeed and yet have put another folder into the store.
    if (mHooks.applyTemporaryFolder && mHooks.applyTemporaryFolder() && taken()) {
        mTempDirectory->setText(dir);
        return;
    }
    refuse();
    // Storing the old folder is not enough, because the hook has already run with the new one. It
    // runs again so that the session follows the store.
    mStore.setValue("Directories", "Temp", toEnginePath(old));
    if (mHooks.applyTemporaryFolder)
        mHooks.applyTemporaryFolder();
}

void ApplicationOptionsTab::restoreFactoryDefault()
{
    if (mServices.showQuestionMessageBox(
            this, tr("Restore Factory Default Settings."),
            tr("Current values will be overwritten. Are you sure you want to continue? "),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The hook resets the store, and the controls are reloaded afterwards so that they show the
    // new values.
    if (mHooks.restoreFactoryDefaults)
        mHooks.restoreFactoryDefaults();
    mTempDirectory->setText(QString::fromStdString(mStore.getString("Directories", "Temp")));
    initializeValues();
}
