/*
 * Builds the frame common to the properties dialogs and fills its generation part from an
 * element's key and value pairs. fillGenerationInfo overwrites only the fields it finds values
 * for, so resetGenerationInfo has to run first when another element is shown. The menu, the export
 * and the log button keep no pairs of their own: they ask heldProperties each time, so they act on
 * the element held at that moment. isListedSetting is the filter shared by the table and the
 * export. Statistics rows are added by subclasses, which can also count numbers up and show
 * extents.
 */
#include "Interface/Panels/ElementPropertiesDialog.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Common/LogViewDialog.h"
#include "Interface/Common/TupleDisplayWidget.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {
// Stands in a field whose value the generation info lacks.
const char* const propertiesNotAvailable = "N/A";
}

ElementPropertiesDialog::ElementPropertiesDialog(WorkspaceDocument& document, const QString& category,
                                                 QWidget* parent)
    : QDialog(parent), mDocument(&document), mCategory(category)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* statistics = new QGroupBox(tr("Statistics"), this);
    mStatistics = new QGridLayout(statistics);

    auto* generation = new QGroupBox(tr("Generation Info"), this);
    auto* generationGrid = new QGridLayout(generation);
    // The second argument becomes the widget's object name, by which findChild can reach the
    // field; it is not always the key that fillGenerationInfo reads for it.
    mPreset = makeField(generation, "Preset", propertiesNotAvailable);
    mPresetType = makeField(generation, "PresetType", propertiesNotAvailable);
    mRunningTime = makeField(generation, "RunningTime", propertiesNotAvailable);
    mAppVersion = makeField(generation, "AppVersion", propertiesNotAvailable);
    mDate = makeField(generation, "Date", propertiesNotAvailable);
    const std::pair<QString, QLineEdit*> rows[] = {{tr("Preset"), mPreset},
                                                   {tr("Preset Type"), mPresetType},
                                                   {tr("Running Time"), mRunningTime},
                                                   {tr("App Version"), mAppVersion},
                                                   {tr("Date"), mDate}};
    int row = 0;
    for (const auto& entry : rows) {
        generationGrid->addWidget(new QLabel(entry.first, generation), row, 0);
        generationGrid->addWidget(entry.second, row, 1);
        ++row;
    }

    auto* settings = new QGroupBox(tr("Computation Settings"), this);
    auto* settingsLayout = new QVBoxLayout(settings);
    settingsLayout->setContentsMargins(0, 6, 0, 6);
    mSettingsTable = new QTableWidget(settings);
    mSettingsTable->setObjectName("ComputationSettings");
    // The table emits customContextMenuRequested only under this policy; without it the slot
    // connected below would never run.
    mSettingsTable->setContextMenuPolicy(Qt::CustomContextMenu);
    mOpenLog = new QPushButton(tr("Open Associated Log"), settings);
    mOpenLog->setObjectName("OpenAssociatedLog");
    settingsLayout->addWidget(mSettingsTable);
    settingsLayout->addWidget(mOpenLog);

    auto* layout = new QGridLayout(this);
    layout->setColumnStretch(0, 50);
    layout->setColumnStretch(1, 50);
    layout->addWidget(statistics, 0, 0);
    layout->addWidget(generation, 0, 1);
    layout->addWidget(settings, 1, 0, 1, 2);

    connect(mOpenLog, &QPushButton::clicked, this, &ElementPropertiesDialog::openAssociatedLog);
    connect(mSettingsTable, &QTableWidget::customContextMenuRequested, this,
            &ElementPropertiesDialog::onSettingsTableContextMenuRequested);
}

QLineEdit* ElementPropertiesDialog::makeField(QWidget* parent, const char* name, const QString& text) const
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignRight);
    return field;
}

QLineEdit* ElementPropertiesDialog::addStatisticsField(const QString& label, const char* name)
{
    // The layout was installed on the Statistics group, so its parent widget is that group box,
    // which becomes the owner of the new field and label.
    QWidget* group = mStatistics->parentWidget();
    QLineEdit* field = makeField(group, name, propertiesNotAvailable);
    // rowCount() is the first row past the used ones. An empty QGridLayout already reports one
    // row, so the first entry lands in row 1 and row 0 stays empty.
    const int row = mStatistics->rowCount();
    mStatistics->addWidget(new QLabel(label, group), row, 0);
    mStatistics->addWidget(field, row, 1);
    return field;
}

TupleDisplayWidget* ElementPropertiesDialog::addStatisticsTuple(const QString& label, const char* name)
{
    QWidget* group = mStatistics->parentWidget();
    auto* tuple = new TupleDisplayWidget(group);
    tuple->setObjectName(name);
    const int row = mStatistics->rowCount();
    mStatistics->addWidget(new QLabel(label, group), row, 0);
    mStatistics->addWidget(tuple, row, 1);
    return tuple;
}

// setGenerationInfoHidden only stores the flag, so it takes effect on the fields when this runs.
void ElementPropertiesDialog::resetGenerationInfo()
{
    for (QLineEdit* field : {mPreset, mPresetType, mRunningTime, mAppVersion, mDate}) {
        field->setText(mGenerationInfoHidden ? QString() : QString(propertiesNotAvailable));
        field->setVisible(!mGenerationInfoHidden);
    }
}

QString ElementPropertiesDialog::formatRunningTime(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // Three cases are refused: no digits at all, a number beyond long, and, where long has 64
    // bits, one beyond int. Text after the number is ignored, so "12.7" counts as 12.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return QString();
    const int s = static_cast<int>(value);
    // 93784 seconds hold 1 day (86400) with 7384 left, then 2 hours (7200) with 184 left, then 3
    // minutes and 4 seconds: "1d 2h 3m 4s".
    return QString("%1d %2h %3m %4s")
        .arg(s / 86400)
        .arg((s % 86400) / 3600)
        .arg(((s % 86400) % 3600) / 60)
        .arg(s % 60);
}

bool ElementPropertiesDialog::isListedSetting(const std::string& key) const
{
    // Without settings no key is listed, whereas without a settings store, below, no key counts as
    // hidden.
    const VeskCore::Settings* settings = mDocument->context().settings();
    if (!settings || !settings->contains(mCategory.toStdString(), key))
        return false;
    const SettingsQt* marked = mDocument->context().settingsStore();
    return !marked || !marked->isHidden(mCategory, QString::fromStdString(key));
}

void ElementPropertiesDialog::fillGenerationInfo(const ElementProperties& properties, const std::string& extraKey)
{
    // Pairs each key of the generation info with its field. The names differ for two of them:
    // PresetCategory fills the preset type and AppId the program version.
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"Preset", mPreset}, {"PresetCategory", mPresetType}, {"AppId", mAppVersion}, {"Date", mDate}};
    for (const auto& entry : fields) {
        const std::string value = ElementPropertyList::get(properties, entry.first);
        // An empty value leaves the field as it was, which after a reset means "N/A" or hidden.
        if (value.empty())
            continue;
        entry.second->setText(QString::fromStdString(value));
        // Brings back a field that resetGenerationInfo hid; with hidden fields, only those with a
        // value appear.
        entry.second->setVisible(true);
    }
    const std::string elapsed = ElementPropertyList::get(properties, "ElapsedTime");
    // A text that formatRunningTime cannot read is treated like a missing one, so the field keeps
    // its reset state.
    const QString running = elapsed.empty() ? QString() : formatRunningTime(elapsed);
    if (!running.isEmpty()) {
        mRunningTime->setText(running);
        mRunningTime->setVisible(true);
    }

    QTableWidget* table = mSettingsTable;
    // clear() drops the header labels along with the items, so they are set again below, after the
    // column count they depend on.
    table->clear();
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({"Key", "Value"});
    // An upper bound: setItem needs the row to exist, and the number of listed pairs is not known
    // until the loop has run. With 12 pairs of which 5 are listed, the table goes from 12 rows to
    // 5 at the end.
    table->setRowCount(static_cast<int>(properties.size()));
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionsClickable(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->verticalHeader()->hide();
    int row = 0;
    for (const ElementProperty& pair : properties) {
        // extraKey passes even when the settings do not know it or mark it hidden. exportSettings
        // does not make this exception.
        if (!isListedSetting(pair.first) && (extraKey.empty() || pair.first != extraKey))
            continue;
        auto* key = new QTableWidgetItem(QString::fromStdString(pair.first));
        auto* value = new QTableWidgetItem(QString::fromStdString(pair.second));
        key->setFlags(key->flags() & ~Qt::ItemIsEditable);
        value->setFlags(value->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 0, key);
        table->setItem(row, 1, value);
        // Advances only for listed pairs, so skipped ones leave no blank rows.
        ++row;
    }
    table->setRowCount(row);
}

void ElementPropertiesDialog::animateCount(QLineEdit* field, std::uint64_t count)
{
    // Two counts on one field would overwrite each other's text. The map holds QPointers, so a
    // count that has finished and been deleted reads as null here.
    if (QVariantAnimation* running = mCounts.value(field))
        running->stop();
    // The animation announces its start value before it can be connected.
    field->setText(QString("%L1").arg(0));
    // The dialog owns every count, so that none outlives its field.
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(500);
    animation->setStartValue(0);
    animation->setEndValue(static_cast<int>(count));
    // The field is the connection's context, so the lambda is disconnected when the field is
    // destroyed.
    connect(animation, &QVariantAnimation::valueChanged, field, [field](const QVariant& value) {
        field->setText(QString("%L1").arg(static_cast<qulonglong>(value.toInt())));
    });
    mCounts.insert(field, animation);
    // The animation deletes itself when it ends or is stopped, and its entry in mCounts then turns
    // null.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Each bound starts at the far end, so the first ordinary coordinate replaces both. The high bound
// uses -FLT_MAX because FLT_MIN is a tiny positive number.
ElementPropertiesDialog::Extents::Extents() : low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX} {}

void ElementPropertiesDialog::Extents::add(double x, double y, double z)
{
    const double v[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        if (v[k] < low[k])
            low[k] = v[k];
        // Not an else branch: the first value has to set both bounds. After 2 and then 5 on one
        // axis, low is 2 and high is 5.
        if (v[k] > high[k])
            high[k] = v[k];
    }
}

void ElementPropertiesDialog::Extents::addColumns(const double* xyz, std::ptrdiff_t columns)
{
    // Column i starts at offset 3 * i, so column 2 is read from elements 6, 7 and 8. With no
    // columns the bounds keep their starting values.
    for (std::ptrdiff_t i = 0; i < columns; ++i)
        add(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
}

ElementPropertiesDialog::Extents ElementPropertiesDialog::extentsOf(const double* xyz, std::ptrdiff_t columns) const
{
    // The cast is needed because this method is const while the services take a non-const parent
    // widget.
    const InterfaceServices services(*mDocument, const_cast<ElementPropertiesDialog*>(this));
    // The job captures the pointer and not the numbers, so the matrix must stay alive and
    // unchanged until wait returns. It fills an Extents of its own and so shares no state with the
    // dialog.
    auto run = JobRunner(services, tr("Reading the extents...")).wait([xyz, columns] {
        Extents extents;
        extents.addColumns(xyz, columns);
        return extents;
    });
    // A job that yields no value gives the starting bounds, the same as an empty matrix.
    return run.value ? *run.value : Extents();
}

void ElementPropertiesDialog::showExtents(TupleDisplayWidget* minimum, TupleDisplayWidget* maximum,
                                          const Extents& extents)
{
    QStringList lows, highs;
    for (int k = 0; k < 3; ++k) {
        // The width of 5 is a minimum, padded on the left with spaces: 1.5 becomes "  1.5", while
        // 12345.678 is written with six significant digits as "12345.7".
        lows << QString("%1").arg(extents.low[k], 5);
        highs << QString("%1").arg(extents.high[k], 5);
    }
    minimum->setTuple({"X", "Y", "Z"}, lows);
    maximum->setTuple({"X", "Y", "Z"}, highs);
}

QMenu* ElementPropertiesDialog::createSettingsMenu()
{
    auto* menu = new QMenu(this);
    QAction* exportAction = menu->addAction(tr("Export to file..."));
    exportAction->setObjectName("ExportSettings");
    // Decided once, when the menu is built; exportSettings checks for an element again.
    exportAction->setEnabled(heldProperties() != nullptr);
    connect(exportAction, &QAction::triggered, this, &ElementPropertiesDialog::exportSettings);
    return menu;
}

void ElementPropertiesDialog::onSettingsTableContextMenuRequested(QPoint position)
{
    QMenu* menu = createSettingsMenu();
    // The table reports the position in its viewport's coordinates, so the viewport does the
    // mapping; the table itself would be off by its header and frame.
    menu->exec(mSettingsTable->viewport()->mapToGlobal(position));
    // The dialog is the menu's parent, so without this each right click would leave a menu behind
    // until the dialog is destroyed.
    delete menu;
}

void ElementPropertiesDialog::exportSettings()
{
    const ElementProperties* properties = heldProperties();
    if (!properties)
        return;
    const QString fileName = mDocument->context().prompts().chooseSaveFile(
        tr("Select a configuration file"), QString(), tr("Corvane configuration files (*.xml)"));
    // An empty name means that the user cancelled.
    if (fileName.isEmpty())
        return;
    // Filled with the listed pairs alone, so the application's own settings are neither read for
    // values nor changed.
    SettingsQt exported(false, true);
    const std::string category = mCategory.toStdString();
    for (const ElementProperty& pair : *properties)
        if (isListedSetting(pair.first))
            exported.setValue(category, pair.first, pair.second);
    exported.writeXml(fileName, {mCategory}, false, false);
}

void ElementPropertiesDialog::openAssociatedLog()
{
    bool opened = false;
    if (const ElementProperties* properties = heldProperties())
        for (const ElementProperty& pair : *properties) {
            // No early exit on a match: the pairs may hold several logs, and each viewable one
            // opens in its own window.
            if (pair.first != "Log")
                continue;
            const QString path = QString::fromStdString(pair.second);
            if (!LogViewDialog::isViewableLog(path))
                continue;
            auto* view = new LogViewDialog(path, this);
            // The dialog is the view's parent, so without this a closed view would linger until
            // the dialog goes.
            view->setAttribute(Qt::WA_DeleteOnClose);
            view->show();
            opened = true;
        }
    // Also reached when no element is held or its pairs name no log.
    if (!opened)
        mDocument->context().prompts().showBox(UserPrompts::Box::Warning,
                                               tr("The log file was not found on this computer. "));
}
