/*
 * Shows what is about to be computed, then runs the texturing driver and passes its result to the
 * wizard. On entry the summary is built from the settings and the welcome page's selection. A
 * click on Run creates a driver from those same sources, and its completion callback sets the
 * wizard's succeeded flag, shows the new mesh and ends the run. The base page owns the driver and
 * the running state.
 */
#include "Interface/Wizards/TexturedMeshWizardRunPage.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTextStream>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/TexturedMeshWizard.h"
#include "Interface/Wizards/TexturedMeshWizardWelcomePage.h"
#include "InterfaceCore/TexturedMeshDriverQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

TexturedMeshWizardRunPage::TexturedMeshWizardRunPage(TexturedMeshWizard* wizard, const InterfaceServices& services)
    : PhaseRunPage(wizard, services)
{
    setObjectName("TexturedMeshWizardRunPage");
    setStyledTitle(tr("Textured Mesh generation wizard"));
    setStyledSubTitle(tr("Press the \"Run\" Button to start the processing"));
    connect(runButton(), &QPushButton::clicked, this, &TexturedMeshWizardRunPage::onRunButtonClicked);
}

TexturedMeshWizard* TexturedMeshWizardRunPage::texturedMeshWizard() const
{
    auto* owner = dynamic_cast<TexturedMeshWizard*>(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

TexturedMeshWizardWelcomePage* TexturedMeshWizardRunPage::welcomePage() const
{
    QWizard* host = wizard();
    return qobject_cast<TexturedMeshWizardWelcomePage*>(host ? host->page(TexturedMeshWizard::WelcomePage) : nullptr);
}

// The static cast relies on onRunButtonClicked being where this page sets its driver, with exactly
// this type. Setting another driver type here would make the cast invalid. A null driver stays
// null.
TexturedMeshDriverQt* TexturedMeshWizardRunPage::texturingDriver() const
{
    return static_cast<TexturedMeshDriverQt*>(driver());
}

void TexturedMeshWizardRunPage::initializePage()
{
    const SettingsQt* settings = applicationSettings();
    TexturedMeshWizardWelcomePage* welcome = welcomePage();
    if (!settings || !welcome)
        return;
    // Values below 1 mean no limit for the texture size and the vertex count, and the summary
    // prints them as words. The resolution is stored as a fraction, so 0.5 is printed as 50 %.
    const int textureSize = settings->getInt("Texture", "MaxTextureSize");
    const double resolution = settings->getDouble("Texture", "ImageResolutionPercent");
    const int vertices = settings->getInt("Texture", "MaxNumberOfVertices");
    const bool multiband = settings->getBool("Texture", "Multiband");
    const int camerasPerTriangle = settings->getInt("Texture", "MaxCamerasPerTriangle");
    QString meshName;
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = welcome->selectedMesh();
    // The welcome page returns the mesh itself and not its workspace element, so the name is found
    // by comparing pointers. With no mesh selected the name stays empty.
    for (const WorkspaceStereoMeshPtr& element : getStereoMeshes(services().workspaceDocument(), false))
        if (mesh && element->getStereoMesh().get() == mesh.get())
            meshName = QString::fromStdString(element->getName());

    QString text;
    QTextStream out(&text);
    out.setFieldWidth(0);
    out.setIntegerBase(10);
    out.setPadChar(' ');
    out << tr("Textured Mesh Generation\n\n") << tr("\tSelected mesh: %1\n").arg(meshName)
        << tr("\tTexture size: %1\n").arg(textureSize < 1 ? tr("Lossless") : QString::number(textureSize))
        << tr("\tImage Resolution percent: %1 % \n").arg(static_cast<int>(resolution * 100.0))
        << tr("\tMaximum number of vertices: %1\n").arg(vertices < 1 ? tr("Maximum") : QString::number(vertices))
        << tr("\tUse multiband method: %1\n").arg(multiband ? tr("yes") : tr("no"))
        << tr("\tMaximum cameras per triangle: %1\n").arg(camerasPerTriangle);
    const TexturedMeshWizardWelcomePage::CameraList cameras = welcome->selectedCameras();
    // Keeps the summary short: 19 cameras are listed by name, while 20 are given as a number.
    if (cameras.size() >= 20) {
        out << tr("\tNumber of selected cameras: %1\n").arg(cameras.size());
    } else {
        out << tr("\tSelected cameras:\n");
        for (const auto& camera : cameras)
            out << tr("\t\t%1\n").arg(QString::fromStdString(camera->getName()));
    }
    // The stream may still buffer text, so it is flushed before the string is read.
    out.flush();
    setSummaryText(text);
}

void TexturedMeshWizardRunPage::onRunButtonClicked()
{
    // A click during a run must not replace the driver that is working.
    if (isRunning())
        return;
    SettingsQt* settings = applicationSettings();
    TexturedMeshWizardWelcomePage* welcome = welcomePage();
    // Both are needed to build the driver; the message names the missing settings store first when
    // both are absent.
    if (!settings || !welcome) {
        VeskCore::logLine("Textured mesh wizard: no settings store or no welcome page, so texturing cannot start.");
        services().showErrorMessageBox(
            tr("Computation failed to start: %1.")
                .arg(!settings ? tr("the program has no settings store") : tr("the wizard has no welcome page")),
            services().window());
        return;
    }
    // The selection is read at the click, and the settings are passed as a pointer. The driver
    // must be set before startDriver, which takes only the completion callback.
    setDriver(std::make_unique<TexturedMeshDriverQt>(&services().workspaceDocument(), welcome->selectedCameras(),
                                                     welcome->selectedMesh(), settings));
    startDriver([this] { onComputationFinished(); });
}

// Runs when the driver ends, whatever the result. The flag has to be written before endRun, since
// the result page relies on it; a failed run clears a success left by an earlier one.
void TexturedMeshWizardRunPage::onComputationFinished()
{
    TexturedMeshWizard* owner = texturedMeshWizard();
    if (TexturedMeshDriverQt* done = texturingDriver()) {
        if (done->succeeded()) {
            if (owner)
                owner->setSucceeded(true);
            // Lets pending events be handled before the document's textured meshes are read.
            QCoreApplication::processEvents();
            const QVector<WorkspaceStereoTexturedMeshPtr> meshes =
                services().workspaceDocument().stereoTexturedMeshes();
            // The last element is taken as the mesh just added, so this depends on new meshes
            // being appended to the list.
            if (!meshes.isEmpty())
                showOnly(WorkspaceObject(meshes.last()));
        } else if (owner) {
            owner->setSucceeded(false);
        }
    }
    endRun();
}
