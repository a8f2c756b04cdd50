#pragma once
// A tree of FBX records and its serialisation as a binary FBX 7.4 file:
// the 27-byte header, the records (32-bit offsets), the closing null record
// and the footer. A record has a name, typed values and child records; a
// record marked as a scope is closed by the null record even without
// children. Arrays are stored uncompressed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FbxBinaryWriter {
public:
    class Node {
    public:
        explicit Node(std::string name) : mName(std::move(name)) {}

        Node& add(const std::string& name);
        // Values in order; each keeps the type it was given.
        Node& value(std::int16_t v);
        Node& value(bool v);
        Node& value(std::int32_t v);
        Node& value(double v);
        Node& value(std::int64_t v);
        Node& value(const std::string& v);
        Node& value(const char* v) { return value(std::string(v)); }
        Node& raw(const std::vector<unsigned char>& bytes);
        Node& array(const std::vector<double>& values);
        Node& array(const std::vector<std::int32_t>& values);
        // Closed by a null record even when it has no children.
        Node& scope()
        {
            mScope = true;
            return *this;
        }
        // A "P" entry of a Properties70 scope: name, type, label, flags,
        // then the values added to the returned record.
        Node& property(const std::string& name, const std::string& type, const std::string& label,
                       const std::string& flags);

        const std::string& name() const { return mName; }
        const std::vector<std::unique_ptr<Node>>& children() const { return mChildren; }
        const std::vector<unsigned char>& encodedValues() const { return mValues; }
        std::uint32_t valueCount() const { return mValueCount; }
        bool isScope() const { return mScope; }

    private:
        std::string mName;
        std::vector<unsigned char> mValues; // encoded properties
        std::uint32_t mValueCount = 0;
        bool mScope = false;
        std::vector<std::unique_ptr<Node>> mChildren;
    };

    Node& add(const std::string& name);
    // The whole file; throws std::length_error beyond 4 GiB.
    std::vector<unsigned char> bytes() const;
    // False with the reason when the file cannot be written completely.
    bool write(const std::string& path, std::string& error) const;

private:
    std::vector<std::unique_ptr<Node>> mRoots;
};
