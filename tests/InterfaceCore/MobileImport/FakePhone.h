/*
 * Serves an in-memory phone through the portable-device interfaces. FakePhoneManager lists one
 * device and opens it as a FakePhoneDevice, which answers from a shared PhoneTree and hands out a
 * PhoneContentStream for an object's bytes. The tree is filled first and then passed on as const,
 * so the manager and the devices it opens read the same objects. Two helpers build metadata and
 * photo bytes to put into the tree.
 */
#pragma once
// A phone as the portable-device layer sees it: one device of a given
// description holding a tree of objects in memory (names, dates, bytes and
// the size it lists, which may lie). Thread-safe for reading.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "InterfaceCore/MobileImport/PortableDevices.h"

namespace MobileImportTest {

struct PhoneObject {
    // The parent is the id that PhoneTree::add returned for the folder, not its name.
    std::wstring parent, name, modified;
    std::string bytes;
    // The size listed; negative: the true size.
    long long listedSize = -1;
    // Makes openContent fail, while properties and children still answer for the object.
    bool unreadable = false;
};

class PhoneContentStream : public PortableDeviceStream {
public:
    explicit PhoneContentStream(std::string bytes) : mBytes(std::move(bytes)) {}
    bool read(void* buffer, std::size_t size, std::size_t& done) override
    {
        // mAt never passes the end, so the subtraction cannot wrap. At the end done is 0 and the
        // call still succeeds, which is how the end shows.
        done = std::min(size, mBytes.size() - mAt);
        std::copy_n(mBytes.data() + mAt, done, static_cast<char*>(buffer));
        mAt += done;
        return true;
    }
    // Phone content is read-only here, so a write fails with nothing done.
    bool write(const void*, std::size_t, std::size_t& done) override
    {
        done = 0;
        return false;
    }

private:
    std::string mBytes;
    std::size_t mAt = 0;
};

struct PhoneTree {
    std::map<std::wstring, PhoneObject> objects;
    // Adds an object under parent (the root is "DEVICE") and returns its id.
    std::wstring add(const std::wstring& parent, const std::wstring& name, std::string bytes = {},
                     const std::wstring& modified = L"2026-03-01T14:05:09")
    {
        // Zero-padded, so that the ids' order is the order of adding.
        std::wstring id = std::to_wstring(objects.size() + 1);
        // Object 1 becomes o000001. The min keeps the count of zeros from wrapping for numbers
        // longer than six digits. Ids stay unique as long as nothing is erased, since they come
        // from the map's size.
        id = L"o" + std::wstring(6 - std::min<std::size_t>(6, id.size()), L'0') + id;
        objects[id] = PhoneObject{parent, name, modified, std::move(bytes)};
        return id;
    }
};

class FakePhoneDevice : public PortableDevice, public PortableDeviceContent {
public:
    explicit FakePhoneDevice(std::shared_ptr<const PhoneTree> tree) : mTree(std::move(tree)) {}
    // The device is its own content object, so the pointer is valid only while the device lives.
    PortableDeviceContent* content() override { return this; }
    bool properties(const std::wstring& id, PortableDeviceProperties& out) override
    {
        // Clears what an earlier call left in out; the root then succeeds with no field marked as
        // present.
        out = PortableDeviceProperties();
        if (id == PortableDevices::rootObjectId)
            return true;
        const auto it = mTree->objects.find(id);
        if (it == mTree->objects.end())
            return false;
        out.hasParentId = out.hasFileName = out.hasModified = out.hasSize = true;
        out.parentId = it->second.parent;
        out.originalFileName = it->second.name;
        out.modified = it->second.modified;
        out.size = it->second.listedSize < 0 ? it->second.bytes.size()
                                             : static_cast<std::uint64_t>(it->second.listedSize);
        return true;
    }
    bool children(const std::wstring& id, std::vector<std::wstring>& out) override
    {
        out.clear();
        // Walks the whole map in id order, so children come in the order of adding. An unknown id
        // gives an empty list, not a failure.
        for (const auto& [child, object] : mTree->objects)
            if (object.parent == id)
                out.push_back(child);
        return true;
    }
    std::unique_ptr<PortableDeviceStream> openContent(const std::wstring& id, std::size_t& transferSize) override
    {
        const auto it = mTree->objects.find(id);
        if (it == mTree->objects.end() || it->second.unreadable)
            return nullptr;
        // Suggests reads of 1000 bytes, so a vistrelPhoto of 4 + 3000 + 2 = 3006 bytes takes
        // several: 1000, 1000, 1000 and 6.
        transferSize = 1000;
        return std::make_unique<PhoneContentStream>(it->second.bytes);
    }

private:
    std::shared_ptr<const PhoneTree> mTree;
};

class FakePhoneManager : public PortableDeviceManager {
public:
    FakePhoneManager(std::shared_ptr<const PhoneTree> tree, std::wstring description)
        : mTree(std::move(tree)), mDescription(std::move(description))
    {
    }
    bool deviceIds(std::vector<std::wstring>& out) override
    {
        out = {L"phone"};
        return true;
    }
    bool description(const std::wstring&, std::wstring& out) override
    {
        out = mDescription;
        return true;
    }
    std::unique_ptr<PortableDevice> open(const std::wstring& id) override
    {
        // Each call makes a new device on the same tree.
        return id == L"phone" ? std::make_unique<FakePhoneDevice>(mTree) : nullptr;
    }

private:
    std::shared_ptr<const PhoneTree> mTree;
    std::wstring mDescription;
};

// The metadata file of a project.
inline std::string vistrelMetadata(const std::string& name, const std::string& version = "1.2",
                                   const std::string& synced = "true", const std::string& completed = "true")
{
    // The texts go in unescaped, so a name with & or < would break the XML.
    return "<?xml version=\"1.0\"?>\n<project><mName>" + name + "</mName><mCompletedGuidedAcquisition>" + completed +
           "</mCompletedGuidedAcquisition><mDesiredOverlap>80</mDesiredOverlap><mWorkspaceVersion>" + version +
           "</mWorkspaceVersion><mSyncedPhotos>" + synced + "</mSyncedPhotos></project>\n";
}

// A small JPEG-like photo: its start marker, then bytes that differ by n.
inline std::string vistrelPhoto(int n)
{
    std::string bytes("\xFF\xD8\xFF\xE0", 4);
    // The pattern repeats after 256 bytes, and values of n that differ by a multiple of 256 give
    // the same photo.
    for (int i = 0; i < 3000; ++i)
        bytes.push_back(static_cast<char>((i * 7 + n) & 0xFF));
    return bytes + "\xFF\xD9";
}

} // namespace MobileImportTest
