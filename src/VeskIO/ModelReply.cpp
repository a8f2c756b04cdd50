/*
 * Turns a mesh or a refusal into one flat run of bytes and turns such bytes back into a mesh. The
 * writers push piece after piece through the sink and stop at the first false; the reader walks
 * the same order with a cursor. Sizes stand only in the header, so a change to the order or width
 * of a written value needs the same change in read. Decoded data wait in local matrices until the
 * last check has passed, then move into the caller's reader.
 */
#include "VeskIO/ModelReply.h"

#include "VeskIO/MeshReader.h"

#include <cstdint>
#include <cstring>

namespace VeskIO {

namespace {

constexpr char kMagic[4] = {'V', 'M', 'R', '1'};
// Bits outside this mask are dropped by writeMesh and make read reject the header.
constexpr unsigned kAllFields = ModelReply::Normals | ModelReply::Colors | ModelReply::TexCoords |
                                ModelReply::Faces | ModelReply::TextureFile;

// Writes the value's bytes as they lie in memory, so the argument's type decides the width: 'M'
// takes one byte, a std::uint64_t eight.
template <class T>
bool putValue(const ModelReply::Sink& sink, const T& value)
{
    return sink(&value, sizeof value);
}

// The reply's bytes, taken from the front; every take checks what remains.
class ReplyCursor {
public:
    // Keeps a pointer into the string, which must outlive the cursor and stay unchanged.
    explicit ReplyCursor(const std::string& bytes) : mData(bytes.data()), mLeft(bytes.size()) {}
    std::size_t left() const { return mLeft; }
    template <class T>
    bool take(T& value)
    {
        return takeBytes(&value, sizeof value);
    }
    bool takeBytes(void* to, std::size_t size)
    {
        // Tested before anything moves: a failed take leaves both the target and the position as
        // they were.
        if (size > mLeft)
            return false;
        // An empty matrix may hand over a null pointer, which memcpy does not allow even for zero
        // bytes.
        if (size > 0)
            std::memcpy(to, mData, size);
        mData += size;
        mLeft -= size;
        return true;
    }

private:
    const char* mData;
    std::size_t mLeft;
};

} // namespace

bool ModelReply::writeMesh(MeshReader& mesh, unsigned fields, const Sink& sink)
{
    const std::uint64_t n = static_cast<std::uint64_t>(mesh.getVertices().cols());
    const std::uint64_t f = fields & Faces ? static_cast<std::uint64_t>(mesh.getFaces().size()) : 0;
    const std::string& texture = mesh.getTextureFile();
    const std::uint32_t textureLength = fields & TextureFile ? static_cast<std::uint32_t>(texture.size()) : 0;
    if (!sink(kMagic, 4) || !putValue(sink, 'M') || !putValue(sink, n) || !putValue(sink, f) ||
        !putValue(sink, static_cast<std::uint8_t>(fields & kAllFields)) || !putValue(sink, textureLength))
        return false;
    // Sends a matrix as raw memory once its row count is confirmed, since another shape would
    // shift what follows. The header is already out by then, so false here means a reply cut
    // short.
    const auto block = [&sink](const auto& matrix, Eigen::Index rows) {
        using Scalar = typename std::decay_t<decltype(matrix)>::Scalar;
        return matrix.rows() == rows && sink(matrix.data(), sizeof(Scalar) * std::size_t(matrix.size()));
    };
    const Eigen::Index cols = mesh.getVertices().cols();
    return block(mesh.getVertices(), 3) &&
           (!(fields & Normals) || (mesh.getNormals().cols() == cols && block(mesh.getNormals(), 3))) &&
           (!(fields & Colors) || (mesh.getColors().cols() == cols && block(mesh.getColors(), 3))) &&
           (!(fields & TexCoords) || (mesh.getTexCoords().cols() == cols && block(mesh.getTexCoords(), 2))) &&
           (!(fields & Faces) || f == 0 || sink(mesh.getFaces().data(), sizeof(std::uint32_t) * f)) &&
           sink(texture.data(), textureLength);
}

// read rejects a reason of length zero, so the caller must pass some text.
bool ModelReply::writeRefusal(const std::string& reason, const Sink& sink)
{
    return sink(kMagic, 4) && putValue(sink, 'R') && putValue(sink, static_cast<std::uint32_t>(reason.size())) &&
           sink(reason.data(), reason.size());
}

bool ModelReply::read(const std::string& bytes, MeshReader& into, std::string& reason, std::string& malformed)
{
    ReplyCursor in(bytes);
    char magic[4];
    char kind = 0;
    if (!in.takeBytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !in.take(kind)) {
        malformed = "it does not begin as a reply";
        return false;
    }
    if (kind == 'R') {
        std::uint32_t length = 0;
        if (!in.take(length) || length == 0 || length != in.left()) {
            malformed = "its reason's length differs from the bytes that follow";
            return false;
        }
        reason.resize(length);
        in.takeBytes(reason.data(), length);
        // False with malformed untouched is how the caller tells a refusal from a broken reply.
        return false;
    }
    std::uint64_t n = 0, f = 0;
    std::uint8_t fields = 0;
    std::uint32_t textureLength = 0;
    if (kind != 'M' || !in.take(n) || !in.take(f) || !in.take(fields) || !in.take(textureLength) ||
        (fields & ~kAllFields) != 0) {
        malformed = "its header is not a mesh's";
        return false;
    }
    // What the counts announce, each term checked against the bytes left.
    const std::uint64_t perVertex = 3 * 8 + (fields & Normals ? 12 : 0) + (fields & Colors ? 3 : 0) +
                                    (fields & TexCoords ? 8 : 0);
    const std::uint64_t left = in.left();
    // The order of the tests keeps the arithmetic from wrapping: n is bounded by a division before
    // it is multiplied, then f by what remains. perVertex is at least 24, so the division is
    // defined. Two vertices with normals, three face indices and a 5-byte name need 2 * 36 + 12 +
    // 5 = 89 bytes exactly.
    if (f % 3 != 0 || (!(fields & Faces) && f != 0) || (!(fields & TextureFile) && textureLength != 0) ||
        n > left / perVertex || f > (left - n * perVertex) / 4 || left != n * perVertex + 4 * f + textureLength ||
        n > std::uint64_t(Eigen::NumTraits<Eigen::Index>::highest()) || n > std::uint64_t(UINT32_MAX)) {
        malformed = "its counts differ from its length";
        return false;
    }
    const Eigen::Index cols = static_cast<Eigen::Index>(n);
    Eigen::MatrixXd vertices(3, cols);
    // An absent field gets no columns, so its takeBytes below copies nothing.
    Eigen::MatrixXf normals(3, fields & Normals ? cols : 0);
    MeshReader::ByteMatrix colors(3, fields & Colors ? cols : 0);
    Eigen::MatrixXf texCoords(2, fields & TexCoords ? cols : 0);
    MeshReader::IndexMatrix faces(static_cast<Eigen::Index>(f), 1);
    std::string textureFile(textureLength, '\0');
    // The results of these takes can be ignored: the sizes add up to exactly the bytes left, as
    // checked above.
    in.takeBytes(vertices.data(), 24 * n);
    in.takeBytes(normals.data(), 4 * std::size_t(normals.size()));
    in.takeBytes(colors.data(), std::size_t(colors.size()));
    in.takeBytes(texCoords.data(), 4 * std::size_t(texCoords.size()));
    in.takeBytes(faces.data(), 4 * f);
    in.takeBytes(textureFile.data(), textureLength);
    for (Eigen::Index i = 0; i < faces.size(); ++i)
        if (faces(i) >= n) {
            malformed = "a face names vertex " + std::to_string(faces(i)) + " of " + std::to_string(n);
            return false;
        }
    // Nothing below can reject the reply, so the caller's mesh changes only from here on.
    into.getVertices() = std::move(vertices);
    if (fields & Normals)
        into.getNormals() = std::move(normals);
    if (fields & Colors)
        into.getColors() = std::move(colors);
    if (fields & TexCoords)
        into.getTexCoords() = std::move(texCoords);
    if (fields & Faces)
        into.getFaces() = std::move(faces);
    if (fields & TextureFile)
        into.getTextureFile() = std::move(textureFile);
    return true;
}

} // namespace VeskIO
