// One PTX scan of N x 1 cells with the identity pose.
#include "VeskIO/MeshWriter.h"
#include "VeskIO/internal/TextIO.h"

#include "VeskCore/Logger.h"

namespace VeskIO {

// Writes the cell counts, the scanner's position and axes and a 4 x 4 identity matrix, then one
// line per point, and returns true only if closing the output succeeds.
bool MeshWriter::writeToPtx(const std::string& path) const
{
    internal::TextOutput out(path);
    if (!out.isOpen()) {
        VeskCore::logLine("[MeshWriter] Could not create ", path, ".");
        return false;
    }
    out.setPrecision(highPrecision ? 16 : 6);
    out.integer(count());
    out.put("\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
    const bool withIntensity = hasIntensities(), withColor = hasColors();
    for (Eigen::Index i = 0; i < count(); ++i) {
        for (int r = 0; r < 3; ++r) {
            out.number(vertices(r, i));
            out.put(' ');
        }
        // The intensity column is always present, with 1 standing in when there are none; the
        // colour columns are left out instead, so a line has four or seven values.
        out.number(withIntensity ? intensities[i] : 1.0f);
        if (withColor)
            for (int r = 0; r < 3; ++r) {
                out.put(' ');
                out.integer(colors(r, i));
            }
        out.line();
    }
    if (out.close())
        return true;
    VeskCore::logLine("[MeshWriter] Could not write ", path, ".");
    return false;
}

} // namespace VeskIO
