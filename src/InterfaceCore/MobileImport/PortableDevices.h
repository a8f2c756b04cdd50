#pragma once
// Phones and tablets connected by USB (media transfer protocol): find a
// device by the model code its description begins with, collect the objects
// of a file name in its whole object tree, copy an object's content to a
// local file. The device side is an interface: the system's manager reaches
// the devices through libmtp (MtpDeviceManager); tests give a fake tree. Ids
// and names are wide texts, as the devices give them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One object found: its modification date as text (empty when the device
// gives none as text), its parent's id and its own id.
struct PortableDeviceObject {
    std::wstring modified;
    std::wstring parentId;
    std::wstring objectId;
};

// A stream of bytes on the device or in a local file.
class PortableDeviceStream {
public:
    virtual ~PortableDeviceStream();
    // Up to size bytes; done is 0 at the end. False on failure.
    virtual bool read(void* buffer, std::size_t size, std::size_t& done) = 0;
    virtual bool write(const void* buffer, std::size_t size, std::size_t& done) = 0;
    // Completes the writes; false when they did not all reach their target.
    virtual bool close() { return true; }
};

// The properties of one object that the search reads; a missing or
// non-text property is absent.
struct PortableDeviceProperties {
    bool hasParentId = false, hasFileName = false, hasModified = false, hasSize = false;
    std::wstring parentId, originalFileName, modified;
    // The content's size in bytes, as the device lists it.
    std::uint64_t size = 0;
};

// The object tree of a device.
class PortableDeviceContent {
public:
    virtual ~PortableDeviceContent();
    // False when the object's properties cannot be read.
    virtual bool properties(const std::wstring& objectId, PortableDeviceProperties& out) = 0;
    // False when the children cannot be listed.
    virtual bool children(const std::wstring& objectId, std::vector<std::wstring>& out) = 0;
    // The object's content for reading and the device's preferred transfer
    // size; null when it cannot be opened.
    virtual std::unique_ptr<PortableDeviceStream> openContent(const std::wstring& objectId,
                                                              std::size_t& transferSize) = 0;
};

class PortableDevice {
public:
    virtual ~PortableDevice();
    // Null when the device's content cannot be reached.
    virtual PortableDeviceContent* content() = 0;
};

// The devices connected to the computer.
class PortableDeviceManager {
public:
    virtual ~PortableDeviceManager();
    // False when the devices cannot be listed.
    virtual bool deviceIds(std::vector<std::wstring>& out) = 0;
    // False when the device cannot be asked.
    virtual bool description(const std::wstring& deviceId, std::wstring& out) = 0;
    // The device opened for reading; null when it cannot be opened.
    virtual std::unique_ptr<PortableDevice> open(const std::wstring& /*deviceId*/) { return nullptr; }
};

namespace PortableDevices {

// The object tree's root id.
extern const wchar_t* const rootObjectId;

// A manager that lists no device.
std::unique_ptr<PortableDeviceManager> nullManager();
// The devices connected to this computer (MTP, through libmtp).
std::unique_ptr<PortableDeviceManager> systemManager();

// The id of the device whose description matches one of the patterns; of
// several, the last the manager lists. Empty, with a log line, when none.
std::wstring findDevice(PortableDeviceManager& manager, const std::vector<std::wstring>& patterns);
// Whether the device's description, upper-cased, begins with the pattern
// (patterns are written in upper case).
bool deviceMatches(PortableDeviceManager& manager, const std::wstring& deviceId, const std::wstring& pattern);
// Appends every object below (and including) objectId whose original file
// name is fileName exactly; the walk goes no deeper than kMaxDepth levels.
constexpr int kMaxDepth = 64;
void collectObjects(const std::wstring& objectId, PortableDeviceContent& content, const std::wstring& fileName,
                    std::vector<PortableDeviceObject>& list, int depth = 0);
// Writes the object's content to the file; true when all of it was written.
bool copyObjectToFile(PortableDevice& device, const std::wstring& objectId, const std::string& path);
// Reads the object's content into bytes; false when it cannot be read or
// holds more than limit bytes.
bool readObject(PortableDevice& device, const std::wstring& objectId, std::size_t limit, std::string& bytes);

enum class CopyResult { Copied, ReadFailed, WriteFailed, NoBuffer };
// Copies source to its end into target through a buffer of size bytes;
// total is the number of bytes written.
CopyResult copyStream(PortableDeviceStream& target, PortableDeviceStream& source, std::size_t size,
                      std::size_t& total);

} // namespace PortableDevices
