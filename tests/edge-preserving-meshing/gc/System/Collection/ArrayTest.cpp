/*
 * Checks how the one-dimensional Array resizes: a zero size and a byte count too large for memory
 * are refused with exact messages, and a resize to the present count keeps the contents.
 */
#include "edge-preserving-meshing/gc/System/Collection/Array.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Runs the call and returns the message of the exception of type E it throws.
template <class E>
std::string thrownMessage(const std::function<void()>& call, std::string* function = nullptr)
{
    try {
        call();
    } catch (const E& e) {
        if (function)
            *function = e.function();
        return e.what();
    } catch (...) {
        return "<other exception>";
    }
    return "<no exception>";
}

} // namespace

TEST(GcArray, ResizeChecksDimensionsAndOverflow)
{
    // One kilobyte per element lets a count that fits size_t overflow once turned into bytes. The
    // text from TypeName reappears in the function name expected below.
    struct Big {
        char bytes[1024];
        static std::string TypeName() { return "struct Big"; }
    };
    Gc::System::Collection::Array<1, Big> a;
    EXPECT_EQ(thrownMessage<Gc::System::ArgumentException>([&] { a.Resize(0); }),
              "The size of the array must be non-zero in all dimensions.");
    std::string function;
    // 2^60 elements of 2^10 bytes are 2^70 bytes. In 64 bits that product wraps to 0, so the check
    // cannot rely on the multiplied size.
    EXPECT_EQ(thrownMessage<Gc::System::OverflowException>([&] { a.Resize(std::size_t(1) << 60); }, &function),
              "The number of elements is too large to be stored in the memory.");
    EXPECT_EQ(function, "Gc::System::Collection::Array<1,struct Big>::CheckOverflow");
    // The refused calls above must leave the array usable, as the same object is resized here.
    a.Resize(3);
    a[2].bytes[0] = 'x';
    a.Resize(3); // same count: contents kept
    EXPECT_EQ(a[2].bytes[0], 'x');
    EXPECT_EQ(a.Elements(), 3u);
}
