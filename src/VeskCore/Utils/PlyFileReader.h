#pragma once
// Reads a PLY file, ASCII or binary little-endian, into plain matrices:
// positions and, when declared, colours, normals, texture coordinates, ids,
// flags, a scalar field, faces and the texture file named in the header.
// Every count and index is checked against the file before it is used; a
// file that cannot be read completely is a failure.
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

class PlyFileReaderException : public std::exception {
public:
    explicit PlyFileReaderException(const char* message) : mMessage(message) {}
    const char* what() const noexcept override { return mMessage; }

private:
    const char* mMessage;
};

class PlyFileReader {
public:
    using ByteMatrix = Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>;

    // Property type codes: char, uchar, int, uint, float, double, invalid.
    enum Type { Char = 0, UChar = 1, Int = 2, UInt = 3, Float = 4, Double = 5, Invalid = 6 };
    // Body format codes.
    enum Format { Ascii = 0, BinaryLittleEndian = 1, Unreadable = 2 };

    PlyFileReader();
    ~PlyFileReader();

    // Resets the reader and reads the file; true when header and body were
    // read completely. Results stay until the next read.
    bool read(const std::string& path);
    // Why the last read failed (empty after a success): the file, the header
    // line or the record and value that could not be read.
    const std::string& getError() const { return mError; }

    const Eigen::MatrixXd& getVertices() const { return mVertices; }
    const ByteMatrix& getColors() const { return mColors; }
    const Eigen::MatrixXf& getNormals() const { return mNormals; }
    const Eigen::MatrixXi& getIds() const { return mIds; }
    const Eigen::MatrixXi& getFlags() const { return mFlags; }
    // 2 x V, or 2 x 3F with per-corner coordinates (column 3f + c).
    const Eigen::MatrixXf& getTexCoords() const { return mTexCoords; }
    // k x F, one column per face.
    const Eigen::MatrixXi& getFaces() const { return mFaces; }
    const Eigen::VectorXf& getScalarField() const { return mScalarField; }
    const Eigen::VectorXf& getScalars() const { return mScalarField; }
    std::string getTextureFile() const { return mTextureFile; }
    // Hand a result over without a copy; the reader keeps an empty matrix.
    Eigen::MatrixXd takeVertices() { return std::move(mVertices); }
    ByteMatrix takeColors() { return std::move(mColors); }
    Eigen::MatrixXf takeNormals() { return std::move(mNormals); }
    Eigen::VectorXf takeScalars() { return std::move(mScalarField); }
    int getVertexCount() const { return static_cast<int>(mVertices.cols()); }
    int getFaceCount() const { return static_cast<int>(mFaces.cols()); }

    bool hasColors() const { return fits(mColors.cols()); }
    bool hasNormals() const { return fits(mNormals.cols()); }
    bool hasIds() const { return fits(mIds.cols()); }
    bool hasFlags() const { return fits(mFlags.cols()); }
    bool hasScalarField() const { return mScalarField.size() == mVertices.cols(); }
    bool hasTexCoords() const { return mTexCoords.cols() > 0; }
    bool hasTextureFile() const { return !mTextureFile.empty(); }
    bool declaresColors() const;
    bool declaresNormals() const;
    bool declaresTexCoords() const;
    bool hasPerCornerTexCoords() const { return mPerCornerTexCoords; }

    // A PLY file holds one scan; the file is not opened.
    static int numberOfScans(const std::string& path) { return 1; }

    static int typeCode(const std::string& word);
    static bool isSupportedVertexProperty(const std::string& name, int type);

private:
    struct VertexProperty {
        std::string name;
        int type;
    };
    struct FaceProperty {
        int countType; // Invalid for a scalar property
        int valueType;
        std::string name;
    };
    class Source;

    void reset();
    bool fail(const std::string& message);
    bool complete(Eigen::Index vertices, std::int32_t faces);
    bool parseHeader(Source& in);
    std::string parseVertexProperties(Source& in);
    std::string parseFaceProperties(Source& in);
    bool prepareBuffers(const Source& in);
    bool readAsciiBody(Source& in);
    bool readBinaryBody(Source& in);
    // Room in the face matrix for face f with that many corners; false
    // when the matrix would be far larger than the file.
    bool holdFace(std::int32_t f, int corners, const Source& in);
    bool declaresVertex(const char* a, const char* b = nullptr, const char* c = nullptr) const;
    bool fits(Eigen::Index cols) const { return cols == mVertices.cols() && cols > 0; }

    int mFormat;
    std::uint32_t mVertexCount;
    std::int32_t mFaceCount;
    std::uint64_t mMinFaceBytes = 1;
    bool mPerCornerTexCoords;
    bool mTexNumber;
    std::vector<VertexProperty> mVertexProperties;
    std::vector<FaceProperty> mFaceProperties;

    Eigen::MatrixXd mVertices;
    ByteMatrix mColors;
    Eigen::MatrixXf mNormals;
    Eigen::MatrixXi mIds;
    Eigen::MatrixXi mFlags;
    Eigen::MatrixXf mTexCoords;
    Eigen::MatrixXi mFaces;
    Eigen::VectorXf mScalarField;
    std::string mTextureFile;
    std::string mError;
};
