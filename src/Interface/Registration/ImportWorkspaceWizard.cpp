/*
 * Holds the second project while the wizard is open and merges it into the document. setLoader()
 * takes the loader and its stream, loadedSerializer() lends the project out, and runMerge()
 * computes a summary in a job, turns it into a command and closes the wizard. Closing, replacing
 * and destroying all go through releaseLoaded(), so borrowed pointers must not be used after any
 * of them. The constructor also fills separate merge settings, so that the cloud's values are not
 * written into the application's own.
 */
#include "Interface/Registration/ImportWorkspaceWizard.h"

#include <QCloseEvent>

#include "Interface/Common/JobRunner.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Registration/ImportWorkspaceWizardAlignPage.h"
#include "Interface/Registration/ImportWorkspaceWizardLoadPage.h"
#include "Interface/Registration/ImportWorkspaceWizardNearbyCamerasPage.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"

ImportWorkspaceWizard::ImportWorkspaceWizard(const InterfaceServices& services, QWidget* parent)
    : ImportWorkspaceWizard(services, QString(), parent)
{
}

ImportWorkspaceWizard::ImportWorkspaceWizard(const InterfaceServices& services, const QString& path, QWidget* parent)
    : QWizard(parent), mServices(services), mMergeSettings(new SettingsQt(false, true))
{
    setWindowTitle(tr("Import Workspace"));
    setObjectName("ImportWorkspaceWizard");
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, false);
    setOption(QWizard::NoCancelButtonOnLastPage, false);
    setTitleFormat(Qt::AutoText);
    setSubTitleFormat(Qt::AutoText);
    // One page class serves two routes: true builds the page for control points, false the direct
    // one.
    setPage(LoadPageId, new ImportWorkspaceWizardLoadPage(path, this));
    setPage(ControlPointsPageId, new ImportWorkspaceWizardAlignPage(true, this));
    setPage(NearbyCamerasPageId, new ImportWorkspaceWizardNearbyCamerasPage(this));
    setPage(DirectPageId, new ImportWorkspaceWizardAlignPage(false, this));
    setButtonLayout({QWizard::BackButton, QWizard::Stretch, QWizard::NextButton, QWizard::CancelButton,
                     QWizard::FinishButton});

    // The merger's settings: the application's, with the engine settings
    // the open project's sparse cloud was made with.
    const auto* application = dynamic_cast<const SettingsQt*>(services.context().settings());
    // The application's values go in first, so the cloud's engine settings below can overwrite
    // them.
    if (application)
        mMergeSettings->copyValuesFrom(*application, QString());
    const WorkspaceDocument& document = services.workspaceDocument();
    // Only the first cloud is consulted, and only with application settings at hand, since its
    // keys are checked against them.
    if (application && document.getNumberOfPointClouds() > 0 && document.pointClouds().front()) {
        for (const auto& pair : document.pointClouds().front()->engineSettings()) {
            // A key is taken from the cloud only if the application knows it and does not hide it;
            // otherwise the value copied above stays.
            if (!application->contains("Miravel", pair.first) ||
                application->isHidden("Miravel", QString::fromStdString(pair.first)))
                continue;
            mMergeSettings->setValue("Miravel", pair.first, pair.second);
        }
    }
}

ImportWorkspaceWizard::~ImportWorkspaceWizard() { releaseLoaded(); }

WorkspaceSerializer* ImportWorkspaceWizard::loadedSerializer() const
{
    return mLoader ? mLoader->serializer() : nullptr;
}

void ImportWorkspaceWizard::setLoader(std::shared_ptr<WorkspaceAsyncLoader> loader,
                                      std::unique_ptr<std::ifstream> stream)
{
    // The old project goes before the members are replaced, because releaseLoaded() finds its
    // clouds through mLoader.
    releaseLoaded();
    mLoader = std::move(loader);
    mStream = std::move(stream);
}

void ImportWorkspaceWizard::releaseLoaded()
{
    // Points of the loaded sparse clouds forget their cameras first: the two
    // are released in no particular order.
    if (WorkspaceSerializer* loaded = loadedSerializer())
        for (const WorkspacePointCloudPtr& cloud : loaded->pointClouds())
            if (cloud && cloud->getPointCloud())
                for (DozuViD::Point* p : cloud->getPointCloud()->getPoints())
                    if (p)
                        p->getCameras().clear();
    // loadedSerializer() is null after these resets, so a second call, as from closeEvent() and
    // then the destructor, finds nothing to do.
    mStream.reset();
    mLoader.reset();
}

void ImportWorkspaceWizard::closeEvent(QCloseEvent* event)
{
    releaseLoaded();
    QWizard::closeEvent(event);
}

bool ImportWorkspaceWizard::runMerge(const WorkspaceMerge::Options& options, const QString& progressTitle,
                                     const QString& success, bool infoBox)
{
    WorkspaceSerializer* loaded = loadedSerializer();
    WorkspaceDocument& document = this->document();
    WorkspaceMerge::Summary summary;
    if (loaded) {
        // The job captures bare pointers, so both projects must stay alive until wait() returns.
        // It gets the open one as const; the document changes only afterwards, through the
        // command.
        const WorkspaceDocument* open = &document;
        const QByteArray title = progressTitle.toUtf8();
        auto computed = JobRunner(mServices, progressTitle)
                            .withStages()
                            .wait([open, loaded, options, title](VeskCore::JobControl& control) {
                                WorkspaceMerge::Options run = options;
                                run.progress = &control.progress();
                                run.progress->resetGlobalTicks(0, title.constData());
                                return WorkspaceMerge::compute(*open, *loaded, run);
                            });
        // Without a value the worker threw: the message becomes the route's failure text, a line
        // break and the exception's text.
        if (computed.value)
            summary = std::move(*computed.value);
        else
            summary.message =
                WorkspaceMerge::failureMessage(options.route) + "\n" + QString::fromStdString(computed.error());
    }
    if (summary.merged) {
        document.pushCommand(WorkspaceMerge::makeCommand(document, *loaded, summary));
        document.context().viewport().showBestAvailableObjects(true);
        document.context().viewport().resetView();
        // Set before accept(), as in the other branch before reject(), so slots run by these calls
        // can already read lastMessage().
        mLastMessage = success;
        accept();
    } else {
        // Also what the worker threw: the summary then has no message.
        mLastMessage = summary.message.isEmpty() ? WorkspaceMerge::failureMessage(options.route) : summary.message;
        reject();
    }
    // Closing releases the loaded project, so loaded must not be used below this line; the command
    // was built from it above.
    close();
    // The information box takes both a success and infoBox; a success with infoBox false uses the
    // warning box, as a failure does.
    if (summary.merged && infoBox)
        mServices.showInfoMessageBox(mLastMessage);
    else
        mServices.showWarningMessageBox(mLastMessage);
    return summary.merged;
}
