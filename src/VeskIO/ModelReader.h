#pragma once
// The model reader's process: vesk-model-reader MEMORY_BYTES SECONDS FILE
// (src/App), which the mesh reader starts for COLLADA, STL and FBX files.
// It limits itself (its address space grows by at most MEMORY_BYTES, its
// processor time is SECONDS, no core file), reads FILE through Assimp
// (internal/AssimpModel.h) and writes the mesh or the refusal to its
// standard output (ModelReply.h). A fault of the library's ends this
// process only. Exit status 2: wrong arguments or limits not set; 3: the
// reply could not be written.

namespace VeskIO {

class ModelReader {
public:
    // The process's whole run; it ends the process itself after a reply.
    static int run(int argc, char** argv);
};

} // namespace VeskIO
