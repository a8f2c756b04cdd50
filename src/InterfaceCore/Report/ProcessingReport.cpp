/*
 * Builds a PDF report of the open project, section by section, from the document, a source of
 * pictures and the options. write() drives it: it opens a part file beside the target, runs the
 * section writers in printed order, saves the PDF into the part file and commits it. The writers
 * share mPdf, mOptions and mSummary, which write() sets up, so they must not be called outside it.
 * Pictures travel to the PDF as short-lived PNG files. A DEM or orthophoto that cannot be read is
 * skipped and listed, whereas an exception ends the report.
 */
#include "InterfaceCore/Report/ProcessingReport.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextDocument>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/Dem/DEMRenderer.h"
#include "InterfaceCore/Dem/DemFile.h"
#include "InterfaceCore/Dem/DemRaster.h"
#include "InterfaceCore/Measurements/MeshMeasurement.h"
#include "InterfaceCore/Report/ReportText.h"
#include "Output/GeoTiffReader.h"
#include "Output/PdfDocument.h"
#include "Output/PdfTable.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Utils/MeasureText.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace {

using ReportText::floatText;
using ReportText::intText;

const char* const kNotAvailable = "N/A";

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// A field that is missing or empty reads N/A.
std::string field(const ElementProperties& properties, const char* key)
{
    const std::string value = ElementPropertyList::get(properties, key);
    return value.empty() ? kNotAvailable : value;
}

// Unlike field(), it asks whether the property is there and not whether it has text, so an empty
// ElapsedTime still goes to ReportText::elapsedTime().
std::string elapsedTimeField(const ElementProperties& properties)
{
    return ElementPropertyList::has(properties, "ElapsedTime")
               ? ReportText::elapsedTime(ElementPropertyList::get(properties, "ElapsedTime"))
               : kNotAvailable;
}

std::vector<float> widths(float pageWidth, std::initializer_list<float> fractions)
{
    std::vector<float> result;
    for (float f : fractions)
        result.push_back(f * pageWidth);
    return result;
}

// Calibrations are told apart by address and kept in order of first appearance, so 200 photos that
// share one give a single entry. The pointers stay owned by the cameras.
std::vector<DozuViD::CameraCalibration*> distinctCalibrations(const QVector<WorkspaceCameraPtr>& cameras)
{
    std::vector<DozuViD::CameraCalibration*> calibrations;
    for (const WorkspaceCameraPtr& camera : cameras) {
        DozuViD::CameraCalibration* calibration =
            camera && camera->getCamera() ? camera->getCamera()->getCalibration().get() : nullptr;
        if (calibration && std::find(calibrations.begin(), calibrations.end(), calibration) == calibrations.end())
            calibrations.push_back(calibration);
    }
    return calibrations;
}

std::string cameraName(const DozuViD::CameraCalibration& calibration)
{
    return calibration.getCameraMaker() + " " + calibration.getCameraModel();
}

// 8 or 16-bit or float samples (x, y, c planar) as a picture.
QImage rasterPicture(const GeoTiffReader::Raster& raster)
{
    const int channels = raster.channels;
    // A null picture stands for failure, here and when QImage cannot allocate the pixels;
    // writeOrthophotos() tests for it and skips the file.
    if (raster.width <= 0 || raster.height <= 0 || channels <= 0)
        return QImage();
    QImage picture(raster.width, raster.height, QImage::Format_RGBA8888);
    if (picture.isNull())
        return picture;
    // Brings integer samples to 0..255: a 16-bit 65535 divided by 257 gives 255. Float samples
    // pass unscaled, as values already in that range.
    const float scale = raster.floatingPoint ? 1.0f : (raster.bitsPerSample == 16 ? 1.0f / 257.0f : 1.0f);
    const std::size_t plane = static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height);
    // Channels lie one plane after another: in a 4 x 2 raster a plane has 8 samples, so pixel (1,
    // 1) is i = 5 and its second channel is sample 13. NaN is caught first because clamp() would
    // let it through to the integer conversion. Adding 0.5 rounds, so 127.6 becomes 128 and 255
    // stays 255.
    const auto sample = [&](std::size_t i, int c) {
        const float v = raster.samples[i + plane * static_cast<std::size_t>(c)] * scale;
        return static_cast<uchar>(std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 255.0f) + 0.5f);
    };
    for (int y = 0; y < raster.height; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < raster.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(x) + static_cast<std::size_t>(raster.width) * y;
            uchar* p = line + 4 * x;
            // One channel is grey and two are grey with alpha; from three on, the first three are
            // colour and a fourth is alpha. Further channels are ignored, and without an alpha
            // channel the pixel is opaque.
            if (channels < 3) {
                p[0] = p[1] = p[2] = sample(i, 0);
                p[3] = channels == 2 ? sample(i, 1) : 255;
            } else {
                for (int c = 0; c < 3; ++c)
                    p[c] = sample(i, c);
                p[3] = channels > 3 ? sample(i, 3) : 255;
            }
        }
    }
    return picture;
}

} // namespace

ProcessingReport::ProcessingReport(const WorkspaceDocument& document, ProcessingReportPictures& pictures)
    : mDocument(document), mPictures(pictures)
{
}

ProcessingReport::~ProcessingReport() = default;

// A std::exception thrown by a section is turned into a failed summary. mSummary, mOptions and
// mPdf point at this call's summary, its argument and a local PDF, so they hold for the length of
// the call, and two calls on one object must not overlap.
ProcessingReportSummary ProcessingReport::write(const ProcessingReportOptions& options)
{
    ProcessingReportSummary summary;
    mSummary = &summary;
    mOptions = &options;
    mWrittenPictures.clear();
    const auto fail = [&summary](const std::string& message) {
        summary.written = false;
        summary.message = message;
        VeskCore::logLine("Report export error: " + message);
        return summary;
    };
    // Every picture goes, whatever the ending.
    struct PictureCleanup {
        // Working in the destructor covers the early returns and the exception path alike. Files
        // that placePicture() has removed already are tried again, and QFile::remove() then just
        // returns false.
        std::vector<QString>& files;
        ~PictureCleanup()
        {
            for (const QString& file : files)
                QFile::remove(file);
            files.clear();
        }
    } cleanup{mWrittenPictures};

    if (options.outputPath.isEmpty())
        return fail("No file name given.");
    const QFileInfo target(options.outputPath);
    const QString folder = target.absolutePath();
    // The document is written beside the target and replaces it only when
    // complete.
    VeskCore::AtomicOutputFile part(toEnginePath(target.absoluteFilePath()));
    // Tested before the sections run, so an unwritable folder shows at once and not after the
    // pictures have been rendered.
    if (!part.isOpen())
        return fail("Cannot write into the folder " + utf8(QDir::toNativeSeparators(folder)) + ": " + part.reason());
    if (options.tempFolder.isEmpty() || !QDir().mkpath(options.tempFolder))
        return fail("The temporary folder " + utf8(options.tempFolder) + " cannot be made.");

    try {
        PdfDocument pdf;
        mPdf = &pdf;
        const auto between = [&options] {
            if (options.betweenSections)
                options.betweenSections();
        };
        between();
        writeTitlePage();
        between();
        writeProjectData();
        between();
        writeCameraParameters();
        between();
        writePointsFromMatches();
        between();
        writeReconstructionInfo();
        between();
        writeControlPoints();
        between();
        writeDems();
        between();
        writeOrthophotos();
        between();
        writeErrorDistribution();
        summary.pages = pdf.pageCount();
        const bool saved = pdf.save(part.path());
        // pdf is local to the try block, so the pointer is cleared before it would dangle; the
        // catch branch does the same.
        mPdf = nullptr;
        if (!saved)
            return fail(pdf.errorMessage().empty() ? std::string("The PDF could not be written.") : pdf.errorMessage());
    } catch (const std::exception& error) {
        mPdf = nullptr;
        return fail(error.what());
    }
    // The saved PDF takes the target's name only through commit(). written turns true after that,
    // and message then holds the path of the report instead of an error.
    if (!part.commit())
        return fail("Cannot write " + utf8(target.absoluteFilePath()) + ": " + part.reason());
    summary.written = true;
    summary.message = utf8(target.absoluteFilePath());
    return summary;
}

// The picture names are fixed, so two reports made at the same time need separate temporary
// folders.
QString ProcessingReport::tempPath(const char* name) const
{
    return QDir(mOptions->tempFolder).absoluteFilePath(QString::fromLatin1(name));
}

// Passes a picture to the PDF through a PNG file that lives just for this call, so addImage() must
// be done with the file when it returns. The callers ignore the result: a null picture or a failed
// save leaves a section without its picture and the report goes on.
bool ProcessingReport::placePicture(const QImage& picture, const char* name, float scale)
{
    if (picture.isNull())
        return false;
    const QString path = tempPath(name);
    // Noted before the save, so a partly written file is still cleaned up. A name used again, such
    // as reportImage.png for one element after another, is listed once.
    if (std::find(mWrittenPictures.begin(), mWrittenPictures.end(), path) == mWrittenPictures.end())
        mWrittenPictures.push_back(path);
    if (!picture.save(path, "PNG", 100))
        return false;
    mPdf->addImage(toEnginePath(path), scale);
    QFile::remove(path);
    return true;
}

// The hook may run the job wherever it likes but must have finished it on return, because
// measurements() reads the outcome right after.
double ProcessingReport::runJob(const std::function<double()>& job) const
{
    return mOptions->runJob ? mOptions->runJob(job) : job();
}

// Headings written here or through title() are also listed in the summary's sections, in report
// order. Text sent to mPdf directly, as on the title page, does not show up there.
void ProcessingReport::subheading(const QString& text)
{
    mPdf->addSubheading(utf8(text));
    mSummary->sections.push_back(utf8(text));
}

void ProcessingReport::title(const QString& text)
{
    mPdf->addTitle(utf8(text));
    mSummary->sections.push_back(utf8(text));
}

void ProcessingReport::text(const QString& text) { mPdf->addParagraph(utf8(text)); }

void ProcessingReport::writeTitlePage()
{
    mPdf->addTitle(utf8(mOptions->title));
    // A fixed locale keeps the month name in English whatever the language of the system.
    mPdf->addHeading(utf8(QLocale(QLocale::English, QLocale::UnitedKingdom).toString(mOptions->date, "d MMMM yyyy")));
    mPdf->addHeading(std::string());
    ReportViewRequest request;
    // Twice the page size in pixels, placed at a scale of 0.5, fills the width with double detail.
    // The cast comes before the doubling: a width of 495.3 gives 990 pixels, shown at 495. The
    // height is read from the cursor, so the request has to follow the headings.
    request.width = 2 * static_cast<int>(mPdf->pageWidth(true));
    request.height = 2 * static_cast<int>(mPdf->cursorHeight(true));
    placePicture(mPictures.view(request), "reportConfidenceImage.png", 0.5f);
    const QImage logo = mPictures.logo();
    // The logo is drawn at a fixed place and not through placePicture(): with a page width of 600
    // the 50 wide picture starts at 275, which centres it. A null logo leaves the page as it is.
    if (!logo.isNull()) {
        const QString path = tempPath("logoPelvar.png");
        mWrittenPictures.push_back(path);
        if (logo.save(path, "PNG", 100))
            mPdf->drawImage(toEnginePath(path), (mPdf->pageWidth(false) - 50.0f) / 2.0f, mPdf->verticalMargin() / 2.0f,
                            50.0f, 50.0f);
        QFile::remove(path);
    }
}

void ProcessingReport::writeProjectData()
{
    subheading(tr("Project Data"));
    const QVector<WorkspaceCameraPtr> cameras = mDocument.getCameras(false);
    struct Size {
        DozuViD::CameraCalibration* calibration;
        std::uint32_t width, height;
    };
    std::vector<Size> sizes;
    long long observations = 0;
    for (const WorkspaceCameraPtr& element : cameras) {
        const DozuViD::Camera* camera = element ? element->getCamera().get() : nullptr;
        if (!camera)
            continue;
        observations += static_cast<long long>(camera->getPoints().size());
        DozuViD::CameraCalibration* calibration = camera->getCalibration().get();
        if (!calibration)
            continue;
        // One row per calibration, in order of first appearance. When cameras share a calibration
        // but differ in size, the last one's size is shown: 4000 x 3000 followed by 2000 x 1500
        // prints the latter.
        auto known = std::find_if(sizes.begin(), sizes.end(), [&](const Size& s) { return s.calibration == calibration; });
        if (known == sizes.end())
            sizes.push_back({calibration, camera->getWidth(), camera->getHeight()});
        else
            *known = {calibration, camera->getWidth(), camera->getHeight()};
    }
    const float w = mPdf->pageWidth(true);
    PdfTable table(3);
    table.setHeader({utf8(tr("Camera Name")), utf8(tr("Focal Length")), utf8(tr("Resolution"))});
    table.setColumnWidths(widths(w, {0.3f, 0.3f, 0.3f}));
    for (const Size& s : sizes)
        table.addRow({cameraName(*s.calibration), s.calibration->getLens(),
                      intText(s.width) + " x " + intText(s.height)});
    mPdf->addTable(table);
    const int oriented = getNumberOfCameras(mDocument, false);
    // Integer division drops the fraction: 1000 observations over 3 images print 333. With no
    // oriented image the text is N/A, which also avoids dividing by zero.
    text(tr("3D points per image: ") +
         QString::fromStdString(oriented > 0 ? intText(observations / oriented) : std::string(kNotAvailable)));
    text(tr("Oriented images: ") + QString::fromStdString(intText(oriented)));
    const QVector<WorkspacePointCloudPtr> clouds = mDocument.pointClouds();
    if (!clouds.isEmpty() && clouds.front() && clouds.front()->getPointCloud()) {
        const DozuViD::PointCloud& cloud = *clouds.front()->getPointCloud();
        baErrors(cloud, oriented);
    }
    mPdf->addSeparator();
}

// The variance line appears just for a value above zero; zero, a negative number or NaN leaves it
// out, while the RMS line is written in either case.
void ProcessingReport::baErrors(const DozuViD::PointCloud& cloud, int oriented)
{
    text(tr("BA RMS Reprojection Error: ") +
         QString::fromStdString(floatText(static_cast<float>(ReportStatistics::rmsReprojectionError(cloud)), 5)) +
         " px");
    const float variance = ReportStatistics::referenceVariance(cloud, oriented);
    if (variance > 0.0f)
        text(tr("BA Reference Variance: ") + QString::fromStdString(floatText(variance, 5)) + " px^2");
}

QString ProcessingReport::shownUnit() const
{
    // A project that was never scaled measures in its own units.
    return mDocument.unitOfMeasurement().isEmpty() ? tr("units") : mDocument.unitOfMeasurement();
}

void ProcessingReport::writeCameraParameters()
{
    subheading(tr("Internal Camera Parameters"));
    const float w = mPdf->pageWidth(true);
    PdfTable table(6);
    table.setHeader({utf8(tr("Camera Model")), utf8(tr("Skew")), utf8(tr("Focals")), utf8(tr("Optical\nCenter")),
                     utf8(tr("Radial\nDistortion")), utf8(tr("Tangential\nDistortion"))});
    table.setColumnWidths(widths(w, {0.25f, 0.14f, 0.14f, 0.14f, 0.14f, 0.14f}));
    const auto number = [](double value) { return floatText(static_cast<float>(value), 5); };
    for (const DozuViD::CameraCalibration* calibration : distinctCalibrations(mDocument.getCameras(false))) {
        const Eigen::Vector2d f = calibration->getFocals();
        const Eigen::Vector2d c = calibration->getPrincipalPoint();
        // The table has room for five coefficients. Shorter stored lists are filled up with zeros
        // and longer ones cut: four stored values print K3 as 0. The order is K1, K2, P1, P2, K3,
        // which is why K3 is read from index 4.
        Eigen::VectorXd d = Eigen::VectorXd::Zero(5);
        const Eigen::VectorXd& stored = calibration->getDistortion();
        d.head(std::min<Eigen::Index>(5, stored.size())) = stored.head(std::min<Eigen::Index>(5, stored.size()));
        table.addRow({cameraName(*calibration), number(calibration->getSkew()),
                      "X: " + number(f(0)) + "\nY: " + number(f(1)), "X: " + number(c(0)) + "\nY: " + number(c(1)),
                      "K1: " + number(d(0)) + "\nK2: " + number(d(1)) + "\nK3: " + number(d(4)),
                      "P1: " + number(d(2)) + "\nP2: " + number(d(3))});
    }
    mPdf->addTable(table);
    mPdf->addSeparator();
}

void ProcessingReport::writePointsFromMatches()
{
    // Every oriented camera has its row, in ascending order of error; equal
    // errors keep the cameras' order.
    std::vector<std::pair<double, WorkspaceCameraPtr>> rows;
    for (const WorkspaceCameraPtr& camera : mDocument.getCameras(false))
        if (camera && camera->getCamera())
            rows.emplace_back(camera->meanReprojectionError(), camera);
    // Whole pairs would compare the camera handles on a tie, so the comparison takes the error
    // alone.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    subheading(tr("3D Points From Matches"));
    const float w = mPdf->pageWidth(true);
    PdfTable table(3);
    table.setHeader({utf8(tr("Image")), utf8(tr("Visible Points")), utf8(tr("Mean Reprojection Error"))});
    table.setColumnWidths(widths(w, {0.4f, 0.3f, 0.3f}));
    for (const auto& row : rows)
        table.addRow({row.second->getName(), intText(static_cast<long long>(row.second->getCamera()->getPoints().size())),
                      floatText(static_cast<float>(row.first), 5)});
    mPdf->addTable(table);
    const QVector<WorkspacePointCloudPtr> clouds = mDocument.pointClouds();
    if (!clouds.isEmpty() && clouds.front() && clouds.front()->getPointCloud())
        text(tr("Mean GSD: %1 %2/px")
                 .arg(ReportStatistics::meanGroundSamplingDistance(*clouds.front()->getPointCloud()))
                 .arg(shownUnit()));
    else
        text(tr("Mean GSD: %1").arg(kNotAvailable));
    mPdf->addSeparator();
}

// Goes through sparse clouds, dense clouds, meshes and textured meshes in turn. block() writes
// what they share, the name, picture, preset and time, and the loops add the counts of their kind.
// An element whose data is absent gets no block at all.
void ProcessingReport::writeReconstructionInfo()
{
    mPdf->newPage();
    subheading(tr("3D Reconstruction Info"));
    const int oriented = getNumberOfCameras(mDocument, false);
    // Each element's block opens with its kind and name.
    const auto block = [this](ReportViewRequest request, const ElementProperties& properties, const QString& kind,
                              const std::string& name) {
        text(kind + ": " + QString::fromStdString(name));
        // request is a copy that names the element to show, and its size is filled in here. A page
        // height of 700 gives a picture 980 pixels high, which the scale of 0.5 brings to 490, or
        // 0.7 of the page.
        request.width = 2 * static_cast<int>(mPdf->pageWidth(true));
        request.height = 2 * static_cast<int>(0.7f * mPdf->pageHeight(true));
        placePicture(mPictures.view(request), "reportImage.png", 0.5f);
        text(tr("Preset Type: ") + QString::fromStdString(field(properties, "PresetCategory")));
        text(tr("Computation Time: ") + QString::fromStdString(elapsedTimeField(properties)));
    };
    const auto count = [](long long n) { return QString::fromStdString(intText(n)); };

    for (const WorkspacePointCloudPtr& element : mDocument.pointClouds()) {
        if (!element || !element->getPointCloud())
            continue;
        ReportViewRequest request;
        request.sparseCloud = element.get();
        block(request, element->getProperties(), tr("Sparse Point Cloud"), element->getName());
        const DozuViD::PointCloud& cloud = *element->getPointCloud();
        text(tr("Points: ") + count(static_cast<long long>(cloud.size())));
        baErrors(cloud, oriented);
    }
    for (const WorkspaceStereoPointCloudPtr& element : getStereoPointClouds(mDocument, true)) {
        if (!element || !element->getStereoPointCloud())
            continue;
        ReportViewRequest request;
        request.denseCloud = element.get();
        block(request, element->getProperties(), tr("Dense Point Cloud"), element->getName());
        const VeskBramor::StereoPointCloud& cloud = *element->getStereoPointCloud();
        // Densification points are counted apart from positions(), so the total is the sum of
        // both.
        text(tr("Points: ") + count(static_cast<long long>(cloud.positions().cols()) +
                                    static_cast<long long>(cloud.getNumDensificationPoints())));
    }
    for (const WorkspaceStereoMeshPtr& element : getStereoMeshes(mDocument, true)) {
        const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = element ? element->getStereoMesh() : nullptr;
        if (!mesh)
            continue;
        ReportViewRequest request;
        request.mesh = element.get();
        block(request, element->getProperties(), tr("Mesh"), element->getName());
        text(tr("Points: ") + count(static_cast<long long>(mesh->vertices().cols())));
        // triangles() holds three vertex indices per triangle: 3000 entries make 1000 polygons.
        text(tr("Polygons: ") + count(static_cast<long long>(mesh->triangles().size() / 3)));
        measurements(WorkspaceObject(element));
    }
    for (const WorkspaceStereoTexturedMeshPtr& element : mDocument.stereoTexturedMeshes()) {
        const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh =
            element ? element->getStereoTexturedMesh() : nullptr;
        if (!mesh)
            continue;
        ReportViewRequest request;
        request.texturedMesh = element.get();
        block(request, element->getProperties(), tr("Textured Mesh"), element->getName());
        text(tr("Points: ") + count(mesh->getNumVertices()));
        text(tr("Polygons: ") + count(mesh->getNumTriangles()));
        // The atlas the mesh carries, not the limit it was made under.
        text(tr("Texture Size: ") + (mesh->hasTexture() ? QStringLiteral("%1 x %2").arg(mesh->mTextureWidth).arg(mesh->mTextureHeight)
                                                         : QString(kNotAvailable)));
    }
    mPdf->addSeparator();
}

void ProcessingReport::measurements(const WorkspaceObject& element)
{
    // The figures and the warning the measurement dialog gives.
    const std::string unit = shownUnit().toStdString();
    // The job hands a plain number to runJob(), while the full outcome, with its success and
    // warning, comes back through the captured reference. That reference is to a local, so the job
    // must not run on after runJob() returns.
    const auto measured = [&](MeshMeasurement::Mode mode) {
        MeshMeasurement::Outcome outcome;
        runJob([&outcome, mode, element] {
            outcome = MeshMeasurement::compute(mode, element);
            return outcome.value;
        });
        return outcome;
    };
    if (mOptions->computeMeshesArea) {
        const MeshMeasurement::Outcome area = measured(MeshMeasurement::Area);
        text(tr("Area: ") + (area.succeeded() ? QString::fromStdString(VeskCore::measureNumber(
                                                     area.value, VeskCore::Measure::Area, unit) + " " + unit + "^2")
                                              : QString(kNotAvailable)));
    }
    if (mOptions->computeMeshesVolume) {
        const MeshMeasurement::Outcome volume = measured(MeshMeasurement::Volume);
        text(tr("Volume: ") + (volume.succeeded() ? QString::fromStdString(VeskCore::measureNumber(
                                                         volume.value, VeskCore::Measure::Volume, unit) + " " + unit +
                                                                         "^3")
                                                  : QString(kNotAvailable)));
        if (volume.succeeded() && !volume.warning.empty())
            text(tr("Warning: ") + QString::fromStdString(volume.warning));
    }
}

void ProcessingReport::writeControlPoints()
{
    const QVector<WorkspaceControlPointPtr> points = mDocument.controlPoints();
    // Leaving before newPage() keeps a project without control points from getting an empty page;
    // the DEM and orthophoto sections do the same with their file lists.
    if (points.isEmpty())
        return;
    mPdf->newPage();
    subheading(tr("Control Points"));
    const QVector<WorkspacePointCloudPtr> clouds = mDocument.pointClouds();
    if (!clouds.isEmpty() && clouds.front() &&
        ElementPropertyList::has(clouds.front()->getProperties(), "AlignmentInfo")) {
        // AlignmentInfo is read as HTML and reduced to its plain text, so that no tags reach the
        // paragraph.
        QTextDocument html;
        html.setHtml(QString::fromStdString(clouds.front()->getProperty("AlignmentInfo")));
        text(html.toPlainText());
    }
    const float w = mPdf->pageWidth(true);
    PdfTable table(6);
    table.setHeader({utf8(tr("Name")), utf8(tr("X")), utf8(tr("Y")), utf8(tr("Z")), utf8(tr("Visible Cameras")),
                     utf8(tr("Error (pixels)"))});
    table.setColumnWidths(widths(w, {0.3f, 0.13f, 0.13f, 0.13f, 0.13f, 0.13f}));
    for (const WorkspaceControlPointPtr& point : points) {
        if (!point)
            continue;
        const Eigen::VectorXd& p = point->position();
        const auto coordinate = [&p](Eigen::Index i) {
            return i < p.size() ? floatText(static_cast<float>(p(i)), 8) : std::string(kNotAvailable);
        };
        table.addRow({point->getName(), coordinate(0), coordinate(1), coordinate(2),
                      intText(static_cast<long long>(point->measurementCameras().size())),
                      floatText(static_cast<float>(point->meanReprojectionError()), 5)});
    }
    mPdf->addTable(table);
    mPdf->addSeparator();
}

void ProcessingReport::writeDems()
{
    if (mOptions->demFiles.isEmpty())
        return;
    mPdf->newPage();
    title(tr("DEM"));
    text("\n");
    // Taken straight from the document and not from shownUnit(), so the legend of a project
    // without a unit gets an empty suffix.
    const QString unit = mDocument.unitOfMeasurement();
    for (const QString& path : mOptions->demFiles) {
        // A file that cannot be used is noted in the summary and in the log, and the loop goes on
        // to the next, so one bad file does not cost the report.
        const auto skip = [this, &path](const std::string& reason) {
            mSummary->skippedFiles.push_back(utf8(path) + ": " + reason);
            VeskCore::logLine("Error loading dem: " + utf8(path) + ": " + reason);
        };
        DemRaster dem;
        float lowest = 0.0f, highest = 0.0f;
        std::string error;
        if (!DemFile::read(toEnginePath(path), DemFile::kReportMaxBytes, dem, lowest, highest, error)) {
            skip(error);
            continue;
        }
        if (dem.width() == 0 || dem.height() == 0) {
            skip("the file holds no cells");
            continue;
        }
        // Bounds in reversed order mean that no cell gave a height. A flat model, say 12 and 12,
        // passes, so the test must not become >=.
        if (lowest > highest) {
            skip("no cell has a height");
            continue;
        }
        DEMRenderer renderer;
        DEMRenderer::Options options;
        options.unitSuffix = unit;
        options.minValue = lowest;
        options.maxValue = highest;
        options.drawLegend = true;
        options.orthophotoGamma = 0.7;
        if (!renderer.render(dem, options)) {
            skip("the elevation model could not be drawn");
            continue;
        }
        // The heading comes after the checks so that a skipped file leaves none behind. baseName()
        // stops at the first dot: site.north.tif is headed site.
        mPdf->addHeading(utf8(QFileInfo(path).baseName()));
        text("\n");
        placePicture(renderer.image(), "Dem.png", 0.3f);
        text("\n");
    }
    mPdf->addSeparator();
}

void ProcessingReport::writeOrthophotos()
{
    if (mOptions->orthophotoFiles.isEmpty())
        return;
    mPdf->newPage();
    title(tr("Orthophotos"));
    text("\n");
    for (const QString& path : mOptions->orthophotoFiles) {
        // Reader, samples and picture are local to the loop body, so one file's data is released
        // before the next is read.
        GeoTiffReader reader(toEnginePath(path));
        GeoTiffReader::Raster raster;
        QImage picture;
        std::string reason;
        if (!reader.readRaster(raster, DemFile::kReportMaxBytes))
            reason = reader.errorMessage();
        else if ((picture = rasterPicture(raster)).isNull())
            reason = "the picture cannot be held in memory";
        if (!reason.empty()) {
            mSummary->skippedFiles.push_back(utf8(path) + ": " + reason);
            VeskCore::logLine("Error loading orthophoto: " + utf8(path) + ": " + reason);
            continue;
        }
        mPdf->addHeading(utf8(QFileInfo(path).baseName()));
        text("\n");
        placePicture(picture, "OrthoTemp.png", 0.3f);
        text("\n");
    }
    mPdf->addSeparator();
}

// Takes the same cameras as the table of writePointsFromMatches(), in document order and without a
// sort, and leaves the binning to ReportStatistics::errorHistogram().
void ProcessingReport::writeErrorDistribution()
{
    mPdf->newPage();
    subheading(tr("Mean Reprojection Error Distribution"));
    text("\n");
    std::vector<double> errors;
    for (const WorkspaceCameraPtr& camera : mDocument.getCameras(false))
        if (camera && camera->getCamera())
            errors.push_back(camera->meanReprojectionError());
    placePicture(mPictures.errorHistogram(ReportStatistics::errorHistogram(std::move(errors))), "meanRepError.png",
                 0.5f);
    mPdf->addSeparator();
}
