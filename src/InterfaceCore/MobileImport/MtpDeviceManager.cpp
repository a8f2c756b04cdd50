/*
 * Lists MTP devices and serves their objects as ids, properties and byte streams. MtpDeviceManager
 * opens a device; the MtpDevice it returns owns the libmtp handle, which MtpContent and MtpStream
 * only borrow, so neither may be used once the device is gone. Object ids are text built by
 * storageId() and objectId() and taken apart by parseId(). MtpContent caches file metadata as
 * folders are listed, so later property and open calls need not ask the device again. Call
 * deviceIds() before description() or open(), which look new devices up in the list it fills.
 */
#include "InterfaceCore/MobileImport/MtpDeviceManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include <QString>

#include <libmtp.h>

#include "VeskCore/Logger.h"

namespace {

std::wstring wide(const char* text) { return text ? QString::fromUtf8(text).toStdWString() : std::wstring(); }

std::wstring storageId(std::uint32_t storage) { return L"S" + std::to_wstring(storage); }

std::wstring objectId(std::uint32_t storage, std::uint32_t item)
{
    return L"O" + std::to_wstring(storage) + L":" + std::to_wstring(item);
}

// "S<storage>" or "O<storage>:<item>"; false for anything else.
bool parseId(const std::wstring& id, bool& isStorage, std::uint32_t& storage, std::uint32_t& item)
{
    if (id.size() < 2 || (id[0] != L'S' && id[0] != L'O'))
        return false;
    isStorage = id[0] == L'S';
    const std::string text = QString::fromStdWString(id.substr(1)).toStdString();
    char* end = nullptr;
    // For "O65537:12" the first number stops at the colon, giving storage 65537 and item 12.
    // "S65537:12" is refused, because a storage id must end after its number.
    const unsigned long s = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str())
        return false;
    storage = static_cast<std::uint32_t>(s);
    item = 0;
    if (isStorage)
        return *end == '\0';
    if (*end != ':')
        return false;
    const char* start = end + 1;
    const unsigned long i = std::strtoul(start, &end, 10);
    if (end == start || *end != '\0')
        return false;
    item = static_cast<std::uint32_t>(i);
    return true;
}

// The date as ISO 8601 local time, as the device's clock gave it.
std::wstring isoDate(std::time_t time)
{
    // A zero or negative time counts as unknown and gives an empty text, which properties()
    // reports as no date.
    if (time <= 0)
        return {};
    std::tm parts{};
    if (!localtime_r(&time, &parts))
        return {};
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts) == 0)
        return {};
    return wide(text);
}

struct FileInfo {
    std::uint32_t storage = 0, item = 0, parent = 0;
    std::string name;
    std::uint64_t size = 0;
    std::time_t modified = 0;
    bool folder = false;
};

// The callback for a whole-file fetch: priv is the std::string that collects the content, and
// putlen tells libmtp that the full block was taken.
std::uint16_t appendBytes(void*, void* priv, std::uint32_t sendlen, unsigned char* data, std::uint32_t* putlen)
{
    static_cast<std::string*>(priv)->append(reinterpret_cast<const char*>(data), sendlen);
    *putlen = sendlen;
    return LIBMTP_HANDLER_RETURN_OK;
}

// One file's content: read in parts where the device supports partial
// objects, else fetched whole on the first read.
class MtpStream : public PortableDeviceStream {
public:
    // An object reported with size 0 is fetched whole, because the partial path finds the end by
    // mSize and would read nothing.
    MtpStream(LIBMTP_mtpdevice_t* device, std::uint32_t item, std::uint64_t size)
        : mDevice(device), mItem(item), mSize(size),
          mPartial(size > 0 && LIBMTP_Check_Capability(device, LIBMTP_DEVICECAP_GetPartialObject) != 0)
    {
    }
    // For a non-empty buffer, true with done at 0 means the end of the content and false means a
    // failure. copyStream() and readObject() depend on that difference.
    bool read(void* buffer, std::size_t size, std::size_t& done) override
    {
        done = 0;
        if (mPartial) {
            if (mOffset >= mSize || size == 0)
                return true;
            // The smallest of the buffer, the rest of the file and 16 MiB. A file of 2,500,000
            // bytes read through a 1,048,576-byte buffer gives 1,048,576 twice, then 402,848, and
            // the next read reports the end.
            const std::uint32_t want = static_cast<std::uint32_t>(
                std::min<std::uint64_t>({size, mSize - mOffset, std::uint64_t(16) << 20}));
            unsigned char* data = nullptr;
            unsigned int got = 0;
            const int status = LIBMTP_GetPartialObject(mDevice, mItem, mOffset, want, &data, &got);
            // Capped so that a device sending more than was asked cannot overrun the buffer.
            const std::size_t used = std::min<std::size_t>(got, want);
            if (status == 0 && used > 0)
                std::memcpy(buffer, data, used);
            std::free(data);
            // No bytes before the end is a failure too: returned as success it would look like the
            // end, and a cut file would pass as complete.
            if (status != 0 || used == 0) {
                VeskCore::logLine("[MTP] Reading object ", mItem, " at ", mOffset, " failed.");
                LIBMTP_Clear_Errorstack(mDevice);
                return false;
            }
            mOffset += used;
            done = used;
            return true;
        }
        if (!mLoaded) {
            // Set before the fetch, so that a failed one is not tried again; mFailed then makes
            // the later reads fail as well.
            mLoaded = true;
            if (LIBMTP_Get_File_To_Handler(mDevice, mItem, appendBytes, &mWhole, nullptr, nullptr) != 0) {
                VeskCore::logLine("[MTP] Reading object ", mItem, " failed.");
                LIBMTP_Clear_Errorstack(mDevice);
                mFailed = true;
            }
        }
        if (mFailed)
            return false;
        // mOffset never passes the end of mWhole, so the difference cannot wrap; it is 0 once
        // everything has been handed out.
        done = std::min<std::size_t>(size, mWhole.size() - static_cast<std::size_t>(mOffset));
        std::memcpy(buffer, mWhole.data() + mOffset, done);
        mOffset += done;
        return true;
    }
    bool write(const void*, std::size_t, std::size_t& done) override
    {
        done = 0;
        return false;
    }

private:
    LIBMTP_mtpdevice_t* mDevice;
    std::uint32_t mItem;
    std::uint64_t mSize, mOffset = 0;
    bool mPartial, mLoaded = false, mFailed = false;
    std::string mWhole;
};

class MtpContent : public PortableDeviceContent {
public:
    explicit MtpContent(LIBMTP_mtpdevice_t* device) : mDevice(device) {}

    // The root keeps the default properties and a storage adds only its parent; a name, date and
    // size are filled in for files and folders alone.
    bool properties(const std::wstring& id, PortableDeviceProperties& out) override
    {
        out = PortableDeviceProperties();
        if (id == PortableDevices::rootObjectId)
            return true;
        bool isStorage = false;
        std::uint32_t storage = 0, item = 0;
        if (!parseId(id, isStorage, storage, item))
            return false;
        if (isStorage) {
            out.hasParentId = true;
            out.parentId = PortableDevices::rootObjectId;
            return true;
        }
        const FileInfo* info = lookUp(storage, item);
        if (!info)
            return false;
        out.hasParentId = true;
        // An object at the top of a storage has the storage as its parent: in storage 65537,
        // parent 0 gives "S65537" and parent 12 gives "O65537:12".
        out.parentId = info->parent == LIBMTP_FILES_AND_FOLDERS_ROOT || info->parent == 0
                           ? storageId(info->storage)
                           : objectId(info->storage, info->parent);
        out.hasFileName = true;
        out.originalFileName = wide(info->name.c_str());
        out.modified = isoDate(info->modified);
        out.hasModified = !out.modified.empty();
        out.hasSize = true;
        out.size = info->size;
        return true;
    }

    bool children(const std::wstring& id, std::vector<std::wstring>& out) override
    {
        out.clear();
        if (id == PortableDevices::rootObjectId) {
            if (LIBMTP_Get_Storage(mDevice, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0) {
                LIBMTP_Clear_Errorstack(mDevice);
                return false;
            }
            for (LIBMTP_devicestorage_t* s = mDevice->storage; s; s = s->next)
                out.push_back(storageId(s->id));
            return true;
        }
        bool isStorage = false;
        std::uint32_t storage = 0, item = 0;
        if (!parseId(id, isStorage, storage, item))
            return false;
        if (!isStorage) {
            const FileInfo* info = lookUp(storage, item);
            if (!info)
                return false;
            // A file has no children: that is success with an empty list, and the device is not
            // asked.
            if (!info->folder)
                return true;
        }
        const std::uint32_t parent = isStorage ? LIBMTP_FILES_AND_FOLDERS_ROOT : item;
        LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(mDevice, storage, parent);
        for (LIBMTP_file_t* f = files; f;) {
            // The metadata, the id and the link to the next record are all taken before the record
            // is destroyed, since destroying it frees them.
            remember(*f);
            out.push_back(objectId(f->storage_id, f->item_id));
            LIBMTP_file_t* next = f->next;
            LIBMTP_destroy_file_t(f);
            f = next;
        }
        LIBMTP_Clear_Errorstack(mDevice);
        return true;
    }

    std::unique_ptr<PortableDeviceStream> openContent(const std::wstring& id, std::size_t& transferSize) override
    {
        transferSize = 1 << 20;
        bool isStorage = false;
        std::uint32_t storage = 0, item = 0;
        if (!parseId(id, isStorage, storage, item) || isStorage)
            return nullptr;
        const FileInfo* info = lookUp(storage, item);
        if (!info || info->folder)
            return nullptr;
        return std::make_unique<MtpStream>(mDevice, item, info->size);
    }

private:
    void remember(const LIBMTP_file_t& f)
    {
        FileInfo& info = mFiles[{f.storage_id, f.item_id}];
        info.storage = f.storage_id;
        info.item = f.item_id;
        info.parent = f.parent_id;
        info.name = f.filename ? f.filename : "";
        info.size = f.filesize;
        info.modified = f.modificationdate;
        info.folder = f.filetype == LIBMTP_FILETYPE_FOLDER;
    }
    // Answers from the cache, else asks the device and stores the answer. The pointer leads into a
    // std::map whose entries are not erased, so it stays valid while this object lives.
    const FileInfo* lookUp(std::uint32_t storage, std::uint32_t item)
    {
        auto found = mFiles.find({storage, item});
        if (found != mFiles.end())
            return &found->second;
        LIBMTP_file_t* f = LIBMTP_Get_Filemetadata(mDevice, item);
        if (!f) {
            LIBMTP_Clear_Errorstack(mDevice);
            return nullptr;
        }
        remember(*f);
        LIBMTP_destroy_file_t(f);
        // The entry is stored under the storage that libmtp reports. If the id named another
        // storage, this search finds nothing and the id is refused.
        found = mFiles.find({storage, item});
        return found != mFiles.end() ? &found->second : nullptr;
    }

    LIBMTP_mtpdevice_t* mDevice;
    std::map<std::pair<std::uint32_t, std::uint32_t>, FileInfo> mFiles;
};

class MtpDevice : public PortableDevice {
public:
    explicit MtpDevice(LIBMTP_mtpdevice_t* device) : mDevice(device), mContent(device) {}
    ~MtpDevice() override { LIBMTP_Release_Device(mDevice); }
    PortableDeviceContent* content() override { return &mContent; }

private:
    LIBMTP_mtpdevice_t* mDevice;
    MtpContent mContent;
};

} // namespace

// Holds the array libmtp allocated for the last listing and the open devices that no MtpDevice
// owns yet.
struct MtpDeviceManager::State {
    LIBMTP_raw_device_t* raw = nullptr;
    int count = 0;
    // Devices opened to read their description, handed on by open().
    std::map<std::wstring, LIBMTP_mtpdevice_t*> opened;

    // Compares with the same text that deviceIds() builds, such as "1:7" for bus 1, device 7. The
    // pointer is good until the next deviceIds() frees the array.
    LIBMTP_raw_device_t* find(const std::wstring& id)
    {
        for (int i = 0; i < count; ++i)
            if (id == std::to_wstring(raw[i].bus_location) + L":" + std::to_wstring(raw[i].devnum))
                return &raw[i];
        return nullptr;
    }
    // Passes ownership of the handle to the caller. Erasing the entry keeps the manager's
    // destructor from releasing a handle that MtpDevice releases too.
    LIBMTP_mtpdevice_t* take(const std::wstring& id)
    {
        auto found = opened.find(id);
        if (found != opened.end()) {
            LIBMTP_mtpdevice_t* device = found->second;
            opened.erase(found);
            return device;
        }
        LIBMTP_raw_device_t* entry = find(id);
        // Opened uncached, so that libmtp does not read the complete object list first; children()
        // asks for one folder at a time.
        return entry ? LIBMTP_Open_Raw_Device_Uncached(entry) : nullptr;
    }
};

MtpDeviceManager::MtpDeviceManager() : mState(std::make_unique<State>())
{
    // libmtp has to be initialised before its other calls, and once serves the process however
    // many managers are made.
    static std::once_flag once;
    std::call_once(once, [] { LIBMTP_Init(); });
}

MtpDeviceManager::~MtpDeviceManager()
{
    for (auto& entry : mState->opened)
        LIBMTP_Release_Device(entry.second);
    std::free(mState->raw);
}

bool MtpDeviceManager::deviceIds(std::vector<std::wstring>& out)
{
    out.clear();
    // The old array is freed and its pointer cleared first, so that a failed detection leaves no
    // dangling pointer for find() or the destructor.
    std::free(mState->raw);
    mState->raw = nullptr;
    mState->count = 0;
    const LIBMTP_error_number_t status = LIBMTP_Detect_Raw_Devices(&mState->raw, &mState->count);
    if (status == LIBMTP_ERROR_NO_DEVICE_ATTACHED) {
        mState->count = 0;
        return true;
    }
    if (status != LIBMTP_ERROR_NONE) {
        VeskCore::logLine("[MTP] The devices could not be listed (libmtp error ", static_cast<int>(status), ").");
        mState->count = 0;
        return false;
    }
    for (int i = 0; i < mState->count; ++i)
        out.push_back(std::to_wstring(mState->raw[i].bus_location) + L":" + std::to_wstring(mState->raw[i].devnum));
    return true;
}

bool MtpDeviceManager::description(const std::wstring& deviceId, std::wstring& out)
{
    out.clear();
    auto found = mState->opened.find(deviceId);
    LIBMTP_mtpdevice_t* device = found != mState->opened.end() ? found->second : nullptr;
    if (!device) {
        LIBMTP_raw_device_t* entry = mState->find(deviceId);
        device = entry ? LIBMTP_Open_Raw_Device_Uncached(entry) : nullptr;
        if (!device)
            return false;
        // Kept before the model name is read, so the handle has an owner even if that fails.
        mState->opened[deviceId] = device;
    }
    char* model = LIBMTP_Get_Modelname(device);
    if (!model)
        return false;
    out = wide(model);
    std::free(model);
    return true;
}

std::unique_ptr<PortableDevice> MtpDeviceManager::open(const std::wstring& deviceId)
{
    LIBMTP_mtpdevice_t* device = mState->take(deviceId);
    if (!device)
        return nullptr;
    return std::make_unique<MtpDevice>(device);
}
