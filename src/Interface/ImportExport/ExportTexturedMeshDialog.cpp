/*
 * Shows a modal form for one textured mesh and turns its widgets into a TexturedMeshExportRequest.
 * A static table links each entry of the format list to its format, file filter and upload flag,
 * and the format slot enables the options that the format uses. Most options count in the request
 * only while their widget is enabled, so the slot and request() must agree. The rescale choice is
 * remembered apart from its list, because the upload entry shows a fixed value there for a while.
 */
#include "Interface/ImportExport/ExportTexturedMeshDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Interface/ImportExport/ExportCheckBox.h"
#include "Interface/ImportExport/ExportFormRows.h"
#include "Interface/ImportExport/ExportJobRunner.h"
#include "Interface/ImportExport/SketchfabUploadJob.h"
#include "InterfaceCore/Export/ModelExportJobs.h"
#include "InterfaceCore/StartFolder.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace {

// One entry of the format list; the filter is empty for the upload, which has no file chosen by
// the user.
struct TexturedFormat {
    TexturedMeshExportFormat format;
    const char* name;
    const char* filter;
    bool upload = false;
};

// Found by list index, so the order here is the order of the entries. Obj/Mtl stands in rows 1 and
// 6, which is why code that must tell them apart reads upload and not just format.
const TexturedFormat kTexturedFormats[] = {
    {TexturedMeshExportFormat::Ply, "Ply", "Ply File Format (*.ply)"},
    {TexturedMeshExportFormat::ObjMtl, "Obj/Mtl", "Obj+Mtl File format (*.obj)"},
    {TexturedMeshExportFormat::Fbx, "FBX", "Filmbox format (*.fbx)"},
    {TexturedMeshExportFormat::Pdf3D, "Pdf 3D", "Pdf 3D (*.pdf)"},
    {TexturedMeshExportFormat::Universal3D, "Universal 3D", "Universal 3D (*.u3d)"},
    {TexturedMeshExportFormat::Collada, "Collada", "Collada (*.dae)"},
    // Obj/Mtl with a JPG texture in the temporary folder, packed and uploaded.
    {TexturedMeshExportFormat::ObjMtl, "Upload to Sketchfab", "", true},
};

// An index outside the table, such as -1 for no selection, gives row 0, Ply.
const TexturedFormat& texturedFormatAt(int index)
{
    const int n = int(sizeof kTexturedFormats / sizeof kTexturedFormats[0]);
    return kTexturedFormats[index >= 0 && index < n ? index : 0];
}

// The formats that write the texture image next to the model.
bool withTextureFile(TexturedMeshExportFormat f)
{
    return f == TexturedMeshExportFormat::Ply || f == TexturedMeshExportFormat::ObjMtl ||
           f == TexturedMeshExportFormat::Collada;
}

} // namespace

ExportTexturedMeshDialog::ExportTexturedMeshDialog(const InterfaceServices& services, const QString& meshName,
                                                   QWidget* parent)
    : QDialog(parent ? parent : services.window()), mServices(services)
{
    setObjectName("ExportTexturedMeshDialog");
    setWindowTitle(tr("Textured Mesh Export"));
    QGridLayout* grid = exportForm(this);
    QWidget* frame = grid->parentWidget();
    int row = 0;
    mElements = exportList(grid, row++, tr("Mesh to export :"), "Elements", 3);
    for (const WorkspaceStereoTexturedMeshPtr& mesh : services.workspaceDocument().stereoTexturedMeshes())
        mElements->addItem(QString::fromStdString(mesh->getName()));
    // findText() returns -1 for an unknown name, which becomes 0, the first mesh.
    mElements->setCurrentIndex(std::max(0, mElements->findText(meshName)));

    // The row is not advanced yet, since the texture type shares it in columns 2 and 3.
    mFormats = exportList(grid, row, tr("Export format: "), "Formats");
    for (const TexturedFormat& f : kTexturedFormats)
        mFormats->addItem(f.name, int(f.format));
    mTextureType = new QComboBox(frame);
    mTextureType->setObjectName("TextureType");
    mTextureType->addItem("JPG", 0);
    mTextureType->addItem("PNG", 1);
    // PNG is preselected; request() recognises JPG by index 0, so the order of the two entries
    // matters.
    mTextureType->setCurrentIndex(1);
    grid->addWidget(new QLabel(tr("Texture type: "), frame), row, 2);
    grid->addWidget(mTextureType, row++, 3);

    mNormals = exportCheckBox(tr("Export Normals"), "Normals", true, frame);
    mBinary = exportCheckBox(tr("Use Binary Encoding"), "Binary", true, frame);
    grid->addWidget(mNormals, row++, 0, 1, 4);
    grid->addWidget(mBinary, row++, 0, 1, 4);
    // The item data is the value that goes into the request: 0 for none, 1 for the nearest power
    // of two, otherwise the size itself, so index 3 carries 2048. The slots work with the index,
    // request() with the data.
    mRescale = new QComboBox(frame);
    mRescale->setObjectName("Rescale");
    mRescale->addItem(tr("None"), 0);
    mRescale->addItem(tr("Nearest Power of Two"), 1);
    for (int size : {1024, 2048, 4096, 8192, 16384})
        mRescale->addItem(QString::number(size), size);
    grid->addWidget(new QLabel(tr("Rescale Texture to: "), frame), row, 0);
    grid->addWidget(mRescale, row++, 1, 1, 3);
    // Ticked but disabled, because the first format, Ply, takes no cameras. The tick takes effect
    // once FBX or Collada enables the box.
    mCameras = exportCheckBox(tr("Export Cameras"), "Cameras", true, frame);
    mCameras->setEnabled(false);
    mLocal = exportCheckBox(tr("Local Rendering Reference System"), "Local", false, frame);
    mAddComment = exportCheckBox(tr("Add Comment"), "AddComment", false, frame);
    mAddComment->setEnabled(false);
    for (QCheckBox* box : {mCameras, mLocal, mAddComment})
        grid->addWidget(box, row++, 0, 1, 4);
    mComment = exportComment(grid, row++, tr("Comment"), mCommentLabel, 3);
    mButtons = exportButtons(grid, row++, 4, tr("Export"));
    // Without a mesh in the list the export can't be started.
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(mElements->count() > 0);

    connect(mButtons, &QDialogButtonBox::accepted, this, &ExportTexturedMeshDialog::onAcceptButton);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mFormats, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ExportTexturedMeshDialog::onExportFormatChanged);
    connect(mRescale, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ExportTexturedMeshDialog::onRescaleTextureChanged);
    connect(mAddComment, &QCheckBox::clicked, this, &ExportTexturedMeshDialog::onPdf3DCommentClicked);
}

ExportTexturedMeshDialog::~ExportTexturedMeshDialog() = default;

void ExportTexturedMeshDialog::onExportFormatChanged(int index)
{
    const TexturedMeshExportFormat f = texturedFormatAt(index).format;
    const bool upload = texturedFormatAt(index).upload;
    const bool textureFile = withTextureFile(f);
    const bool pdf = f == TexturedMeshExportFormat::Pdf3D;
    mBinary->setEnabled(f == TexturedMeshExportFormat::Ply);
    mNormals->setEnabled(textureFile);
    mTextureType->setEnabled(textureFile);
    mRescale->setEnabled(textureFile);
    // Brings back the user's own choice after a format that fixed or disabled the list.
    if (textureFile)
        mRescale->setCurrentIndex(mRememberedRescale);
    // Must follow the general rules, because the upload is Obj/Mtl and they have just enabled both
    // lists. Example: with 4096 chosen (index 4), the upload shows index 1 while the remembered
    // index stays 4, and switching to Collada shows 4096 again.
    if (upload) {
        mTextureType->setEnabled(false);
        mRescale->setCurrentIndex(1);
        mRescale->setEnabled(false);
    }
    mCameras->setEnabled(f == TexturedMeshExportFormat::Fbx || f == TexturedMeshExportFormat::Collada);
    // Set anew at each change of format, on for Pdf 3D and off for the others, so a tick made by
    // hand lasts only until the next change.
    mLocal->setChecked(pdf);
    mAddComment->setEnabled(pdf);
    // The comment field needs both the format and the tick; the tick itself survives a change to
    // another format.
    mCommentLabel->setEnabled(pdf && mAddComment->isChecked());
    mComment->setEnabled(pdf && mAddComment->isChecked());
}

// Also runs when onExportFormatChanged() sets the list. The format list already has its new index
// then, so the value fixed for the upload is not taken for a choice of the user.
void ExportTexturedMeshDialog::onRescaleTextureChanged(int index)
{
    const TexturedFormat& f = texturedFormatAt(mFormats->currentIndex());
    if (withTextureFile(f.format) && !f.upload)
        mRememberedRescale = index;
}

// Needs no test of the format: clicked comes from the user, who can reach the box only while Pdf
// 3D has enabled it.
void ExportTexturedMeshDialog::onPdf3DCommentClicked()
{
    mCommentLabel->setEnabled(mAddComment->isChecked());
    mComment->setEnabled(mAddComment->isChecked());
}

TexturedMeshExportRequest ExportTexturedMeshDialog::request(const QString& fileName) const
{
    const TexturedFormat& f = texturedFormatAt(mFormats->currentIndex());
    TexturedMeshExportRequest r;
    r.fileName = fileName;
    const WorkspaceDocument& document = mServices.workspaceDocument();
    const QVector<WorkspaceStereoTexturedMeshPtr> meshes = document.stereoTexturedMeshes();
    const int index = mElements->currentIndex();
    // An index without a mesh leaves r.mesh unset, which onAcceptButton() checks before it makes a
    // job.
    if (index >= 0 && index < meshes.size() && meshes[index])
        r.mesh = meshes[index]->getStereoTexturedMesh();
    r.format = f.format;
    r.jpgTexture = mTextureType->isEnabled() && mTextureType->currentIndex() == 0;
    // A disabled list counts as no rescaling, whatever entry it shows.
    r.rescale = mRescale->isEnabled() ? mRescale->currentData().toInt() : 0;
    r.normals = mNormals->isChecked() && mNormals->isEnabled();
    r.binary = mBinary->isChecked() && mBinary->isEnabled();
    r.local = mLocal->isChecked();
    r.exportCameras = mCameras->isChecked() && mCameras->isEnabled();
    // The cameras are gathered only when the format takes them and the box is ticked.
    if (r.exportCameras)
        for (const WorkspaceCameraPtr& camera : document.getCameras(false))
            r.cameras.push_back(camera->getCamera());
    r.comment = mAddComment->isChecked() && mAddComment->isEnabled() ? mComment->text() : QString();
    // Must come last: both texture lists are disabled for the upload, so the lines above gave PNG
    // and a rescale of 0. These replace them with JPG and 1, and set the local frame whatever its
    // box shows.
    if (f.upload) {
        r.jpgTexture = true;
        r.rescale = 1;
        r.local = true;
        r.yUp = true;
    }
    const VeskCore::Settings* settings = mServices.context().settings();
    r.tempPath = settings ? QString::fromStdString(settings->getString("Workspace", "TempPath")) : QString();
    return r;
}

void ExportTexturedMeshDialog::onAcceptButton()
{
    const TexturedFormat& f = texturedFormatAt(mFormats->currentIndex());
    // The request sets the upload's own options from the format.
    const auto jobFor = [this](const QString& target, bool) -> ExportJobRunner::Job {
        // The job keeps its own copy of the request, so it reads no widget while it runs. An empty
        // job means that there is no mesh.
        const TexturedMeshExportRequest job = request(target);
        if (!job.mesh)
            return {};
        return [job](VeskCore::ProgressBar* progress) { return ModelExportJobs::runTexturedMeshExport(job, progress); };
    };
    // A false result leaves the dialog open with its options.
    if (ExportJobRunner::exportModel(mServices, this,
                                     {tr("Export Mesh"), "Exporting Textured Mesh",
                                      tr("There is no textured mesh to export."), {".obj", ".mtl", ".jpg"}, jobFor},
                                     f.filter, f.upload))
        accept();
}
