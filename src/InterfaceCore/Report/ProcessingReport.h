#pragma once
// The processing report: a PDF of the open project with a title page, the
// cameras and their calibrations, the orientation's quality, one block per
// reconstructed element, the control points, the chosen elevation models
// and orthophotos, and the histogram of the cameras' reprojection errors.
// The pictures of the 3-D view, the logo and the histogram's plot come from
// the caller; the builder writes them as PNG files into the temporary
// folder, places them and removes every one of them whatever the ending.
// The PDF goes to a temporary file beside the target and replaces it only
// when complete: a failed report leaves no file behind.
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

#include "InterfaceCore/Report/ReportStatistics.h"

class PdfDocument;
namespace DozuViD {
class PointCloud;
}
class WorkspaceDocument;
class WorkspaceObject;
class WorkspacePointCloud;
class WorkspaceStereoMesh;
class WorkspaceStereoPointCloud;
class WorkspaceStereoTexturedMesh;

// What a picture of the 3-D view shows: one element alone (at most one
// pointer set) or, with none, the view as it is.
struct ReportViewRequest {
    const WorkspacePointCloud* sparseCloud = nullptr;
    const WorkspaceStereoPointCloud* denseCloud = nullptr;
    const WorkspaceStereoMesh* mesh = nullptr;
    const WorkspaceStereoTexturedMesh* texturedMesh = nullptr;
    int width = 0;
    int height = 0;
};

class ProcessingReportPictures {
public:
    virtual ~ProcessingReportPictures() = default;
    // A null image leaves the picture out.
    virtual QImage view(const ReportViewRequest& request) = 0;
    virtual QImage logo() = 0;
    virtual QImage errorHistogram(const ReportStatistics::ErrorHistogram& histogram) = 0;
};

struct ProcessingReportOptions {
    QString outputPath;
    QStringList demFiles;
    QStringList orthophotoFiles;
    bool computeMeshesArea = true;
    bool computeMeshesVolume = true;
    // Where the pictures are written (and removed); must exist.
    QString tempFolder;
    // "<application> <version>" and the date of the title page.
    QString title;
    QDate date;
    // Called after each section but the last (the caller's event processing).
    std::function<void()> betweenSections;
    // Runs a mesh's area or volume computation and gives its result (the
    // caller's background wait); empty: run in place.
    std::function<double(const std::function<double()>&)> runJob;
};

struct ProcessingReportSummary {
    bool written = false;
    // The cause of a failure, or the file written.
    std::string message;
    int pages = 0;
    // The subheadings and titles of the sections written, in order.
    std::vector<std::string> sections;
    // "<file>: <reason>" of each DEM or orthophoto left out.
    std::vector<std::string> skippedFiles;
};

class ProcessingReport {
    // The report's texts are translated in the dialog's context.
    Q_DECLARE_TR_FUNCTIONS(ProcessingReportDialog)
public:
    ProcessingReport(const WorkspaceDocument& document, ProcessingReportPictures& pictures);
    ~ProcessingReport();
    ProcessingReport(const ProcessingReport&) = delete;
    ProcessingReport& operator=(const ProcessingReport&) = delete;

    // Builds the report and writes it to options.outputPath.
    ProcessingReportSummary write(const ProcessingReportOptions& options);

private:
    void writeTitlePage();
    void writeProjectData();
    void writeCameraParameters();
    void writePointsFromMatches();
    void writeReconstructionInfo();
    void writeControlPoints();
    void writeDems();
    void writeOrthophotos();
    void writeErrorDistribution();

    void subheading(const QString& text);
    void title(const QString& text);
    void text(const QString& text);
    // Writes the picture as <name> in the temporary folder and places it
    // at the scale; false when there was none or it could not be written.
    // The sparse cloud's adjustment figures: the RMS reprojection error
    // (px) and the reference variance (px^2).
    void baErrors(const DozuViD::PointCloud& cloud, int oriented);
    // The project's unit of length, "units" when it was never scaled.
    QString shownUnit() const;
    // The area and volume lines of a mesh, as the options ask.
    void measurements(const WorkspaceObject& element);
    bool placePicture(const QImage& picture, const char* name, float scale);
    QString tempPath(const char* name) const;
    double runJob(const std::function<double()>& job) const;

    const WorkspaceDocument& mDocument;
    ProcessingReportPictures& mPictures;
    const ProcessingReportOptions* mOptions = nullptr;
    PdfDocument* mPdf = nullptr;
    ProcessingReportSummary* mSummary = nullptr;
    std::vector<QString> mWrittenPictures;
};
