#pragma once
// Coloured points, edges and triangles written as binary PLY for
// diagnostics ("comment qel generated"), and read back from such files.
#include <cstdint>
#include <string>
#include <vector>

class PhotometricPly {
public:
#pragma pack(push, 1)
    struct Vertex {
        float x = 0, y = 0, z = 0;
        std::uint8_t red = 255, green = 255, blue = 255, alpha = 255;
        Vertex() = default;
        Vertex(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
        Vertex(float x_, float y_, float z_, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
            : x(x_), y(y_), z(z_), red(r), green(g), blue(b), alpha(a)
        {
        }
    };
    struct Edge {
        std::int32_t vertex1 = 0, vertex2 = 0;
        std::uint8_t red = 255, green = 255, blue = 255, alpha = 255;
        Edge() = default;
        Edge(std::int32_t a, std::int32_t b) : vertex1(a), vertex2(b) {}
        Edge(std::int32_t a, std::int32_t b, std::uint8_t r, std::uint8_t g, std::uint8_t bl, std::uint8_t al)
            : vertex1(a), vertex2(b), red(r), green(g), blue(bl), alpha(al)
        {
        }
    };
    struct Face {
        std::uint8_t count = 3;
        std::int32_t v[3] = {0, 0, 0};
        Face() = default;
        Face(std::int32_t a, std::int32_t b, std::int32_t c) : v{a, b, c} {}
    };
#pragma pack(pop)

    PhotometricPly() = default;
    // Reads the file; one that cannot be read or is not of this format
    // leaves the model empty.
    explicit PhotometricPly(const std::string& path);

    int addVertex(const Vertex& vertex);
    void addEdge(const Edge& edge);
    void addFace(const Face& face);
    std::size_t vertexCount() const { return mVertices.size(); }
    std::size_t edgeCount() const { return mEdges.size(); }
    std::size_t faceCount() const { return mFaces.size(); }
    Vertex& vertex(std::size_t i) { return mVertices.at(i); }
    Edge& edge(std::size_t i) { return mEdges.at(i); }
    Face& face(std::size_t i) { return mFaces.at(i); }
    const Vertex& vertex(std::size_t i) const { return mVertices.at(i); }
    const Edge& edge(std::size_t i) const { return mEdges.at(i); }
    const Face& face(std::size_t i) const { return mFaces.at(i); }

    // False when the file cannot be opened or written whole.
    bool save(const std::string& path) const;

private:
    std::vector<Vertex> mVertices;
    std::vector<Edge> mEdges;
    std::vector<Face> mFaces;
};

static_assert(sizeof(PhotometricPly::Vertex) == 16, "vertex record");
static_assert(sizeof(PhotometricPly::Edge) == 12, "edge record");
static_assert(sizeof(PhotometricPly::Face) == 13, "face record");
