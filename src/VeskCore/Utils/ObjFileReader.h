#pragma once
// Reads a Wavefront OBJ triangle mesh: the corners of the triangles that
// name the same position, texture coordinate and normal share one output
// vertex (in the order of first use), and the index column gives each
// corner's vertex. Colours after a position ("v x y z r g b", 0..1, or
// 0..255 when any is above 1) are kept when every position has them. The
// diffuse texture name comes from the material file named like the OBJ file
// with ".mtl" for its extension. The whole read happens in the constructor;
// progress and problems are log lines, nothing is thrown.
//
// Numbers are read in the C locale whatever the process locale; CR LF line
// ends are accepted; every index is checked against the lists it refers to.
// The texture name is returned as the material file has it: callers reduce
// it to a safe file-name component before joining it to a folder.
#include <string>

#include <Eigen/Core>

class ObjFileReader {
public:
    explicit ObjFileReader(const std::string& path);
    ~ObjFileReader();

    Eigen::MatrixXd getVertices() const { return mVertices; }   // 3 x n
    Eigen::MatrixXi getIndexes() const { return mIndexes; }     // 3 per triangle: 0 .. n-1
    Eigen::MatrixXf getColors() const { return mColors; }       // 3 x n in 0..1, when every position had one
    Eigen::MatrixXf getNormals() const { return mNormals; }     // 3 x n, when every corner had one
    Eigen::MatrixXd getTexCoords() const { return mTexCoords; } // 2 x n, when every corner had one
    std::string getTextureFile() const { return mTextureFile; }
    const std::string& getPath() const { return mPath; }
    // Why nothing was read (the file cannot be opened, holds no vertex or
    // could not be parsed); empty when the read succeeded.
    const std::string& getError() const { return mError; }

    // Empties the five matrices.
    void clear();

private:
    void read();
    void readMaterial();

    std::string mPath;
    Eigen::MatrixXd mVertices;
    Eigen::MatrixXi mIndexes;
    Eigen::MatrixXf mColors;
    Eigen::MatrixXf mNormals;
    Eigen::MatrixXd mTexCoords;
    std::string mTextureFile;
    std::string mError;
};

namespace VeskCore {
// The name the model import uses.
using ObjMeshReader = ::ObjFileReader;
} // namespace VeskCore
