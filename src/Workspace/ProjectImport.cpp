/*
 * Replaces the open project with results read elsewhere, along two paths. The folder import runs a
 * reader as a job, levels the cameras if there is a cloud and adds the elements itself. The three
 * file imports hand a read function to importContainer, which runs it as a job, then checks the
 * photographs and adds the elements on the calling thread. On both paths the document is emptied
 * first, so a failed import does not bring the former project back.
 */
#include "Workspace/ProjectImport.h"

#include <memory>

#include <Eigen/Core>

#include "DozuViD/MirvoContainer.h"
#include "VeskBramor/BramorContainer.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskIO/PszImporter.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/MiravelImport.h"
#include "Workspace/SceneLevelling.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceImporter.h"
#include "Workspace/WorkspaceView.h"

ProjectImport::ProjectImport(WorkspaceDocument& document) : mDocument(document) {}

ProjectImport::~ProjectImport() = default;

void ProjectImport::fromMiravel(QString dirPath)
{
    mDocument.cleanup();
    MiravelImport record(dirPath, mDocument.context());
    // record is captured by reference and used again below, so the job has to be over when
    // waitForJob returns.
    const VeskCore::JobResult<void> read = waitForJob([&record] { record.run(); });
    if (!read.succeeded())
        mDocument.context().prompts().showError(
            QString::fromStdString("Unable to import the project: " + read.error()));
    else if (record.succeeded()) {
        // Levelling needs the cloud and comes before the elements are added; without a cloud the
        // cameras go in as they were read.
        const WorkspacePointCloudPtr cloud = record.pointClouds().isEmpty() ? nullptr : record.pointClouds().front();
        if (cloud)
            autoAlignCameras(record.cameras(), cloud, Eigen::Vector3d(0, 1, 0), true, true, &mDocument);
        for (const WorkspaceCameraPtr& camera : record.cameras())
            mDocument.addElement(WorkspaceObject(camera));
        for (const WorkspacePointCloudPtr& c : record.pointClouds())
            mDocument.addElement(WorkspaceObject(c));
    }
    mDocument.context().viewport().showBestAvailableObjects(false);
    // Last, so the steps above do not leave the new project marked as modified.
    mDocument.setChanged(false);
}

void ProjectImport::importContainer(const std::function<bool(WorkspaceImporter&)>& read, bool quiet)
{
    mDocument.cleanup();
    WorkspaceImporter importer(&mDocument);
    ApplicationContext& context = mDocument.context();
    VeskCore::ProgressBar* progress = &context.progress();
    // The application's progress dialog is a QObject with an aborted()
    // signal; connected for the length of this call.
    QMetaObject::Connection abortLink;
    // A progress display that is no QObject, or has no such signal, is left unconnected. The
    // connection is direct so that abort() runs at once in the emitting thread instead of waiting
    // in this object's event queue.
    if (auto* dialog = dynamic_cast<QObject*>(progress))
        if (dialog->metaObject()->indexOfSignal("aborted()") >= 0)
            abortLink = connect(dialog, SIGNAL(aborted()), this, SLOT(abort()), Qt::DirectConnection);
    mImporter = &importer;
    // importer lives on this stack, so the guard drops the link and the pointer on every way out.
    // Declared after importer, it is destroyed first, and mImporter is null again before the
    // importer goes.
    struct Unlink {
        ProjectImport* import;
        QMetaObject::Connection& link;
        ~Unlink()
        {
            QObject::disconnect(link);
            import->mImporter = nullptr;
        }
    } unlink{this, abortLink};
    bool result = false;
    const VeskCore::JobResult<void> readFile = waitForJob([&] {
        progress->start("Importing file...", false, false);
        progress->resetTicks(0, "Reading file...");
        result = read(importer);
    });
    if (result && importer.relocateImages()) {
        progress->start("Importing file...", false, false);
        progress->resetTicks(0, "Importing...");
        const bool imported = importer.importIntoWorkspace();
        // quiet silences only a failure to add the elements; a failed read or relocation still
        // shows its message below.
        if (quiet) {
            if (imported)
                context.viewport().showBestAvailableObjects(false);
            progress->finish();
            return;
        }
        progress->finish();
        context.viewport().showBestAvailableObjects(false);
        if (!imported)
            context.prompts().showError("Import failed");
        return;
    }
    progress->finish();
    context.prompts().showError(readFile.succeeded() ? QString("Import failed")
                                                     : QString::fromStdString("Import failed: " + readFile.error()));
}

void ProjectImport::abort()
{
    // The pointer is null outside a container import, and an abort then does nothing.
    if (mImporter)
        mImporter->abort();
}

void ProjectImport::fromQVK(QString dirPath)
{
    importContainer([&dirPath](WorkspaceImporter& importer) { return importer.open(dirPath, nullptr); }, false);
}

void ProjectImport::fromPSZ(QString dirPath)
{
    const std::shared_ptr<VeskCore::SettingsXml> settings = std::make_shared<VeskCore::SettingsXml>();
    BramorEngine::setDefaultDenseSettings(settings.get());
    VeskCore::Pointer0<VeskBramor::BramorContainer> container(new VeskBramor::BramorContainer(nullptr));
    std::string folder = mDocument.context().tempPath();
    // Drops trailing slashes but keeps a lone root: /tmp/a// becomes /tmp/a, and / stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The lambda fills container and uses folder and settings by reference, which holds because
    // these locals outlive the importContainer call.
    importContainer(
        [&](WorkspaceImporter& importer) {
            PszReader reader;
            if (!reader.read(folder, toEnginePath(dirPath), settings.get()))
                return false;
            for (const auto& camera : reader.getCameras())
                container->addCamera(camera, false);
            if (reader.getPointCloud())
                container->addPointCloud(reader.getPointCloud());
            if (reader.getDensePointCloud())
                container->addStereoPointCloud(reader.getDensePointCloud());
            if (const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = reader.getMesh()) {
                mesh->postLink();
                container->addMesh(mesh);
            }
            return importer.open(dirPath, container.get());
        },
        false);
}

void ProjectImport::fromMirvoQVK(QString dirPath)
{
    VeskCore::Pointer0<VeskBramor::BramorContainer> container(new VeskBramor::BramorContainer(nullptr));
    importContainer(
        [&](WorkspaceImporter& importer) {
            VeskCore::InStream in(toEnginePath(dirPath));
            if (!in.loadFromFile("Pelvar_0430", 1))
                return false;
            // Every loaded object is held (and released) here; anything but
            // an orientation container is refused.
            const std::vector<VeskCore::Pointer0<VeskCore::Object>> loaded = in.takeObjects();
            // The empty list is tested first because front() needs an element. mirvo points into
            // loaded without owning anything, so it is used only while loaded lives.
            auto* mirvo = loaded.empty() ? nullptr : dynamic_cast<DozuViD::MirvoContainer*>(loaded.front().get());
            if (!mirvo)
                return false;
            for (const auto& camera : mirvo->getCameras())
                container->addCamera(camera, false);
            for (const auto& cloud : mirvo->getPointClouds())
                container->addSparsePointCloud(cloud);
            return importer.open(dirPath, container.get());
        },
        true);
}

