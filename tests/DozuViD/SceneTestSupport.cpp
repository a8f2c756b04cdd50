/*
 * Carries scene objects to stream bytes and back through memory, and appends counted text and
 * matrices to hand-made records.
 */
#include "SceneTestSupport.h"

#include <sstream>

namespace SceneTest {

std::vector<char> saveObjects(const std::vector<VeskCore::Object*>& objects, const std::string& tag)
{
    VeskCore::OutStream out;
    for (VeskCore::Object* o : objects)
        out.insert(o);
    std::ostringstream s;
    EXPECT_TRUE(out.save(s, tag, 2));
    const std::string str = s.str();
    return std::vector<char>(str.begin(), str.end());
}

std::unique_ptr<VeskCore::InStream> loadObjects(std::vector<char> bytes, const std::string& newest)
{
    auto in = std::make_unique<VeskCore::InStream>();
    std::istringstream s(std::string(bytes.begin(), bytes.end()));
    if (!in->load(s, bytes.size(), newest, 1))
        return nullptr;
    return in;
}

Bytes& Bytes::text(const std::string& s)
{
    i32(static_cast<std::int32_t>(s.size()));
    data.insert(data.end(), s.begin(), s.end());
    // Zeros fill the text up to a multiple of four: 5 characters get 3, while 8 get none thanks to
    // the outer modulo.
    data.insert(data.end(), (4 - s.size() % 4) % 4, 0);
    return *this;
}

Bytes& Bytes::matrix(int rows, int cols, const std::vector<double>& values)
{
    // Values follow in the order given, so the caller passes rows * cols of them.
    i32(rows).i32(cols);
    for (double v : values)
        f64(v);
    return *this;
}

} // namespace SceneTest
