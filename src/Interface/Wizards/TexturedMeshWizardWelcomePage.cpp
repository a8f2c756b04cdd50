/*
 * Collects the two inputs of the texturing, a mesh and a list of cameras, which later pages read
 * through selectedMesh and selectedCameras. Entering the page selects the document's cameras and
 * the last mesh. The user can change the mesh in the box, and the cameras through a chooser
 * supplied from outside. Both changes emit completeChanged, so the wizard asks isComplete again
 * and updates its Next button. Leaving forward stores the mesh's vertex count.
 */
#include "Interface/Wizards/TexturedMeshWizardWelcomePage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoMesh.h"

TexturedMeshWizardWelcomePage::TexturedMeshWizardWelcomePage(QWizard* wizard, const InterfaceServices& services)
    : StyledWizardPage(wizard), mServices(services)
{
    setObjectName("TexturedMeshWizardWelcomePage");
    setStyledTitle(tr("Textured Mesh generation wizard"));
    setStyledSubTitle(tr("Texture generation process"));

    auto* introduction =
        new QLabel(tr("This wizard will guide you through the process of creating a Textured Mesh, starting from a "
                      "Mesh."),
                   this);
    introduction->setWordWrap(true);
    mMeshes = new QComboBox(this);
    mMeshes->setObjectName("Meshes");
    mSelectCameras = new QPushButton(tr("Select cameras to use"), this);
    mSelectCameras->setObjectName("SelectCameras");
    // Stays hidden until setCameraChooser supplies something for the button to call.
    mSelectCameras->hide();
    mSelectionLabel = new QLabel(this);
    mSelectionLabel->setObjectName("SelectionLabel");

    auto* meshRow = new QHBoxLayout;
    meshRow->addWidget(new QLabel(tr("Mesh to use:"), this));
    meshRow->addWidget(mMeshes);
    auto* cameraRow = new QHBoxLayout;
    cameraRow->addWidget(mSelectCameras);
    cameraRow->addWidget(mSelectionLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(introduction);
    layout->addLayout(meshRow);
    layout->addLayout(cameraRow);

    connect(mSelectCameras, &QPushButton::clicked, this, &TexturedMeshWizardWelcomePage::onSelectCamerasButtonClicked);
    connect(mMeshes, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TexturedMeshWizardWelcomePage::completeChanged);
}

// An empty chooser hides the button again, leaving the selection made on entry in force.
void TexturedMeshWizardWelcomePage::setCameraChooser(CameraChooser chooser)
{
    mChooser = std::move(chooser);
    mSelectCameras->setVisible(static_cast<bool>(mChooser));
}

// Runs when the page is entered going forward or after a restart, not on Back, so the user's
// choices survive a return from a later page.
void TexturedMeshWizardWelcomePage::initializePage()
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    // The caller must not open the wizard on a document without a suitable mesh.
    VESK_ASSERT(getNumberOfStereoMeshes(document, true) > 0, "No Meshes");
    CameraList cameras;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        cameras.push_back(camera->getCamera());
    setSelectedCameras(cameras);

    mMeshes->clear();
    // Items are added in the order of getStereoMeshes with the same flag, because selectedMesh
    // uses the box's index in that list. Meshes with equal names therefore stay distinct.
    for (const WorkspaceStereoMeshPtr& mesh : getStereoMeshes(document, false))
        mMeshes->addItem(QString::fromStdString(mesh->getName()));
    mMeshes->setMinimumWidth(200);
    // The first added item is selected automatically, so with a single mesh choosing index 0 would
    // change nothing. Going through -1 makes the next line a real change that emits the signal.
    // With three meshes, index 2 is chosen.
    mMeshes->setCurrentIndex(-1);
    mMeshes->setCurrentIndex(getNumberOfStereoMeshes(document, false) - 1);
}

VeskCore::Pointer0<VeskBramor::StereoMesh> TexturedMeshWizardWelcomePage::selectedMesh() const
{
    const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(mServices.workspaceDocument(), false);
    const int index = mMeshes->currentIndex();
    // The list is fetched anew at each call while the box keeps its items, so the index is checked
    // against the present size. An empty pointer means no selection.
    if (index < 0 || index >= meshes.size())
        return {};
    return meshes[index]->getStereoMesh();
}

void TexturedMeshWizardWelcomePage::setSelectedCameras(const CameraList& cameras)
{
    mSelectedCameras = cameras;
    const int count = static_cast<int>(cameras.size());
    // With 10 cameras in the document, choosing 3 shows "3 cameras selected" and choosing 10 shows
    // the text for all of them.
    if (cameras.empty() || count == getNumberOfCameras(mServices.workspaceDocument(), false))
        mSelectionLabel->setText(tr("All cameras Selected"));
    else
        mSelectionLabel->setText(tr("%1 %2 selected").arg(count).arg(count < 2 ? tr("camera") : tr("cameras")));
    // Emitted even when the list is the same as before; the wizard then merely asks isComplete
    // again.
    emit completeChanged();
}

bool TexturedMeshWizardWelcomePage::isComplete() const
{
    return !mSelectedCameras.empty() && selectedMesh();
}

void TexturedMeshWizardWelcomePage::onSelectCamerasButtonClicked()
{
    if (!mChooser)
        return;
    // The chooser fills a separate list, so a cancelled choice cannot disturb the current
    // selection.
    CameraList chosen;
    if (mChooser(mSelectedCameras, chosen))
        setSelectedCameras(chosen);
}

bool TexturedMeshWizardWelcomePage::validatePage()
{
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = selectedMesh();
    if (!mesh)
        return false;
    // The vertex limit starts at the chosen mesh's full count, replacing one left from another
    // mesh. The settings page can then lower it. Without a store this step is skipped and the page
    // still lets the user go on.
    if (VeskCore::Settings* settings = mServices.settings())
        settings->setValue("Texture", "MaxNumberOfVertices", static_cast<int>(mesh->getNumVertices()));
    return true;
}
