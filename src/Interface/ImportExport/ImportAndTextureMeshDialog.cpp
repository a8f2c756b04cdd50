/*
 * Shows a form that reads one mesh file into a held reader and, on Ok, generates a texture for it
 * in a job and adds the result to the workspace by a command. The option widgets write their
 * values to the "Texture" settings as they change, and the job is handed those settings rather
 * than widget values, so the settings tie the form to the generator. Importing a file unlocks the
 * options and Ok; accepting then copies the geometry out of the reader. The camera list starts
 * with what the document returns and is replaced by an accepted camera selection.
 */
#include "Interface/ImportExport/ImportAndTextureMeshDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "Commands/AddStereoTexturedMeshCommand.h"
#include "DozuViD/Camera.h"
#include "Interface/ImportExport/ExportJobRunner.h"
#include "Interface/PhotoViews/CameraSelectionDialog.h"
#include "InterfaceCore/Export/ExportSummary.h"
#include "InterfaceCore/StartFolder.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace {

// Upper bound of both the spin box and the clamp on the stored size. The two must agree: a spin
// box with a lower maximum would silently show another size than the one written back to the
// settings.
constexpr int kMaxTextureSize = 32384;

// Unwraps the workspace cameras to the engine cameras that the mesh classes take. Used twice: at
// construction for the default texturing set, and at accept for the full camera list of the mesh.
std::vector<VeskCore::Pointer0<DozuViD::Camera>> orientedCameras(const WorkspaceDocument& document)
{
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> out;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        out.push_back(camera->getCamera());
    return out;
}

} // namespace

// The camera list is filled in the initialiser list, so the label text "All cameras Selected" is
// true from the start. Widgets are built first, then loaded from the settings, then connected;
// connecting earlier would send each initial value through the slots and back into the settings.
ImportAndTextureMeshDialog::ImportAndTextureMeshDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent ? parent : services.window()), mServices(services),
      mCameras(orientedCameras(services.workspaceDocument()))
{
    setObjectName("ImportAndTextureMeshDialog");
    setWindowTitle(tr("Import a Mesh with known UV map"));
    auto* frame = new QFrame(this);
    auto* column = new QVBoxLayout(frame);
    column->addWidget(new QLabel(tr("This dialog allows you to import an external mesh with known uv map into the "
                                    "current workspace and apply a texture on it.\nPlease note that the mesh has to "
                                    "be in the same coordinate system of the workspace."),
                                 frame));
    mSelectFile = new QPushButton(tr("Select mesh file"), frame);
    mSelectFile->setObjectName("SelectMeshFile");
    column->addWidget(mSelectFile);
    mOptions = new QGroupBox(tr("Texture Options"), frame);
    mOptions->setObjectName("TextureOptions");
    // Stays disabled until onImportFromFilePressed() has read a mesh.
    mOptions->setEnabled(false);
    auto* grid = new QGridLayout(mOptions);
    mTextureSize = new QSpinBox(mOptions);
    mTextureSize->setObjectName("TextureSize");
    mTextureSize->setRange(256, kMaxTextureSize);
    mTextureSize->setSingleStep(100);
    grid->addWidget(new QLabel(tr("Texture image size: "), mOptions), 0, 0);
    grid->addWidget(mTextureSize, 0, 1);
    mResolution = new QSlider(Qt::Horizontal, mOptions);
    mResolution->setObjectName("ImageResolution");
    mResolution->setRange(1, 100);
    mResolutionLabel = new QLabel(mOptions);
    auto* resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(mResolution);
    resolutionRow->addWidget(mResolutionLabel);
    grid->addWidget(new QLabel(tr("Image Resolution: "), mOptions), 1, 0);
    grid->addLayout(resolutionRow, 1, 1);
    mCamerasPerTriangle = new QSpinBox(mOptions);
    mCamerasPerTriangle->setObjectName("MaxCamerasPerTriangle");
    mCamerasPerTriangle->setRange(1, 100);
    grid->addWidget(new QLabel(tr("Max. Cameras Per Triangle: "), mOptions), 2, 0);
    grid->addWidget(mCamerasPerTriangle, 2, 1);
    mBlending = new QComboBox(mOptions);
    mBlending->setObjectName("BlendingMethod");
    // The order of the items matters: this constructor and onTextureGenerationMethodChanged() go
    // by the index, 0 for Multiband, and not by the item data.
    mBlending->addItem(tr("Multiband"), 0);
    mBlending->addItem(tr("Mean"), 1);
    grid->addWidget(new QLabel(tr("Blending Method: "), mOptions), 3, 0);
    grid->addWidget(mBlending, 3, 1);
    mColorBalance = new QCheckBox(tr("Use Color Balance"), mOptions);
    mColorBalance->setObjectName("ColorBalance");
    grid->addWidget(mColorBalance, 4, 0, 1, 2);
    auto* selectCameras = new QPushButton(tr("Select Cameras to use"), mOptions);
    selectCameras->setObjectName("SelectCameras");
    mCamerasLabel = new QLabel(tr("All cameras Selected"), mOptions);
    mCamerasLabel->setObjectName("CamerasLabel");
    grid->addWidget(selectCameras, 5, 0);
    grid->addWidget(mCamerasLabel, 5, 1);
    column->addWidget(mOptions);
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, frame);
    mButtons->button(QDialogButtonBox::Ok)->setText(tr("Import in workspace"));
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(false);
    column->addWidget(mButtons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    // Ties the dialog to the size its layout asks for, so it follows when the file button's text
    // grows by the mesh name.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Initial values, before the connections: only the clamped sizes are stored.
    VeskCore::Settings* settings = services.context().settings();
    // Reads one "Texture" value with the getter that fits the type of the fallback. The literal
    // passed therefore matters: 0.5 reads a double, 1 an int and true a bool, so writing 1 for 1.0
    // would switch the getter.
    auto stored = [settings](const char* key, auto fallback) {
        using T = decltype(fallback);
        // Without settings, or without the key, the fallback is returned and nothing is written
        // here.
        if (!settings || !settings->contains("Texture", key))
            return fallback;
        if constexpr (std::is_same_v<T, int>)
            return settings->getInt("Texture", key);
        else if constexpr (std::is_same_v<T, double>)
            return settings->getDouble("Texture", key);
        else
            return settings->getBool("Texture", key);
    };
    int size = stored("MaxTextureSize", 8192);
    // A stored 0 becomes 4096, not the 8192 used for a missing key. Without this step the clamp
    // below would turn 0 into 256.
    if (size == 0)
        setTextureSetting("MaxTextureSize", size = 4096);
    // Brings the stored size into the spin box's range: 100 becomes 256 and 50000 becomes 32384.
    size = std::clamp(size, 256, kMaxTextureSize);
    // Written back even when nothing changed or the key was missing, so that the generator's
    // settings hold the size the form shows.
    setTextureSetting("MaxTextureSize", size);
    mTextureSize->setValue(size);
    // The fraction becomes a whole percent. Adding 0.5 rounds to the nearest, since int() cuts
    // off: 0.29 * 100 is slightly below 29 in floating point and would give 28. The clamp lifts a
    // stored 0 to the slider's minimum of 1.
    const int percent = std::clamp(int(stored("ImageResolutionPercent", 0.5) * 100 + 0.5), 1, 100);
    mResolution->setValue(percent);
    mResolutionLabel->setText(QStringLiteral("%1 %").arg(percent));
    const int perTriangle = std::clamp(stored("MaxCamerasPerTriangle", 1), 1, 100);
    setTextureSetting("MaxCamerasPerTriangle", perTriangle);
    mCamerasPerTriangle->setValue(perTriangle);
    mBlending->setCurrentIndex(stored("Multiband", true) ? 0 : 1);
    // The same rule as in onTextureMaxCamerasPerTriangleChanged(), which is not connected yet:
    // with one camera per triangle there is nothing to blend.
    mBlending->setEnabled(perTriangle > 1);
    mColorBalance->setChecked(stored("ColorBalance", true));

    // Ok is wired to the slot and not to accept(), because the job has to run before the dialog
    // closes; the slot calls accept() itself at its end.
    connect(mButtons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &ImportAndTextureMeshDialog::onAcceptButton);
    connect(mButtons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(mSelectFile, &QPushButton::pressed, this, &ImportAndTextureMeshDialog::onImportFromFilePressed);
    connect(mTextureSize, qOverload<int>(&QSpinBox::valueChanged), this,
            &ImportAndTextureMeshDialog::onTextureSizeChanged);
    connect(mResolution, &QSlider::valueChanged, this, &ImportAndTextureMeshDialog::onTextureImageResolutionChanged);
    connect(mCamerasPerTriangle, qOverload<int>(&QSpinBox::valueChanged), this,
            &ImportAndTextureMeshDialog::onTextureMaxCamerasPerTriangleChanged);
    connect(mBlending, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ImportAndTextureMeshDialog::onTextureGenerationMethodChanged);
    connect(selectCameras, &QPushButton::clicked, this, &ImportAndTextureMeshDialog::onTextureSelectCamerasPressed);
    connect(mColorBalance, &QCheckBox::clicked, this, &ImportAndTextureMeshDialog::onColorBalanceChanged);
}

// Defined here, where MeshReader is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to delete it.
ImportAndTextureMeshDialog::~ImportAndTextureMeshDialog() = default;

// For the int options only. The bool and double options call setValue() themselves, as a fraction
// such as 0.5 would be cut to 0 on its way through this parameter. Does nothing when there are no
// settings.
void ImportAndTextureMeshDialog::setTextureSetting(const char* key, int value)
{
    if (VeskCore::Settings* settings = mServices.context().settings())
        settings->setValue("Texture", key, value);
}

void ImportAndTextureMeshDialog::onTextureSizeChanged(int value) { setTextureSetting("MaxTextureSize", value); }

// Keeps the blending box in step with the count: going from 2 to 1 disables it, going back enables
// it, and the chosen method is left as it was.
void ImportAndTextureMeshDialog::onTextureMaxCamerasPerTriangleChanged(int value)
{
    setTextureSetting("MaxCamerasPerTriangle", value);
    mBlending->setEnabled(value > 1);
}

void ImportAndTextureMeshDialog::onTextureGenerationMethodChanged(int index)
{
    // The setting is a bool, so index 0 is stored as true and the other item as false.
    if (VeskCore::Settings* settings = mServices.context().settings())
        settings->setValue("Texture", "Multiband", index == 0);
}

void ImportAndTextureMeshDialog::onTextureImageResolutionChanged(int value)
{
    // The setting holds a fraction, the slider a percent: 45 is stored as 0.45. The divisor must
    // stay a double, since integer division would store 0 for every value below 100.
    if (VeskCore::Settings* settings = mServices.context().settings())
        settings->setValue("Texture", "ImageResolutionPercent", value / 100.0);
    mResolutionLabel->setText(QStringLiteral("%1 %").arg(value));
}

void ImportAndTextureMeshDialog::onColorBalanceChanged()
{
    if (VeskCore::Settings* settings = mServices.context().settings())
        settings->setValue("Texture", "ColorBalance", mColorBalance->isChecked());
}

void ImportAndTextureMeshDialog::onTextureSelectCamerasPressed()
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    CameraSelectionDialog dialog(document, mCameras, this);
    // A cancelled selection leaves both the camera list and its label as they were.
    if (!DialogRunner::run(mServices.context(), dialog))
        return;
    mCameras.clear();
    for (const WorkspaceCameraPtr& camera : dialog.selectedCameras())
        mCameras.push_back(camera->getCamera());
    // Only the count is compared with the document's: 12 of 12 reads "All cameras Selected", 5 of
    // 12 reads "5 cameras selected".
    mCamerasLabel->setText(int(mCameras.size()) != getNumberOfCameras(document, false)
                               ? tr("%1 cameras selected").arg(mCameras.size())
                               : tr("All cameras Selected"));
}

// Leaves the widgets alone; onImportFromFilePressed() enables them after a true result. A caller
// that uses this method directly gets the reader filled but Ok still disabled.
bool ImportAndTextureMeshDialog::importFile(const QString& path)
{
    const std::string file = toEnginePath(path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A new reader for each call, moved into the member only after all checks, so a half-read file
    // never becomes the mesh that accept works on.
    auto reader = std::make_unique<VeskIO::MeshReader>();
    // Stays false for a suffix that none of the branches below knows, which makes the file fail
    // like an unreadable one.
    bool read = false;
    if (suffix == "obj")
        read = reader->readObj(file);
    else if (suffix == "ply")
        read = reader->readPly(file);
    else if (suffix == "dae")
        read = reader->readWithAssimp(file);
    const Eigen::Index vertices = reader->getVertices().cols();
    const Eigen::Index indices = reader->getFaces().size();
    // Vertices and texture coordinates are stored one per column, and the indices are counted over
    // the whole face matrix. Four vertices, six indices and a 2 x 4 coordinate matrix pass; a
    // single triangle fails, because three indices are not more than three.
    if (!read || vertices <= 3 || indices <= 3 || indices % 3 != 0 || reader->getTexCoords().rows() != 2 ||
        reader->getTexCoords().cols() != vertices) {
        // Also drops a mesh read by an earlier successful call.
        mReader.reset();
        return false;
    }
    mReader = std::move(reader);
    mMeshName = QFileInfo(path).fileName();
    return true;
}

void ImportAndTextureMeshDialog::onImportFromFilePressed()
{
    const QString chosen = mServices.context().prompts().chooseFile(
        tr("Import from file"), startFolder(mServices.context().settings(), "Exports"),
        "Meshes (*.obj; *.ply; *.dae);;Obj+Mtl File format (*.obj);;PLY file (*.ply);;Collada (*.dae)");
    if (chosen.isEmpty())
        return;
    if (!importFile(chosen)) {
        mServices.showInfoMessageBox(tr("Failed to import file."), this);
        return;
    }
    // From here on the dialog is bound to this mesh: the file button is disabled, so another file
    // needs a new dialog.
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(true);
    mSelectFile->setEnabled(false);
    mOptions->setEnabled(true);
    mSelectFile->setText(tr("Imported: ") + mMeshName);
    mServices.showInfoMessageBox(tr("Imported mesh with %1 triangles and %2 vertices with texture coordinates.")
                                     .arg(mReader->getFaces().size() / 3)
                                     .arg(mReader->getVertices().cols()),
                                 this);
}

// Generates the textured mesh in a job and pushes the command afterwards, outside the job. The job
// itself does not touch the document; what it needs from there is fetched beforehand.
void ImportAndTextureMeshDialog::onAcceptButton()
{
    // Ok is disabled until a mesh is read, but importFile() is public and a failing call drops the
    // reader without disabling the button again.
    if (!mReader)
        return;
    WorkspaceDocument& document = mServices.workspaceDocument();
    // The matrices are copied out and cast to the types the generator takes: double texture
    // coordinates and unsigned 32-bit indices.
    const Eigen::MatrixXd vertices = mReader->getVertices();
    const Eigen::MatrixXd texCoords = mReader->getTexCoords().cast<double>();
    const VeskBramor::StereoMesh::IndexVector triangles = mReader->getFaces().cast<std::uint32_t>();
    // Two camera lists are passed on: the mesh gets all of the document's, the texture is painted
    // from the chosen ones.
    const std::vector<VeskCore::Pointer0<DozuViD::Camera>> all = orientedCameras(document);
    const std::vector<VeskCore::Pointer0<DozuViD::Camera>> texturing = mCameras;
    const VeskCore::Settings* settings = mServices.context().settings();
    const std::string name = document.makeUniqueName(mMeshName.toStdString());
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> result;
    // The lambda captures locals by reference and the result is read straight after this call, so
    // the code relies on run() returning only when the job is done.
    ExportJobRunner::run(
        mServices, this, "Importing Mesh...", false, mMeshName,
        [&](VeskCore::ProgressBar* progress) {
            progress->resetTicks(0, "Importing Mesh...");
            ExportSummary summary;
            const VeskBramor::StereoMesh mesh(vertices, triangles, all, settings, true, false, false, true);
            // The generator takes pointers to both flags. They are constants that stay false, so
            // neither one pauses or stops it.
            const std::atomic<bool> abort{false}, pause{false};
            VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> textured(
                new VeskBramor::StereoTexturedMesh(mesh, texturing, texCoords, settings, &abort, &pause, progress));
            // Only a mesh with a texture and at least one vertex is handed out. Otherwise the
            // result stays null, nothing is added to the workspace and the summary carries the
            // failure.
            if (textured->hasTexture() && textured->getNumVertices() > 0) {
                textured->setName(name);
                result = textured;
            } else {
                summary.fail("Error generating texture.");
            }
            return summary;
        },
        tr("Error generating texture."));
    if (result) {
        const WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(result));
        document.pushCommand(new AddStereoTexturedMeshCommand(&document, element));
    }
    // Reached after a failed generation too, so the dialog closes in both cases.
    accept();
}
