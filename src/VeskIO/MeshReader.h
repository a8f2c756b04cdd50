#pragma once
// The reader container of every mesh and point cloud that enters from a
// file, and the dispatcher that picks the reader by the file's extension.
// One container per opened file: scanCount tells how many scans the file
// holds, read fills the container with one of them. A read overwrites the
// fields its reader fills and leaves the others as they were, except where
// a multi-scan reader empties the per-scan fields (pose, colours,
// intensities) that a scan lacks, so that no scan inherits its
// predecessor's. Readers return false and log a line ("[MeshReaderE57] ...")
// on bad input; none throws.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace cimg_library {
template <typename T>
struct CImg;
}

namespace VeskCore {
class ProgressBar;
}

namespace VeskIO {

class MeshReader {
public:
    using ByteMatrix = Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>;
    using IndexMatrix = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, Eigen::Dynamic>;
    using Image = cimg_library::CImg<unsigned char>;

    MeshReader(const std::string& tempPath, VeskCore::ProgressBar* progressBar);
    explicit MeshReader(VeskCore::ProgressBar* progressBar = nullptr);
    ~MeshReader();
    MeshReader(const MeshReader&) = delete;
    MeshReader& operator=(const MeshReader&) = delete;

    Eigen::MatrixXd& getVertices() { return vertices; }       // 3 x N
    Eigen::MatrixXf& getNormals() { return normals; }         // 3 x N
    ByteMatrix& getColors() { return colors; }                // 3 x N
    Eigen::MatrixXf& getTexCoords() { return texCoords; }     // 2 x N
    IndexMatrix& getFaces() { return faces; }                 // 3T x 1
    Eigen::VectorXf& getIntensities() { return intensities; } // N
    std::string& getTextureFile() { return textureFile; }
    Image& getTextureImage() { return *textureImage; }
    Eigen::MatrixXd& getScanPose() { return scanPose; } // 0 x 0 or 4 x 4

    // Reads scan scanIndex of the file (single-scan formats read the whole
    // file whatever the index); false for an unlisted extension.
    bool read(const std::string& path, int scanIndex);
    // Scans in the file: 1 for single-scan formats and unlisted
    // extensions, below 1 when nothing can be read.
    int scanCount(const std::string& path);
    // Why the last read or scan count failed, in words for the user ("the
    // file ends inside its point records"); empty after a success.
    const std::string& problem() const { return lastProblem; }
    // The 19 readable extensions without the dot, in the dispatch's order.
    static std::vector<std::string> supportedExtensions();
    // The path's extension with its dot, ASCII lower-cased; empty when the
    // file name has no dot or is "." or "..".
    static std::string extensionOf(const std::string& path);

    // The readers of each format, also called directly.
    bool readPly(const std::string& path);
    bool readObj(const std::string& path);
    bool readWithAssimp(const std::string& path);
    // Joins vertices at exactly one position (normals averaged).
    void weldEqualPositions();
    bool readText(const std::string& path);
    bool readLas(const std::string& path);
    bool readPtx(const std::string& path, int scanIndex);
    bool readE57(const std::string& path, int scanIndex);
    bool readFaroFls(const std::string& path);
    bool readFaroFws(const std::string& path, int scanIndex);
    bool readZFPluginScan(const std::string& path, int scanIndex);
    bool readRieglPluginScan(const std::string& path, int scanIndex);
    bool readDotProductPluginScan(const std::string& path, int scanIndex);

    static int scanCountLas(const std::string& path);
    static int scanCountPtx(const std::string& path);
    static int scanCountE57(const std::string& path);
    static int scanCountFaroFws(const std::string& path);
    static int readZFPluginScanCount(const std::string& path);
    static int readRieglPluginScanCount(const std::string& path);
    static int readDotProductPluginScanCount(const std::string& path);

private:
    // Records why the read failed; false.
    bool fail(const std::string& why);
    bool readByExtension(const std::string& path, int scanIndex);

    VeskCore::ProgressBar* progressBar;
    std::string tempPath;
    Eigen::MatrixXd vertices;
    Eigen::MatrixXf normals;
    ByteMatrix colors;
    Eigen::MatrixXf texCoords;
    IndexMatrix faces;
    Eigen::VectorXf intensities;
    std::string textureFile;
    std::unique_ptr<Image> textureImage;
    Eigen::MatrixXd scanPose;
    std::string lastProblem;
};

} // namespace VeskIO
