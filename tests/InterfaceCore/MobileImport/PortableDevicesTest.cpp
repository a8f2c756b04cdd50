// Finding a tablet, collecting the companion app's files in its object tree
// and copying them, on a fake device tree.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "InterfaceCore/MobileImport/PortableDevices.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// A fake tree of objects with names, dates and contents.
struct FakeObject {
    std::wstring parent, name, modified;
    std::string bytes;
    // Unlike in a real read error, unreadable affects the properties only: children and content of
    // the object stay available. dateNotText reports the modified date as absent.
    bool unreadable = false, dateNotText = false;
};

// Reads its bytes in chunks of at most `chunk`; fails at byte failAt.
class FakeDeviceStream : public PortableDeviceStream {
public:
    FakeDeviceStream(std::string bytes, std::size_t chunk, std::size_t failAt = std::string::npos)
        : mBytes(std::move(bytes)), mChunk(chunk), mFailAt(failAt)
    {
    }
    bool read(void* buffer, std::size_t size, std::size_t& done) override
    {
        // Checked at the start of a read, so bytes before failAt are still delivered. With reads
        // of 8 and failAt 16, two reads succeed and the third fails.
        if (mAt >= mFailAt)
            return false;
        // May deliver less than was asked for, as a device can; 0 bytes with success marks the
        // end.
        done = std::min({size, mChunk, mBytes.size() - mAt});
        std::copy_n(mBytes.data() + mAt, done, static_cast<char*>(buffer));
        mAt += done;
        return true;
    }
    bool write(const void* buffer, std::size_t size, std::size_t& done) override
    {
        // A write is taken whole or refused whole. With a capacity of 20 and blocks of 8, the
        // third block would make 24 and fails, leaving 16 bytes written.
        if (written.size() + size > capacity)
            return false;
        written.append(static_cast<const char*>(buffer), size);
        done = size;
        return true;
    }
    std::string written;
    std::size_t capacity = std::string::npos;

private:
    std::string mBytes;
    std::size_t mChunk, mFailAt, mAt = 0;
};

class FakeTablet : public PortableDevice, public PortableDeviceContent {
public:
    std::map<std::wstring, FakeObject> objects;
    PortableDeviceContent* content() override { return this; }
    bool properties(const std::wstring& id, PortableDeviceProperties& out) override
    {
        // The root is not in the map, so asking for its properties fails here.
        auto it = objects.find(id);
        if (it == objects.end() || it->second.unreadable)
            return false;
        out.hasParentId = out.hasFileName = true;
        out.parentId = it->second.parent;
        out.originalFileName = it->second.name;
        out.hasModified = !it->second.dateNotText;
        out.modified = it->second.modified;
        return true;
    }
    // Does not look at the parent's own entry, which is why the children of an unreadable object
    // can still be reached.
    bool children(const std::wstring& id, std::vector<std::wstring>& out) override
    {
        out.clear();
        for (const auto& o : objects)
            if (o.second.parent == id)
                out.push_back(o.first);
        return true;
    }
    std::unique_ptr<PortableDeviceStream> openContent(const std::wstring& id, std::size_t& transferSize) override
    {
        auto it = objects.find(id);
        if (it == objects.end())
            return nullptr;
        // The suggested size of 5 is larger than the 3 bytes the stream gives at once, so the copy
        // has to cope with short reads: 23 bytes arrive as seven reads of 3 and one of 2.
        transferSize = 5;
        return std::make_unique<FakeDeviceStream>(it->second.bytes, 3);
    }
};

class FakeDeviceManager : public PortableDeviceManager {
public:
    std::vector<std::pair<std::wstring, std::wstring>> devices; // id, description
    bool listFails = false;
    bool deviceIds(std::vector<std::wstring>& out) override
    {
        // Returns before touching out, as a failed listing does not promise a list.
        if (listFails)
            return false;
        out.clear();
        for (const auto& d : devices)
            out.push_back(d.first);
        return true;
    }
    bool description(const std::wstring& id, std::wstring& out) override
    {
        for (const auto& d : devices)
            if (d.first == id) {
                out = d.second;
                return true;
            }
        return false;
    }
};

TEST(PortableDevices, FindsTheLastMatchingDeviceByItsModelPrefix)
{
    FakeDeviceManager manager;
    // Both usb#1 and usb#3 match "SM", since case is ignored, and the last one wins. "T830" occurs
    // only inside a description and so finds nothing; "PHONE" is found although the pattern before
    // it matches no device. Without patterns there is no match at all.
    manager.devices = {{L"usb#1", L"sm-t830 tablet"}, {L"usb#2", L"Phone X"}, {L"usb#3", L"SM-T725"}};
    struct Case {
        std::vector<std::wstring> patterns;
        std::wstring found;
    } cases[] = {
        {{L"SM"}, L"usb#3"},
        {{L"T830"}, L""},
        {{L"SM-T830"}, L"usb#1"},
        {{L"NONE", L"PHONE"}, L"usb#2"},
        {{}, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortableDevices::findDevice(manager, c.patterns), c.found);

    // Three different messages tell the ways of finding nothing apart: no device count, no list,
    // and a list without a match. The returned id is empty in all of them.
    VeskTest::LogCapture log;
    EXPECT_EQ(PortableDevices::findDevice(*PortableDevices::nullManager(), {L"SM"}), L"");
    EXPECT_TRUE(log.contains("Failed to get number of devices on the system"));
    manager.listFails = true;
    EXPECT_EQ(PortableDevices::findDevice(manager, {L"SM"}), L"");
    EXPECT_TRUE(log.contains("Failed to get the device list from the system"));
    manager.listFails = false;
    EXPECT_EQ(PortableDevices::findDevice(manager, {L"XYZ"}), L"");
    EXPECT_TRUE(log.contains("Device not found"));
}

TEST(PortableDevices, CollectsTheAppsFilesAndCopiesThem)
{
    FakeTablet tablet;
    // Ids name the parents, so the map's order does not matter. Three entries count as
    // project.xml: p1/a, p2/a and locked/inner. p2/b differs in the capital P and must be left
    // out, so names are compared with case. In p2/a the two flags mark a date that is not text; in
    // locked the one flag blocks its properties.
    tablet.objects = {
        {L"s1", {PortableDevices::rootObjectId, L"Internal storage", L"", ""}},
        {L"app", {L"s1", L"CaptureApp", L"", ""}},
        {L"p1", {L"app", L"Site A", L"", ""}},
        {L"p1/a", {L"p1", L"project.xml", L"2024/05/01:10:00:00", std::string(23, 'a')}},
        {L"p2", {L"app", L"Site B", L"", ""}},
        {L"p2/a", {L"p2", L"project.xml", L"", "", false, true}},
        {L"p2/b", {L"p2", L"Project.xml", L"2024/05/02:10:00:00", "b"}},
        {L"locked", {L"app", L"project.xml", L"", "", true}},
        {L"locked/inner", {L"locked", L"project.xml", L"2024/05/03:10:00:00", "c"}},
    };
    std::vector<PortableDeviceObject> found;
    // Starts at the root, whose own properties this tablet does not give; the search must go down
    // to its children regardless.
    PortableDevices::collectObjects(PortableDevices::rootObjectId, tablet, L"project.xml", found);
    ASSERT_EQ(found.size(), 3u);
    // The object whose properties cannot be read is left out, not its
    // children; a date that is not text is empty.
    std::map<std::wstring, PortableDeviceObject> byId;
    // Looked up by id, so the checks do not depend on the order in which objects were found.
    for (const auto& o : found)
        byId[o.objectId] = o;
    EXPECT_EQ(byId.at(L"p1/a").modified, L"2024/05/01:10:00:00");
    EXPECT_EQ(byId.at(L"p1/a").parentId, L"p1");
    EXPECT_EQ(byId.at(L"p2/a").modified, L"");
    EXPECT_EQ(byId.at(L"locked/inner").parentId, L"locked");

    VeskTest::TempFolder dir("devices");
    const std::string copy = dir.path("project.xml");
    ASSERT_TRUE(PortableDevices::copyObjectToFile(tablet, L"p1/a", copy));
    // Binary, so that line end conversion cannot hide a difference in the bytes.
    std::ifstream in(copy, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), std::string(23, 'a'));
    // A zero-length object: an empty file.
    const std::string empty = dir.path("empty.xml");
    ASSERT_TRUE(PortableDevices::copyObjectToFile(tablet, L"p2/a", empty));
    // Opened at the end, tellg gives the file's size. It would give -1 if the file could not be
    // opened, so 0 also shows that the empty file was created.
    EXPECT_EQ(std::ifstream(empty, std::ios::binary | std::ios::ate).tellg(), 0);
    // Two separate failures: an id the tablet does not know, and a known object whose target
    // folder does not exist.
    EXPECT_FALSE(PortableDevices::copyObjectToFile(tablet, L"gone", dir.path("gone.xml")));
    EXPECT_FALSE(PortableDevices::copyObjectToFile(tablet, L"p1/a", dir.path("no/such/folder/x.xml")));
}

TEST(PortableDevices, CopyStreamCopiesToTheEndAndReportsEveryFailure)
{
    using PortableDevices::CopyResult;
    // 10 digits and 26 letters make the 36 bytes that a complete copy must report.
    const std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyz";
    struct Case {
        const char* name;
        // npos stands for no limit: a read that never fails and a target that is never full. In
        // the first case the buffer of 4 limits each read, giving nine of them; in the second the
        // device's 5 does, giving seven and a last one of 1.
        std::size_t buffer, chunk, failAt, capacity;
        CopyResult result;
        std::size_t total;
    } cases[] = {
        {"buffer smaller than the device's reads", 4, 7, std::string::npos, std::string::npos, CopyResult::Copied, 36},
        {"device reads smaller than the buffer", 64, 5, std::string::npos, std::string::npos, CopyResult::Copied, 36},
        {"read fails midway", 8, 8, 16, std::string::npos, CopyResult::ReadFailed, 0},
        {"target full", 8, 8, std::string::npos, 20, CopyResult::WriteFailed, 0},
        {"no buffer", 0, 8, std::string::npos, std::string::npos, CopyResult::NoBuffer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is only written to, so its empty content and chunk of 1 play no part.
        FakeDeviceStream source(bytes, c.chunk, c.failAt), target("", 1);
        target.capacity = c.capacity;
        // Starts at a value no case expects, so a total of 0 after a failure shows that copyStream
        // set it, even when it stopped for want of a buffer.
        std::size_t total = 99;
        EXPECT_EQ(PortableDevices::copyStream(target, source, c.buffer, total), c.result);
        EXPECT_EQ(total, c.total);
        // After a failure the target may hold a part of the bytes, so its content is compared for
        // complete copies only.
        if (c.result == CopyResult::Copied)
            EXPECT_EQ(target.written, bytes);
    }
}

} // namespace

// The system's manager on a machine without a phone attached (as here):
// an empty list, no failure (the list given is emptied); unknown ids are neither described nor opened.
TEST(PortableDevices, TheSystemManagerListsNoDeviceWhenNoneIsAttached)
{
    const std::unique_ptr<PortableDeviceManager> manager = PortableDevices::systemManager();
    // Begins with an entry so that the check for an empty list also shows that the manager cleared
    // it.
    std::vector<std::wstring> ids{L"stale"};
    ASSERT_TRUE(manager->deviceIds(ids));
    // An attached device would make the rest depend on the machine, so the test is skipped, not
    // failed.
    if (!ids.empty())
        GTEST_SKIP() << "a device is attached to this machine";
    std::wstring text;
    EXPECT_FALSE(manager->description(L"1:2", text));
    EXPECT_EQ(manager->open(L"1:2"), nullptr);
    VeskTest::LogCapture log;
    // Finding nothing is the right answer here, but the log must not call it a failed listing: an
    // empty list counts as success.
    EXPECT_EQ(PortableDevices::findDevice(*manager, {L"SM"}), L"");
    EXPECT_FALSE(log.contains("Failed to get the device list from the system"));
}
