// Text point clouds: the PTS layout, bare positions and the commented
// aligned layout, numbers in the C locale.
#include "VeskIO/MeshWriter.h"
#include "VeskIO/internal/TextIO.h"

#include "VeskCore/Logger.h"

namespace VeskIO {

namespace {

// Writes the cloud as text with one line per point, in three layouts that share a frame: open the
// output, let opened check it, set the precision, loop over the points and return through finish.
// The result of closing decides success, so a layout must not return true by itself. Both helpers
// log the path on failure, which leaves their callers only the boolean to pass on.
bool finish(internal::TextOutput& out, const std::string& path)
{
    if (out.close())
        return true;
    VeskCore::logLine("[MeshWriter] Could not write ", path, ".");
    return false;
}

bool opened(const internal::TextOutput& out, const std::string& path)
{
    if (!out.isOpen())
        VeskCore::logLine("[MeshWriter] Could not create ", path, ".");
    return out.isOpen();
}

} // namespace

bool MeshWriter::writeToText(const std::string& path) const
{
    internal::TextOutput out(path);
    if (!opened(out, path))
        return false;
    out.setPrecision(highPrecision ? 16 : 6);
    // The count heads the file and has to equal the number of point lines that follow.
    out.integer(count());
    out.line();
    const bool withIntensity = hasIntensities(), withColor = hasColors();
    for (Eigen::Index i = 0; i < count(); ++i) {
        for (int r = 0; r < 3; ++r) {
            out.number(vertices(r, i));
            out.put(' ');
        }
        // Missing intensities become 1 and missing colours 255, 255, 255, so a line has seven
        // columns whatever the cloud holds.
        out.number(withIntensity ? intensities[i] : 1.0f);
        for (int r = 0; r < 3; ++r) {
            out.put(' ');
            out.integer(withColor ? colors(r, i) : 255);
        }
        out.line();
    }
    return finish(out, path);
}

bool MeshWriter::writeToXyz(const std::string& path) const
{
    internal::TextOutput out(path);
    if (!opened(out, path))
        return false;
    out.setPrecision(highPrecision ? 16 : 6);
    for (Eigen::Index i = 0; i < count(); ++i) {
        out.number(vertices(0, i));
        out.put(' ');
        out.number(vertices(1, i));
        out.put(' ');
        out.number(vertices(2, i));
        out.line();
    }
    return finish(out, path);
}

bool MeshWriter::writeAlignedPointCloudText(const std::string& path, bool withHeader) const
{
    internal::TextOutput out(path);
    if (!opened(out, path))
        return false;
    // The header and the rows test the same two flags, which keeps the column names in step with
    // the values: three per line with neither, six with one, nine with both.
    const bool withColor = hasColors(), withNormal = hasNormals();
    if (withHeader) {
        out.put("# Corvane Aligned PC\n# PositionX PositionY PositionZ");
        if (withColor)
            out.put(" ColorR ColorG ColorB");
        if (withNormal)
            out.put(" NormalX NormalY NormalZ");
        out.line();
    }
    out.setPrecision(highPrecision ? 16 : 6);
    for (Eigen::Index i = 0; i < count(); ++i) {
        out.number(vertices(0, i));
        out.put(' ');
        out.number(vertices(1, i));
        out.put(' ');
        out.number(vertices(2, i));
        // Colours come before normals, as in the header; swapping the two blocks means swapping
        // the names there too.
        if (withColor)
            for (int r = 0; r < 3; ++r) {
                out.put(' ');
                out.integer(colors(r, i));
            }
        if (withNormal)
            for (int r = 0; r < 3; ++r) {
                out.put(' ');
                out.number(normals(r, i));
            }
        out.line();
    }
    return finish(out, path);
}

} // namespace VeskIO
