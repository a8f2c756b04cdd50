#pragma once
// Helpers of the scene model tests: stream round trips and hand-made
// records.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "VeskCore/ObjectSystems/Stream.h"

#include <memory>
#include <string>
#include <vector>

namespace SceneTest {

// The bytes of a stream holding the given top-level objects.
std::vector<char> saveObjects(const std::vector<VeskCore::Object*>& objects, const std::string& tag = "Pelvar_0430");
// Loads a stream; null result when the load fails.
std::unique_ptr<VeskCore::InStream> loadObjects(std::vector<char> bytes, const std::string& newest = "Pelvar_0430");

// Little-endian record builder for hand-made fixtures.
class Bytes {
public:
    template <class T>
    Bytes& put(const T& v)
    {
        const char* p = reinterpret_cast<const char*>(&v);
        data.insert(data.end(), p, p + sizeof v);
        return *this;
    }
    Bytes& i32(std::int32_t v) { return put(v); }
    Bytes& f64(double v) { return put(v); }
    Bytes& text(const std::string& s);
    Bytes& matrix(int rows, int cols, const std::vector<double>& values);
    std::vector<char> data;
};

} // namespace SceneTest
