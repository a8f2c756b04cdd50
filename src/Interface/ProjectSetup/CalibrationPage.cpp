/*
 * Keeps the table's rows, the photographs' cameras and the page's calibrations in step. A derived
 * page calls resetTable, then setRow for each row, and then shows and applies calibrations by
 * name. Names are the link throughout: the text in column 0 finds the camera in mCameraMap, the
 * text of the combo box finds the calibration in the manager. A user's choice runs two slots, one
 * for the selected rows and one for the row whose combo box was used. Adding and modifying happen
 * in dialogs that work on the same manager.
 */
#include "Interface/ProjectSetup/CalibrationPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Interface/ProjectSetup/Calibration/AddIntrinsicParameterDialog.h"
#include "Interface/ProjectSetup/Calibration/CalibrationFileReader.h"
#include "Interface/ProjectSetup/Calibration/CalibrationsComboBox.h"
#include "Interface/ProjectSetup/Calibration/CalibrationsTableWidget.h"
#include "Interface/ProjectSetup/Calibration/ModifyIntrinsicParameterDialog.h"
#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

// The cell can be selected but not typed into. In column 0 this is needed because the text is the
// key that cameraOfRow looks up: an edited name would no longer find its camera.
QTableWidgetItem* readOnlyCalibrationItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags((item->flags() & ~Qt::ItemIsEditable) | Qt::ItemIsSelectable);
    return item;
}

} // namespace

CalibrationPage::CalibrationPage(const InterfaceServices& services, bool hideAutocalibrated, bool hideAdjustments, QWidget* parent)
    : StyledWizardPage(parent), mServices(services), mHideAutocalibrated(hideAutocalibrated),
      mHideAdjustments(hideAdjustments), mManager(std::make_unique<CalibrationsManager>())
{
    mExplanation = new QLabel(this);
    mExplanation->setWordWrap(true);
    mTable = new CalibrationsTableWidget(this);
    mTable->setObjectName("CalibrationsTable");
    mAddButton = new QPushButton(tr("Add New Calibration"), this);
    mAddButton->setObjectName("AddNewCalibration");
    mModifyButton = new QPushButton(tr("Modify Calibration"), this);
    mModifyButton->setObjectName("ModifyCalibration");
    connect(mAddButton, &QPushButton::pressed, this, &CalibrationPage::addNewCalibration);
    connect(mModifyButton, &QPushButton::pressed, this, &CalibrationPage::modifyCalibration);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mAddButton);
    buttons->addWidget(mModifyButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mExplanation);
    layout->addWidget(mTable);
    layout->addLayout(buttons);
}

CalibrationPage::~CalibrationPage()
{
    // The combo boxes go before the manager they follow.
    mTable->clear();
    mTable->setRowCount(0);
}

void CalibrationPage::resetTable(int rows)
{
    // The table goes before the manager is emptied, since the combo boxes in its cells follow the
    // manager.
    mTable->clear();
    mTable->setRowCount(0);
    mManager->clear();
    mCameraMap.clear();
    mGroups.clear();
    mTable->setColumnCount(3);
    mTable->setRowCount(rows);
    // clear() drops the header texts along with the cells, so they are set again on each reset,
    // after the columns exist.
    mTable->setHorizontalHeaderLabels({tr("Camera"), tr("Calibrations"), tr("Exif")});
    mTable->verticalHeader()->hide();
    mTable->horizontalHeader()->setSectionsClickable(false);
    // The camera's name and its calibration's whole; the Exif text takes
    // what is left (a narrow page scrolls rather than cuts the choice).
    mTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    mTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    mTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    mTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on a row adds it to the selection or takes it out without touching the others, so
    // several photos can be gathered for one choice or for cloning.
    mTable->setSelectionMode(QAbstractItemView::MultiSelection);
}

void CalibrationPage::setRow(int row, const CameraPtr& camera, const QString& description)
{
    const QString name = QString::fromStdString(camera->getName());
    // The name must be unique among the rows: a second camera of the same name would replace the
    // first in the map, and both rows would then lead to it.
    mCameraMap[name] = camera;
    mTable->setItem(row, 0, readOnlyCalibrationItem(name));
    mTable->setItem(row, 2, readOnlyCalibrationItem(description));
    auto* combo = new CalibrationsComboBox(mManager.get());
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setObjectName(QStringLiteral("CalibrationsComboBox%1").arg(row));
    mTable->setCellWidget(row, 1, combo);
    // textActivated comes only from a choice by the user, not from setCurrentIndex, so
    // showCalibrationInRow can update other combo boxes without starting these slots again. Qt
    // runs the two in the order of connection: the selected rows first, then the row that was
    // used, which need not be selected.
    connect(combo, &QComboBox::textActivated, this, &CalibrationPage::applyToSelection);
    connect(combo, &QComboBox::textActivated, this, &CalibrationPage::applyCalibrationToCamera);
    connect(combo, &CalibrationsComboBox::comboBoxClicked, this, &CalibrationPage::setCurrentSelected);
}

CalibrationsComboBox* CalibrationPage::comboBox(int row) const
{
    return qobject_cast<CalibrationsComboBox*>(mTable->cellWidget(row, 1));
}

void CalibrationPage::showCalibrationInRow(const QString& name, int row)
{
    if (CalibrationsComboBox* combo = comboBox(row)) {
        // An unknown name makes findText return -1, and the combo box then shows no choice.
        combo->setCurrentIndex(combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
        combo->setToolTip(combo->currentText());
    }
    // As wide as the longest calibration's name.
    mTable->resizeColumnToContents(1);
}

CalibrationPage::CameraPtr CalibrationPage::cameraOfRow(int row) const
{
    // A row outside the table, such as the -1 of a table without a current row, has no item and
    // ends in a null camera.
    const QTableWidgetItem* item = mTable->item(row, 0);
    if (!item)
        return CameraPtr();
    const auto it = mCameraMap.find(item->text());
    return it == mCameraMap.end() ? CameraPtr() : it->second;
}

bool CalibrationPage::applyCalibrationToRow(const QString& name, int row)
{
    // Both lookups come before the assignment, so a false result means that the camera still has
    // its earlier calibration.
    if (!mManager->contains(name))
        return false;
    const CameraPtr camera = cameraOfRow(row);
    if (!camera)
        return false;
    camera->setCalibration(mManager->calibration(name));
    return true;
}

int CalibrationPage::rowOfComboBox(const QObject* object) const
{
    if (!object)
        return -1;
    // Compares addresses only, so the object may be of any type. A null object, as sender() gives
    // when a slot is called directly, has been answered with -1 before.
    for (int row = 0; row < mTable->rowCount(); ++row)
        if (mTable->cellWidget(row, 1) == object)
            return row;
    return -1;
}

void CalibrationPage::applyCalibrationToCamera(const QString& name)
{
    // The row of the combo box that was used (the wheel chooses without
    // moving the focus, so the current row may be another), else the
    // current row.
    const int used = rowOfComboBox(sender());
    // For example, turning the wheel over the combo box of row 4 while row 1 is current gives used
    // = 4, and row 4 is changed. With neither a used nor a current row the value is -1, the
    // assignment fails and the error is shown.
    const int row = used >= 0 ? used : mTable->currentRow();
    if (!applyCalibrationToRow(name, row))
        mServices.context().prompts().showBox(UserPrompts::Box::Error, tr("Cannot apply this calibration."));
}

void CalibrationPage::applyToSelection(const QString& name)
{
    // selectedItems lists cells, not rows: a selected row brings its items of columns 0 and 2, as
    // column 1 holds a widget without an item. Taking column 0 alone handles each row once, so
    // three fully selected rows give six items and three assignments.
    for (const QTableWidgetItem* item : mTable->selectedItems()) {
        if (item->column() != 0)
            continue;
        applyCalibrationToRow(name, item->row());
        showCalibrationInRow(name, item->row());
    }
}

void CalibrationPage::setCurrentSelected()
{
    // The pressed combo box's row (the view makes it current when the combo
    // box takes the focus; a press without focus change leaves it).
    const int pressed = rowOfComboBox(sender());
    // NoUpdate moves the current cell without changing what is selected, so rows gathered earlier
    // stay in the selection.
    if (pressed >= 0)
        mTable->selectionModel()->setCurrentIndex(mTable->model()->index(pressed, 0), QItemSelectionModel::NoUpdate);
    // Selecting the item of column 0 is enough, because applyToSelection and cloneCalibrations go
    // by that column. The pressed row thus belongs to the selection before a calibration is
    // chosen.
    if (QTableWidgetItem* item = mTable->item(mTable->currentRow(), 0))
        item->setSelected(true);
}

void CalibrationPage::cloneCalibrations()
{
    for (const QTableWidgetItem* item : mTable->selectedItems()) {
        if (item->column() != 0)
            continue;
        const auto it = mCameraMap.find(item->text());
        if (it == mCameraMap.end())
            continue;
        // A photo without a calibration has nothing to copy and is passed over; the other selected
        // photos are still handled.
        const CalibrationPtr calibration = it->second->getCalibration();
        if (!calibration)
            continue;
        // A calibration named "Wide" and a photo "A1" give "Wide A1", so photos that shared one
        // calibration end up with separate names and separate objects.
        const QString name = QString::fromStdString(calibration->getName()) + " " + item->text();
        // A name already given keeps its calibration.
        mManager->addCalibration(name, CalibrationPtr(new DozuViD::CameraCalibration(*calibration)));
        // Assigned by name rather than by the new pointer, so the camera holds the object that the
        // manager keeps under that name.
        applyCalibrationToRow(name, item->row());
        showCalibrationInRow(name, item->row());
    }
}

void CalibrationPage::addNewCalibration()
{
    // Adding assigns nothing: the rows keep their calibrations until the user picks the new one in
    // a combo box.
    AddIntrinsicParameterDialog dialog(mManager.get(), mHideAutocalibrated, mHideAdjustments, this);
    dialog.setObjectName("AddIntrinsicParameterDialog");
    dialog.setCalibrationFileReader(calibrationFileReader(), mServices.context().prompts());
    DialogRunner::run(mServices.context(), dialog);
}

void CalibrationPage::modifyCalibration()
{
    // No row needs updating afterwards, since the dialog writes into the calibration object that
    // the cameras already hold.
    ModifyIntrinsicParameterDialog dialog(mManager.get(), mHideAutocalibrated, mHideAdjustments, this);
    dialog.setObjectName("ModifyIntrinsicParameterDialog");
    dialog.setCalibrationFileReader(calibrationFileReader(), mServices.context().prompts());
    DialogRunner::run(mServices.context(), dialog);
}
