#pragma once
// The files of a completed orthophoto run, for the chosen name F: the
// colour image F (a GeoTIFF when F's suffix contains "tif", else the format
// of the suffix), the world file F + "w" with the coordinate-system files
// F + "w.wtk" (the project's text) and <folder>/<base>.prj (the system's
// ESRI text with its datum shift, the side file GIS programs read) beside it, and the elevation model D = <folder>/<base>_dem.tiff
// (base: the name up to its first dot) with the same three beside it when
// the world file is asked for (D + "w", D + "w.wtk", <base>_dem.prj). The
// GeoTIFFs carry the project's coordinate system; the world file is
// written in the C locale, each number as it reads back. Each file is
// written beside its name and they replace the previous ones together, only
// when every one was written: a failure leaves the folder as it was.
#include <array>

#include <QString>
#include <QStringList>

class OrthoPhotoBuilder;

class OrthoPhotoOutputFiles {
public:
    struct Request {
        QString fileName; // F, after withFilterSuffix
        bool exportImage = true;
        bool exportWorldFile = false;
        bool exportDem = false;
        // 0 = z, 1 = -z, 2 = x, 3 = -x, 4 = y, 5 = -y.
        int elevationAxis = 0;
        // Pixel (centre) to map: x = a column + b row + c, y = d column + e
        // row + f, as (a, b, c, d, e, f).
        std::array<double, 6> pixelToWorld{{1, 0, 0, 0, 1, 0}};
        // The project's coordinate-system text (WKT); may be empty.
        QString coordinateSystem;
    };
    struct Outcome {
        QStringList written;
        // One line per file that could not be written: its name and why.
        QStringList errors;
        bool succeeded() const { return errors.isEmpty(); }
    };

    // The name with the suffix of the selected filter (".tif" of "GeoTiff
    // Image ( *.tif *.tiff )": the text from the filter's first "." to the
    // next blank) appended unless the name contains it (case-sensitive).
    static QString withFilterSuffix(const QString& name, const QString& filter);
    static bool isGeoTiffName(const QString& name);
    static QString worldFileName(const QString& fileName) { return fileName + "w"; }
    static QString projectionFileName(const QString& fileName) { return worldFileName(fileName) + ".wtk"; }
    static QString prjFileName(const QString& fileName);
    static QString demFileName(const QString& fileName);

    // Six lines, a, d, b, e, c, f, each in the shortest form that reads back
    // as the same double. False when the file cannot be written.
    static bool writeWorldFile(const QString& path, const std::array<double, 6>& pixelToWorld);
    // The text unchanged, no line end; false when it is empty or the file
    // cannot be written.
    static bool writeProjectionFile(const QString& path, const QString& text);

    // Before the run: empty when F's folder exists, can be written and has
    // room for the uncompressed image and elevation model of width x
    // height pixels; else "Cannot write into <folder>: <reason>" ("No
    // space left on device").
    static QString checkFolder(const QString& fileName, int width, int height, bool image, bool dem);

    // Writes the asked files from a completed builder (nothing otherwise,
    // and an error line).
    static Outcome write(const OrthoPhotoBuilder& builder, const Request& request);
};
