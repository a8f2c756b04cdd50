#pragma once
// The options dialog's "Application" tab: theme, tool-bar icon and font
// sizes, up axis, language, CPU thread limit, the start-up and GPS
// switches, autosave, the finish chime (a custom one only when it is a PCM
// WAV file), the log folder and its old logs, the temporary folder, and the
// factory settings. Loaded from the store when built; each control writes
// its setting at once and applies it where it can (the language and the up
// axis at the next start, which a notice says).
#include <QFrame>
#include <QMap>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Options/OptionsHooks.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class SettingsQt;

class ApplicationOptionsTab : public QFrame {
    Q_OBJECT
public:
    ApplicationOptionsTab(const InterfaceServices& services, OptionsHooks hooks, QWidget* parent = nullptr);

    QComboBox* languageComboBox() const { return mLanguage; }
    QComboBox* styleSheetComboBox() const { return mStyleSheet; }
    QComboBox* iconSizeComboBox() const { return mIconSize; }
    QSpinBox* fontSizeSpinBox() const { return mFontSize; }
    QComboBox* upAxisComboBox() const { return mUpAxis; }
    QComboBox* maxCpuCoresComboBox() const { return mMaxCpuCores; }
    QCheckBox* playChimeCheckBox() const { return mPlayChime; }
    QCheckBox* checkForUpdatesCheckBox() const { return mCheckForUpdates; }
    QCheckBox* customChimeCheckBox() const { return mCustomChime; }
    QLineEdit* customChimePathEdit() const { return mCustomChimePath; }
    QPushButton* customChimePathButton() const { return mCustomChimeButton; }
    QPushButton* clearLogCacheButton() const { return mClearLogCache; }
    QPushButton* restoreDefaultsButton() const { return mRestoreDefaults; }
    QLineEdit* tempDirectoryEdit() const { return mTempDirectory; }
    QPushButton* tempDirectoryButton() const { return mTempDirectoryButton; }

public slots:
    void restoreFactoryDefault();
    void initializeValues();
    void onOpenLogFolder();
    void onClearLogFolder();

private:
    void fillLanguages();
    void setLanguage(const QString& name);
    void currentLanguageChanged(int index);
    void currentStylesheetChanged(int index);
    void currentIconSizeChanged(int index);
    void fontSizeChanged(int pixels);
    void onUpAxisComboBoxChanged(int index);
    void onCpuCoreChanged(int index);
    void onPlayChimeToggled(bool on);
    void onPlayCustomChimeToggled(bool on);
    void onCustomChimePathButtonPressed();
    void onTempDirectoryPushButtonPressed();
    QString defaultTempDirectory() const;
    QString restartNotice(const QString& ending) const;

    InterfaceServices mServices;
    OptionsHooks mHooks;
    SettingsQt& mStore;
    QMap<QString, QString> mLanguageCodes;
    QCheckBox* mCheckForUpdates;
    QCheckBox* mSendCalibrationData;
    QComboBox* mLanguage;
    QComboBox* mStyleSheet;
    QComboBox* mIconSize;
    QSpinBox* mFontSize;
    QPushButton* mRestoreDefaults;
    QCheckBox* mAutosave;
    QCheckBox* mAllowGps;
    QCheckBox* mPlayChime;
    QCheckBox* mCustomChime;
    QLineEdit* mCustomChimePath;
    QPushButton* mCustomChimeButton;
    QPushButton* mOpenLogFolder;
    QPushButton* mClearLogCache;
    QLineEdit* mTempDirectory;
    QPushButton* mTempDirectoryButton;
    QComboBox* mUpAxis;
    QComboBox* mMaxCpuCores;
};
