/*
 * Keeps coloured vertices, faces and edges in memory and moves them to and from disk as a text
 * header followed by three blocks of raw records. The records are the packed structs copied byte
 * for byte, so their member order and sizes are the file format, and the machine must be
 * little-endian to match the header. save() and the reading constructor must agree on the block
 * order: vertices, then faces, then edges.
 */
#include "photoconsistency/PhotometricPly.h"

#include <fstream>
#include <limits>
#include <sstream>

// The returned index is zero-based, so the first vertex gets 0; Edge and Face records refer to
// vertices by it.
int PhotometricPly::addVertex(const Vertex& vertex)
{
    mVertices.push_back(vertex);
    return static_cast<int>(mVertices.size()) - 1;
}

void PhotometricPly::addEdge(const Edge& edge) { mEdges.push_back(edge); }
void PhotometricPly::addFace(const Face& face) { mFaces.push_back(face); }

bool PhotometricPly::save(const std::string& path) const
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::ostringstream h;
    // A property line must change together with the struct it describes: three floats and four
    // colour bytes make the 16 bytes of a Vertex.
    h << "ply\n"
      << "format binary_little_endian 1.0\n"
      << "comment qel generated\n"
      << "element vertex " << mVertices.size() << "\n"
      << "property float x\nproperty float y\nproperty float z\n"
      << "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
      << "element face " << mFaces.size() << "\n"
      << "property list uchar int vertex_indices\n"
      << "element edge " << mEdges.size() << "\n"
      << "property int vertex1\nproperty int vertex2\n"
      << "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
      << "end_header\n";
    const std::string header = h.str();
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    if (ok && !mVertices.empty())
        ok = std::fwrite(mVertices.data(), sizeof(Vertex), mVertices.size(), f) == mVertices.size();
    if (ok && !mFaces.empty())
        ok = std::fwrite(mFaces.data(), sizeof(Face), mFaces.size(), f) == mFaces.size();
    if (ok && !mEdges.empty())
        ok = std::fwrite(mEdges.data(), sizeof(Edge), mEdges.size(), f) == mEdges.size();
    // The calls stand before "&& ok" so that the flush and the close run even after a failed
    // write; buffered data may meet its write error only here.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

PhotometricPly::PhotometricPly(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    std::string line;
    if (!std::getline(in, line) || line != "ply")
        return;
    if (!std::getline(in, line))
        return;
    std::uint64_t vertices = 0, edges = 0, faces = 0;
    std::string word;
    // Takes digits only, so a sign is refused, and at most 18 of them, which keeps std::stoull
    // within 64 bits.
    auto count = [&in](std::uint64_t& n) {
        std::string text;
        if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
            text.size() > 18)
            return false;
        n = std::stoull(text);
        return true;
    };
    bool ended = false;
    while (in >> word) {
        if (word == "end_header") {
            ended = true;
            break;
        }
        if (word != "element")
            continue;
        std::string name;
        if (!(in >> name))
            return;
        if ((name == "vertex" && !count(vertices)) || (name == "edge" && !count(edges)) ||
            (name == "face" && !count(faces)))
            return;
    }
    // Takes the rest of the end_header line, so that the next byte read is the first of the body.
    if (!ended || !std::getline(in, line))
        return;
    // Counts must fit in what the file still holds before anything is sized.
    const std::streampos bodyStart = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streamoff remaining = in.tellg() - bodyStart;
    in.seekg(bodyStart);
    const std::uint64_t maxRecords = std::numeric_limits<std::uint64_t>::max() / 32;
    // Three vertices and one face, for example, need 3 * 16 + 13 = 61 bytes; with fewer left the
    // model stays empty.
    if (remaining < 0 || vertices > maxRecords || edges > maxRecords || faces > maxRecords ||
        vertices * sizeof(Vertex) + faces * sizeof(Face) + edges * sizeof(Edge) >
            static_cast<std::uint64_t>(remaining))
        return;
    mVertices.resize(static_cast<std::size_t>(vertices));
    mFaces.resize(static_cast<std::size_t>(faces));
    mEdges.resize(static_cast<std::size_t>(edges));
    if (vertices)
        in.read(reinterpret_cast<char*>(mVertices.data()), static_cast<std::streamsize>(vertices * sizeof(Vertex)));
    if (faces)
        in.read(reinterpret_cast<char*>(mFaces.data()), static_cast<std::streamsize>(faces * sizeof(Face)));
    if (edges)
        in.read(reinterpret_cast<char*>(mEdges.data()), static_cast<std::streamsize>(edges * sizeof(Edge)));
}
