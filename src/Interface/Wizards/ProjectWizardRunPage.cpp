#include "Interface/Wizards/ProjectWizardRunPage.h"

#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextStream>
#include <QVBoxLayout>

#include "Interface/ProjectSetup/Calibration/BAParametersWidget.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "InterfaceCore/BramorDriverQt.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "InterfaceCore/MiravelDriverQt.h"
#include "InterfaceCore/PoissonDriverQt.h"
#include "InterfaceCore/TexturedMeshDriverQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Output/WktParser.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceView.h"

namespace {

QString runSettingText(const SettingsQt& settings, const char* category, const char* key)
{
    return settings.contains(category, key) ? QString::fromStdString(settings.getString(category, key)) : QString();
}

int runSettingInt(const SettingsQt& settings, const char* category, const char* key)
{
    return settings.contains(category, key) ? settings.getInt(category, key) : 0;
}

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
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mRunButton);
    layout->addWidget(group);

    connect(mRunButton, &QPushButton::clicked, this, &ProjectWizardRunPage::onRunButtonClicked);
}

ProjectWizardRunPage::~ProjectWizardRunPage()
{
    // A phase that still runs is aborted; its end reaches nobody.
    for (EngineDriverQt* driver : std::initializer_list<EngineDriverQt*>{mMiravel.get(), mBramor.get(),
                                                                          mPoisson.get(), mTexturing.get()})
        if (driver)
            disconnect(driver, nullptr, this, nullptr);
    mTexturing.reset();
    mPoisson.reset();
    mBramor.reset();
    mMiravel.reset();
    if (mRunning)
        mDocument->context().viewport().startRendering();
}

ProjectWizard* ProjectWizardRunPage::projectWizard() const
{
    auto* owner = dynamic_cast<ProjectWizard*>(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

void ProjectWizardRunPage::refreshRunSettings()
{
    // A fresh in-memory store: the embedded defaults, then every value of
    // the application's store.
    mRunSettings = std::make_unique<SettingsQt>(false, true);
    if (const auto* application = mOwner->applicationStore())
        mRunSettings->copyCategory(*application, QString());
}

std::vector<DozuViD::CameraConstraint> ProjectWizardRunPage::gpsCameraConstraints(const std::list<CameraPtr>& cameras)
{
    std::vector<DozuViD::CameraConstraint> kept;
    for (const CameraPtr& camera : cameras) {
        if (!camera || !hasGpsPosition(camera.get()))
            continue;
        const Eigen::Vector3d p = readGpsPosition(camera.get());
        if (p.hasNaN() || std::abs(p(0)) > 90.0 || std::abs(p(1)) > 180.0)
            continue;
        kept.push_back(DozuViD::CameraConstraint{camera, p(0), p(1), p(2)});
    }
    if (kept.empty() || kept.size() != cameras.size())
        return {};
    const double same = std::numeric_limits<double>::epsilon();
    bool differ = false;
    for (const DozuViD::CameraConstraint& c : kept)
        differ = differ || std::abs(c.x - kept.front().x) > same || std::abs(c.y - kept.front().y) > same;
    if (!differ)
        return {};
    const WktParser utm = findUtmProjection(kept.front().x, kept.front().y);
    if (!utm.isSupportedProjection())
        return {};
    // Latitude and longitude become easting and northing in place.
    for (DozuViD::CameraConstraint& c : kept)
        utm.geographicToProjected(c.x, c.y);
    return kept;
}

std::vector<DozuViD::PointConstraint>
ProjectWizardRunPage::preparedPointConstraints(const std::vector<DozuViD::PointConstraint>& constraints,
                                               const BAParametersWidget* adjustment)
{
    std::vector<DozuViD::PointConstraint> prepared = constraints;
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
    if (application && application->getBool("Application", "AllowZuZToUseGPS") &&
        owner->cameraConstraints().size() < owner->cameras().size()) {
        const std::vector<DozuViD::CameraConstraint> gps = gpsCameraConstraints(owner->cameras());
        if (!gps.empty())
            owner->setCameraConstraints(gps);
    }
    mSummary->setPlainText(summaryText(*owner));
    mSummary->setFont(QFont("Courier New", 12));
}

QString ProjectWizardRunPage::summaryText(ProjectWizard& wizard) const
{
    const SettingsQt& s = *mRunSettings;
    QString text;
    QTextStream out(&text);
    out << tr("Sparse Reconstruction\n\n");
    out << tr("\tNumber of cameras: %1\n").arg(wizard.cameras().size());
    out << tr("\tPreset type: %1\n").arg(runSettingText(s, "Miravel", "PresetCategory"));
    out << tr("\tPreset name: %1\n").arg(runSettingText(s, "Miravel", "Preset"));
    if (wizard.knownCameraParameters())
        out << tr("\tFixed camera ppm loaded\n");
    if (!wizard.pointConstraints().empty()) {
        out << tr("\tControl points constraints:\n");
        for (const PointConstraint& p : wizard.pointConstraints()) {
            out << tr("\t\t%1 ( %2 %3 %4 )\n").arg(QString::fromStdString(p.name)).arg(p.x).arg(p.y).arg(p.z);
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
                       .arg(c.x)
                       .arg(c.y)
                       .arg(c.z);
        out << "\n";
    }
    for (const CameraPtr& camera : wizard.cameras())
        if (camera && camera->getMask().getWidth() != 0)
            out << tr("\tCamera %1 is masked\n").arg(QString::fromStdString(camera->getName()));
    out << "\n\n";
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
        out << tr("\tMax Texture size: %1\n").arg(size < 1 ? tr("Lossless") : QString::number(size));
        const double percent = s.contains("Texture", "ImageResolutionPercent")
                                   ? s.getDouble("Texture", "ImageResolutionPercent")
                                   : 0.0;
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
    mTexturing.reset();
    mPoisson.reset();
    mBramor.reset();
    mMiravel.reset();
    refreshRunSettings();

    const std::vector<CameraPtr> cameras(owner->cameras().begin(), owner->cameras().end());
    mMiravel = std::make_unique<MiravelDriverQt>(mDocument, cameras, mRunSettings.get());
    mMiravel->setKnownCameraParameters(owner->knownCameraParameters());

    // The constrained adjustment needs three control points and the
    // constraints page's panel; two or fewer never enable it.
    const BAParametersWidget* adjustment = owner->baParametersWidget();
    const bool constrained = owner->pointConstraints().size() >= 3 && adjustment;
    if (constrained)
        adjustment->writeSettings(*mRunSettings);
    mRunSettings->setValue("Miravel", "ConstrainedBAEnabled", constrained);
    mMiravel->setPointConstraints(preparedPointConstraints(owner->pointConstraints(), adjustment));
    mMiravel->setCameraConstraints(owner->cameraConstraints());
    mMiravel->setProjectionMethod(owner->projectionMethod());
    startDriver(*mMiravel, &ProjectWizardRunPage::onMiravelFinished);
}

void ProjectWizardRunPage::startDriver(EngineDriverQt& driver, void (ProjectWizardRunPage::*slot)())
{
    connect(&driver, &EngineDriverQt::finished, this, slot);
    // The engine's OpenMP regions keep to the program's thread budget.
    connect(
        &driver, &EngineDriverQt::started, &driver, [] { VeskCore::Threads::applyToThisThread(); },
        Qt::DirectConnection);
    mDocument->context().viewport().stopRendering();
    driver.start(QThread::InheritPriority);
}

void ProjectWizardRunPage::showNewResults()
{
    // The additions reach the view and the panels before anything else runs.
    QCoreApplication::processEvents();
    mDocument->context().viewport().showBestAvailableObjects(false);
}

void ProjectWizardRunPage::autosave(bool onSeparateThread)
{
    if (mAutosave) {
        mAutosave(onSeparateThread);
        return;
    }
    mOwner->services().autosave(onSeparateThread);
}

void ProjectWizardRunPage::onMiravelFinished()
{
    if (mMiravel)
        disconnect(mMiravel.get(), &EngineDriverQt::finished, this, &ProjectWizardRunPage::onMiravelFinished);
    ProjectWizard* owner = projectWizard();
    if (!owner)
        return;
    owner->setOrientationSucceeded(false);
    owner->setLastRunSummary(mMiravel ? mMiravel->summary() : VeskCore::RunSummary());
    owner->setSkippedPhotos(mMiravel ? mMiravel->skippedPhotos() : std::vector<std::string>());
    const bool succeeded = mMiravel && mMiravel->succeeded();
    if (succeeded) {
        owner->setOrientedCameras(mMiravel->orientedCameras());
        owner->setSparsePointCloud(mMiravel->pointCloud());
        owner->setOrientationSucceeded(true);
        // The driver's results are in the document once its run has handed
        // them over; this adds whatever has not been added yet.
        VeskCore::ProgressBar& bar = mDocument->context().progress();
        bar.start("Adding Cameras and Points to Workspace", false, false);
        bar.resetTicks(0, "Adding Cameras and Points to Workspace");
        mMiravel->addResultsToWorkspace();
        bar.finish();
        mMiravel.reset();
        mDocument->context().viewport().resetView();
        showNewResults();
    }
    endPhase(succeeded, owner->computeDense(), &ProjectWizardRunPage::startDense);
}

void ProjectWizardRunPage::startDense()
{
    mBramor = std::make_unique<BramorDriverQt>(mDocument, mOwner->orientedCameras(),
                                               mOwner->sparsePointCloud(), mRunSettings.get());
    startDriver(*mBramor, &ProjectWizardRunPage::onBramorFinished);
}

void ProjectWizardRunPage::onBramorFinished()
{
    if (mBramor)
        disconnect(mBramor.get(), &EngineDriverQt::finished, this, &ProjectWizardRunPage::onBramorFinished);
    ProjectWizard* owner = projectWizard();
    if (!owner)
        return;
    owner->setDenseSucceeded(false);
    owner->setLastRunSummary(mBramor ? mBramor->summary() : VeskCore::RunSummary());
    const bool succeeded = mBramor && mBramor->succeeded();
    if (succeeded) {
        owner->setDensePointCloud(mBramor->stereoPointCloud());
        owner->setDenseSucceeded(true);
        mBramor.reset();
        showNewResults();
    }
    endPhase(succeeded, owner->computeMesh(), &ProjectWizardRunPage::startMesh);
}

void ProjectWizardRunPage::startMesh()
{
    // The project's elements that hold the wizard's clouds (null when none
    // does: the driver then reports that it has nothing to mesh).
    const WorkspaceDocument& document = *mDocument;
    WorkspacePointCloudPtr sparse;
    for (const WorkspacePointCloudPtr& element : document.pointClouds())
        if (element->getPointCloud().get() == mOwner->sparsePointCloud().get()) {
            sparse = element;
            break;
        }
    WorkspaceStereoPointCloudPtr dense;
    for (const WorkspaceStereoPointCloudPtr& element : document.getStereoPointClouds(true))
        if (element->getStereoPointCloud().get() == mOwner->densePointCloud().get()) {
            dense = element;
            break;
        }
    mPoisson = std::make_unique<PoissonDriverQt>(mDocument, sparse, dense, mRunSettings.get());
    startDriver(*mPoisson, &ProjectWizardRunPage::onPoissonFinished);
}

void ProjectWizardRunPage::onPoissonFinished()
{
    if (mPoisson)
        disconnect(mPoisson.get(), &EngineDriverQt::finished, this, &ProjectWizardRunPage::onPoissonFinished);
    ProjectWizard* owner = projectWizard();
    if (!owner)
        return;
    owner->setMeshSucceeded(false);
    owner->setLastRunSummary(mPoisson ? mPoisson->summary() : VeskCore::RunSummary());
    const bool succeeded = mPoisson && mPoisson->succeeded();
    if (succeeded) {
        owner->setMesh(mPoisson->mesh());
        owner->setMeshSucceeded(true);
        mPoisson.reset();
        showNewResults();
    }
    endPhase(succeeded, owner->computeTexture(), &ProjectWizardRunPage::startTexturing);
}

void ProjectWizardRunPage::startTexturing()
{
    mTexturing = std::make_unique<TexturedMeshDriverQt>(mDocument, mOwner->orientedCameras(),
                                                        mOwner->mesh(), mRunSettings.get());
    startDriver(*mTexturing, &ProjectWizardRunPage::onTexturingFinished);
}

void ProjectWizardRunPage::onTexturingFinished()
{
    if (mTexturing)
        disconnect(mTexturing.get(), &EngineDriverQt::finished, this, &ProjectWizardRunPage::onTexturingFinished);
    ProjectWizard* owner = projectWizard();
    if (!owner)
        return;
    owner->setTexturingSucceeded(false);
    owner->setLastRunSummary(mTexturing ? mTexturing->summary() : VeskCore::RunSummary());
    const bool succeeded = mTexturing && mTexturing->succeeded();
    if (succeeded) {
        owner->setTexturedMesh(mTexturing->texturedMesh());
        owner->setTexturingSucceeded(true);
        mTexturing.reset();
        showNewResults();
    }
    endPhase(succeeded, false, nullptr);
}

void ProjectWizardRunPage::endPhase(bool succeeded, bool wantNext, void (ProjectWizardRunPage::*startNext)())
{
    mDocument->context().viewport().startRendering();
    if (succeeded && wantNext && startNext) {
        autosave(false);
        (this->*startNext)();
        return;
    }
    endChain(succeeded);
}

void ProjectWizardRunPage::endChain(bool lastSucceeded)
{
    if (lastSucceeded)
        autosave(true);
    mRunning = false;
    mRunButton->setEnabled(true);
    if (QWizard* owner = wizard())
        owner->next();
}
