#pragma once
// The read of a COLLADA (".collada", ".dae", ".xml"), STL or FBX file
// through Assimp in this process: only the model reader (vesk-model-reader)
// calls it, since a fault of the library's takes the process down. The
// first mesh of the scene, corners equal in every attribute joined; an
// STL's corners joined by position alone. Only the importer the extension
// names reads the file; a COLLADA file is checked before Assimp sees it.
#include <string>

namespace VeskIO {

class MeshReader;

namespace internal {

class AssimpModel {
public:
    // Fills the reader; fields: the ModelReply fields filled besides the
    // positions. False with the problem in words.
    static bool read(const std::string& path, MeshReader& into, unsigned& fields, std::string& problem);
    // Why Assimp would misread the COLLADA document (its root not COLLADA,
    // an array whose count differs from its values, an accessor beyond its
    // array, an input naming no element, a polygon list without its vertex
    // counts, a word in an index list); empty
    // when none of these holds.
    static std::string colladaProblem(const std::string& path);
};

} // namespace internal
} // namespace VeskIO
