/*
 * Lets the user pick a category and a preset for one phase, and writes the choice into the
 * application's settings. initializePage builds a complete settings object per preset, fills the
 * two combo boxes and restores the last indexes; changing the category refills the presets, and
 * changing the preset updates its description and the Next button. validatePage copies the chosen
 * object's phase into the shared store. It also runs on entry and on a mode change, so the store
 * follows the page without Next being pressed. Combo box indexes are used directly as indexes into
 * mPresetLists.
 */
#include "Interface/ProjectSetup/ProjectWizardPresetsPage.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWizard>

#include <iterator>

#include "InterfaceCore/ApplicationInfo.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Assert.h"
#include "Workspace/ApplicationContext.h"

namespace {

// The names the page translates.
const char* const presetPageNames[] = {
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Close Range"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Aerial"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Human Body"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Urban"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Fast"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Default"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Deep"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Exhaustive"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "High Details"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Ultra"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Default - Sharp Features"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "High Details - Sharp Features"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Ultra - Sharp Features"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Default - Raw Output"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "High Details - Raw Output"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Ultra - Raw Output"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Default - Smooth Surface"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "High Details - Smooth Surface"),
    QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Ultra - Smooth Surface"),
};

// Both strings are untranslated source text, translated at lookup, so the tables can be built
// before a translator is installed.
struct PresetPageText {
    const char* name;
    const char* text;
};

// A row is found by its name and not by its position, so the order here is free and need not
// follow the combo box.
const PresetPageText presetPageCategoryTexts[] = {
    {"Aerial", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                 "Use this preset category when you are reconstructing a top-down view scenario, "
                                 "typically a UAV/drone acquired dataset.")},
    {"Close Range",
     QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                       "Use this preset category when scanning small objects or details of bigger objects. This "
                       "works best when all pictures are taken with the same focal length and from the same "
                       "distance.")},
    {"Human Body", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                     "Use this preset category when you are scanning human body parts, including "
                                     "closeups (e.g. face, hands) or full figure.")},
    {"Urban",
     QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                       "Use this preset category when scanning buildings, facades or scenarios that are shot in an "
                       "urban setting. You can also use this preset category for small objects instead of the "
                       "\"Close Range\" category if you are mixing different types of photos, especially if the "
                       "whole dataset is not shot from the same distance.")},
    {"Havrex", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                 "Use this preset category when using a havrex dataset.")},
};

const PresetPageText presetPageOrientationTexts[] = {
    {"Fast", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                               "Reduced resolution, bundle adjustment iterations and keypoints: slightly faster than "
                               "default. Using this preset will skip the internal parameters adjustment on the final "
                               "bundle adjustment.")},
    {"Default", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Default settings suitable for most use cases.")},
    {"Deep", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                               "Increased resolution, bundle adjustment iterations and keypoints. Slower than the "
                               "default setting, this preset should be used when you are losing cameras in Default "
                               "mode.")},
    {"Exhaustive", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                     "Further increase of resolution, bundle adjustment iterations and keypoints. "
                                     "Very slow, this preset should be used only when losing cameras even in Deep "
                                     "mode.")},
};

const PresetPageText presetPageDenseTexts[] = {
    {"Fast", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                               "Low resolution and discretization level. Slightly faster than default.")},
    {"Default", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Default settings suitable for most use cases.")},
    {"High Details", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                       "Increased resolution and discretization level than the default setting. "
                                       "Use this setting if the default setting can not produce a dense enough "
                                       "point cloud.")},
    {"Ultra", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                "Very slow, huge discretization level and full resolution. This setting should not "
                                "be used when dealing with very noisy images")},
    {"Default - Raw Output", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                               "Default settings suitable for most use cases. \nBetter preserves "
                                               "sharp edges.")},
    {"High Details - Raw Output",
     QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                       "Increased resolution and discretization level than the default setting. Use this setting if "
                       "the default setting can not produce a dense enough point cloud. \nBetter preserves sharp "
                       "edges.")},
    {"Ultra - Raw Output", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                             "Very slow, huge discretization level and full resolution. This "
                                             "setting should not be used when dealing with very noisy images. "
                                             "\nBetter preserves sharp edges.")},
};

// A surface preset with no row here, such as "Ultra - Smooth Surface", simply shows an empty
// description.
const PresetPageText presetPageSurfaceTexts[] = {
    {"Fast", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                               "Lowered discretization level and decreased minimum number of vertices.")},
    {"Default", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage", "Default settings suitable for most use cases.")},
    {"High Details", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                       "Increased discretization level, increased minimum number of vertices than "
                                       "the default setting.")},
    {"Ultra", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                "Further increased discretization level and increased minimum number of vertices. "
                                "This setting should not be used when dealing with very noisy images.")},
    {"Default - Sharp Features", QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                                                   "Default settings suitable for most use cases.\nBetter preserves "
                                                   "sharp edges.")},
    {"High Details - Sharp Features",
     QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                       "Increased discretization level, increased minimum number of vertices than the default "
                       "setting.\nBetter preserves sharp edges.")},
    {"Ultra - Sharp Features",
     QT_TRANSLATE_NOOP("ProjectWizardPresetsPage",
                       "Further increased discretization level and increased minimum number of vertices. This "
                       "setting should not be used when dealing with very noisy images.\nBetter preserves sharp "
                       "edges.")},
};

// The context has to be the one given to QT_TRANSLATE_NOOP in the tables above; under another
// context the lookup misses and the source text comes back.
QString presetPageTr(const char* text) { return QCoreApplication::translate("ProjectWizardPresetsPage", text); }

// The text of the row whose translated name is the shown one; empty without.
template <std::size_t N>
QString presetPageTextFor(const PresetPageText (&table)[N], const QString& shown)
{
    // The combo boxes hold translated names, so each row's name is translated before comparing. In
    // a language where "Fast" is shown as "Schnell", comparing with the raw name would never
    // match.
    for (const PresetPageText& row : table)
        if (presetPageTr(row.name) == shown)
            return presetPageTr(row.text);
    return QString();
}

} // namespace

// The title is more than a heading: onPresetsIndexChanged compares it with three translated titles
// to choose the table of descriptions. The phase names the settings category that the page reads
// presets for and writes to.
ProjectWizardPresetsPage::ProjectWizardPresetsPage(const QString& title, const QString& phase, QWizard* wizard,
                                                   const InterfaceServices& services)
    : StyledWizardPage(wizard), mTitle(title), mPhase(phase), mServices(services),
      mSettings(services.settingsStore())
{
    VESK_ASSERT(mSettings, "The presets page needs the application's settings store");
    // The phase is part of the name, so pages for different phases can be told apart by object
    // name.
    setObjectName("ProjectWizardPresetsPage" + phase);
    setStyledTitle(title);
    setStyledSubTitle(tr("Select your reconstruction type and a desired preset."));

    mModeSwitch = new SettingsModeWidget(this);
    mCategories = new QComboBox(this);
    mCategories->setObjectName("PresetCategories");
    mPresets = new QComboBox(this);
    mPresets->setObjectName("Presets");
    mCategoryDescription = new QLabel(this);
    mCategoryDescription->setWordWrap(true);
    mPresetDescription = new QLabel(this);
    mPresetDescription->setWordWrap(true);

    auto* modeRow = new QHBoxLayout;
    modeRow->addStretch();
    modeRow->addWidget(mModeSwitch, 0, Qt::AlignRight);
    auto* box = new QGroupBox(title + tr(" presets"), this);
    box->setContentsMargins(20, 20, 20, 20);
    auto* form = new QFormLayout(box);
    form->setContentsMargins(20, 20, 20, 20);
    form->addRow(tr("Category:"), mCategories);
    form->addRow(mCategoryDescription);
    form->addRow(tr("Presets:"), mPresets);
    form->addRow(mPresetDescription);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(modeRow);
    layout->addWidget(box);
    layout->addStretch();

    // Connected once all the widgets exist, because the slots use both combo boxes and both
    // description labels.
    connect(mModeSwitch, &SettingsModeWidget::modeChanged, this, &ProjectWizardPresetsPage::onSettingsModeChanged);
    connect(mCategories, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProjectWizardPresetsPage::onCategoryIndexChanged);
    connect(mPresets, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProjectWizardPresetsPage::onPresetsIndexChanged);
}

ProjectWizardPresetsPage::~ProjectWizardPresetsPage() = default;

// Matches the whole name, case included. A name outside the list, for instance a preset called "My
// drone", comes back unchanged.
QString ProjectWizardPresetsPage::translatedName(const QString& name)
{
    for (const char* known : presetPageNames)
        if (name == QLatin1String(known))
            return presetPageTr(known);
    return name;
}

const std::vector<ProjectWizardPresetsPage::PresetEntry>& ProjectWizardPresetsPage::presetsOf(int category) const
{
    // Static, so the reference returned for an index out of range stays valid after the call.
    static const std::vector<PresetEntry> none;
    return category >= 0 && category < static_cast<int>(mPresetLists.size()) ? mPresetLists[category] : none;
}

void ProjectWizardPresetsPage::initializePage()
{
    // The boxes are emptied before the lists behind them. The change signals sent meanwhile carry
    // index -1, for which the slots read no list.
    mCategories->clear();
    mCategories->setCurrentIndex(-1);
    mPresets->clear();
    mPresets->setCurrentIndex(-1);
    mCategoryNames.clear();
    mPresetLists.clear();
    {
        // Entering the page never changes the mode.
        const QSignalBlocker blocker(mModeSwitch);
        // A modeChanged signal here would run onSettingsModeChanged, which steps the wizard back
        // and forward while this page is still being set up.
        mModeSwitch->setMode(SettingsModeWidget::PresetsMode);
    }

    // Every preset starts from the values persisted in the user's settings.
    SettingsQt persisted(false, true);
    // Read once and copied into each preset's object below, so the presets do not affect each
    // other.
    persisted.readPersistedValues(QString::fromStdString(mServices.context().settingsFolder()));
    for (const PresetStore::Category& category : mStore.categories()) {
        std::vector<PresetEntry> entries;
        for (const QString& file : mStore.presetFiles(category.name, mPhase, category.root)) {
            PresetEntry entry;
            entry.name = PresetStore::pagePresetName(QFileInfo(file).fileName());
            entry.settings = std::make_unique<SettingsQt>(false, true);
            // The order matters: the persisted values go in first and the preset file is applied
            // on top. The other way round, the user's values would overwrite the preset's.
            entry.settings->copyCategory(persisted, QString());
            PresetStore::applyPresetFile(file, mPhase, *entry.settings);
            // The names are stored untranslated, so they do not depend on the interface language.
            // entry.name is translated only afterwards, for display in the combo box.
            entry.settings->setQString(mPhase.toStdString(), "PresetCategory", category.name);
            entry.settings->setQString(mPhase.toStdString(), "Preset", entry.name);
            entry.name = translatedName(entry.name);
            entries.push_back(std::move(entry));
        }
        // A category without presets for this phase is left out of both lists, which keeps their
        // indexes equal. With three categories of which the second is empty, combo index 1 and
        // mPresetLists[1] both mean the third.
        if (entries.empty())
            continue;
        mCategoryNames << translatedName(category.name);
        mPresetLists.push_back(std::move(entries));
    }

    if (mCategoryNames.isEmpty()) {
        mServices.showErrorMessageBox(tr("Presets not found. Please reinstall ") +
                                    QString::fromLatin1(ApplicationInfo::kName));
    } else {
        // mPresetLists must be complete by now: adding the first item to the empty box makes it
        // current, and onCategoryIndexChanged(0) at once reads mPresetLists[0].
        for (int i = 0; i < mCategoryNames.size(); ++i)
            mCategories->addItem(mCategoryNames[i], i);
        if (mSettings) {
            // The indexes come from the phase that validatePage stored last, not from mPhase. If
            // that was "Stereo", the keys read are "LastStereoCategory" and "LastStereoPreset", so
            // the choice made there is offered here too.
            const std::string last = mSettings->getString("Presets", "LastPresetCategory");
            const int category = mSettings->contains("Presets", "Last" + last + "Category")
                                     ? mSettings->getInt("Presets", "Last" + last + "Category")
                                     : -1;
            const int preset = mSettings->contains("Presets", "Last" + last + "Preset")
                                   ? mSettings->getInt("Presets", "Last" + last + "Preset")
                                   : -1;
            // The category goes first because changing it refills mPresets, and the preset index
            // is then checked against the new list. An index that is missing (-1) or too large
            // leaves the selection as it is.
            if (category >= 0 && category < mCategories->count())
                mCategories->setCurrentIndex(category);
            if (preset >= 0 && preset < mPresets->count())
                mPresets->setCurrentIndex(preset);
        }
    }
    // Stores the selection just shown, so the settings already match it if the user changes
    // nothing. The result is not needed here.
    validatePage();
}

bool ProjectWizardPresetsPage::isComplete() const
{
    const int category = mCategories->currentIndex();
    // The category is checked first because it indexes mPresetLists on the last line. When no
    // presets were found it is -1, and Next stays disabled.
    if (category < 0 || category >= static_cast<int>(mPresetLists.size()))
        return false;
    const int preset = mPresets->currentIndex();
    return preset >= 0 && preset < static_cast<int>(mPresetLists[category].size());
}

// Writes to the store as a side effect, and initializePage and onSettingsModeChanged call it for
// that reason alone. It can therefore run several times per visit and with nothing selected.
bool ProjectWizardPresetsPage::validatePage()
{
    // Without a store there is nowhere to put the choice, so the wizard cannot move on from this
    // page.
    if (!mSettings)
        return false;
    const std::string phase = mPhase.toStdString();
    const int category = mCategories->currentIndex();
    const int preset = mPresets->currentIndex();
    // The indexes are remembered only when valid; an empty box leaves the earlier ones in the
    // store.
    if (category >= 0 && category < mCategories->count())
        mSettings->setInt("Presets", categoryKey().toStdString(), category);
    if (preset >= 0 && preset < mPresets->count())
        mSettings->setInt("Presets", presetKey().toStdString(), preset);
    // This is the phase whose indexes initializePage looks up the next time a presets page is
    // entered.
    mSettings->setQString("Presets", "LastPresetCategory", mPhase);
    mSettings->setQString(phase, "PresetCategory", mCategories->currentText());
    mSettings->setQString(phase, "Preset", mPresets->currentText());
    if (mPhase == QLatin1String("Stereo")) {
        mSettings->setBool("Stereo", "UseShapeFromSilhouette", false);
        mSettings->setBool("Stereo", "UseShapeFromSilhouetteForInitialization", false);
    }

    // A preset never changes masking, resuming, verbose output or profiling.
    static const std::pair<const char*, const char*> kept[] = {
        {"Miravel", "UseMasking"},    {"Stereo", "UseMasking"},    {"Stereo", "Resume"},
        {"Miravel", "VerboseOutput"}, {"Stereo", "VerboseOutput"}, {"Stereo", "ProfilerLevel"},
        {"Surface", "PCVerboseLevel"}};
    // Read before the copy and written back after it. If UseMasking is on in the store and off in
    // the preset, it is still on afterwards. The list covers several settings categories, so the
    // same code serves whichever phase the page has.
    bool values[std::size(kept)];
    for (std::size_t i = 0; i < std::size(kept); ++i)
        values[i] = mSettings->getBool(kept[i].first, kept[i].second);
    // Guards the indexing in the next line: with an empty box, category or preset is -1 and
    // nothing is copied.
    if (isComplete())
        mSettings->copyCategory(*mPresetLists[category][preset].settings, mPhase);
    for (std::size_t i = 0; i < std::size(kept); ++i)
        mSettings->setBool(kept[i].first, kept[i].second, values[i]);
    return isComplete();
}

// Refills the presets for the new category. It also runs with -1 when the box is emptied, and then
// leaves the preset list empty.
void ProjectWizardPresetsPage::onCategoryIndexChanged(int index)
{
    // Has to be read before clear(), which resets the index to -1.
    const int remembered = mPresets->currentIndex();
    {
        // The preset shown changes once, below.
        const QSignalBlocker blocker(mPresets);
        mPresets->clear();
        if (index >= 0 && index < static_cast<int>(mPresetLists.size()))
            for (const PresetEntry& entry : mPresetLists[index])
                mPresets->addItem(entry.name);
        // The position is kept, not the name. Going from index 2 to a category with five presets
        // selects its third; with only two presets, 2 < 2 fails and the first one, made current by
        // addItem, stays.
        if (remembered >= 0 && remembered < mPresets->count())
            mPresets->setCurrentIndex(remembered);
    }
    // Called by hand because the signals were blocked above. It is also needed when the index
    // number has not changed, since the preset behind it has.
    onPresetsIndexChanged(mPresets->currentIndex());

    mCategoryDescription->clear();
    mCategoryDescription->setText(presetPageTextFor(presetPageCategoryTexts, mCategories->currentText()));
}

// Runs from the combo box signal and directly from onCategoryIndexChanged. It ignores the index it
// is given and reads the current text instead.
void ProjectWizardPresetsPage::onPresetsIndexChanged(int)
{
    mPresetDescription->clear();
    const QString shown = mPresets->currentText();
    // If the title matches none of the three, the description stays empty as cleared above.
    if (mTitle == tr("Camera orientation"))
        mPresetDescription->setText(presetPageTextFor(presetPageOrientationTexts, shown));
    else if (mTitle == tr("Dense Point Cloud creation"))
        mPresetDescription->setText(presetPageTextFor(presetPageDenseTexts, shown));
    else if (mTitle == tr("Surface reconstruction"))
        mPresetDescription->setText(presetPageTextFor(presetPageSurfaceTexts, shown));
    // isComplete() depends on both combo boxes, and a category change passes through here too, so
    // this one signal keeps the Next button current for both.
    emit completeChanged();
}

void ProjectWizardPresetsPage::onSettingsModeChanged(int mode)
{
    // The mode is stored before the wizard moves below, so it is already in the settings when the
    // next page is worked out.
    if (mSettings) {
        mSettings->setInt("Presets", "SettingsMode", mode);
        mSettings->setBool("Presets", "WasPresetsChoosen", mode == SettingsModeWidget::PresetsMode);
    }
    // Saves the current category and preset before the page is left; its result does not stop the
    // change of mode.
    validatePage();
    // The wizard's routing picks the page of the new mode.
    if (QWizard* owner = wizard()) {
        // Going back first makes the wizard choose the following page afresh. If that is this page
        // again, initializePage rebuilds the lists and restores the indexes just saved.
        owner->back();
        owner->next();
    }
}
