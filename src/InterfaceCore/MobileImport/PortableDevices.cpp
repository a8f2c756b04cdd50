/*
 * Finds a device by its description, searches its object tree for a file name and copies an object
 * to a file or into memory. findDevice() yields the id to open and collectObjects() the object
 * ids, which copyObjectToFile() and readObject() take to pull the content through a
 * PortableDeviceStream. Both rely on one rule of read(): success with zero bytes is the end of the
 * content.
 */
#include "InterfaceCore/MobileImport/PortableDevices.h"

#include <cstdio>
#include <cwctype>
#include <new>

#include "InterfaceCore/MobileImport/MtpDeviceManager.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

PortableDeviceStream::~PortableDeviceStream() = default;
PortableDeviceContent::~PortableDeviceContent() = default;
PortableDevice::~PortableDevice() = default;
PortableDeviceManager::~PortableDeviceManager() = default;

namespace PortableDevices {

const wchar_t* const rootObjectId = L"DEVICE";

namespace {

// Stands for a system without devices: listing succeeds and is empty, so findDevice() returns an
// empty id.
class NullManager : public PortableDeviceManager {
public:
    bool deviceIds(std::vector<std::wstring>& out) override
    {
        out.clear();
        return true;
    }
    bool description(const std::wstring&, std::wstring&) override { return false; }
};

// A local file opened for writing, written beside its target: close()
// replaces the target with it once every write succeeded; a stream that is
// not closed leaves the target as it was.
class FileStream : public PortableDeviceStream {
public:
    explicit FileStream(const std::string& path) : mFile(path) {}
    bool isOpen() const { return mFile.isOpen(); }
    bool read(void*, std::size_t, std::size_t& done) override
    {
        done = 0;
        return false;
    }
    bool write(const void* buffer, std::size_t size, std::size_t& done) override
    {
        const bool written = mFile.write(buffer, size);
        done = written ? size : 0;
        return written;
    }
    bool close() override { return mFile.commit(); }

private:
    VeskCore::AtomicOutputFile mFile;
};

} // namespace

std::unique_ptr<PortableDeviceManager> nullManager() { return std::make_unique<NullManager>(); }

std::unique_ptr<PortableDeviceManager> systemManager() { return std::make_unique<MtpDeviceManager>(); }

std::wstring findDevice(PortableDeviceManager& manager, const std::vector<std::wstring>& patterns)
{
    std::vector<std::wstring> ids;
    if (!manager.deviceIds(ids)) {
        VeskCore::logLine("Failed to get the device list from the system");
        return {};
    }
    if (ids.empty()) {
        VeskCore::logLine("Failed to get number of devices on the system");
        return {};
    }
    std::wstring chosen;
    // The break leaves only the pattern loop, so the search goes on to the next device; if several
    // match, the last one listed is returned.
    for (const std::wstring& id : ids)
        for (const std::wstring& pattern : patterns)
            if (deviceMatches(manager, id, pattern)) {
                chosen = id;
                break;
            }
    if (chosen.empty())
        VeskCore::logLine("Device not found");
    return chosen;
}

// Tests whether the description starts with the pattern. Only the description is raised to upper
// case, so the pattern must come that way: "Phone X2" matches "PHONE" but not "Phone". An empty
// pattern fits any device that has a description.
bool deviceMatches(PortableDeviceManager& manager, const std::wstring& deviceId, const std::wstring& pattern)
{
    std::wstring text;
    if (!manager.description(deviceId, text))
        return false;
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text.compare(0, pattern.size(), pattern) == 0 && text.size() >= pattern.size();
}

void collectObjects(const std::wstring& objectId, PortableDeviceContent& content, const std::wstring& fileName,
                    std::vector<PortableDeviceObject>& list, int depth)
{
    // Bounds the recursion, even when a device reports folders that contain each other.
    if (depth > kMaxDepth)
        return;
    PortableDeviceProperties values;
    // An object whose properties cannot be read is not listed, but the search still goes on to its
    // children. Matches are appended; list is not cleared.
    if (content.properties(objectId, values) && values.hasFileName && values.originalFileName == fileName &&
        values.hasParentId)
        list.push_back({values.hasModified ? values.modified : std::wstring(), values.parentId, objectId});
    std::vector<std::wstring> children;
    if (!content.children(objectId, children))
        return;
    for (const std::wstring& child : children)
        collectObjects(child, content, fileName, list, depth + 1);
}

bool copyObjectToFile(PortableDevice& device, const std::wstring& objectId, const std::string& path)
{
    PortableDeviceContent* content = device.content();
    if (!content)
        return false;
    std::size_t transferSize = 0;
    std::unique_ptr<PortableDeviceStream> source = content->openContent(objectId, transferSize);
    if (!source)
        return false;
    // Opened after the source, so an object that cannot be opened does not touch the target.
    FileStream target(path);
    if (!target.isOpen())
        return false;
    // A device that names no transfer size gets a common one.
    if (transferSize == 0)
        transferSize = 256 * 1024;
    std::size_t total = 0;
    const bool copied = copyStream(target, *source, transferSize, total) == CopyResult::Copied;
    // The short-circuit keeps close() from running after an incomplete copy.
    return copied && target.close();
}

// On false, bytes may hold part of the content, so the result must be checked before using it.
bool readObject(PortableDevice& device, const std::wstring& objectId, std::size_t limit, std::string& bytes)
{
    bytes.clear();
    PortableDeviceContent* content = device.content();
    if (!content)
        return false;
    std::size_t transferSize = 0;
    std::unique_ptr<PortableDeviceStream> source = content->openContent(objectId, transferSize);
    if (!source)
        return false;
    char buffer[64 * 1024];
    for (;;) {
        std::size_t read = 0;
        if (!source->read(buffer, sizeof buffer, read))
            return false;
        if (read == 0)
            return true;
        // bytes never grows past limit, so the subtraction cannot wrap. With a limit of 100,000, a
        // first read of 65,536 leaves 34,464, and a second read of 40,000 is refused.
        if (read > limit - bytes.size())
            return false;
        bytes.append(buffer, read);
    }
}

CopyResult copyStream(PortableDeviceStream& target, PortableDeviceStream& source, std::size_t size,
                      std::size_t& total)
{
    total = 0;
    // With a zero-sized buffer a read would return no bytes, which would pass for the end of the
    // source and report an empty copy as done.
    if (size == 0)
        return CopyResult::NoBuffer;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer)
        return CopyResult::NoBuffer;
    std::size_t sum = 0;
    for (;;) {
        std::size_t read = 0;
        if (!source.read(buffer.get(), size, read))
            return CopyResult::ReadFailed;
        if (read == 0)
            break;
        std::size_t written = 0;
        // A short write fails the copy even when the target calls it a success.
        if (!target.write(buffer.get(), read, written) || written != read)
            return CopyResult::WriteFailed;
        sum += written;
    }
    // Set only after a complete copy; on failure the caller sees 0, not the bytes written so far.
    total = sum;
    return CopyResult::Copied;
}

} // namespace PortableDevices
