/*
 * Shows a modal form whose list holds the dense clouds followed by the meshes, and turns its
 * widgets into a PointCloudExportRequest. One static table drives the format list, the enabled
 * boxes, the file filter and the upload choice, so an index of the format list is also a row of
 * the table. The chosen cloud is looked up again in the document by list position at each use, so
 * the list must keep the document's order. Accepting gives ExportJobRunner a function that builds
 * the request for a target and returns a job holding its own copy.
 */
#include "Interface/ImportExport/ExportMVSPointDialog.h"

#include <algorithm>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "Interface/ImportExport/ExportCheckBox.h"
#include "Interface/ImportExport/ExportFormRows.h"
#include "Interface/ImportExport/ExportJobRunner.h"
#include "Interface/ImportExport/SketchfabUploadJob.h"
#include "InterfaceCore/Export/ModelExportJobs.h"
#include "InterfaceCore/StartFolder.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// One entry of the format list. The flags colors, normals and binary decide which boxes are
// enabled for it; upload marks the entry that is sent away and so has an empty file filter.
struct CloudFormat {
    PointCloudExportFormat format;
    const char* name;
    const char* filter;
    bool colors, normals, binary;
    bool upload = false;
};

// The rows are in the order of the list entries and are found by index. The format value can't
// identify a row, because Ply occurs twice: rows 0 and 7 both carry it, and only row 7 uploads.
const CloudFormat kCloudFormats[] = {
    {PointCloudExportFormat::Ply, "Ply", "Ply File Format (*.ply)", true, true, true},
    {PointCloudExportFormat::Pts, "Pts", "Pts File Format (*.pts)", true, false, false},
    {PointCloudExportFormat::Ptx, "Ptx", "Ptx File Format (*.ptx)", true, false, false},
    {PointCloudExportFormat::Xyz, "Xyz", "Xyz File Format (*.xyz)", false, false, false},
    {PointCloudExportFormat::Txt, "Txt", "Plain Text File (*.txt)", true, true, false},
    {PointCloudExportFormat::Las, "Las", "Las File Format (*.las)", true, false, false},
    {PointCloudExportFormat::E57, "E57", "E57 File Format (*.e57)", true, false, false},
    // Ply in the temporary folder, packed and uploaded.
    {PointCloudExportFormat::Ply, "Upload to Sketchfab", "", true, false, false, true},
};

// An index outside the table, such as the -1 of a combo box without a selection, gives row 0, Ply
// to a file.
const CloudFormat& cloudFormatAt(int index)
{
    const int n = int(sizeof kCloudFormats / sizeof kCloudFormats[0]);
    return kCloudFormats[index >= 0 && index < n ? index : 0];
}

// The count offered as the maximum of the spin box. A null cloud counts as 10, the lower end of
// that box.
int pointCountOf(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud)
{
    if (!cloud)
        return 10;
    // Added in 64 bits and then cut to the range of int, which is what QSpinBox takes:
    // 3,000,000,000 points become 2,147,483,647 instead of a negative number.
    const std::uint64_t n = std::uint64_t(cloud->getNumPoints()) + cloud->getNumDensificationPoints();
    return int(std::min<std::uint64_t>(n, std::uint64_t(std::numeric_limits<int>::max())));
}

} // namespace

ExportMVSPointDialog::ExportMVSPointDialog(const InterfaceServices& services, int index, QWidget* parent)
    : QDialog(parent ? parent : services.window()), mServices(services)
{
    setObjectName("ExportMVSPointDialog");
    setWindowTitle(tr("Dense Point Cloud Export"));
    QGridLayout* grid = exportForm(this);
    QWidget* frame = grid->parentWidget();
    int row = 0;
    mElements = exportList(grid, row++, tr("Point Cloud to export :"), "Elements");
    fillPointCloudList();
    // Only positions of clouds are accepted here. With two clouds, index 2 would be the first
    // mesh, and entry 0 is selected instead.
    const int clouds = getNumberOfStereoPointClouds(services.workspaceDocument(), true);
    mElements->setCurrentIndex(index > 0 && index < clouds ? index : 0);

    mFormats = exportList(grid, row++, tr("Export format: "), "Formats");
    for (const CloudFormat& f : kCloudFormats)
        mFormats->addItem(f.name, int(f.format));

    mColors = exportCheckBox(tr("Export Colors"), "Colors", true, frame);
    mNormals = exportCheckBox(tr("Export Normals"), "Normals", true, frame);
    mBinary = exportCheckBox(tr("Use Binary Encoding"), "Binary", true, frame);
    mDecimate = exportCheckBox(tr("Decimate"), "Decimate", false, frame);
    for (QCheckBox* box : {mColors, mNormals, mBinary, mDecimate})
        grid->addWidget(box, row++, 0, 1, 2);
    mMaxPoints = new QSpinBox(frame);
    mMaxPoints->setObjectName("MaxPoints");
    const int n = pointCountOf(selectedPointCloud());
    // The range comes before the value, because QSpinBox cuts a value to its current range, at
    // first 0 to 99. A cloud of 4 points gives the range 10 to 10 and shows 10.
    mMaxPoints->setRange(10, std::max(10, n));
    mMaxPoints->setValue(n);
    mMaxPoints->setEnabled(false);
    grid->addWidget(new QLabel(tr("Max Point Count: "), frame), row, 0);
    grid->addWidget(mMaxPoints, row++, 1);
    mLocal = exportCheckBox(tr("Local Rendering Reference System"), "Local", false, frame);
    grid->addWidget(mLocal, row++, 0, 1, 2);
    mButtons = exportButtons(grid, row++, 2, tr("Export"));

    // Connected after the widgets are filled, so that filling the lists calls no slot while later
    // widgets don't exist yet. The boxes need no first update: row 0 supports colors, normals and
    // binary.
    connect(mButtons, &QDialogButtonBox::accepted, this, &ExportMVSPointDialog::onAcceptButton);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mElements, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ExportMVSPointDialog::onStereoPointCloudComboIndexChanged);
    connect(mFormats, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ExportMVSPointDialog::onExportFormatChanged);
    connect(mDecimate, &QCheckBox::stateChanged, this,
            [this](int state) { mMaxPoints->setEnabled(state == Qt::Checked); });
}

ExportMVSPointDialog::~ExportMVSPointDialog() = default;

// Clouds first, then meshes: selectedPointCloud() subtracts the number of clouds to find a mesh,
// so both must use the same lists in the same order.
void ExportMVSPointDialog::fillPointCloudList()
{
    mElements->clear();
    const WorkspaceDocument& document = mServices.workspaceDocument();
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(document, true))
        mElements->addItem(QString::fromStdString(cloud->getName()));
    for (const WorkspaceStereoMeshPtr& mesh : getStereoMeshes(document, true))
        mElements->addItem(QString::fromStdString(mesh->getName()));
}

VeskCore::Pointer0<VeskBramor::StereoPointCloud> ExportMVSPointDialog::selectedPointCloud() const
{
    const WorkspaceDocument& document = mServices.workspaceDocument();
    const QVector<WorkspaceStereoPointCloudPtr> clouds = getStereoPointClouds(document, true);
    const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(document, true);
    const int i = mElements->currentIndex();
    if (i >= 0 && i < clouds.size())
        return clouds[i] ? clouds[i]->getStereoPointCloud() : VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
    // With two clouds and three meshes, entry 3 gives 3 - 2 = 1, the second mesh. A mesh is
    // converted to a new cloud on each call, so callers should keep the result rather than ask
    // again.
    if (i - clouds.size() >= 0 && i - clouds.size() < meshes.size()) {
        const WorkspaceStereoMeshPtr& mesh = meshes[i - clouds.size()];
        if (mesh && mesh->getStereoMesh())
            return VeskCore::Pointer0<VeskBramor::StereoPointCloud>(
                new VeskBramor::StereoPointCloud(*mesh->getStereoMesh(), nullptr, false));
    }
    return {};
}

void ExportMVSPointDialog::onStereoPointCloudComboIndexChanged(int)
{
    const int n = pointCountOf(selectedPointCloud());
    // The maximum is raised first; going from 500 to 2000 points, the value would otherwise stay
    // at 500. A count typed for the previous entry is replaced.
    mMaxPoints->setMaximum(std::max(10, n));
    mMaxPoints->setValue(n);
}

// Changes only whether the boxes can be used. Their ticks stay, so they reappear unchanged on
// return to a format that supports them.
void ExportMVSPointDialog::onExportFormatChanged(int index)
{
    const CloudFormat& f = cloudFormatAt(index);
    mColors->setEnabled(f.colors);
    mNormals->setEnabled(f.normals);
    mBinary->setEnabled(f.binary);
}

PointCloudExportRequest ExportMVSPointDialog::request(const QString& fileName) const
{
    PointCloudExportRequest r;
    r.fileName = fileName;
    r.cloud = selectedPointCloud();
    r.format = cloudFormatAt(mFormats->currentIndex()).format;
    // The boxes' states travel whether enabled or not; the writers of the
    // formats without a field ignore it.
    r.colors = mColors->isChecked();
    r.normals = mNormals->isChecked();
    r.binary = mBinary->isChecked();
    r.decimate = mDecimate->isChecked();
    // The box never goes below 10, so the cast to unsigned keeps the value. It is sent even when
    // decimation is off.
    r.maxPoints = std::uint32_t(mMaxPoints->value());
    r.local = mLocal->isChecked();
    r.applicationName = QCoreApplication::applicationName();
    r.coordinateSystem = mServices.workspaceDocument().projectionMethod();
    r.withVisibilityExport = QCoreApplication::arguments().contains(QStringLiteral("-vurode"));
    return r;
}

void ExportMVSPointDialog::onAcceptButton()
{
    const CloudFormat& f = cloudFormatAt(mFormats->currentIndex());
    // An empty job means that there is no cloud to export. Otherwise the request is captured by
    // value, so the job reads no widget while it runs.
    const auto jobFor = [this](const QString& target, bool upload) -> ExportJobRunner::Job {
        PointCloudExportRequest job = request(target);
        if (!job.cloud)
            return {};
        job.yUp = job.yUp || upload;
        return [job](VeskCore::ProgressBar* progress) { return ModelExportJobs::runPointCloudExport(job, progress); };
    };
    // The dialog closes only when exportModel returns true; otherwise it stays open with its
    // options.
    if (ExportJobRunner::exportModel(mServices, this,
                                     {tr("Export Dense Point Cloud"), "Exporting Dense Point Cloud",
                                      tr("Cannot export these dense points."), {".ply"}, jobFor},
                                     f.filter, f.upload))
        accept();
}
