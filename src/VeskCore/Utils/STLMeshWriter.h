#pragma once
// Writes one STL file, ASCII or binary, from plain matrices: vertex
// positions, a column of 3T triangle corner indices and one normal per
// vertex (each facet normal is the normalised sum of its corners' normals).
#include <string>

#include <Eigen/Core>

namespace VeskCore {

class STLMeshWriter {
public:
    STLMeshWriter();
    ~STLMeshWriter();

    // Each setter keeps a copy; shapes are examined only by write.
    void setVertices(const Eigen::MatrixXd& vertices);
    // Read in storage order: entries 3t, 3t+1, 3t+2 form triangle t.
    void setIndexes(const Eigen::MatrixXi& indexes);
    void setNormals(const Eigen::MatrixXf& normals);

    // True when the whole file was written; on any failure nothing is left
    // at the path. The solid name is the file name without folder and
    // extension; a binary file's header says "binary STL " and the name,
    // never "solid", which readers take for the ASCII form.
    bool write(const std::string& path, bool binary) const;

    // The solid name for a path: the text after the last '/', '\' or blank
    // and before the last '.' that follows it.
    static std::string solidName(const std::string& path);

private:
    Eigen::MatrixXd mVertices;
    Eigen::MatrixXi mIndexes;
    Eigen::MatrixXf mNormals;
};

} // namespace VeskCore
