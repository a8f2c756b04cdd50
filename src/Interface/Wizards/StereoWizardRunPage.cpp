#include "Interface/Wizards/StereoWizardRunPage.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

#include "Interface/Common/InsufficientResourcesWidget.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/StereoWizard.h"
#include "InterfaceCore/BramorDriverQt.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

StereoWizardRunPage::StereoWizardRunPage(StereoWizard* wizard, const InterfaceServices& services) : PhaseRunPage(wizard, services)
{
    setObjectName("StereoWizardRunPage");
    setStyledTitle(tr("Start Densification"));
    setStyledSubTitle(tr("Press the \"Run\" Button to start the processing"));
    mMemoryWarning = new InsufficientResourcesWidget(nullptr);
    mMemoryWarning->setObjectName("MemoryWarning");
    pageLayout()->insertWidget(0, mMemoryWarning);
    mMemoryWarning->hide();
    connect(runButton(), &QPushButton::clicked, this, &StereoWizardRunPage::onRunButtonClicked);
}

StereoWizard* StereoWizardRunPage::stereoWizard() const
{
    auto* owner = dynamic_cast<StereoWizard*>(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

BramorDriverQt* StereoWizardRunPage::stereoDriver() const { return static_cast<BramorDriverQt*>(driver()); }

void StereoWizardRunPage::initializePage()
{
    StereoWizard* owner = stereoWizard();
    if (!owner)
        return;
    mSettings = owner->settings();

    QString text;
    QTextStream out(&text);
    out.setFieldWidth(0);
    out.setPadChar(' ');
    out << tr("Dense Reconstruction\n\n")
        << tr("\tPreset type: %1\n").arg(QString::fromStdString(mSettings.getString("Stereo", "PresetCategory")))
        << tr("\tPreset name: %1\n").arg(QString::fromStdString(mSettings.getString("Stereo", "Preset"))) << "\n\n";
    out.flush();
    setSummaryText(text);

    // A driver prepared on an earlier entry is discarded: the run uses the
    // settings as they are now.
    clearDriver();
    WorkspaceDocument& document = services().workspaceDocument();
    BramorDriverQt::CameraList cameras;
    cameras.reserve(static_cast<std::size_t>(getNumberOfCameras(document, false)));
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        cameras.push_back(camera->getCamera());

    if (document.getNumberOfPointClouds() > 0) {
        const WorkspacePointCloudPtr sparse = document.pointClouds().front();
        mSettings = owner->settings();
        auto driver = std::make_unique<BramorDriverQt>(&document, cameras, sparse->getPointCloud(), &mSettings);
        mMemoryWarning->setVisible(!driver->hasEnoughMemory());
        setDriver(std::move(driver));
    } else {
        mMemoryWarning->hide();
        VeskCore::logLine("Dense point cloud wizard: the project has no sparse point cloud, so the dense driver "
                          "cannot start.");
    }
}

int StereoWizardRunPage::nextId() const
{
    const StereoWizard* owner = stereoWizard();
    if (!owner)
        return -1;
    return owner->succeeded() ? owner->pageIds().result : owner->pageIds().error;
}

void StereoWizardRunPage::onRunButtonClicked()
{
    if (isRunning())
        return;
    if (!driver()) {
        services().showErrorMessageBox(tr("Computation failed to start: the project has no sparse point cloud."),
                                       services().window());
        return;
    }
    startDriver([this] { onStereoFinished(); });
}

void StereoWizardRunPage::onStereoFinished()
{
    StereoWizard* owner = stereoWizard();
    if (BramorDriverQt* done = stereoDriver()) {
        if (done->succeeded()) {
            if (owner)
                owner->setSucceeded(true);
            QCoreApplication::processEvents();
            const QVector<WorkspaceStereoPointCloudPtr> clouds = getStereoPointClouds(services().workspaceDocument(), true);
            if (!clouds.isEmpty())
                showOnly(WorkspaceObject(clouds.last()));
        } else if (owner) {
            owner->setSucceeded(false);
        }
    }
    endRun();
}
