#pragma once
// Reads a Wavefront OBJ triangle mesh as a triangle soup: every triangle
// corner becomes its own output vertex with that corner's position, normal
// and texture coordinate, and the index column numbers the corners. The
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
    Eigen::MatrixXi getIndexes() const { return mIndexes; }     // n x 1: 0 .. n-1
    Eigen::MatrixXf getNormals() const { return mNormals; }     // 3 x n, when every corner had one
    Eigen::MatrixXd getTexCoords() const { return mTexCoords; } // 2 x n, when every corner had one
    std::string getTextureFile() const { return mTextureFile; }
    const std::string& getPath() const { return mPath; }
    // Why nothing was read (the file cannot be opened, holds no vertex or
    // could not be parsed); empty when the read succeeded.
    const std::string& getError() const { return mError; }

    // Empties the four matrices.
    void clear();

private:
    void read();
    void readMaterial();

    std::string mPath;
    Eigen::MatrixXd mVertices;
    Eigen::MatrixXi mIndexes;
    Eigen::MatrixXf mNormals;
    Eigen::MatrixXd mTexCoords;
    std::string mTextureFile;
    std::string mError;
};

namespace VeskCore {
// The name the model import uses.
using ObjMeshReader = ::ObjFileReader;
} // namespace VeskCore
