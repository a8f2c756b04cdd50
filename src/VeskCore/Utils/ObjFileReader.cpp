/*
 * Reads an OBJ file's triangles with their positions, colours, normals and texture coordinates
 * into matrices. The constructor does all the work through read: the text is loaded, parseObjText
 * collects it in the flat lists of ObjLists, and coherentCorners drops triangles whose indices are
 * out of range. Corners with equal index triples are then merged into one vertex, and each matrix
 * is filled in that vertex order, so column i belongs to the same vertex in all of them. When
 * texture coordinates are in use, readMaterial finally takes the image name from the .mtl file.
 */
#include "VeskCore/Utils/ObjFileReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VeskCore/Logger.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

// Splits a line into blank-separated tokens (at most `limit`; the count of
// all tokens is returned).
std::size_t tokenize(std::string_view line, std::string_view* tokens, std::size_t limit)
{
    std::size_t count = 0, i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        // Tokens past the limit are counted but not stored, so a line with eight fields reports 8
        // and cannot pass for one with seven.
        if (count < limit)
            tokens[count] = line.substr(start, i - start);
        ++count;
    }
    return count;
}

// As atof in the C locale: the longest number at the start, else 0.
double toDouble(std::string_view s)
{
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number outside the range of double counts as 0 as well.
    return r.ec == std::errc() ? v : 0.0;
}

// As atoi: optional sign and digits, else 0; values beyond 32 bits are
// kept wide so that they fail the range checks.
long long toIndex(std::string_view s)
{
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // 99999999999999999999 becomes INT64_MAX, which inRange then refuses. This error arises only
    // after digits were read, so s[0] exists.
    if (r.ec == std::errc::result_out_of_range)
        return s[0] == '-' ? INT64_MIN : INT64_MAX;
    return r.ec == std::errc() ? v : 0;
}

// OBJ numbers its entries from 1, so with a count of 8 the values 1 to 8 pass. The 0 that toIndex
// gives for unreadable text fails, as do negative, relative indices; testing the lower bound first
// keeps the cast from seeing a negative value.
bool inRange(long long index, std::size_t count)
{
    return index >= 1 && static_cast<unsigned long long>(index) <= count;
}

// The whole file in one read; false when it cannot be opened.
bool readObjText(const std::string& path, std::string& text)
{
    // The deleter closes the file on every way out, including an exception from growing the text.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    // Stays -1 for a stream that cannot seek, such as a pipe; that case and a reported size of 0
    // are read in chunks until nothing more comes.
    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        size = std::ftell(file.get());
    std::rewind(file.get());
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        // Cuts the text to the bytes really read, so a short read leaves no zero bytes at the end.
        text.resize(std::fread(&text[0], 1, text.size(), file.get()));
    } else {
        char chunk[1 << 16];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;)
            text.append(chunk, n);
    }
    return true;
}

// The lists of an OBJ text: positions (x y z, divided by w when given),
// texture coordinates (u v), normals (x y z) and the three corner indices
// of the triangles into each (1-based, as written; a corner without a
// texture or normal index adds none).
struct ObjLists {
    std::vector<double> positions, texCoords;
    std::vector<float> normals;
    // r g b after the position, as Open3D and assimp write them; kept only
    // when every position has them.
    std::vector<float> colours;
    // Positions without a colour. One is enough to make read ignore all colours, because the list
    // has no gaps and entry 3 * p would no longer belong to position p.
    std::size_t uncoloured = 0;
    // Entry k of each list belongs to the same corner only while the lists are equally long; read
    // compares the lengths before it uses the second and third.
    std::vector<long long> positionIndex, texIndex, normalIndex;

    // Capacities from the first characters of the lines; the text's size
    // bounds every list.
    void reserveFor(const std::string& text)
    {
        std::size_t vLines = 0, vtLines = 0, vnLines = 0, fLines = 0;
        for (std::size_t at = 0; at < text.size();) {
            const char c0 = text[at], c1 = at + 1 < text.size() ? text[at + 1] : '\n';
            // A rough count: "vp" lines are taken for positions and indented lines are missed. It
            // sets capacities only, so a wrong count costs memory or a reallocation, not data.
            if (c0 == 'v')
                (c1 == 't' ? vtLines : c1 == 'n' ? vnLines : vLines)++;
            else if (c0 == 'f')
                ++fLines;
            const std::size_t end = text.find('\n', at);
            at = end == std::string::npos ? text.size() : end + 1;
        }
        positions.reserve(3 * vLines);
        texCoords.reserve(2 * vtLines);
        normals.reserve(3 * vnLines);
        positionIndex.reserve(3 * fLines);
        if (vtLines)
            texIndex.reserve(3 * fLines);
        if (vnLines)
            normalIndex.reserve(3 * fLines);
    }

    // One line ("v", "vt", "vn" or a triangle "f"; anything else is skipped).
    void add(std::string_view line)
    {
        std::string_view tokens[7];
        const std::size_t n = tokenize(line, tokens, 7);
        if (n == 0)
            return;
        const std::string_view key = tokens[0];
        if (key == "v") {
            // The count includes the keyword: 4 is x y z, 5 adds w, and 7 adds r g b instead. A
            // line with any other count adds nothing.
            if (n == 4 || n == 7) {
                for (int k = 1; k <= 3; ++k)
                    positions.push_back(toDouble(tokens[k]));
                for (int k = 4; k < 7 && n == 7; ++k)
                    colours.push_back(static_cast<float>(toDouble(tokens[k])));
                uncoloured += n == 4 ? 1 : 0;
            } else if (n == 5) {
                ++uncoloured;
                const double w = toDouble(tokens[4]);
                for (int k = 1; k <= 3; ++k)
                    positions.push_back(toDouble(tokens[k]) / w);
            }
        } else if (key == "vt") {
            if (n == 3 || n == 4) {
                texCoords.push_back(toDouble(tokens[1]));
                texCoords.push_back(toDouble(tokens[2]));
            }
        } else if (key == "vn") {
            if (n == 4)
                for (int k = 1; k <= 3; ++k)
                    normals.push_back(static_cast<float>(toDouble(tokens[k])));
        } else if (key == "f" && n == 4) {
            // A quad has n = 5 and is skipped whole. Taking exactly three corners per face keeps
            // positionIndex a multiple of three long, which coherentCorners depends on.
            for (int k = 1; k <= 3; ++k)
                addCorner(tokens[k]);
        }
    }

    // "7/2/5" adds to all three lists, "7//5" skips the texture index and "7" adds a position
    // only. A single corner without an index leaves that list shorter than positionIndex, and read
    // then ignores the attribute for the whole file.
    void addCorner(std::string_view corner)
    {
        const std::size_t s1 = corner.find('/');
        positionIndex.push_back(toIndex(corner.substr(0, s1)));
        if (s1 == std::string_view::npos)
            return;
        const std::size_t s2 = corner.find('/', s1 + 1);
        const std::string_view tex = corner.substr(s1 + 1, s2 == std::string_view::npos ? std::string_view::npos : s2 - s1 - 1);
        if (!tex.empty())
            texIndex.push_back(toIndex(tex));
        if (s2 != std::string_view::npos && s2 + 1 < corner.size())
            normalIndex.push_back(toIndex(corner.substr(s2 + 1)));
    }
};

ObjLists parseObjText(const std::string& text)
{
    ObjLists lists;
    lists.reserveFor(text);
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        // The view keeps the carriage return of a Windows line ending; tokenize treats it as a
        // blank.
        lists.add(std::string_view(text.data() + begin, end - begin));
        begin = end + 1;
    }
    return lists;
}

// The corners of the coherent triangles (every index in range), in file
// order; each incoherent one is reported.
std::vector<std::size_t> coherentCorners(const ObjLists& lists, bool useNormals, bool useTex)
{
    const std::size_t vertexCount = lists.positions.size() / 3;
    const std::size_t normalCount = lists.normals.size() / 3;
    const std::size_t texCount = lists.texCoords.size() / 2;
    // Holds places in the index lists rather than the indices themselves, so that read can fetch a
    // corner's position, texture and normal index from one number.
    std::vector<std::size_t> corners;
    corners.reserve(lists.positionIndex.size());
    for (std::size_t t = 0; t + 2 < lists.positionIndex.size(); t += 3) {
        bool coherent = true;
        for (std::size_t k = t; k < t + 3; ++k) {
            // The short circuits guard the lookups: normalIndex and texIndex are read only when
            // their flag is set, and the flag is set only when the list is as long as
            // positionIndex.
            coherent = coherent && inRange(lists.positionIndex[k], vertexCount);
            coherent = coherent && (!useNormals || inRange(lists.normalIndex[k], normalCount));
            coherent = coherent && (!useTex || inRange(lists.texIndex[k], texCount));
        }
        if (!coherent) {
            VeskCore::logLine("Warning: an incoherent triangle has been found and removed.");
            continue;
        }
        for (std::size_t k = t; k < t + 3; ++k)
            corners.push_back(k);
    }
    return corners;
}

} // namespace

ObjFileReader::ObjFileReader(const std::string& path) : mPath(path)
{
    // read fills the matrices one after another, so an exception such as std::bad_alloc can leave
    // some filled and others not. Clearing them here gives an object that is plainly empty, with
    // the reason in mError, and the constructor does not pass the exception on.
    try {
        read();
    } catch (const std::exception&) {
        VeskCore::logLine("Error parsing Obj file.");
        mError = "the file could not be parsed";
        clear();
        mTextureFile.clear();
    }
}

ObjFileReader::~ObjFileReader() = default;

void ObjFileReader::clear()
{
    mVertices.resize(0, 0);
    mColors.resize(0, 0);
    mIndexes.resize(0, 0);
    mNormals.resize(0, 0);
    mTexCoords.resize(0, 0);
}

void ObjFileReader::read()
{
    using VeskCore::logLine;
    clear();
    mTextureFile.clear();
    std::string text;
    mError.clear();
    if (!readObjText(mPath, text)) {
        mError = "the file cannot be opened";
        return;
    }
    const ObjLists lists = parseObjText(text);

    const std::size_t vertexCount = lists.positions.size() / 3;
    const std::vector<long long>& positionIndex = lists.positionIndex;
    // A corner adds at most one entry to each list, so equal lengths mean that every corner has
    // the attribute. The test for an empty list keeps 0 == 0 from switching it on in a file
    // without faces.
    const bool useNormals = !positionIndex.empty() && lists.normalIndex.size() == positionIndex.size();
    const bool useTex = !positionIndex.empty() && lists.texIndex.size() == positionIndex.size();
    if (vertexCount == 0) {
        logLine("No Vertices found in obj file.");
        mError = "no vertex (\"v x y z\" line) in the file";
        return;
    }
    // Stays true even when every triangle is dropped as incoherent; the result then has no
    // vertices at all, and readMeshFile refuses it.
    const bool faces = !positionIndex.empty();
    const std::vector<std::size_t> corners = faces ? coherentCorners(lists, useNormals, useTex) : std::vector<std::size_t>();
    // One vertex per distinct position, texture and normal index: corners
    // that agree share it, in the order of their first use.
    struct CornerKey {
        long long p, t, n;
        bool operator==(const CornerKey& o) const { return p == o.p && t == o.t && n == o.n; }
    };
    struct CornerHash {
        std::size_t operator()(const CornerKey& k) const
        {
            // The factors keep equal indices from cancelling out: with a plain exclusive or, 1/1/9
            // and 2/2/9 would both hash to the value of 9 alone.
            return std::hash<long long>()(k.p) ^ (std::hash<long long>()(k.t) * 31u) ^ (std::hash<long long>()(k.n) * 131u);
        }
    };
    std::vector<std::size_t> firstCorner; // the corner each vertex takes its values from
    std::vector<int> vertexOf(corners.size());
    if (faces) {
        std::unordered_map<CornerKey, int, CornerHash> seen;
        seen.reserve(corners.size());
        for (std::size_t c = 0; c < corners.size(); ++c) {
            const std::size_t k = corners[c];
            // An attribute that is not in use is keyed as 0 for every corner, so it cannot split a
            // vertex.
            const CornerKey key{positionIndex[k], useTex ? lists.texIndex[k] : 0, useNormals ? lists.normalIndex[k] : 0};
            // emplace leaves an existing entry alone, so the new number is used only for a key not
            // met before. Position indices 1 2 3 1 3 4 without other attributes give vertices 0 1
            // 2 0 2 3, four for six corners.
            const auto [it, added] = seen.emplace(key, static_cast<int>(firstCorner.size()));
            if (added)
                firstCorner.push_back(k);
            vertexOf[c] = it->second;
        }
    }
    const Eigen::Index n = faces ? static_cast<Eigen::Index>(firstCorner.size()) : static_cast<Eigen::Index>(vertexCount);
    // Maps an output vertex to its place in the position list, with the - 1 for numbering from 1.
    // With faces, positions that no kept triangle uses do not appear in the output; without faces
    // every position does, in file order.
    const auto positionOf = [&](Eigen::Index i) {
        return faces ? static_cast<std::size_t>(positionIndex[firstCorner[static_cast<std::size_t>(i)]] - 1)
                     : static_cast<std::size_t>(i);
    };

    Eigen::MatrixXd vertices(3, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const std::size_t p = positionOf(i);
        vertices.col(i) << lists.positions[3 * p], lists.positions[3 * p + 1], lists.positions[3 * p + 2];
    }
    logLine(static_cast<long long>(n), " vertices added.");
    mVertices = std::move(vertices);
    if (lists.uncoloured == 0 && lists.colours.size() == 3 * vertexCount) {
        // 0..1 as the writers above give them; 0..255 when any is above 1.
        const bool bytes = std::any_of(lists.colours.begin(), lists.colours.end(), [](float c) { return c > 1.0f; });
        mColors.resize(3, n);
        for (Eigen::Index i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                // Colours belong to positions, not corners, so vertices that differ only in normal
                // or texture get the same one. A value of 51 in a 0..255 file becomes 0.2.
                const float c = lists.colours[3 * positionOf(i) + std::size_t(k)] / (bytes ? 255.0f : 1.0f);
                // std::clamp would let a NaN through, so values that are not finite become 0
                // first.
                mColors(k, i) = std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0f;
            }
        logLine(static_cast<long long>(n), " colors added.");
    }
    if (useNormals) {
        mNormals.resize(3, n);
        for (Eigen::Index i = 0; i < n; ++i) {
            // No range check is needed: firstCorner holds only corners that coherentCorners has
            // accepted. The same holds for the texture index below.
            const std::size_t q = static_cast<std::size_t>(lists.normalIndex[firstCorner[static_cast<std::size_t>(i)]] - 1);
            mNormals.col(i) << lists.normals[3 * q], lists.normals[3 * q + 1], lists.normals[3 * q + 2];
        }
        logLine(static_cast<long long>(n), " normals added.");
    }
    if (useTex) {
        mTexCoords.resize(2, n);
        for (Eigen::Index i = 0; i < n; ++i) {
            const std::size_t q = static_cast<std::size_t>(lists.texIndex[firstCorner[static_cast<std::size_t>(i)]] - 1);
            mTexCoords.col(i) << lists.texCoords[2 * q], lists.texCoords[2 * q + 1];
        }
        logLine(static_cast<long long>(n), " texcoords added.");
    }
    if (faces) {
        const Eigen::Index m = static_cast<Eigen::Index>(corners.size());
        logLine(static_cast<long long>(m / 3), " triangles added.");
        // One column of vertex numbers from 0, three in a row to a triangle, in file order.
        mIndexes.resize(m, 1);
        for (Eigen::Index i = 0; i < m; ++i)
            mIndexes(i, 0) = vertexOf[static_cast<std::size_t>(i)];
    } else {
        logLine("No Triangles found in obj file.");
    }
    if (useTex)
        readMaterial();
}

void ObjFileReader::readMaterial()
{
    // The OBJ file's own extension becomes ".mtl"; a file name without one
    // has no material file.
    std::filesystem::path mtl(mPath);
    if (!mtl.has_extension())
        return;
    mtl.replace_extension(".mtl");
    std::ifstream in(mtl, std::ios::binary);
    // A missing material file is no error; the texture name just stays empty.
    if (!in)
        return;
    // The text after a keyword and the blanks that follow it, to the end
    // of the line.
    const auto after = [](const std::string& line, const char* key, std::string& out) {
        const std::size_t at = line.find(key);
        if (at == std::string::npos)
            return false;
        // The 6 is the length of "map_Ka" and of "map_Kd"; a key of another length would need its
        // own offset.
        std::size_t i = at + 6;
        while (i < line.size() && isBlank(line[i]))
            ++i;
        out = line.substr(i);
        return true;
    };
    std::string line, fallback, name;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string found;
        // Each map_Ka replaces the one before it, while the first map_Kd ends the search. With
        // several materials, the first diffuse image is therefore the one used for the whole mesh.
        if (after(line, "map_Ka", found))
            fallback = found;
        if (after(line, "map_Kd", found)) {
            name = found;
            break;
        }
    }
    // The ambient image is used when no map_Kd line was found or when its name is empty.
    mTextureFile = name.empty() ? fallback : name;
}
