// The reader container, the dispatch by extension and the PLY and OBJ
// readers, which wrap the core library's readers.
#include "VeskIO/MeshReader.h"

#include "VeskCore/Logger.h"
#include "VeskCore/Utils/ObjFileReader.h"
#include "VeskCore/Utils/PlyFileReader.h"

#include <CImg.h>

#include <exception>

namespace VeskIO {

// The header only forward-declares CImg, so the empty image is allocated here, where the type is
// complete. getTextureImage dereferences the pointer without a check, so it must never be null.
MeshReader::MeshReader(const std::string& tempPath, VeskCore::ProgressBar* progressBar)
    : progressBar(progressBar), tempPath(tempPath), textureImage(new Image)
{
}

MeshReader::MeshReader(VeskCore::ProgressBar* progressBar) : MeshReader(std::string(), progressBar) {}

// Defaulted here and not in the header because destroying the unique_ptr needs the complete CImg
// type.
MeshReader::~MeshReader() = default;

std::string MeshReader::extensionOf(const std::string& path)
{
    // Cutting at the last separator of either kind keeps a dot in a folder name out of the result:
    // "scans.v2/site" leaves "site", which has no extension.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..")
        return {};
    // The last dot counts, so "a.b.PLY" gives ".ply". A name that is only ".ply" counts as an
    // extension too.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Returning false lets a reader record its reason and leave in one statement, "return fail(...)".
bool MeshReader::fail(const std::string& why)
{
    lastProblem = why;
    return false;
}

bool MeshReader::read(const std::string& path, int scanIndex)
{
    // Cleared first, so that a reason left by an earlier call is not taken for this one's.
    lastProblem.clear();
    const bool read = readByExtension(path, scanIndex);
    // Covers a reader that returns false without recording a reason: problem() is never empty
    // after a failed read.
    if (!read && lastProblem.empty())
        lastProblem = "the file could not be read";
    return read;
}

bool MeshReader::readByExtension(const std::string& path, int scanIndex)
{
    const std::string e = extensionOf(path);
    // Every reader catches its own errors; this is the last guard, so that
    // an unexpected one (an allocation that fails) is a failed read too.
    try {
        if (e == ".ply")
            return readPly(path);
        if (e == ".las")
            return readLas(path);
        if (e == ".ptx")
            return readPtx(path, scanIndex);
        if (e == ".obj")
            return readObj(path);
        if (e == ".e57")
            return readE57(path, scanIndex);
        if (e == ".collada" || e == ".dae" || e == ".xml" || e == ".stl" || e == ".fbx")
            return readWithAssimp(path);
        if (e == ".txt" || e == ".pts" || e == ".xyz")
            return readText(path);
        if (e == ".fls")
            return readFaroFls(path);
        if (e == ".fws")
            return readFaroFws(path, scanIndex);
        if (e == ".zfs")
            return readZFPluginScan(path, scanIndex);
        if (e == ".rdbx" || e == ".rdb")
            return readRieglPluginScan(path, scanIndex);
        if (e == ".dp")
            return readDotProductPluginScan(path, scanIndex);
    } catch (const std::exception& error) {
        VeskCore::logLine("[MeshReader] ", path, ": ", error.what());
        return fail(error.what());
    }
    return fail("no reader takes files of this extension");
}

// The per-format counters are static and cannot reach lastProblem, so the reasons for a count
// below 1 are recorded here.
int MeshReader::scanCount(const std::string& path)
{
    lastProblem.clear();
    const std::string e = extensionOf(path);
    try {
        if (e == ".las") {
            const int count = scanCountLas(path);
            if (count < 1)
                fail("the file cannot be opened");
            return count;
        }
        if (e == ".ptx") {
            const int count = scanCountPtx(path);
            if (count < 1)
                fail("no scan: the file does not begin with a PTX header (columns, rows, scanner pose)");
            return count;
        }
        if (e == ".e57") {
            const int count = scanCountE57(path);
            if (count < 1)
                fail("the E57 file holds no scan");
            return count;
        }
        if (e == ".fws")
            return scanCountFaroFws(path);
        if (e == ".zfs")
            return readZFPluginScanCount(path);
        if (e == ".rdbx" || e == ".rdb")
            return readRieglPluginScanCount(path);
        if (e == ".dp")
            return readDotProductPluginScanCount(path);
    } catch (const std::exception& error) {
        VeskCore::logLine("[MeshReader] ", path, ": ", error.what());
        fail(error.what());
        return 0;
    }
    // Formats without a branch above get here without the path being opened, so 1 does not show
    // that the file exists or can be read.
    return 1;
}

std::vector<std::string> MeshReader::supportedExtensions()
{
    // Kept by hand beside the comparisons in readByExtension; a new extension has to be added in
    // both places.
    return {"ply", "las", "ptx", "txt", "obj", "e57", "collada", "xml", "dae", "stl", "fbx",
            "pts", "xyz", "fls", "fws", "zfs", "rdb", "rdbx", "dp"};
}

bool MeshReader::readPly(const std::string& path)
{
    PlyFileReader reader;
    if (!reader.read(path))
        return fail(reader.getError());
    // Fields are taken over only once the read has succeeded, so a failed PLY read leaves the
    // container's earlier contents in place.
    vertices = reader.takeVertices();
    normals = reader.takeNormals();
    colors = reader.takeColors();
    intensities = reader.takeScalars();
    textureFile = reader.getTextureFile();
    const Eigen::MatrixXi& f = reader.getFaces();
    // Without faces the matrix becomes 0 x 0. Otherwise the columns are laid end to end, so a 3 x
    // 2 index matrix becomes 6 x 1.
    if (f.cols() == 0)
        faces.resize(0, 0);
    else
        faces = Eigen::Map<const Eigen::VectorXi>(f.data(), f.size()).cast<std::uint32_t>();
    // Per-corner coordinates of the faces' texcoord lists go to their corner
    // vertices, so that the container holds them per vertex; when the
    // corners of one vertex disagree they stay per corner (one column per
    // face index), as no per-vertex form keeps them.
    const Eigen::MatrixXf& t = reader.getTexCoords();
    if (reader.hasPerCornerTexCoords() && f.rows() == 3 && t.cols() == f.size()) {
        // Vertices that no face uses keep the coordinate (0, 0).
        texCoords = Eigen::MatrixXf::Zero(2, vertices.cols());
        std::vector<bool> set(std::size_t(vertices.cols()), false);
        bool agree = true;
        for (Eigen::Index i = 0; i < f.size() && agree; ++i) {
            const auto v = std::size_t(f.data()[i]);
            // The comparison must come before the column is overwritten. With faces (0,1,2) and
            // (0,2,3), i = 3 meets vertex 0 again and compares t.col(3) with the stored t.col(0).
            // If all repeats match exactly, the result has 4 columns, not 6; the first mismatch
            // ends the loop and the partly filled matrix is replaced by t.
            agree = !set[v] || texCoords.col(Eigen::Index(v)) == t.col(i);
            texCoords.col(Eigen::Index(v)) = t.col(i);
            set[v] = true;
        }
        if (!agree)
            texCoords = t;
    } else {
        texCoords = t;
    }
    return true;
}

bool MeshReader::readObj(const std::string& path)
{
    VeskCore::ObjMeshReader reader(path);
    vertices = reader.getVertices();
    normals = reader.getNormals();
    texCoords = reader.getTexCoords().cast<float>();
    const Eigen::MatrixXf rgb = reader.getColors();
    // Colours are taken only when there is one per vertex. Scaling maps 0..1 to 0..255, and
    // rounding before the cast avoids truncation: 0.5 gives 127.5, stored as 128.
    if (rgb.cols() == vertices.cols() && rgb.rows() == 3)
        colors = (rgb * 255.0f).array().round().cast<std::uint8_t>().matrix();
    // The named local must outlive the next statement, because the Map there only points into its
    // storage.
    const Eigen::MatrixXi indexes = reader.getIndexes();
    faces = Eigen::Map<const Eigen::VectorXi>(indexes.data(), indexes.size()).cast<std::uint32_t>();
    // An empty Map leaves 0 x 1; this gives the same 0 x 0 as readPly for a file without faces.
    if (faces.size() == 0)
        faces.resize(0, 0);
    textureFile = reader.getTextureFile();
    if (!reader.getError().empty())
        return fail(reader.getError());
    return true;
}

} // namespace VeskIO
