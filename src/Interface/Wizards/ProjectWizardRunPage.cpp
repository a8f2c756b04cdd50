/*
 * Shows what a reconstruction will do, lets the user pick the coordinate system, and runs the
 * chain of phases. Entering the page takes a settings snapshot, decides whether GPS positions
 * serve as camera constraints, fills the system box and writes the summary. Pressing Run takes a
 * new snapshot, copies the wizard's inputs into a new chain and starts it; beforePhase and
 * afterPhase then bracket each phase, and endChain moves the wizard on. The mRunning flag guards
 * the whole stretch: while it is set, re-entry, a second press and a change of system are ignored,
 * because the drivers read the snapshot.
 */
#include "Interface/Wizards/ProjectWizardRunPage.h"

#include <cmath>
#include <limits>

#include <QComboBox>
#include <QSignalBlocker>
#include <QCoreApplication>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextStream>
#include <QVBoxLayout>

#include "Interface/ProjectSetup/Calibration/BAParametersWidget.h"
#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ProjectSetup/ProjCSSelectionDialog.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "InterfaceCore/GpsCameraConstraints.h"
#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Output/WktParser.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceView.h"

namespace {

// A key the store does not hold gives an empty text, so the summary shows a blank value.
QString runSettingText(const SettingsQt& settings, const char* category, const char* key)
{
    return settings.contains(category, key) ? QString::fromStdString(settings.getString(category, key)) : QString();
}

// A missing key gives 0, which the summary shows as "Lossless" or "Maximum" where it treats values
// below 1 as no limit.
int runSettingInt(const SettingsQt& settings, const char* category, const char* key)
{
    return settings.contains(category, key) ? settings.getInt(category, key) : 0;
}

// Marks the system box's entry that opens the list.
constexpr int kOtherSystemRole = Qt::UserRole + 1;

// A coordinate with every digit to the millimetre (C locale).
QString millimetres(double value) { return QString::number(value, 'f', 3); }

} // namespace

ProjectWizardRunPage::ProjectWizardRunPage(ProjectWizard* wizard)
    : StyledWizardPage(wizard), mOwner(wizard), mDocument(&wizard->workspaceDocument()),
      mRunSettings(std::make_unique<SettingsQt>(false, true))
{
    setObjectName("ProjectWizardRunPage");
    setStyledTitle(tr("Start Reconstruction"));
    setStyledSubTitle(tr("Press the \"Run\" Button to start the processing"));

    mRunButton = new QPushButton(tr("Run"), this);
    mRunButton->setObjectName("Run");
    mSummary = new QTextBrowser(this);
    mSummary->setObjectName("SessionSummary");
    mSummary->setReadOnly(true);
    mSummary->setFont(QFont("Courier New", 12));

    auto* group = new QGroupBox(tr("Session summary"), this);
    group->setContentsMargins(30, 30, 30, 30);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(mSummary);
    mSystemBox = new QComboBox(this);
    mSystemBox->setObjectName("CoordinateSystem");
    auto* systemRow = new QFormLayout;
    systemRow->addRow(tr("Coordinate system:"), mSystemBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mRunButton);
    layout->addLayout(systemRow);
    layout->addWidget(group);

    connect(mRunButton, &QPushButton::clicked, this, &ProjectWizardRunPage::onRunButtonClicked);
    // activated fires only for a choice made by the user, so refilling the box in code does not
    // come back into onSystemChosen.
    connect(mSystemBox, QOverload<int>::of(&QComboBox::activated), this, &ProjectWizardRunPage::onSystemChosen);
}

ProjectWizardRunPage::~ProjectWizardRunPage()
{
    // A phase that still runs is aborted; its end reaches nobody.
    if (mChain)
        disconnect(mChain.get(), nullptr, this, nullptr);
    // The chain goes before the rest of the page because its drivers read mRunSettings, and before
    // rendering starts again below.
    mChain.reset();
    // Pairs with the stopRendering of beforePhase, for a phase that was cut off.
    if (mRunning)
        mDocument->context().viewport().startRendering();
}

ProjectWizard* ProjectWizardRunPage::projectWizard() const
{
    auto* owner = dynamic_cast<ProjectWizard*>(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

// Replaces the store object itself, so a reference taken from runSettings() is good only until the
// next call. Values written into the old snapshot, such as the adjustment's settings, are dropped
// with it.
void ProjectWizardRunPage::refreshRunSettings()
{
    // A fresh in-memory store: the embedded defaults, then every value of
    // the application's store.
    mRunSettings = std::make_unique<SettingsQt>(false, true);
    // Without an application store the embedded defaults stand alone.
    if (const auto* application = mOwner->applicationStore())
        mRunSettings->copyCategory(*application, QString());
}

QString ProjectWizardRunPage::gpsCoordinateSystem(const std::list<CameraPtr>& cameras)
{
    return GpsCameraConstraints::defaultSystem(cameras);
}

std::vector<DozuViD::CameraConstraint> ProjectWizardRunPage::gpsCameraConstraints(const std::list<CameraPtr>& cameras)
{
    const QString zone = gpsCoordinateSystem(cameras);
    // An empty zone means the photographs give no usable GPS positions; returning here also keeps
    // an empty text away from the parser.
    return zone.isEmpty() ? std::vector<DozuViD::CameraConstraint>()
                          : gpsCameraConstraints(cameras, WktParser(zone.toStdString()));
}

std::vector<DozuViD::CameraConstraint> ProjectWizardRunPage::gpsCameraConstraints(const std::list<CameraPtr>& cameras,
                                                                                  const WktParser& system)
{
    return GpsCameraConstraints::inSystem(cameras, system);
}

std::vector<DozuViD::PointConstraint>
ProjectWizardRunPage::preparedPointConstraints(const std::vector<DozuViD::PointConstraint>& constraints,
                                               const BAParametersWidget* adjustment)
{
    // Works on a copy, so the wizard's own control points keep the thresholds they came with.
    std::vector<DozuViD::PointConstraint> prepared = constraints;
    // Uses the same limit of three as the constrained adjustment in onRunButtonClicked: with two
    // points both keep their thresholds, with three each threshold is overwritten by the panel's
    // single confidence value.
    if (prepared.size() >= 3 && adjustment)
        for (DozuViD::PointConstraint& p : prepared)
            p.threshold = adjustment->constraintConfidence();
    return prepared;
}

void ProjectWizardRunPage::initializePage()
{
    ProjectWizard* owner = projectWizard();
    // While a chain runs its drivers read the store: it stays as it is.
    if (!owner || mRunning)
        return;
    refreshRunSettings();
    const VeskCore::Settings* application = owner->applicationSettings();
    // The page's own GPS constraints of an earlier entry stay as they are
    // (the system can still be changed); a wizard without a constraint per
    // camera gets them in the chosen system.
    const bool ownGps = !mGpsSystem.isEmpty() && owner->cameraConstraints().size() == owner->cameras().size();
    // Fewer constraints than cameras, for example 4 for 10, counts as missing. Choosing local
    // coordinates also leads here, since it empties the list.
    const bool missing = owner->cameraConstraints().size() < owner->cameras().size();
    // The box is empty only until its first filling. Later entries must not put the GPS zone back
    // over a choice of local coordinates, which is also stored as an empty projection method.
    const bool firstSystem = mSystemBox->count() == 0;
    mGpsSystem.clear();
    if (application && application->getBool("Application", "AllowZuZToUseGPS") && (missing || ownGps))
        mGpsSystem = gpsCoordinateSystem(owner->cameras());
    if (firstSystem && !mGpsSystem.isEmpty() && owner->projectionMethod().isEmpty())
        owner->setProjectionMethod(mGpsSystem);
    fillSystemBox();
    // Replaces the whole list, so a partial set of constraints gives way to the GPS ones. With
    // local coordinates chosen the list simply becomes empty again.
    if (missing && !mGpsSystem.isEmpty())
        applySystem(owner->projectionMethod());
    // Needed even when applySystem has written the summary already, because that step is skipped
    // when no constraints are missing or no GPS zone is in use.
    mSummary->setPlainText(summaryText(*owner));
    mSummary->setFont(QFont("Courier New", 12));
}

void ProjectWizardRunPage::fillSystemBox()
{
    // Keeps listeners of the box quiet while it is emptied and filled, when its current index
    // passes through states nobody chose.
    const QSignalBlocker blocker(mSystemBox);
    mSystemBox->clear();
    const QString chosen = projectWizard()->projectionMethod();
    mSystemBox->addItem(ProjectCoordinateSystem::displayName(QString()), QString());
    // The GPS zone and the wizard's system are often the same text; the findData check then lists
    // it once.
    for (const QString& wkt : {mGpsSystem, chosen})
        if (!wkt.isEmpty() && mSystemBox->findData(wkt) < 0)
            mSystemBox->addItem(ProjectCoordinateSystem::displayName(wkt), wkt);
    mSystemBox->addItem(tr("Other projected system..."), QString());
    // This entry carries the same empty data as the local one, so only the extra role tells the
    // two apart.
    mSystemBox->setItemData(mSystemBox->count() - 1, true, kOtherSystemRole);
    // An empty choice matches the local entry first, as it stands at index 0 and the list entry
    // comes last. The lower bound of 0 turns a failed search (-1) into local coordinates.
    mSystemBox->setCurrentIndex(std::max(0, mSystemBox->findData(chosen)));
}

// Camera constraints are rewritten only while mGpsSystem is set. Constraints that came from
// elsewhere therefore keep their coordinates as they are when the system changes.
void ProjectWizardRunPage::applySystem(const QString& wkt)
{
    ProjectWizard* owner = projectWizard();
    owner->setProjectionMethod(wkt);
    if (!mGpsSystem.isEmpty())
        owner->setCameraConstraints(wkt.isEmpty() ? std::vector<DozuViD::CameraConstraint>()
                                                  : gpsCameraConstraints(owner->cameras(), WktParser(wkt.toStdString())));
    mSummary->setPlainText(summaryText(*owner));
}

void ProjectWizardRunPage::onSystemChosen(int index)
{
    if (mRunning)
        return;
    QString wkt = mSystemBox->itemData(index).toString();
    if (mSystemBox->itemData(index, kOtherSystemRole).toBool()) {
        ProjCSSelectionDialog dialog(mOwner->services().context(), this);
        const WktParser* chosen = DialogRunner::run(mOwner->services().context(), dialog) ? dialog.selectedProjCS()
                                                                                            : nullptr;
        // Cancelling the dialog, or accepting it without a selection, keeps the wizard's present
        // system. The text is copied out here because the dialog is gone after this block.
        wkt = chosen ? QString::fromStdString(chosen->wkt()) : projectWizard()->projectionMethod();
    }
    // Set before the box is refilled, since fillSystemBox reads the wizard's system to add its
    // entry and make it current. The refill matters after a cancel too: the box would otherwise
    // stay on the list entry.
    projectWizard()->setProjectionMethod(wkt);
    fillSystemBox();
    applySystem(wkt);
}

// Builds the text from two sources: the inputs and options come from the wizard, the preset names
// and texture values from the settings snapshot. It must therefore be called after
// refreshRunSettings, and again whenever the system or the constraints change.
QString ProjectWizardRunPage::summaryText(ProjectWizard& wizard) const
{
    const SettingsQt& s = *mRunSettings;
    QString text;
    QTextStream out(&text);
    out << tr("Coordinate system: %1\n\n").arg(ProjectCoordinateSystem::displayName(wizard.projectionMethod()));
    if (!wizard.cameraConstraints().empty()) {
        std::vector<std::pair<double, double>> positions;
        // The area check takes the photographs' geographic positions, not the constraints, which
        // are already in project coordinates.
        for (const CameraConstraint& c : GpsCameraConstraints::geographic(wizard.cameras()))
            positions.emplace_back(c.x, c.y);
        const QString outside =
            ProjectCoordinateSystem::areaWarning(wizard.projectionMethod(), positions, tr("camera positions"));
        if (!outside.isEmpty())
            out << tr("Warning: %1\n\n").arg(outside);
    }
    out << tr("Sparse Reconstruction\n\n");
    out << tr("\tNumber of cameras: %1\n").arg(wizard.cameras().size());
    out << tr("\tPreset type: %1\n").arg(runSettingText(s, "Miravel", "PresetCategory"));
    out << tr("\tPreset name: %1\n").arg(runSettingText(s, "Miravel", "Preset"));
    if (wizard.knownCameraParameters())
        out << tr("\tFixed camera ppm loaded\n");
    if (!wizard.pointConstraints().empty()) {
        out << tr("\tControl points constraints:\n");
        for (const PointConstraint& p : wizard.pointConstraints()) {
            out << tr("\t\t%1 ( %2 %3 %4 )\n")
                       .arg(QString::fromStdString(p.name))
                       .arg(millimetres(p.x))
                       .arg(millimetres(p.y))
                       .arg(millimetres(p.z));
            // An observation without a camera is still listed, with an empty name.
            for (const DozuViD::PointConstraintObservation& o : p.observations)
                out << tr("\t\t\t%1 -> %2 %3\n")
                           .arg(o.camera ? QString::fromStdString(o.camera->getName()) : QString())
                           .arg(o.x)
                           .arg(o.y);
        }
        out << "\n";
    }
    out << "\n";
    if (!wizard.cameraConstraints().empty()) {
        out << tr("Camera constraints:\n");
        for (const CameraConstraint& c : wizard.cameraConstraints())
            out << tr("%1 ( %2 %3 %4 )\n")
                       .arg(c.camera ? QString::fromStdString(c.camera->getName()) : QString())
                       .arg(millimetres(c.x))
                       .arg(millimetres(c.y))
                       .arg(millimetres(c.z));
        out << "\n";
    }
    for (const CameraPtr& camera : wizard.cameras())
        if (camera && camera->getMask().getWidth() != 0)
            out << tr("\tCamera %1 is masked\n").arg(QString::fromStdString(camera->getName()));
    out << "\n\n";
    // The dense and mesh phases keep their preset under the same two keys, in different
    // categories, so one helper writes both.
    const auto phase = [&](const QString& title, const char* category) {
        out << title;
        out << tr("\tPreset type: %1\n").arg(runSettingText(s, category, "PresetCategory"));
        out << tr("\tPreset name: %1\n").arg(runSettingText(s, category, "Preset"));
        out << "\n\n";
    };
    if (wizard.computeDense())
        phase(tr("Dense Reconstruction\n\n"), "Stereo");
    if (wizard.computeMesh())
        phase(tr("Mesh reconstruction\n\n"), "Surface");
    if (wizard.computeTexture()) {
        out << tr("Textured Mesh Generation\n\n");
        const int size = runSettingInt(s, "Texture", "MaxTextureSize");
        // Sizes below 1 stand for no limit; 4096 would be shown as the number itself.
        out << tr("\tMax Texture size: %1\n").arg(size < 1 ? tr("Lossless") : QString::number(size));
        const double percent = s.contains("Texture", "ImageResolutionPercent")
                                   ? s.getDouble("Texture", "ImageResolutionPercent")
                                   : 0.0;
        // The setting is a fraction: 0.5 is shown as 50.
        out << tr("\tImage Resolution percent: %1 % \n").arg(static_cast<int>(percent * 100.0));
        const int vertices = runSettingInt(s, "Texture", "MaxNumberOfVertices");
        out << tr("\tMaximum number of vertices: %1\n").arg(vertices < 1 ? tr("Maximum") : QString::number(vertices));
        const bool multiband = s.contains("Texture", "Multiband") && s.getBool("Texture", "Multiband");
        out << tr("\tUse multiband method: %1\n").arg(multiband ? tr("yes") : tr("no"));
        out << tr("\tMaximum cameras per triangle: %1\n").arg(runSettingInt(s, "Texture", "MaxCamerasPerTriangle"));
        out << "\n\n";
    }
    out.flush();
    return text;
}

// Assembles a chain from the wizard's current state and starts it. The order matters: the old
// chain goes, the snapshot is renewed, the new chain is built on that snapshot, and the settings
// that depend on the control points are written before the start.
void ProjectWizardRunPage::onRunButtonClicked()
{
    // One chain at a time: the button stays off from the press to the end.
    if (mRunning)
        return;
    ProjectWizard* owner = projectWizard();
    if (!owner)
        return;
    mRunning = true;
    mRunButton->setEnabled(false);
    // Going back while a phase runs would leave the chain's end on another
    // page.
    if (QAbstractButton* back = owner->button(QWizard::BackButton))
        back->setEnabled(false);
    // The drivers of an earlier chain that failed go first: they read the
    // store that is replaced now.
    mChain.reset();
    refreshRunSettings();

    mChain = std::make_unique<ReconstructionChain>(*mDocument, *mRunSettings);
    // afterPhase appends one summary per phase, so the list has to start empty or a second run
    // would add to the first one's.
    owner->setRunSummaries({});
    ReconstructionChain::Options options;
    options.denseCloud = owner->computeDense();
    options.mesh = owner->computeMesh();
    options.texture = owner->computeTexture();
    mChain->setOptions(options);
    ReconstructionChain::OrientationInput& input = mChain->orientationInput();
    input.cameras.assign(owner->cameras().begin(), owner->cameras().end());
    input.knownCameraParameters = owner->knownCameraParameters();
    // The constrained adjustment needs three control points and the
    // constraints page's panel; two or fewer never enable it.
    const BAParametersWidget* adjustment = owner->baParametersWidget();
    const bool constrained = owner->pointConstraints().size() >= 3 && adjustment;
    // Goes into the page's snapshot only; the application's own store is not changed by a run.
    if (constrained)
        adjustment->writeSettings(*mRunSettings);
    // Written for both outcomes, so that a value copied from the application's store cannot switch
    // the constrained adjustment on without enough control points.
    mRunSettings->setValue("Miravel", "ConstrainedBAEnabled", constrained);
    input.pointConstraints = preparedPointConstraints(owner->pointConstraints(), adjustment);
    input.cameraConstraints = owner->cameraConstraints();
    input.projectionMethod = owner->projectionMethod();
    // Both hooks and the finished connection are in place before start, so that the first phase
    // already finds them.
    mChain->setBeforePhase([this](ReconstructionChain::Phase phase) { return beforePhase(phase); });
    mChain->setAfterPhase([this](const ReconstructionChain::PhaseRun& run) { return afterPhase(run); });
    connect(mChain.get(), &ReconstructionChain::finished, this, &ProjectWizardRunPage::endChain);
    mChain->start();
}

bool ProjectWizardRunPage::beforePhase(ReconstructionChain::Phase phase)
{
    // The project is saved between phases, written on a worker while this
    // thread waits (the next driver reads the document after it).
    if (phase != ReconstructionChain::Phase::Orientation)
        autosave(true);
    // Comes after the save. Rendering stays off until afterPhase, or the destructor, starts it
    // again.
    mDocument->context().viewport().stopRendering();
    return true;
}

void ProjectWizardRunPage::showNewResults()
{
    // The additions reach the view and the panels before anything else runs.
    QCoreApplication::processEvents();
    mDocument->context().viewport().showBestAvailableObjects(false);
}

void ProjectWizardRunPage::autosave(bool onSeparateThread)
{
    // A function given through setAutosave replaces the application's autosave entirely; the two
    // are not combined.
    if (mAutosave) {
        mAutosave(onSeparateThread);
        return;
    }
    mOwner->services().autosave(onSeparateThread);
}

// Runs after a failed phase as well as a successful one: rendering starts again and the phase's
// summary is recorded either way. Each phase's success flag is first set to false and becomes true
// only after its result has been handed over, so a failure also clears the flag of an earlier run.
bool ProjectWizardRunPage::afterPhase(const ReconstructionChain::PhaseRun& run)
{
    mDocument->context().viewport().startRendering();
    ProjectWizard* owner = projectWizard();
    if (!owner)
        return false;
    const ReconstructionChain::Results& results = mChain->results();
    owner->setLastRunSummary(run.summary);
    // The list is copied, extended and set back, which keeps the summaries in the order in which
    // the phases ended.
    std::vector<VeskCore::RunSummary> summaries = owner->runSummaries();
    summaries.push_back(run.summary);
    owner->setRunSummaries(std::move(summaries));
    switch (run.phase) {
    case ReconstructionChain::Phase::Orientation:
        owner->setOrientationSucceeded(false);
        // Set whether or not the orientation succeeded, so the skipped photographs are known after
        // a failure too.
        owner->setSkippedPhotos(results.skippedPhotos);
        if (run.succeeded) {
            owner->setOrientedCameras(ReconstructionChain::CameraList(results.orientedCameras));
            owner->setSparsePointCloud(results.sparseCloud);
            owner->setOrientationSucceeded(true);
            // The driver's command has added the cameras and points by now;
            // the display spans the view's reset to them.
            const VeskCore::ProgressScope shown(mDocument->context().progress(),
                                                "Adding Cameras and Points to Workspace");
            mDocument->context().viewport().resetView();
        }
        break;
    case ReconstructionChain::Phase::DenseCloud:
        owner->setDenseSucceeded(false);
        if (run.succeeded) {
            owner->setDensePointCloud(results.denseCloud);
            owner->setDenseSucceeded(true);
        }
        break;
    case ReconstructionChain::Phase::Mesh:
        owner->setMeshSucceeded(false);
        if (run.succeeded) {
            owner->setMesh(results.mesh);
            owner->setMeshSucceeded(true);
        }
        break;
    case ReconstructionChain::Phase::Texture:
        owner->setTexturingSucceeded(false);
        if (run.succeeded) {
            owner->setTexturedMesh(results.texturedMesh);
            owner->setTexturingSucceeded(true);
        }
        break;
    }
    // A failed phase has added nothing to show, so the view keeps the objects it was displaying.
    if (run.succeeded)
        showNewResults();
    return run.succeeded;
}

// Reached for success and failure alike. The chain is not destroyed here, since this slot is
// called by the chain's own finished signal; it stays until the next run or the page's destructor.
void ProjectWizardRunPage::endChain(bool succeeded)
{
    // beforePhase saves only what earlier phases produced, so the last phase's result needs this
    // save.
    if (succeeded)
        autosave(true);
    // Cleared before the wizard moves on, so that the page can be entered and run again.
    mRunning = false;
    mRunButton->setEnabled(true);
    if (QWizard* owner = wizard())
        owner->next();
}
