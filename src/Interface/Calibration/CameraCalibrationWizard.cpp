/*
 * Guides the user through two pages: one picks a calibration used by oriented photos, the next
 * refines it and offers it for saving. Entering a page does the work: initializePage fills the
 * choice list for the first and runs the adjustment for the second. The adjusted calibration is
 * kept in mResult, which is null whenever there is nothing to store, and saving, naming and
 * finishing all depend on it. validateCurrentPage guards both steps and, on Finish, puts a named
 * copy into the calibrations manager in use.
 */
#include "Interface/Calibration/CameraCalibrationWizard.h"

#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWizardPage>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/Calibration/BundleAdjustmentJob.h"
#include "InterfaceCore/Calibration/CalibrationInternalsWriter.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// The calibration's camera model for the user ("Maker Model", or the image
// size when the photos named none).
QString modelName(const DozuViD::CameraCalibration& k)
{
    // simplified() strips the joining space when one part is missing: an empty maker with model
    // "X1" gives "X1". With both empty the name is empty too, and an image of 4000 by 3000 becomes
    // "Camera 4000 x 3000".
    QString name = QString::fromStdString(k.getCameraMaker() + " " + k.getCameraModel()).simplified();
    if (name.isEmpty())
        name = QCoreApplication::translate("CameraCalibrationWizard", "Camera %1 x %2")
                   .arg(k.getWidth())
                   .arg(k.getHeight());
    return name;
}

} // namespace

// mManager is initialized from mOwnManager, which works because the header declares mOwnManager
// first; swapping the two members would read an unset pointer.
CameraCalibrationWizard::CameraCalibrationWizard(const InterfaceServices& services, QWidget* parent, int flags)
    : QWizard(parent, Qt::WindowFlags(flags)), mServices(services),
      mOwnManager(std::make_unique<CalibrationsManager>()), mManager(mOwnManager.get())
{
    setObjectName("CameraCalibrationWizard");
    setWindowTitle(tr("Camera Calibration"));
    // Back stays available on the result page, so the user can choose another camera model; the
    // next click on Next calibrates again.
    setOption(QWizard::NoBackButtonOnLastPage, false);

    auto* source = new QWizardPage(this);
    source->setTitle(tr("Camera"));
    source->setSubTitle(tr("Choose the camera model to calibrate from the oriented photos of the open project."));
    mSource = new QComboBox(source);
    mSource->setObjectName("CalibrationChoice");
    mTangential = new QCheckBox(tr("Adjust Tangential Distortion"), source);
    mSourceNote = new QLabel(source);
    mSourceNote->setWordWrap(true);
    auto* sourceLayout = new QFormLayout(source);
    sourceLayout->addRow(tr("Camera model:"), mSource);
    sourceLayout->addRow(mTangential);
    sourceLayout->addRow(mSourceNote);
    setPage(SourcePage, source);

    auto* resultPage = new QWizardPage(this);
    resultPage->setTitle(tr("Calibration"));
    resultPage->setSubTitle(
        tr("The focal length, principal point and lens distortion refined with the cameras and the points."));
    mReport = new QPlainTextEdit(resultPage);
    mReport->setReadOnly(true);
    mName = new QLineEdit(resultPage);
    mName->setObjectName("CalibrationName");
    mSave = new QPushButton(tr("Save to file..."), resultPage);
    mSave->setObjectName("SaveToFile");
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(tr("Calibration Name"), resultPage));
    nameRow->addWidget(mName, 1);
    nameRow->addWidget(mSave);
    auto* resultLayout = new QVBoxLayout(resultPage);
    resultLayout->addWidget(mReport, 1);
    resultLayout->addLayout(nameRow);
    setPage(ResultPage, resultPage);
    setStartId(SourcePage);

    connect(mSave, &QPushButton::clicked, this, [this] {
        const QString path = mServices.context().prompts().chooseSaveFile(
            tr("Save calibration"), QDir::homePath(), tr("Calibration files (*.xml)"));
        // An empty path means that no file was chosen, and nothing is written.
        if (!path.isEmpty())
            saveResult(path);
    });
    resize(640, 480);
}

CameraCalibrationWizard::~CameraCalibrationWizard() = default;

void CameraCalibrationWizard::setCalibrationsManager(CalibrationsManager* manager)
{
    // Null switches back to the wizard's own manager, so mManager never becomes null. A given
    // manager is not owned and must outlive its use here.
    mManager = manager ? manager : mOwnManager.get();
}

// Resets the whole wizard state before reading the project, so a restart shows no result, name or
// report of an earlier pass.
void CameraCalibrationWizard::fillSources()
{
    mSource->clear();
    mCalibrations.clear();
    mName->clear();
    mReport->clear();
    mResult = VeskCore::Pointer0<DozuViD::CameraCalibration>();
    // Counts the oriented photos per calibration object. Identity is the pointer, so two
    // calibrations with equal values remain two entries.
    std::map<const DozuViD::CameraCalibration*, int> oriented;
    for (const WorkspaceCameraPtr& element : mServices.workspaceDocument().getCameras(true)) {
        const auto camera = element ? element->getCamera() : VeskCore::Pointer0<DozuViD::Camera>();
        // Elements without a camera, cameras not yet oriented and cameras without a calibration
        // are left out of both the list and the counts.
        if (!camera || !camera->isOriented() || !camera->getCalibration())
            continue;
        // The old count is 0 only at the first photo of a calibration, so each is listed once, in
        // order of appearance. Photos using A, B, A give the list A, B with counts 2 and 1.
        if (oriented[camera->getCalibration().get()]++ == 0)
            mCalibrations.push_back(camera->getCalibration());
    }
    // Items are added in the order of mCalibrations, because calibrate() uses the index of the
    // choice directly as an index into that vector.
    for (const auto& k : mCalibrations)
        mSource->addItem(tr("%1 (%2 oriented photos)").arg(modelName(*k)).arg(oriented[k.get()]));
    // validateCurrentPage shows this same text as its error message when the list is empty.
    mSourceNote->setText(mCalibrations.empty()
                             ? tr("The open project has no oriented photos: orient the photos of the camera to "
                                  "calibrate first.")
                             : QString());
}

void CameraCalibrationWizard::initializePage(int id)
{
    // QWizard calls this on a restart and when Next leads to a page, not when Back does. The
    // adjustment therefore runs before the result page is initialized by the base class.
    if (id == SourcePage)
        fillSources();
    else if (id == ResultPage)
        calibrate();
    QWizard::initializePage(id);
}

bool CameraCalibrationWizard::validateCurrentPage()
{
    // The index is negative when no calibration is offered; returning false keeps the wizard on
    // the first page.
    if (currentId() == SourcePage && mSource->currentIndex() < 0) {
        mServices.showErrorMessageBox(mSourceNote->text(), this);
        return false;
    }
    if (currentId() == ResultPage) {
        // Without a result Finish does nothing; the report on the page already tells why.
        if (!mResult)
            return false;
        if (mName->text().trimmed().isEmpty()) {
            mServices.showErrorMessageBox(tr("Please give the calibration a name."), this);
            return false;
        }
        // The stored calibration carries the name; a copy, so that another
        // run does not change it.
        mStoredName = mManager->uniqueCalibrationName(mName->text().trimmed());
        VeskCore::Pointer0<DozuViD::CameraCalibration> stored(new DozuViD::CameraCalibration(*mResult));
        // Only the copy is renamed; mResult keeps its own name, and the manager's key and the
        // stored name are the same text.
        stored->setName(mStoredName.toStdString());
        mManager->addCalibration(mStoredName, stored);
    }
    return QWizard::validateCurrentPage();
}

void CameraCalibrationWizard::calibrate()
{
    // Cleared first, so that every early return below leaves no result from a previous run behind.
    mResult = VeskCore::Pointer0<DozuViD::CameraCalibration>();
    mReport->clear();
    const int chosen = mSource->currentIndex();
    if (chosen < 0 || chosen >= static_cast<int>(mCalibrations.size()))
        return;
    // Holds a reference for the whole function, since the options carry only the raw pointer and
    // the name is derived from this calibration at the end.
    const VeskCore::Pointer0<DozuViD::CameraCalibration> source = mCalibrations[static_cast<std::size_t>(chosen)];
    BundleAdjustmentJob::Options options;
    options.adjustInternals = true;
    options.adjustRadialDistortion = true;
    options.adjustTangentialDistortion = mTangential->isChecked();
    options.onlyCalibration = source.get();
    BundleAdjustmentJob adjustment(mServices.workspaceDocument(), options);
    BundleAdjustmentJob* job = &adjustment;
    const QString problem = job->problem();
    if (!problem.isEmpty()) {
        mReport->setPlainText(problem);
        return;
    }
    // The worker sees the job only while the wait lasts (the snapshot's
    // references to the project are let go on the GUI thread).
    const auto run = JobRunner(mServices, tr("Camera calibration"))
                         .wait([job](VeskCore::JobControl& control) { job->run(&control.progress()); });
    const BundleAdjustmentJob::Result& outcome = job->result();
    QString text = outcome.text();
    // A result is taken only when both the worker and the adjustment succeeded; otherwise mResult
    // remains null from the reset above.
    if (run.succeeded() && outcome.summary.succeeded())
        mResult = job->adjustedCalibration();
    else if (!run.succeeded())
        text += "\n\n" + QString::fromStdString(run.error());
    if (mResult) {
        const Eigen::Vector2d f = mResult->getFocals(), c = mResult->getPrincipalPoint();
        const Eigen::VectorXd& d = mResult->getDistortion();
        text += "\n\n" + tr("Focal length: %1, %2 px").arg(f(0), 0, 'f', 3).arg(f(1), 0, 'f', 3);
        text += "\n" + tr("Principal point: %1, %2 px").arg(c(0), 0, 'f', 3).arg(c(1), 0, 'f', 3);
        // The distortion vector is ordered k1, k2, p1, p2, k3, so the third radial term is at
        // index 4 and the tangential pair at 2 and 3.
        text += "\n" + tr("Radial distortion: k1 %1, k2 %2, k3 %3")
                           .arg(d(0), 0, 'f', 6)
                           .arg(d(1), 0, 'f', 6)
                           .arg(d(4), 0, 'f', 6);
        text += "\n" + tr("Tangential distortion: p1 %1, p2 %2").arg(d(2), 0, 'f', 6).arg(d(3), 0, 'f', 6);
        // The first argument is the squared RMS: an RMS of 0.5 is passed as 0.25.
        mResult->setStatistics(outcome.rmsAfter * outcome.rmsAfter, outcome.cameras, outcome.points);
        // A name the user has typed survives another run; only an empty field gets a proposal,
        // made from the model and unique in the manager.
        if (mName->text().trimmed().isEmpty())
            mName->setText(mManager->uniqueCalibrationName(modelName(*source)));
    } else {
        text += "\n\n" + tr("The calibration failed; nothing is stored.");
    }
    mReport->setPlainText(text);
    // Saving to a file is possible only while there is a result.
    mSave->setEnabled(bool(mResult));
}

// Returns false without a message when there is no result; a failed write shows the path in the
// platform's notation.
bool CameraCalibrationWizard::saveResult(const QString& path)
{
    if (!mResult)
        return false;
    if (writeCalibrationInternalsXml(*mResult, path))
        return true;
    mServices.showErrorMessageBox(tr("The calibration could not be written to %1.").arg(QDir::toNativeSeparators(path)),
                                  this);
    return false;
}
