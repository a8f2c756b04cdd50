#pragma once
// The texture generator's results: output triangles over the output vertex
// list and one texture page (8-bit planes R, G, B: width x height x 3
// slices of one channel).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MobCuda/MobImage.h"

namespace VeskBramor {

class TextureTriangle;
class TextureVertex;

struct TexturedTriangle {
    double normal[3] = {0, 0, 0};
    std::int32_t vertices[3] = {0, 0, 0};
};

struct TexturePage {
    std::vector<TexturedTriangle> triangles;
    MobImage<unsigned char> image;
    std::string name;
    std::int64_t index = 0;

    // Appends the triangle with its unit normal and its corners' indices.
    void addTriangle(const TextureTriangle& triangle);
};

struct TexturedVertex {
    double u = 0, v = 0;
    double x = 0, y = 0, z = 0;
    float normal[3] = {0, 0, 0};
    std::int32_t index = 0;
};

struct TexturedVertexList {
    std::vector<TexturedVertex> vertices;
    std::map<std::int32_t, std::size_t> positions;

    void addVertex(const TextureVertex& vertex);
    // Unweighted sum of the unit face normals of the triangles around each
    // vertex, normalised.
    void computeNormals(const std::vector<TextureTriangle*>& triangles);
};

} // namespace VeskBramor
