/*
 * Lets the user enter position, orientation and calibration camera by camera and writes them into
 * the camera objects. initializePage takes the cameras from the wizard's ProjectSetupState and
 * makes one blank entry for each; updatePage fills the fields from the current entry, and
 * applyCurrentParameters reads them back into the entry and the camera. mCurrentIndex and
 * mCurrentCamera name the same camera and must move together, before updatePage runs, because it
 * ends by writing to that camera. mUpdating keeps the calibration box from applying half-filled
 * fields.
 */
#include "Interface/ProjectSetup/ProjectCameraParametersPage.h"

#include <QWizard>

#include <QClipboard>
#include <QDoubleValidator>
#include <QEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

#include "DozuViD/Camera.h"
#include "Interface/Common/DialogRunner.h"
#include "Interface/ProjectSetup/CameraPoseConvention.h"
#include "Interface/ProjectSetup/Calibration/AddIntrinsicParameterDialog.h"
#include "Interface/ProjectSetup/Calibration/CalibrationFileReader.h"
#include "Interface/ProjectSetup/Calibration/CalibrationsComboBox.h"
#include "Interface/ProjectSetup/Calibration/ModifyIntrinsicParameterDialog.h"
#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ProjectSetup/ProjectSetupState.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "VeskCore/Assert.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

// The object name is set so that a field can be looked up by it, for instance "X" or "R23".
QLineEdit* parameterField(QWidget* parent, const QString& name)
{
    auto* field = new QLineEdit("0.0", parent);
    field->setObjectName(name);
    auto* validator = new QDoubleValidator(field);
    validator->setLocale(QLocale::c());
    field->setValidator(validator);
    return field;
}

QLabel* parameterLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Twelve significant digits without trailing zeros: 0.5 gives "0.5" and 1234567.891234 gives
// "1234567.89123".
QString parameterText(double value) { return QString("%1").arg(value, 0, 'g', 12); }

} // namespace

ProjectCameraParametersPage::ProjectCameraParametersPage(QWidget* parent)
    : StyledWizardPage(parent), mCalibrations(new CalibrationsManager(this)),
      mCalibrationReader(calibrationFileReader())
{
    setObjectName("ProjectCameraParametersPage");
    auto* layout = new QVBoxLayout(this);
    mCameraLabel = new QLabel(tr("Please specify internal and external camera parameters for: "), this);
    mCameraLabel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(mCameraLabel);

    mScene = new QGraphicsScene(this);
    // A black square stands in until showCurrentCamera sets a photo.
    mScene->setSceneRect(0, 0, 100, 100);
    mScene->setBackgroundBrush(Qt::black);
    // This one item stays in the scene; later photos only replace its pixmap.
    mPhoto = mScene->addPixmap(QPixmap());
    mView = new QGraphicsView(mScene, this);
    mView->setObjectName("CameraPhoto");
    mView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets eventFilter fit the photo when the view itself is resized or shown.
    mView->installEventFilter(this);
    auto* photoRow = new QHBoxLayout;
    photoRow->addStretch();
    photoRow->addWidget(mView);
    photoRow->addStretch();
    layout->addLayout(photoRow);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Position:"), this), 0, 0, 1, 6, Qt::AlignHCenter);
    const char* positionNames[3] = {"X", "Y", "Z"};
    // Each value takes two columns, label then field: Z (i = 2) has its label in column 4 and its
    // field in column 5.
    for (int i = 0; i < 3; ++i) {
        mPosition[i] = parameterField(this, positionNames[i]);
        grid->addWidget(parameterLabel(this, positionNames[i]), 1, 2 * i);
        grid->addWidget(mPosition[i], 1, 2 * i + 1);
    }
    grid->addWidget(new QLabel(tr("Orientation:"), this), 2, 0, 1, 6, Qt::AlignHCenter);
    const QString angleLabels[3] = {tr("First Angle"), tr("Second Angle"), tr("Third Angle")};
    const char* angleNames[3] = {"FirstAngle", "SecondAngle", "ThirdAngle"};
    // The angles and the matrix are both built here; initializePage shows one set and hides the
    // other.
    for (int i = 0; i < 3; ++i) {
        mAngles[i] = parameterField(this, angleNames[i]);
        mAngleLabels[i] = parameterLabel(this, angleLabels[i]);
        grid->addWidget(mAngleLabels[i], 3, 2 * i);
        grid->addWidget(mAngles[i], 3, 2 * i + 1);
    }
    // Row by row: i = 5 gives "R23", in grid row 4 + 1 = 5 with the label in column 4 and the
    // field in column 5.
    for (int i = 0; i < 9; ++i) {
        const QString name = QString("R%1%2").arg(i / 3 + 1).arg(i % 3 + 1);
        mMatrix[i] = parameterField(this, name);
        mMatrixLabels[i] = parameterLabel(this, name);
        grid->addWidget(mMatrixLabels[i], 4 + i / 3, 2 * (i % 3));
        grid->addWidget(mMatrix[i], 4 + i / 3, 2 * (i % 3) + 1);
    }
    mClipboard = new QPushButton(tr("Copy from clipboard"), this);
    mClipboard->setObjectName("CopyFromClipboard");
    grid->addWidget(mClipboard, 7, 2, 1, 2, Qt::AlignHCenter);
    layout->addLayout(grid);

    auto* calibrationGrid = new QGridLayout;
    calibrationGrid->addWidget(new QLabel(tr("Calibration: "), this), 0, 0);
    mCalibrationBox = new CalibrationsComboBox(mCalibrations, this);
    mCalibrationBox->setObjectName("CameraCalibration");
    mAdd = new QPushButton(tr("Add New Calibration"), this);
    mAdd->setObjectName("AddNewCalibration");
    mModify = new QPushButton(tr("Modify Calibration"), this);
    mModify->setObjectName("ModifyCalibration");
    calibrationGrid->addWidget(mCalibrationBox, 0, 1);
    calibrationGrid->addWidget(mAdd, 0, 2);
    calibrationGrid->addWidget(mModify, 0, 3);
    layout->addLayout(calibrationGrid);

    auto* flow = new QHBoxLayout;
    mPrevious = new QPushButton(tr("Previous camera"), this);
    mPrevious->setObjectName("PreviousCamera");
    mNext = new QPushButton(tr("Next camera"), this);
    mNext->setObjectName("NextCamera");
    flow->addWidget(mPrevious);
    flow->addWidget(mNext);
    layout->addLayout(flow);

    // editingFinished comes on Enter or loss of focus, and only when the validator accepts the
    // text. setText does not raise it, so filling the fields from code applies nothing by itself.
    for (QLineEdit* field : mPosition)
        connect(field, &QLineEdit::editingFinished, this, &ProjectCameraParametersPage::applyCurrentParameters);
    for (QLineEdit* field : mAngles)
        connect(field, &QLineEdit::editingFinished, this, &ProjectCameraParametersPage::applyCurrentParameters);
    for (QLineEdit* field : mMatrix)
        connect(field, &QLineEdit::editingFinished, this, &ProjectCameraParametersPage::applyCurrentParameters);
    connect(mNext, &QPushButton::pressed, this, &ProjectCameraParametersPage::nextCamera);
    connect(mPrevious, &QPushButton::pressed, this, &ProjectCameraParametersPage::prevCamera);
    connect(mAdd, &QPushButton::pressed, this, &ProjectCameraParametersPage::addCalibration);
    connect(mModify, &QPushButton::pressed, this, &ProjectCameraParametersPage::modifyCalibration);
    connect(mClipboard, &QPushButton::pressed, this, &ProjectCameraParametersPage::onCopyFromClipboardPressed);
    // The calibration chosen in the box is the current camera's at once, as
    // a typed value is: leaving the camera writes nothing.
    connect(mCalibrationBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        // updatePage changes the box while the other fields still hold the previous camera's
        // values. Applying them now would write those values into the new camera's entry.
        if (mUpdating)
            return;
        applyCurrentParameters();
        // Next camera depends on the calibration chosen here.
        updateFlowButtons();
    });
    // No camera until initializePage runs; showCurrentCamera and applyCurrentParameters check for
    // end() and return.
    mCurrentCamera = mCameras.end();
}

ProjectCameraParametersPage::~ProjectCameraParametersPage() = default;

// The state of the wizard that holds this page, or null when there is none; callers check for
// null.
ProjectSetupState* ProjectCameraParametersPage::owner() const { return ProjectSetupState::of(wizard()); }

void ProjectCameraParametersPage::initializePage()
{
    ProjectSetupState* wizard = owner();
    VESK_ASSERT(wizard, "Dynamic cast error in ProjectCameraParametersPage");
    if (wizard) {
        // Rotation format 0 is the matrix; any other value means three angles.
        mMatrixMode = wizard->rotationFormat() == 0;
        for (int i = 0; i < 3; ++i) {
            mAngles[i]->setVisible(!mMatrixMode);
            mAngleLabels[i]->setVisible(!mMatrixMode);
        }
        for (int i = 0; i < 9; ++i) {
            mMatrix[i]->setVisible(mMatrixMode);
            mMatrixLabels[i]->setVisible(mMatrixMode);
        }
        // A copy of the list, but its pointers are used to write into the cameras themselves.
        mCameras = wizard->cameras();
    } else {
        mCameras.clear();
    }
    mCurrentIndex = 0;
    // Set again after each assignment to mCameras, because the assignment may invalidate the old
    // iterator.
    mCurrentCamera = mCameras.begin();
    // Entering the page anew drops the values typed before: each entry starts at zero with an
    // identity rotation and no calibration name.
    mEntries.assign(mCameras.size(), CameraParametersEntry());
    showCurrentCamera();
    // This also writes the blank entry's pose into the first camera, before anything is typed.
    updatePage();
}

// True only at the last camera: with three cameras at index 2, and false again after stepping back
// to 1. Without cameras the page is never complete.
bool ProjectCameraParametersPage::isComplete() const
{
    const int count = static_cast<int>(mCameras.size());
    return count > 0 && mCurrentIndex >= count - 1;
}

void ProjectCameraParametersPage::showCurrentCamera()
{
    if (mCurrentCamera == mCameras.end() || !*mCurrentCamera)
        return;
    const DozuViD::Camera& camera = **mCurrentCamera;
    mCameraLabel->setText(tr("Please specify internal and external camera parameters for: ") +
                          QString::fromStdString(camera.getName()));
    // An image that cannot be loaded is null with size 0 by 0; the old photo is then cleared and
    // fitPhoto leaves the view alone.
    const QImage photo(QString::fromStdString(camera.getImagePath()));
    mScene->setBackgroundBrush(Qt::transparent);
    // The scene is measured in photo pixels, so the pixmap at its origin fills it exactly.
    mScene->setSceneRect(0, 0, photo.width(), photo.height());
    mPhoto->setPixmap(QPixmap::fromImage(photo));
    fitPhoto();
}

// fitInView sets the scale afresh, so calling this after each resize does not add up. It does
// nothing while no photo is loaded.
void ProjectCameraParametersPage::fitPhoto()
{
    const QPixmap pixmap = mPhoto->pixmap();
    if (!pixmap.isNull())
        mView->fitInView(QRectF(0, 0, pixmap.width(), pixmap.height()), Qt::KeepAspectRatio);
}

void ProjectCameraParametersPage::resizeEvent(QResizeEvent* event)
{
    StyledWizardPage::resizeEvent(event);
    fitPhoto();
}

bool ProjectCameraParametersPage::eventFilter(QObject* watched, QEvent* event)
{
    // The view gets its size after the page: fit again then.
    if (watched == mView && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitPhoto();
    // The event is only observed; the base class decides whether it goes on to the view.
    return StyledWizardPage::eventFilter(watched, event);
}

void ProjectCameraParametersPage::updatePage()
{
    // No current camera, as with an empty list: there is nothing to fill, but the buttons must
    // still be set.
    if (mCurrentIndex < 0 || mCurrentIndex >= static_cast<int>(mEntries.size())) {
        updateFlowButtons();
        return;
    }
    const CameraParametersEntry entry = mEntries[static_cast<std::size_t>(mCurrentIndex)];
    // From here until the flag is cleared, a change of the calibration box applies nothing.
    mUpdating = true;
    // An entry without a known calibration leaves the box as it is, and the apply below stores
    // that choice. A camera shown for the first time thus takes over the calibration of the one
    // shown before it.
    if (mCalibrations->contains(entry.calibrationName)) {
        const int item = mCalibrationBox->findText(entry.calibrationName, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0)
            mCalibrationBox->setCurrentIndex(item);
    }
    mPosition[0]->setText(parameterText(entry.x));
    mPosition[1]->setText(parameterText(entry.y));
    mPosition[2]->setText(parameterText(entry.z));
    if (mMatrixMode) {
        for (int i = 0; i < 9; ++i)
            mMatrix[i]->setText(parameterText(entry.rotation(i / 3, i % 3)));
    } else {
        mAngles[0]->setText(parameterText(entry.angle1));
        mAngles[1]->setText(parameterText(entry.angle2));
        mAngles[2]->setText(parameterText(entry.angle3));
    }
    mUpdating = false;
    // Needed even when nothing was typed: a camera that is merely shown gets its pose and
    // calibration here. After a calibration dialog, this hands the current camera its calibration
    // anew.
    applyCurrentParameters();
    updateFlowButtons();
}

// Copies the fields into the current entry and then sets calibration and pose on the camera.
// Without a current camera it does nothing.
void ProjectCameraParametersPage::applyCurrentParameters()
{
    if (mCurrentIndex < 0 || mCurrentIndex >= static_cast<int>(mEntries.size()) || mCurrentCamera == mCameras.end() ||
        !*mCurrentCamera)
        return;
    CameraParametersEntry& entry = mEntries[static_cast<std::size_t>(mCurrentIndex)];
    DozuViD::Camera& camera = **mCurrentCamera;
    entry.x = mPosition[0]->text().toDouble();
    entry.y = mPosition[1]->text().toDouble();
    entry.z = mPosition[2]->text().toDouble();
    // Only the visible set is read; the other keeps its values in the entry.
    if (mMatrixMode) {
        for (int i = 0; i < 9; ++i)
            entry.rotation(i / 3, i % 3) = mMatrix[i]->text().toDouble();
    } else {
        entry.angle1 = mAngles[0]->text().toDouble();
        entry.angle2 = mAngles[1]->text().toDouble();
        entry.angle3 = mAngles[2]->text().toDouble();
    }
    entry.calibrationName = mCalibrationBox->currentText();
    // With an unknown name, such as an empty box, the camera keeps the calibration it has.
    if (mCalibrations->contains(entry.calibrationName))
        camera.setCalibration(mCalibrations->calibration(entry.calibrationName));

    // The entry keeps the numbers as typed and only this local matrix is converted, so the fields
    // show the same values when the camera comes back. A typed matrix goes through flipYZ, while
    // angles are combined using the axes chosen in the wizard. Without a wizard state the rotation
    // stays the identity.
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    if (const ProjectSetupState* wizard = owner())
        rotation = mMatrixMode ? CameraPoseConvention::flipYZ(entry.rotation)
                               : CameraPoseConvention::rotationFromAngles({entry.angle1, entry.angle2, entry.angle3},
                                                                          wizard->angleAxis1(), wizard->angleAxis2(),
                                                                          wizard->angleAxis3());
    CameraPoseConvention::applyPose(camera, rotation, {entry.x, entry.y, entry.z});
}

// With three cameras, Previous works at index 1 and 2 and Next at 0 and 1. Next also needs a known
// calibration, so a camera cannot be left forwards without one.
void ProjectCameraParametersPage::updateFlowButtons()
{
    mPrevious->setEnabled(mCurrentIndex > 0);
    mNext->setEnabled(mCurrentIndex < static_cast<int>(mCameras.size()) - 1 &&
                      mCalibrations->contains(mCalibrationBox->currentText()));
}

void ProjectCameraParametersPage::nextCamera()
{
    if (mCurrentIndex < static_cast<int>(mCameras.size()) - 1) {
        // Index and iterator advance together, before the calls below that read both.
        ++mCurrentIndex;
        ++mCurrentCamera;
        showCurrentCamera();
        updatePage();
    }
    // The wizard asks isComplete again only on this signal; arriving at the last camera enables
    // its own Next button.
    emit completeChanged();
}

void ProjectCameraParametersPage::prevCamera()
{
    if (mCurrentIndex > 0) {
        --mCurrentIndex;
        // Index above 0 means the iterator is not at the beginning, so stepping back is valid.
        --mCurrentCamera;
        showCurrentCamera();
        updatePage();
    }
    // Stepping back from the last camera makes the page incomplete again.
    emit completeChanged();
}

// Opens the dialog on this page's own calibrations, so that a new one can be picked for the
// current camera. Without a wizard state there is no context to run it in, and it is not shown.
void ProjectCameraParametersPage::addCalibration()
{
    AddIntrinsicParameterDialog dialog(mCalibrations, false, false, this);
    if (ProjectSetupState* wizard = owner()) {
        UserPrompts& prompts = wizard->services().context().prompts();
        if (mCalibrationReader)
            dialog.setCalibrationFileReader(mCalibrationReader, prompts);
        DialogRunner::run(wizard->services().context(), dialog);
    }
    // Done however the dialog ended: a first calibration can make Next available, and
    // updateFlowButtons is reached through this call.
    updatePage();
}

void ProjectCameraParametersPage::modifyCalibration()
{
    ModifyIntrinsicParameterDialog dialog(mCalibrations, false, false, this);
    if (ProjectSetupState* wizard = owner()) {
        UserPrompts& prompts = wizard->services().context().prompts();
        if (mCalibrationReader)
            dialog.setCalibrationFileReader(mCalibrationReader, prompts);
        DialogRunner::run(wizard->services().context(), dialog);
    }
    // The entry knows its calibration by name. If that name is gone after the dialog, the box
    // keeps its current item, and that item becomes the camera's calibration.
    updatePage();
}

// The order in which pasted numbers are filled in: X, Y, Z and then the nine matrix values row by
// row, 12 in all, or the three angles, 6 in all.
std::vector<QLineEdit*> ProjectCameraParametersPage::clipboardFields() const
{
    std::vector<QLineEdit*> fields(std::begin(mPosition), std::end(mPosition));
    if (mMatrixMode)
        fields.insert(fields.end(), std::begin(mMatrix), std::end(mMatrix));
    else
        fields.insert(fields.end(), std::begin(mAngles), std::end(mAngles));
    return fields;
}

void ProjectCameraParametersPage::onCopyFromClipboardPressed()
{
    QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    // The stream skips white space, so the numbers may stand on one line or several, as in a
    // copied table.
    QTextStream in(&text, QIODevice::ReadOnly);
    for (QLineEdit* field : clipboardFields()) {
        float value = 0.0f;
        in >> value;
        // Stops at the end of the text or at the first item that is not a number. Fields filled so
        // far keep the new values and the rest their old text: "1 2 3" sets only the position.
        if (in.status() != QTextStream::Ok)
            break;
        field->setText(QString::number(static_cast<double>(value), 'f', 10));
    }
    // Filling fields from code raises no editingFinished, so the pasted values are applied here,
    // once for all of them.
    applyCurrentParameters();
}
