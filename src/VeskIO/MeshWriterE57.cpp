// One E57 scan, our own writer (internal/E57File.h): coordinates relative to
// the centroid in double precision (the centroid is the pose's translation),
// colours as 8-bit integers with their limits, intensities as single-
// precision floats with theirs; fresh GUIDs, the real bounds, no made-up
// sensor data. Errors go to the log; a failed write removes the file.
#include "VeskIO/MeshWriter.h"
#include "VeskIO/internal/E57File.h"

#include "VeskCore/Logger.h"

#include <exception>

namespace VeskIO {

// Shifts the vertices to their centroid, collects a description and a reading callback per column,
// lets the builder turn them into the points section, and assembles the XML that describes the
// scan around it. The order matters: centring comes before the limits and the callbacks, because
// both read the shifted vertices, and the root goes in last through finish, since it embeds the
// text compressedVector returned. Failures the builder reports and standard exceptions both end as
// a log line and false.
bool MeshWriter::writeToE57(const std::string& path, const std::string& name)
{
    using namespace internal::e57;
    const Eigen::Index n = count();
    // The mean divides by the number of points and minCoeff needs at least one, so an empty cloud
    // has to leave before either.
    if (n == 0) {
        VeskCore::logLine("[MeshWriterE57] ", path, ": no points to write.");
        return false;
    }
    try {
        const Eigen::Vector3d centroid = vertices.rowwise().mean();
        // With x values 10 and 20 the centroid is 15: the points are stored as -5 and 5, and the
        // pose's translation of 15 brings them back.
        vertices.colwise() -= centroid;
        const bool withColor = hasColors(), withIntensity = hasIntensities();

        std::vector<FieldType> fields;
        // Grows in step with fields: entry j of both lists must mean the same column, so each
        // field is pushed together with its source.
        std::vector<E57Builder::Source> sources;
        const char* axes[3] = {"cartesianX", "cartesianY", "cartesianZ"};
        // Doubles: map coordinates keep their millimetres at any extent.
        const Eigen::Vector3d lo = vertices.rowwise().minCoeff(), hi = vertices.rowwise().maxCoeff();
        for (int k = 0; k < 3; ++k) {
            FieldType f;
            f.name = axes[k];
            f.kind = FieldType::Double;
            f.floatMinimum = lo[k];
            f.floatMaximum = hi[k];
            fields.push_back(f);
            // k is captured by value because the callback outlives this loop. The vertices are
            // read through this when the callback runs, not copied here, so they must stay
            // unchanged until the builder has finished with them.
            sources.push_back([this, k](std::uint64_t i) { return vertices(k, Eigen::Index(i)); });
        }
        float intensityLo = 0, intensityHi = 0;
        if (withIntensity) {
            FieldType f;
            f.name = "intensity";
            f.kind = FieldType::Float;
            intensityLo = intensities.minCoeff();
            intensityHi = intensities.maxCoeff();
            f.floatMinimum = intensityLo;
            f.floatMaximum = intensityHi;
            fields.push_back(f);
            // Widening a float to double is exact, so a value cannot fall outside the limits
            // computed above.
            sources.push_back([this](std::uint64_t i) { return double(intensities[Eigen::Index(i)]); });
        }
        if (withColor) {
            const char* channels[3] = {"colorRed", "colorGreen", "colorBlue"};
            for (int k = 0; k < 3; ++k) {
                FieldType f;
                f.name = channels[k];
                f.kind = FieldType::Integer;
                // The full range of an 8-bit channel, not the range found in the data; the
                // colorLimits below repeat it.
                f.minimum = 0;
                f.maximum = 255;
                fields.push_back(f);
                sources.push_back([this, k](std::uint64_t i) { return double(colors(k, Eigen::Index(i))); });
            }
        }

        E57Builder file(path);
        if (!file.isOpen()) {
            VeskCore::logLine("[MeshWriterE57] ", file.error());
            return false;
        }
        const std::string points = file.compressedVector("points", fields, sources, static_cast<std::uint64_t>(n));
        // The rotation is the identity quaternion (w = 1), so the pose only adds the centroid. The
        // scan and the file root each get a GUID of their own.
        std::string scan = "<vectorChild type=\"Structure\">" + xmlString("guid", newGuid()) +
                           xmlString("name", name) + xmlString("description", name) + points +
                           "<pose type=\"Structure\"><rotation type=\"Structure\">" + xmlFloat("w", 1) +
                           xmlFloat("x", 0) + xmlFloat("y", 0) + xmlFloat("z", 0) +
                           "</rotation><translation type=\"Structure\">" + xmlFloat("x", centroid.x()) +
                           xmlFloat("y", centroid.y()) + xmlFloat("z", centroid.z()) + "</translation></pose>";
        // Taken after centring, so these bounds are in the same frame as the stored points, before
        // the pose is applied.
        scan += "<cartesianBounds type=\"Structure\">" + xmlFloat("xMinimum", lo.x()) + xmlFloat("xMaximum", hi.x()) +
                xmlFloat("yMinimum", lo.y()) + xmlFloat("yMaximum", hi.y()) + xmlFloat("zMinimum", lo.z()) +
                xmlFloat("zMaximum", hi.z()) + "</cartesianBounds>";
        if (withColor)
            scan += "<colorLimits type=\"Structure\">" + xmlInteger("colorRedMinimum", 0) +
                    xmlInteger("colorRedMaximum", 255) + xmlInteger("colorGreenMinimum", 0) +
                    xmlInteger("colorGreenMaximum", 255) + xmlInteger("colorBlueMinimum", 0) +
                    xmlInteger("colorBlueMaximum", 255) + "</colorLimits>";
        if (withIntensity)
            scan += "<intensityLimits type=\"Structure\">" + xmlFloat("intensityMinimum", intensityLo) +
                    xmlFloat("intensityMaximum", intensityHi) + "</intensityLimits>";
        // Closes the element opened with the GUID; the optional limits have to be appended before
        // it.
        scan += "</vectorChild>";
        const std::string root = xmlString("formatName", "ASTM E57 3D Imaging Data File") +
                                 xmlString("guid", newGuid()) + xmlInteger("versionMajor", 1) +
                                 xmlInteger("versionMinor", 0) + xmlString("coordinateMetadata", systemWkt) +
                                 "<data3D type=\"Vector\" allowHeterogeneousChildren=\"1\">" + scan +
                                 "</data3D><images2D type=\"Vector\" allowHeterogeneousChildren=\"1\"></images2D>\n";
        if (!file.finish(root)) {
            VeskCore::logLine("[MeshWriterE57] ", path, ": ", file.error());
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        VeskCore::logLine("[MeshWriterE57] ", path, ": ", error.what());
    }
    return false;
}

} // namespace VeskIO
