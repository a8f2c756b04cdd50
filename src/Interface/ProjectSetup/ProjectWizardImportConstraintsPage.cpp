/*
 * Keeps two lists of constraints, one of points and one of cameras, fills them from text files and
 * passes them to the wizard on Next. Files picked in browse() and those found by initializePage go
 * through the same import methods, which replace a list only after a successful read, redraw the
 * summary and run the check at once. validatePage repeats the check and then hands the lists to
 * ProjectSetupState. The wizard's import flags decide which list is read, shown and checked, so
 * they must be set before the page is entered.
 */
#include "Interface/ProjectSetup/ProjectWizardImportConstraintsPage.h"

#include <QWizard>

#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "DozuViD/Clusterization/ConstraintsImporter.h"
#include "Interface/ProjectSetup/Calibration/BAParametersWidget.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ProjectSetup/ProjectSetupState.h"
#include "VeskCore/Assert.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/ToEnginePath.h"

namespace {

const char* const constraintsFileFilter = "Text file ( *.txt )";

// A point needs at least two observations and three coordinates that are numbers. One seen by 2
// cameras at (1, 2, 3) counts; one seen by 1 camera, or with NaN for z, does not.
bool usablePointConstraint(const DozuViD::PointConstraint& c)
{
    return c.observations.size() >= 2 && !std::isnan(c.x) && !std::isnan(c.y) && !std::isnan(c.z);
}

// The 8-bit path the importer opens.
std::string importerPath(const QString& path) { return toEnginePath(path); }

// Built anew for each import, so the importer works on the cameras the wizard holds at that
// moment.
std::vector<VeskCore::Pointer0<DozuViD::Camera>> importerCameras(ProjectSetupState& wizard)
{
    return {wizard.cameras().begin(), wizard.cameras().end()};
}

} // namespace

ProjectWizardImportConstraintsPage::ProjectWizardImportConstraintsPage(QWidget* parent) : StyledWizardPage(parent)
{
    setObjectName("ProjectWizardImportConstraintsPage");
    setStyledTitle(tr("Import Constraints"));
    auto* layout = new QVBoxLayout(this);
    mBrowse = new QPushButton(tr("Browse for files..."), this);
    mBrowse->setObjectName("BrowseConstraints");
    mSummaryLabel = new QLabel(tr("Summary:"), this);
    mSummary = new QListWidget(this);
    mSummary->setObjectName("ConstraintsSummary");
    mClear = new QPushButton(tr("Clear"), this);
    mClear->setObjectName("ClearConstraints");
    mAdjustment = new QGroupBox(tr("Perform Bundle Adjustment"), this);
    mAdjustment->setObjectName("PerformBundleAdjustment");
    mAdjustment->setCheckable(true);
    // Unchecked before toggled is connected: the slot calls owner(), which asserts on a wizard
    // that the page does not have yet.
    mAdjustment->setChecked(false);
    auto* adjustmentLayout = new QVBoxLayout(mAdjustment);
    mPanel = new BAParametersWidget(false, true, false, mAdjustment);
    mPanel->setEnabled(false);
    adjustmentLayout->addWidget(mPanel);
    layout->addWidget(mBrowse);
    layout->addWidget(mSummaryLabel);
    layout->addWidget(mSummary);
    layout->addWidget(mClear);
    layout->addWidget(mAdjustment);
    layout->addStretch();

    connect(mBrowse, &QPushButton::clicked, this, [this] { browse(); });
    connect(mClear, &QPushButton::clicked, this, [this] { clear(); });
    connect(mAdjustment, &QGroupBox::toggled, this, [this](bool checked) { adjustmentToggled(checked); });
    refreshSummary();
}

// For use once the page is in a wizard. The assertion reports a wrong or missing wizard, and
// callers still test the result for null.
ProjectSetupState* ProjectWizardImportConstraintsPage::owner() const
{
    auto* wizard = ProjectSetupState::of(this->wizard());
    VESK_ASSERT(wizard, "Dynamic cast failed");
    return wizard;
}

void ProjectWizardImportConstraintsPage::initializePage()
{
    // Entries from an earlier visit go first, here and in the wizard, since the import choice or
    // the cameras may have changed. The bundle adjustment box is left as it was.
    cleanupPage();
    ProjectSetupState* wizard = owner();
    if (!wizard)
        return;
    if (wizard->importPointConstraints() || wizard->fromExistingProject())
        setStyledSubTitle(tr("This page will let you import control points constraints."));
    else if (wizard->importCameraConstraints())
        setStyledSubTitle(tr("This page will let you import camera positions constraints."));
    refreshSummary();
    // The existing project's control points, as its camera list wrote them.
    const QString points2d = wizard->temporaryConstraintFile2d();
    const QString points3d = wizard->temporaryConstraintFile3d();
    // Both files must exist, as one import needs the pair. An empty path is no file and fails the
    // test too.
    if (wizard->fromExistingProject() && wizard->importPointConstraints() && QFileInfo(points2d).isFile() &&
        QFileInfo(points3d).isFile())
        importPoints(*wizard, points2d, points3d);
}

// Runs on Back as well as from initializePage. The wizard's copies are emptied with the page's, so
// constraints accepted by an earlier Next do not outlast the visit.
void ProjectWizardImportConstraintsPage::cleanupPage()
{
    mPointConstraints.clear();
    mCameraConstraints.clear();
    refreshSummary();
    if (ProjectSetupState* wizard = owner()) {
        wizard->setPointConstraints({});
        wizard->setCameraConstraints({});
    }
}

// The checks show their own message with the cause, and the text here follows as a second one. The
// setters come after all tests, so a refused Next hands nothing to the wizard.
bool ProjectWizardImportConstraintsPage::validatePage()
{
    ProjectSetupState* wizard = owner();
    if (!wizard)
        return false;
    if (wizard->importPointConstraints() && !checkPoints()) {
        showError(tr("Constraints not valid.\n"));
        return false;
    }
    if (wizard->importCameraConstraints() && !checkCameras()) {
        showError(tr("Some of the camera coordinates are not valid or not set.\n"));
        return false;
    }
    wizard->setPointConstraints(mPointConstraints);
    wizard->setCameraConstraints(mCameraConstraints);
    return true;
}

void ProjectWizardImportConstraintsPage::browse()
{
    ProjectSetupState* wizard = owner();
    if (wizard) {
        UserPrompts& prompts = wizard->services().context().prompts();
        if (wizard->importPointConstraints()) {
            const QString points2d =
                prompts.chooseFile(tr("Select the file with 2D coordinates"), QString(), constraintsFileFilter);
            // Cancelling the first dialog skips the second, and cancelling either one leaves the
            // present constraints in place.
            const QString points3d =
                points2d.isEmpty()
                    ? QString()
                    : prompts.chooseFile(tr("Select the file with 3D coordinates"), QString(), constraintsFileFilter);
            if (!points3d.isEmpty())
                importPoints(*wizard, points2d, points3d);
        } else if (wizard->importCameraConstraints()) {
            const QString path =
                prompts.chooseFile(tr("Select the file with camera positions"), QString(), constraintsFileFilter);
            if (!path.isEmpty())
                importCameraPositions(*wizard, path);
        }
    }
    emit completeChanged();
}

namespace {

// Covers an import that returned false with the code at NoError: the message then says "Unknown
// error" and does not ask for that code's text.
QString importFailure(std::int32_t code)
{
    const char* text = code == DozuViD::ConstraintsImporter::NoError ? "Unknown error"
                                                                       : DozuViD::ConstraintsImporter::errorText(code);
    return ProjectWizardImportConstraintsPage::tr("Failed to import constraints:\n%1")
        .arg(ProjectWizardImportConstraintsPage::tr(text));
}

} // namespace

void ProjectWizardImportConstraintsPage::importPoints(ProjectSetupState& wizard, const QString& points2d,
                                                      const QString& points3d)
{
    DozuViD::ConstraintsImporter importer(importerCameras(wizard));
    // On failure the list from an earlier import stays, together with its summary rows.
    if (!importer.importPointConstraints(importerPath(points2d), importerPath(points3d))) {
        showError(importFailure(importer.error()));
        return;
    }
    mPointConstraints = importer.pointConstraints();
    refreshSummary();
    // Called for its messages alone: the points stay listed even when too few are usable, and
    // validatePage decides whether Next may pass.
    checkPoints();
}

void ProjectWizardImportConstraintsPage::importCameraPositions(ProjectSetupState& wizard, const QString& path)
{
    DozuViD::ConstraintsImporter importer(importerCameras(wizard));
    if (!importer.importCameraPositions(importerPath(path))) {
        showError(importFailure(importer.error()));
        return;
    }
    mCameraConstraints = importer.cameraConstraints();
    refreshSummary();
    // Names that found no photograph, or several by a part of theirs.
    const std::vector<std::string>& unmatched = importer.unmatchedNames();
    if (!unmatched.empty()) {
        // Keeps the message box short. With 14 unmatched names it lists ten and then "... and 4
        // more"; with exactly 10 the extra line is absent.
        constexpr std::size_t shown = 10;
        QStringList names;
        for (std::size_t i = 0; i < unmatched.size() && i < shown; ++i)
            names << QString::fromStdString(unmatched[i]);
        if (unmatched.size() > shown)
            names << tr("... and %1 more").arg(unmatched.size() - shown);
        showWarning(tr("These camera names match no photograph, or more than one, and their positions were not "
                       "used:\n%1")
                        .arg(names.join('\n')));
    }
    checkCameras();
}

// Empties only the page's lists; the wizard's copies change at the next validatePage or
// cleanupPage.
void ProjectWizardImportConstraintsPage::clear()
{
    mPointConstraints.clear();
    mCameraConstraints.clear();
    refreshSummary();
    emit completeChanged();
}

void ProjectWizardImportConstraintsPage::adjustmentToggled(bool checked)
{
    mPanel->setEnabled(checked);
    // The wizard receives the panel itself, or null when the box is unchecked. The panel is a
    // descendant of this page, so the pointer is good only as long as the page lives.
    if (ProjectSetupState* wizard = owner())
        wizard->setBaParametersWidget(checked ? mPanel : nullptr);
}

void ProjectWizardImportConstraintsPage::refreshSummary()
{
    mSummary->clear();
    // Asked directly and not through owner(), because the constructor calls this while the page
    // has no wizard; the list is then empty and hidden.
    const auto* wizard = ProjectSetupState::of(this->wizard());
    if (wizard && wizard->importPointConstraints()) {
        for (const DozuViD::PointConstraint& c : mPointConstraints) {
            QString row = QString("%1 [ %2 camera(s) ] -> { %3, %4, %5 }")
                              .arg(QString::fromStdString(c.name))
                              .arg(c.observations.size())
                              .arg(c.x)
                              .arg(c.y)
                              .arg(c.z);
            if (!usablePointConstraint(c))
                row += " (" + tr("ignored") + ")";
            mSummary->addItem(row);
        }
    } else if (wizard && wizard->importCameraConstraints()) {
        for (const DozuViD::CameraConstraint& c : mCameraConstraints)
            mSummary->addItem(QString("%1 -> { %2, %3, %4 }")
                                  .arg(c.camera ? QString::fromStdString(c.camera->getName()) : QString())
                                  .arg(c.x)
                                  .arg(c.y)
                                  .arg(c.z));
    }
    const bool rows = mSummary->count() > 0;
    mSummaryLabel->setVisible(rows);
    mSummary->setVisible(rows);
    mClear->setVisible(rows);
}

// Warns if some points are unusable and fails below three usable ones. Five points with four
// usable give the warning and true; five with two give the warning, then the error and false; an
// empty list gives just the error.
bool ProjectWizardImportConstraintsPage::checkPoints()
{
    std::size_t usable = 0;
    for (const DozuViD::PointConstraint& c : mPointConstraints)
        usable += usablePointConstraint(c) ? 1 : 0;
    if (usable < mPointConstraints.size())
        showWarning(tr("Some constraints were ignored because there are not enough projections."));
    if (usable >= 3)
        return true;
    showError(tr("There are not enough control points to use as constraints.\nPlease provide a different set of "
                 "constraints or go back and un-check the import constraints checkbox"));
    return false;
}

// Only the number of entries counts here: two camera positions fail, three pass.
bool ProjectWizardImportConstraintsPage::checkCameras()
{
    if (mCameraConstraints.size() >= 3)
        return true;
    showError(tr("There are not enough cameera constraints.\nPlease provide a different set of constraints or go "
                 "back and un-check the import constraints checkbox"));
    return false;
}

void ProjectWizardImportConstraintsPage::showError(const QString& text)
{
    if (ProjectSetupState* wizard = owner())
        wizard->services().showErrorMessageBox(text, wizard->services().window());
}

void ProjectWizardImportConstraintsPage::showWarning(const QString& text)
{
    if (ProjectSetupState* wizard = owner())
        wizard->services().showWarningMessageBox(text, wizard->services().window());
}
