#pragma once
// The model reader's answer (vesk-model-reader, through its standard
// output): a mesh or a refusal in a small binary form, in the machine's own
// byte order (both ends are one build). The parent decodes it as any
// outside input: every count against the bytes that remain, every face
// index against the vertices, nothing after the end.
//
//   "VMR1", then 'R', u32 length, the reason in UTF-8;
//   or 'M', u64 vertices N, u64 face indices F, u8 fields (1 normals,
//   2 colours, 4 texture coordinates, 8 faces, 16 texture file),
//   u32 texture file length L, then f64[3N] positions, f32[3N] normals,
//   u8[3N] colours, f32[2N] texture coordinates, u32[F] faces (F a multiple
//   of 3), L bytes of the texture file name; absent fields take no bytes.
#include <cstddef>
#include <functional>
#include <string>

namespace VeskIO {

class MeshReader;

class ModelReply {
public:
    // Receives the encoded bytes in pieces; false stops the writing.
    using Sink = std::function<bool(const void* data, std::size_t size)>;
    enum Field : unsigned { Normals = 1, Colors = 2, TexCoords = 4, Faces = 8, TextureFile = 16 };

    // The fields of the mesh that the read filled.
    static bool writeMesh(MeshReader& mesh, unsigned fields, const Sink& sink);
    static bool writeRefusal(const std::string& reason, const Sink& sink);

    // Into the reader: the positions and the fields the reply holds, the
    // others left as they were; nothing is changed unless the reply is whole.
    // False for a refusal (reason set) or a malformed reply (malformed set).
    static bool read(const std::string& bytes, MeshReader& into, std::string& reason, std::string& malformed);
};

} // namespace VeskIO
