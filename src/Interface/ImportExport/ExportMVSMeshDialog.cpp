/*
 * Lets the user pick a mesh, a format and its options, and exports the mesh to a file or to
 * Sketchfab. One table, kMeshFormats, drives the dialog: its rows fill the format list, and the
 * selected row decides which options are available, which file filter is used and whether the
 * result is uploaded. On accept, request() copies the state of the widgets into a
 * MeshExportRequest, and ExportJobRunner runs a job that holds this copy. The vertex count also
 * passes through the setting Texture/MaxVertices, which request() prefers to the spin box.
 */
#include "Interface/ImportExport/ExportMVSMeshDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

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
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

struct MeshFormat {
    MeshExportFormat format;
    const char* name;
    const char* filter;
    // The flags say which options can be used with the format, except local, which is the state
    // its check box is set to when the format is selected.
    bool colors, normals, binary, local, comment;
    bool upload = false;
};

// The formats of the list, in order, with the option boxes each enables.
const MeshFormat kMeshFormats[] = {
    {MeshExportFormat::Ply, "Ply", "Ply File Format (*.ply)", true, true, true, false, false},
    {MeshExportFormat::Stl, "Stl", "Stl File format (*.stl)", false, false, true, false, false},
    {MeshExportFormat::ObjMtl, "Obj/Mtl", "Obj+Mtl File format (*.obj)", true, true, false, false, false},
    {MeshExportFormat::Pdf3D, "Pdf 3D", "Pdf 3D (*.pdf)", true, false, false, true, true},
    {MeshExportFormat::Universal3D, "Universal 3D", "Universal 3D (*.u3d)", true, false, false, false, false},
    {MeshExportFormat::Collada, "Collada", "Collada (*.dae)", true, true, false, false, false},
    // Obj/Mtl in the temporary folder, packed and uploaded.
    {MeshExportFormat::ObjMtl, "Upload to Sketchfab", "", true, true, false, false, false, true},
};

// The row count comes from the array itself, so a new row needs no change here. An index outside
// the table, such as the -1 of a list without selection, gives the first row, Ply.
const MeshFormat& meshFormatAt(int index)
{
    const int n = int(sizeof kMeshFormats / sizeof kMeshFormats[0]);
    return kMeshFormats[index >= 0 && index < n ? index : 0];
}

} // namespace

// Creates the widgets in their starting state and connects the signals last, so that filling the
// lists and setting values calls no handler. The starting state therefore has to match the first
// format by hand: Ply allows colors, normals and binary, leaves Local unticked and has no comment.
ExportMVSMeshDialog::ExportMVSMeshDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : QDialog(parent ? parent : services.window()), mServices(services)
{
    setObjectName("ExportMVSMeshDialog");
    setWindowTitle(tr("Mesh Export"));
    QGridLayout* grid = exportForm(this);
    QWidget* frame = grid->parentWidget();
    int row = 0;
    mElements = exportList(grid, row++, tr("Mesh to export :"), "Elements");
    const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(services.workspaceDocument(), true);
    for (const WorkspaceStereoMeshPtr& mesh : meshes)
        mElements->addItem(QString::fromStdString(mesh->getName()));
    // Of three meshes, index 2 is kept while 3 or -1 selects the first one.
    mElements->setCurrentIndex(meshIndex > 0 && meshIndex < meshes.size() ? meshIndex : 0);

    mFormats = exportList(grid, row++, tr("Export format: "), "Formats");
    // Rows are added in table order because the handlers use the list's row as table index. The
    // format value alone would not do: Obj/Mtl and the Sketchfab row share ObjMtl.
    for (const MeshFormat& f : kMeshFormats)
        mFormats->addItem(f.name, int(f.format));

    mColors = exportCheckBox(tr("Export Colors"), "Colors", true, frame);
    mNormals = exportCheckBox(tr("Export Normals"), "Normals", true, frame);
    mBinary = exportCheckBox(tr("Use Binary Encoding"), "Binary", true, frame);
    mLocal = exportCheckBox(tr("Local Rendering Reference System"), "Local", false, frame);
    mRemesh = exportCheckBox(tr("Remesh before exporting"), "Remesh", false, frame);
    for (QCheckBox* box : {mColors, mNormals, mBinary, mLocal, mRemesh})
        grid->addWidget(box, row++, 0, 1, 2);
    mVerticesLabel = new QLabel(tr("Number Of Vertices: "), frame);
    mVertices = new QSpinBox(frame);
    mVertices->setObjectName("Vertices");
    mVertices->setRange(1000, 10000000);
    mVertices->setSingleStep(10000);
    mVertices->setValue(2000000);
    mVertices->setEnabled(false);
    grid->addWidget(mVerticesLabel, row, 0);
    grid->addWidget(mVertices, row++, 1);
    mAddComment = exportCheckBox(tr("Add Comment"), "AddComment", false, frame);
    mAddComment->setEnabled(false);
    grid->addWidget(mAddComment, row++, 0, 1, 2);
    mComment = exportComment(grid, row++, tr("Comment"), mCommentLabel, 1);
    mButtons = exportButtons(grid, row++, 2, tr("Export"));

    // Since the signals are not connected yet, setValue() above did not reach the settings.
    // Writing the same 2000000 here keeps them equal to the spin box and replaces a count left
    // from an earlier use.
    if (VeskCore::Settings* settings = services.context().settings())
        settings->setValue("Texture", "MaxVertices", 2000000);

    connect(mButtons, &QDialogButtonBox::accepted, this, &ExportMVSMeshDialog::onAcceptButton);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mFormats, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ExportMVSMeshDialog::onExportFormatChanged);
    // clicked() comes from the user's action and not from setChecked(), so code that changes the
    // box has to update the spin box itself.
    connect(mRemesh, &QCheckBox::clicked, this, &ExportMVSMeshDialog::onRemeshClicked);
    connect(mVertices, qOverload<int>(&QSpinBox::valueChanged), this, &ExportMVSMeshDialog::onVertexChanged);
    connect(mAddComment, &QCheckBox::clicked, this, &ExportMVSMeshDialog::onPdf3DCommentClicked);
}

ExportMVSMeshDialog::~ExportMVSMeshDialog() = default;

// The row in the format list, to be looked up with meshFormatAt(); it is not a MeshExportFormat
// value.
int ExportMVSMeshDialog::format() const { return mFormats->currentIndex(); }

// Applies the flags of the chosen row. "Pdf 3D", for example, leaves Colors enabled, disables
// Normals and Binary, ticks Local and enables Add Comment. Disabled boxes keep their tick, so
// going back to Ply restores the user's choice; Local is overwritten at each change of format.
void ExportMVSMeshDialog::onExportFormatChanged(int index)
{
    const MeshFormat& f = meshFormatAt(index);
    mColors->setEnabled(f.colors);
    mNormals->setEnabled(f.normals);
    mBinary->setEnabled(f.binary);
    mLocal->setChecked(f.local);
    mAddComment->setEnabled(f.comment);
    // The comment field needs both a format that takes comments and a ticked Add Comment box,
    // which may still be ticked from an earlier format.
    mCommentLabel->setEnabled(f.comment && mAddComment->isChecked());
    mComment->setEnabled(f.comment && mAddComment->isChecked());
}

void ExportMVSMeshDialog::onRemeshClicked() { mVertices->setEnabled(mRemesh->isChecked()); }

void ExportMVSMeshDialog::onPdf3DCommentClicked()
{
    mCommentLabel->setEnabled(mAddComment->isChecked());
    mComment->setEnabled(mAddComment->isChecked());
}

// Stores each change at once, because request() reads the count from the settings when they exist.
void ExportMVSMeshDialog::onVertexChanged(int value)
{
    if (VeskCore::Settings* settings = mServices.context().settings())
        settings->setValue("Texture", "MaxVertices", value);
}

// Takes a snapshot of the dialog for one target file. The mesh stays null when no valid row is
// selected, and the caller has to test for that.
MeshExportRequest ExportMVSMeshDialog::request(const QString& fileName) const
{
    const MeshFormat& f = meshFormatAt(format());
    MeshExportRequest r;
    r.fileName = fileName;
    // The list is fetched again, so the selected row names the right mesh only while the
    // document's meshes are the same as when the dialog was built.
    const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(mServices.workspaceDocument(), true);
    const int index = mElements->currentIndex();
    if (index >= 0 && index < meshes.size() && meshes[index])
        r.mesh = meshes[index]->getStereoMesh();
    r.format = f.format;
    // A disabled box counts as off even when ticked: with Stl, Colors keeps its tick but the
    // request gets false. The options below follow the same rule, except Local, which no format
    // disables.
    r.colors = mColors->isChecked() && mColors->isEnabled();
    r.normals = mNormals->isChecked() && mNormals->isEnabled();
    r.binary = mBinary->isChecked() && mBinary->isEnabled();
    r.remesh = mRemesh->isChecked() && mRemesh->isEnabled();
    r.local = mLocal->isChecked();
    r.comment = mAddComment->isChecked() && mAddComment->isEnabled() ? mComment->text() : QString();
    const VeskCore::Settings* settings = mServices.context().settings();
    // The spin box is the fallback for a missing store or key. The count is filled in whether or
    // not remeshing was asked for; r.remesh carries that choice.
    r.remeshTarget = settings && settings->contains("Texture", "MaxVertices") ? settings->getInt("Texture", "MaxVertices")
                                                                               : mVertices->value();
    r.tempPath = settings ? QString::fromStdString(settings->getString("Workspace", "TempPath")) : QString();
    return r;
}

void ExportMVSMeshDialog::onAcceptButton()
{
    const MeshFormat& f = meshFormatAt(format());
    // Called by exportModel() once the target is known, while the dialog still exists. The
    // returned job captures only its copy of the request, so it touches no widgets when it runs on
    // the worker thread.
    const auto jobFor = [this](const QString& target, bool upload) -> ExportJobRunner::Job {
        MeshExportRequest job = request(target);
        // An empty job makes exportModel() show the "no mesh" text and return false.
        if (!job.mesh)
            return {};
        // An upload forces the Y axis up; a file export keeps the value the request came with.
        job.yUp = job.yUp || upload;
        return [job](VeskCore::ProgressBar* progress) { return ModelExportJobs::runMeshExport(job, progress); };
    };
    // After a cancelled file prompt or without a mesh the result is false, and the dialog stays
    // open with its settings for another try. A file export that ran closes it even if it failed.
    if (ExportJobRunner::exportModel(
            mServices, this,
            {tr("Export Mesh"), "Exporting Mesh", tr("There is no mesh to export."), {".obj", ".mtl"}, jobFor},
            f.filter, f.upload))
        accept();
}
