#pragma once
// A message with numbered placeholders "{0}", "{1}", ... filled in order:
//   PlaceholderText("Nodes={0}, node={1}.").insert(4).insert(7).text()
// gives "Nodes=4, node=7.". Every occurrence of the next placeholder is
// replaced; the number then moves on, also when the placeholder is absent.
// Inserted text is never searched again, so a value that itself looks like
// a placeholder stays as it is.
#include <cstdint>
#include <string>

namespace Gc {
namespace System {

class PlaceholderText {
public:
    explicit PlaceholderText(std::string text) : mText(std::move(text)) {}

    PlaceholderText& insert(const std::string& value);
    PlaceholderText& insert(std::uint64_t value);
    // The same operations under the formatter's names.
    PlaceholderText& ReplaceNext(const std::string& value) { return insert(value); }
    PlaceholderText& ReplaceNext(std::uint64_t value) { return insert(value); }

    const std::string& text() const { return mText; }
    // Number of the next placeholder.
    std::uint64_t next() const { return mNext; }

private:
    std::string mText;
    std::uint64_t mNext = 0;
};

using MessageFormatter = PlaceholderText;

} // namespace System
} // namespace Gc
