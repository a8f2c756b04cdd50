#pragma once
// Triangle meshes from files of outside data, read without OpenMesh's own
// readers: PLY through PlyFileReader, OBJ through ObjFileReader and OFF
// through readOffFile below, each of which checks its header and counts
// against the bytes of the file before it allocates. Any other format is
// refused. Polygons of an OFF file are fanned into triangles; a PLY file
// must hold triangles.
#include <string>

#include <Eigen/Core>

#include "VeskCore/DataTypes/Mesh.h"

namespace VeskCore {

// ASCII OFF ("OFF", optionally with the ST, C and N prefixes; comments from
// '#'): the vertex and face counts are checked against the bytes after the
// header before anything is allocated, every index against the vertex
// count. vertices is 3 x V, triangles 3 x T. False with the reason in
// error (when given) for a file that cannot be read completely.
bool readOffFile(const std::string& path, Eigen::MatrixXf& vertices, Mesh::IndexMatrix& triangles,
                 std::string* error = nullptr);

// The mesh in the file, chosen by its extension (.ply, .obj, .off, any
// case). False with the reason in error for an unreadable file or another
// format; mesh is replaced only on success.
bool readMeshFile(const std::string& path, Mesh& mesh, std::string* error = nullptr);

} // namespace VeskCore
