/*
 * Saves small object graphs to byte streams, loads them back, and checks the bytes, the rebuilt
 * graph, the log text and the number of live test objects. The test classes follow one protocol:
 * registerObjects collects what is reachable, save writes each record and compares its length with
 * getStreamingSize, load mirrors save, and link then turns the stored references into pointers.
 * Constructors and destructors of the registered test classes share one live counter, so a test
 * can take its value, run a load and see whether anything leaked. Objects a load returns belong to
 * the caller, which is why tests delete them or cut their references. The last tests cover class
 * ids, names and the factory map.
 */
#include "VeskCore/TestSupport.h"

#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Random.h"
#include "VeskCore/Utils/Crc32c.h"

#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <streambuf>

using VeskCore::InStream;
using VeskCore::Object;
using VeskCore::OutStream;
using VeskCore::Pointer0;
using VeskTest::LogCapture;

namespace VeskTest {

// Tests read this after building their source objects and compare it after a load. Taking the
// value earlier would count the source objects as leaks.
int gAlive = 0;

// Same record layout as the drawing polyline: a 32-bit count, then three
// doubles per point.
class TestPolyline : public Object {
    VESK_DECLARE_PERSISTENT(TestPolyline)
public:
    TestPolyline() { ++gAlive; }
    ~TestPolyline() override { --gAlive; }
    std::vector<double> xyz;

    std::int64_t getStreamingSize(const std::string& v) const override
    {
        // Four bytes for the count and eight per double. This must change together with save and
        // load, because both compare the bytes they moved with this figure.
        return Object::getStreamingSize(v) + 4 + 8 * static_cast<std::int64_t>(xyz.size());
    }
    void save(OutStream& s) override
    {
        const auto start = s.getBytesWritten();
        Object::save(s);
        // Counts points, not doubles, so xyz must hold a multiple of three. With 4 doubles n is 1
        // and 28 bytes follow the base part, while getStreamingSize asks for 4 + 32 = 36, and the
        // size check would not match.
        const auto n = static_cast<std::int32_t>(xyz.size() / 3);
        s.write(n);
        s.write(n * 3, xyz.data());
        // The qualified call bypasses virtual dispatch, so the figure covers exactly what this
        // class's save wrote, even if a subclass adds members of its own.
        s.checkSavedSize(start, TestPolyline::getStreamingSize(s.getVersion()));
    }
    void load(VeskCore::InStream& s) override
    {
        const auto start = s.getBytesRead();
        Object::load(s);
        std::int32_t n = 0;
        if (s.read(n)) {
            // The count comes from the stream, so it is bounded before it sizes an allocation. A
            // negative n is caught first, since the cast would make it huge; the 64-bit product
            // keeps n * 24 (three 8-byte doubles) from overflowing. A count of 2 needs 48 bytes
            // still unread.
            if (n < 0 || static_cast<std::uint64_t>(n) * 24 > s.remaining()) {
                s.setError();
            } else {
                xyz.resize(static_cast<std::size_t>(n) * 3);
                s.read(n * 3, xyz.data());
            }
        }
        s.checkLoadedSize(start, getClassId(), TestPolyline::getStreamingSize(s.getVersion()));
    }
};
// This text, not the C++ name, is what a record carries and what the factory lookup uses. At 16
// characters it is written without padding.
VESK_DEFINE_CLASS_ID(TestPolyline, "Drawing.Polyline");

// A node with a counted and a weak (non-owning) reference, for graphs and
// cycles.
class TestNode : public Object {
    VESK_DECLARE_PERSISTENT(TestNode)
public:
    TestNode() { ++gAlive; }
    ~TestNode() override { --gAlive; }
    // Counted: clearing the last such reference deletes the node. A cycle made only of next
    // references would therefore keep itself alive until someone cuts it.
    Pointer0<TestNode> next;
    // Does not keep its target alive. A test has to stop using it once the counted owner has let
    // the target go.
    TestNode* peer = nullptr;
    std::int32_t value = 0;
    bool flag = false;
    int linked = 0, postLinked = 0;

    std::int64_t getStreamingSize(const std::string& v) const override
    {
        std::int64_t size = Object::getStreamingSize(v) + 4 + 4 + 4;
        // Tags compare as text, which orders them correctly because prefix and digit count are
        // fixed: "Pelvar_0400" sorts before "Pelvar_0410". The same condition stands in save and
        // load, and all three have to agree or the size check fails.
        if (v >= "Pelvar_0410")
            size += 4; // flag, from 0410 on
        return size;
    }
    bool registerObjects(OutStream& s) override
    {
        // False means the object is already registered. Returning here, before following next and
        // peer, is what ends the recursion on a cycle such as a -> b -> c -> a.
        if (!Object::registerObjects(s))
            return false;
        if (next)
            next->registerObjects(s);
        // The weak target is registered too, so that it gets a record and an id even when no
        // counted reference leads to it.
        if (peer)
            peer->registerObjects(s);
        return true;
    }
    void save(OutStream& s) override
    {
        const auto start = s.getBytesWritten();
        Object::save(s);
        s.writeLink(next);
        s.writeLink(peer);
        s.write(value);
        if (s.getVersion() >= "Pelvar_0410")
            s.writeBool(flag);
        s.checkSavedSize(start, TestNode::getStreamingSize(s.getVersion()));
    }
    void load(InStream& s) override
    {
        const auto start = s.getBytesRead();
        Object::load(s);
        // A link can name a record that comes later in the stream, so the pointers are not usable
        // until link has run. The reads must keep the order of the writes: next, peer, value,
        // flag.
        s.readLink(next);
        s.readWeakLink(peer);
        s.read(value);
        if (s.getVersion() >= "Pelvar_0410")
            s.readBool(flag);
        s.checkLoadedSize(start, getClassId(), TestNode::getStreamingSize(s.getVersion()));
    }
    void link(InStream& s) override
    {
        // Both references are resolved here, after loading. The counter lets a test prove that
        // this step ran exactly once for an object.
        s.resolveLink(next);
        s.resolveLink(peer);
        ++linked;
    }
    void postLink() override { ++postLinked; }
};
VESK_DEFINE_CLASS_ID(TestNode, ".TestNode");

// Declares one byte more than it writes.
class ShortRecord : public Object {
    VESK_DECLARE_PERSISTENT(ShortRecord)
public:
    ShortRecord() { ++gAlive; }
    ~ShortRecord() override { --gAlive; }
    // Adds 8 bytes while save writes one 4-byte integer. For an unnamed object that is 16 (class
    // id) + 4 (id) + 4 (name) + 8 = 32 declared against 28 written.
    std::int64_t getStreamingSize(const std::string& v) const override { return Object::getStreamingSize(v) + 8; }
    void save(OutStream& s) override
    {
        const auto start = s.getBytesWritten();
        Object::save(s);
        s.write(std::int32_t(5));
        s.checkSavedSize(start, ShortRecord::getStreamingSize(s.getVersion()));
    }
    void load(InStream& s) override
    {
        const auto start = s.getBytesRead();
        Object::load(s);
        std::int32_t v = 0;
        s.read(v);
        s.checkLoadedSize(start, getClassId(), ShortRecord::getStreamingSize(s.getVersion()));
    }
};
VESK_DEFINE_CLASS_ID(ShortRecord, ".ShortRecord");

// Known by class id but never registered.
class Unregistered : public Object {
public:
    // The class has an id of its own but no registration line below, so looking up a factory for
    // its text gives null.
    const VeskCore::ClassId* getClassId() const override { return &sClassId; }
    static const VeskCore::ClassId sClassId;
};
const VeskCore::ClassId Unregistered::sClassId("VeskTest.Unregistered", &Object::sClassId);

const VeskCore::ClassId kCameraId("DozuViD.Camera", &Object::sClassId);

} // namespace VeskTest

using VeskTest::kCameraId;

// Loading creates objects from the class id text in the record, so a class needs its entry here
// before any of its records can be read.
VESK_REGISTER_PERSISTENT(VeskTest::TestPolyline, TestPolyline)
VESK_REGISTER_PERSISTENT(VeskTest::TestNode, TestNode)
VESK_REGISTER_PERSISTENT(VeskTest::ShortRecord, ShortRecord)

using VeskTest::gAlive;
using VeskTest::TestNode;
using VeskTest::TestPolyline;

namespace {

// Eleven characters, stored without a length in front. The offsets of 11 in the tests below are
// the first byte after this tag.
const std::string kTag = "Pelvar_0430";

// Mode 2 writes little-endian numbers and mode 4 the swapped order; the matching load modes are 1
// and 3. The save is expected to succeed, so tests of failing saves call save directly.
std::string saveStream(OutStream& out, const std::string& tag = kTag, int mode = 2)
{
    std::ostringstream bytes;
    EXPECT_TRUE(out.save(bytes, tag, mode));
    return bytes.str();
}

// newest is the upper end of the accepted versions: with the default, a stream tagged 0431 is
// refused.
bool loadStream(InStream& in, const std::string& bytes, int mode = 1, const std::string& newest = kTag)
{
    std::istringstream input(bytes);
    return in.load(input, bytes.size(), newest, mode);
}

std::string hex(const std::string& s)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a plain char may be negative: 0xF0 shifted right by 4 would then index
    // before the start of digits.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// Releases everything a load handed back, whatever references a corrupted
// stream wired between the objects: hold each object, cut every reference,
// then let the holders go.
void releaseGraph(InStream& in)
{
    // Each entry is a counted reference, so no object can be deleted while references are being
    // cut and the raw pointers in nodes stay valid.
    std::vector<Pointer0<Object>> held;
    std::vector<TestNode*> nodes;
    std::vector<Object*> pending;
    for (int i = 0; i < in.getNumObjects(); ++i)
        pending.push_back(in.getObjectAt(i));
    while (!pending.empty()) {
        Object* o = pending.back();
        pending.pop_back();
        // Corrupted links can form cycles or lead to one object by several paths. Without this
        // check the walk might not end.
        bool seen = false;
        for (const auto& h : held)
            seen = seen || h.get() == o;
        if (seen)
            continue;
        held.emplace_back(o);
        if (auto* n = dynamic_cast<TestNode*>(o)) {
            nodes.push_back(n);
            if (n->next)
                pending.push_back(n->next.get());
            if (n->peer)
                pending.push_back(n->peer);
        }
    }
    // Needs to come before the holders go, and changes no counts because peer is a plain pointer.
    for (TestNode* n : nodes)
        n->peer = nullptr;
    // Breaks cycles of counted references, which would otherwise survive the holders. Nothing is
    // deleted yet, since held still counts every node.
    for (TestNode* n : nodes)
        n->next = nullptr;
    // The holders now have the last references, so this is where the objects are deleted.
    held.clear();
}

} // namespace

TEST(ObjectStream, PolylineRecordMatchesTheGoldenBytes)
{
    TestPolyline line;
    line.setName("A");
    line.xyz = {1.0, 2.0, 3.0};
    OutStream out;
    ASSERT_TRUE(out.insert(&line));
    // A second insert of the same object and a null are both refused, so the stream below has a
    // single record.
    EXPECT_FALSE(out.insert(&line));
    EXPECT_FALSE(out.insert(nullptr));
    const std::string bytes = saveStream(out);

    std::string expected = "Pelvar_0430";
    // A string is a 4-byte length, the text, and zeros up to a multiple of four: 4 + 9 + 3 = 16.
    // The explicit length is needed because the literal contains zero bytes.
    expected += std::string("\x09\0\0\0Top Level\0\0\0", 16);
    expected += std::string("\x10\0\0\0Drawing.Polyline", 20);
    // The record's id, the number that links in other records refer to. Ids start at 1.
    expected += std::string("\x01\0\0\0", 4);
    expected += std::string("\x01\0\0\0" "A\0\0\0", 8);
    expected += std::string("\x01\0\0\0", 4);
    // 1.0 is 3FF0000000000000 in hexadecimal, stored lowest byte first.
    expected += std::string("\0\0\0\0\0\0\xF0\x3F", 8);
    expected += std::string("\0\0\0\0\0\0\0\x40", 8);
    expected += std::string("\0\0\0\0\0\0\x08\x40", 8);
    ASSERT_EQ(expected.size(), 87u);
    EXPECT_EQ(hex(bytes), hex(expected));
    // 20 (class id) + 4 (id) + 8 (name) + 4 (count) + 24 (doubles) = 60. The version tag and the
    // top-level mark are not part of it: 11 + 16 + 60 = 87.
    EXPECT_EQ(line.getStreamingSize(kTag), 60);

    InStream in;
    ASSERT_TRUE(loadStream(in, bytes));
    ASSERT_EQ(in.getNumObjects(), 1);
    EXPECT_EQ(in.getObjectAt(-1), nullptr);
    EXPECT_EQ(in.getObjectAt(1), nullptr);
    std::unique_ptr<Object> loaded(in.getObjectAt(0));
    ASSERT_TRUE(loaded->isExactly(&TestPolyline::sClassId));
    auto* copy = static_cast<TestPolyline*>(loaded.get());
    EXPECT_EQ(copy->getName(), "A");
    EXPECT_EQ(copy->xyz, line.xyz);
    EXPECT_EQ(in.getVersion(), kTag);

    // Saving the loaded copy must give the same bytes, so nothing was lost that a comparison of
    // members might miss.
    OutStream again;
    again.insert(copy);
    EXPECT_EQ(saveStream(again), bytes);
}

TEST(ObjectStream, SwappedByteOrderRoundTrips)
{
    TestPolyline line;
    line.setName("swapped");
    line.xyz = {0.5, -7.25, 1e300};
    OutStream out;
    out.insert(&line);
    // One OutStream can be saved repeatedly with different modes or tags; the inserted objects
    // stay in it.
    const std::string little = saveStream(out, kTag, 2);
    const std::string big = saveStream(out, kTag, 4);
    ASSERT_EQ(little.size(), big.size());
    EXPECT_NE(little, big);
    EXPECT_EQ(big.substr(11, 4), std::string("\0\0\0\x09", 4)); // length swapped
    EXPECT_EQ(big.substr(15, 9), "Top Level");                   // text not swapped

    InStream in;
    ASSERT_TRUE(loadStream(in, big, 3));
    std::unique_ptr<Object> loaded(in.getObjectAt(0));
    auto* copy = dynamic_cast<TestPolyline*>(loaded.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "swapped");
    EXPECT_EQ(copy->xyz, line.xyz);
}

TEST(ObjectStream, VersionTagsAreCheckedAgainstTheAcceptedRange)
{
    TestNode node;
    OutStream out;
    out.insert(&node);
    struct Case {
        const char* tag;
        bool accepted;
    } cases[] = {{"Pelvar_0400", true}, {"Pelvar_0430", true}, {"Pelvar_0410", true},
                 {"Pelvar_0399", false}, {"Pelvar_0431", false}, {"Pelvor_0410", false}};
    // Saving takes any tag, and the range is applied on loading. The cases are both ends of the
    // range, a value inside it, one step outside each end, and a wrong prefix.
    for (const Case& c : cases) {
        LogCapture listener;
        const std::string bytes = saveStream(out, c.tag);
        InStream in;
        EXPECT_EQ(loadStream(in, bytes), c.accepted) << c.tag;
        if (c.accepted) {
            EXPECT_EQ(in.getVersion(), c.tag);
            delete in.getObjectAt(0);
        } else {
            EXPECT_TRUE(listener.contains("InStream::load error: the version strings do not match."));
        }
    }
}

TEST(ObjectStream, VersionedMembersFollowTheStreamTag)
{
    TestNode node;
    node.flag = true;
    node.value = 9;
    OutStream out;
    out.insert(&node);
    const std::string v400 = saveStream(out, "Pelvar_0400");
    const std::string v430 = saveStream(out, "Pelvar_0430");
    EXPECT_EQ(v430.size(), v400.size() + 4);
    InStream in;
    ASSERT_TRUE(loadStream(in, v400));
    std::unique_ptr<Object> loaded(in.getObjectAt(0));
    // The 0400 stream has no flag, so the loaded node keeps the member's default although the
    // source had true.
    EXPECT_FALSE(static_cast<TestNode*>(loaded.get())->flag);
    EXPECT_EQ(static_cast<TestNode*>(loaded.get())->value, 9);
}

TEST(ObjectStream, SharedReferencesAndCyclesAreWrittenOnce)
{
    const int alive = gAlive;
    {
        // a -> b -> c -> a (cycle), a.peer = c, and c is top-level as well.
        auto* a = new TestNode;
        auto* b = new TestNode;
        auto* c = new TestNode;
        a->setName("a");
        b->setName("b");
        c->setName("c");
        Pointer0<TestNode> hold(a);
        a->next = b;
        b->next = c;
        c->peer = a;
        a->peer = c;
        OutStream out;
        out.insert(a);
        out.insert(c);
        const std::string bytes = saveStream(out);
        // Three records although c is reached through b->next, a->peer and its own insert. The 2 *
        // 16 bytes are the top-level marks of a and c; b has none.
        const std::int64_t records = a->getStreamingSize(kTag) + b->getStreamingSize(kTag) +
                                     c->getStreamingSize(kTag) + 2 * 16;
        EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), 11 + records);

        InStream in;
        ASSERT_TRUE(loadStream(in, bytes));
        ASSERT_EQ(in.getNumObjects(), 2);
        auto* la = dynamic_cast<TestNode*>(in.getObjectAt(0));
        auto* lc = dynamic_cast<TestNode*>(in.getObjectAt(1));
        ASSERT_TRUE(la && lc);
        EXPECT_EQ(la->getName(), "a");
        EXPECT_EQ(lc->getName(), "c");
        ASSERT_TRUE(la->next);
        EXPECT_EQ(la->next->getName(), "b");
        EXPECT_EQ(la->next->next.get(), lc);
        EXPECT_EQ(lc->peer, la);
        EXPECT_EQ(la->peer, lc);
        EXPECT_EQ(la->linked, 1);
        EXPECT_EQ(la->postLinked, 1);
        // c is owned by b's counted reference; releasing it deletes c.
        la->next->next = nullptr;
        la->next = nullptr;
        delete la;
        // Deletes the source c, whose only counted reference this was. When hold goes out of scope
        // it frees a, and a->next in turn frees b.
        b->next = nullptr;
    }
    EXPECT_EQ(gAlive, alive);
}

TEST(ObjectStream, RecordGroupsCoverTheRecordsAndLeftOutRecordsReadAsNull)
{
    // r -> a -> b, r.peer = c, c.peer = b: r is owner 0, a and b owner 1
    // (b as the record after a), c owner 2.
    auto* r = new TestNode;
    Pointer0<TestNode> hold(r);
    Pointer0<TestNode> a(new TestNode), b(new TestNode), c(new TestNode);
    r->next = a;
    a->next = b;
    r->peer = c.get();
    c->peer = b.get();
    c->setName("c");
    VeskCore::RecordGroups groups;
    // A result of -1 puts the object into the group of the record before it. Here that is b, which
    // therefore joins a in group 1.
    groups.owner = [&](const Object* o) -> std::int64_t {
        return o == r ? 0 : o == a.get() ? 1 : o == c.get() ? 2 : -1;
    };
    OutStream out;
    out.insert(r);
    out.setRecordGroups(&groups);
    const std::string bytes = saveStream(out);
    // Group offsets count from the first byte after the version tag, so the tag is cut off before
    // they are used.
    const std::string records = bytes.substr(kTag.size());
    ASSERT_EQ(groups.groups.size(), 3u);
    std::uint64_t at = 0;
    // First and last id of each group. Ids follow registration, which goes through next before
    // peer: r is 1, a is 2, b is 3 and c is 4.
    const std::uint32_t ids[3][2] = {{1, 1}, {2, 3}, {4, 4}};
    for (std::size_t g = 0; g < 3; ++g) {
        const VeskCore::RecordGroups::Group& group = groups.groups[g];
        EXPECT_EQ(group.owner, static_cast<std::int64_t>(g));
        EXPECT_EQ(group.firstId, ids[g][0]);
        EXPECT_EQ(group.lastId, ids[g][1]);
        // Each group begins where the one before ended, the first at 0, so the groups cover the
        // records without gaps, top-level mark included.
        EXPECT_EQ(group.begin, at);
        EXPECT_EQ(group.crc, VeskCore::crc32c(records.data() + group.begin, group.end - group.begin));
        at = group.end;
    }
    EXPECT_EQ(at, records.size());
    // Pairs of group indices, from and to: r to a, r to c, and c to b. The link from a to b stays
    // inside group 1 and is not listed.
    EXPECT_EQ(groups.references, (std::set<std::pair<std::size_t, std::size_t>>{{0, 1}, {0, 2}, {2, 1}}));

    // The stream without c's record loads when its id is declared absent;
    // the reference to it reads as null.
    const VeskCore::RecordGroups::Group& cut = groups.groups[2];
    const std::string without = kTag + records.substr(0, cut.begin) + records.substr(cut.end);
    // The same bytes without the declaration must fail, which shows that a missing record is
    // accepted only when its id is announced.
    InStream strict;
    EXPECT_FALSE(loadStream(strict, without));
    InStream in;
    in.setAbsentIds({{cut.firstId, cut.lastId}});
    ASSERT_TRUE(loadStream(in, without));
    auto* back = dynamic_cast<TestNode*>(in.getObjectAt(0));
    ASSERT_NE(back, nullptr);
    Pointer0<TestNode> held(back);
    EXPECT_EQ(back->peer, nullptr);
    ASSERT_TRUE(back->next && back->next->next);
    EXPECT_EQ(back->next->next->peer, nullptr);
    back->next->next = nullptr;
    back->next = nullptr;
    r->next = nullptr;
    a->next = nullptr;
    r->peer = nullptr;
    c->peer = nullptr;
}

TEST(ObjectStream, EveryTruncationFailsAndReleasesWhatItCreated)
{
    auto* a = new TestNode;
    a->setName("first node");
    a->next = new TestNode;
    TestPolyline line;
    line.xyz.assign(30, 2.0);
    OutStream out;
    out.insert(a);
    out.insert(&line);
    const std::string bytes = saveStream(out);
    // The only prefix that is a whole stream ends after the first top-level
    // record and its referenced node.
    const std::size_t boundary = 11 + 16 + static_cast<std::size_t>(a->getStreamingSize(kTag) +
                                                                     a->next->getStreamingSize(kTag));
    const int alive = gAlive;
    // Starts at the end of the tag. A cut of 11 leaves no record at all, and that has to fail as
    // well.
    for (std::size_t cut = 11; cut < bytes.size(); ++cut) {
        InStream in;
        LogCapture listener;
        const std::string part = bytes.substr(0, cut);
        std::istringstream input(part);
        const bool loaded = in.load(input, part.size(), kTag, 1);
        if (cut == boundary) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(in.getNumObjects(), 1);
            // Also frees the second node, which only the first node's next holds.
            delete in.getObjectAt(0);
        } else {
            EXPECT_FALSE(loaded) << "cut at " << cut;
            EXPECT_EQ(in.getNumObjects(), 0);
        }
        EXPECT_EQ(gAlive, alive) << "cut at " << cut;
    }
    delete a;
}

// Records that nothing would own are deleted: a record without the
// top-level mark that no top-level object reaches. A stream without any
// top-level record fails.
TEST(ObjectStream, RecordsThatNoTopLevelObjectReachesAreDropped)
{
    const std::string topMark("\x09\x00\x00\x00Top Level\x00\x00\x00", 16);
    struct Case {
        const char* what;
        int unmark; // how many top-level marks to remove, from the last
        bool loads;
        int objects;
    };
    const Case cases[] = {
        {"a -> b, d with its mark", 0, true, 2},
        {"d without its mark", 1, true, 1},
        {"no mark at all", 2, false, 0},
    };
    for (const Case& c : cases) {
        const int alive = gAlive;
        auto* a = new TestNode;
        auto* b = new TestNode;
        auto* d = new TestNode;
        Pointer0<TestNode> holdA(a), holdD(d);
        a->next = b;
        b->peer = a;
        OutStream out;
        out.insert(a);
        out.insert(d);
        std::string bytes = saveStream(out);
        for (int k = 0; k < c.unmark; ++k) {
            // Marks are removed from the back. The records are a, b, d with marks on a and d, so
            // the first removal hits d and the second a.
            const std::size_t at = bytes.rfind(topMark);
            ASSERT_NE(at, std::string::npos);
            bytes.erase(at, topMark.size());
        }
        // Taken while the source nodes are alive, so the comparison after the block sees only what
        // the load left behind.
        const int before = gAlive;
        {
            InStream in;
            LogCapture listener;
            const bool loaded = loadStream(in, bytes);
            EXPECT_EQ(loaded, c.loads) << c.what;
            ASSERT_EQ(in.getNumObjects(), c.objects) << c.what;
            // The message belongs to a load that succeeds and drops a record. With no mark left
            // the load fails without it.
            EXPECT_EQ(listener.text().find("no top-level object owns") != std::string::npos, c.unmark == 1)
                << c.what;
            if (loaded)
                releaseGraph(in);
        }
        EXPECT_EQ(gAlive, before) << c.what;
        // b has to be touched before a->next is cleared, because that reference is the last one
        // holding b.
        b->peer = nullptr;
        a->next = nullptr;
        holdA = nullptr;
        holdD = nullptr;
        EXPECT_EQ(gAlive, alive) << c.what;
    }
}

TEST(ObjectStream, RandomBytesNeverCrashTheReader)
{
    TestNode node;
    node.next = new TestNode;
    TestPolyline line;
    line.xyz.assign(9, 1.0);
    OutStream out;
    out.insert(&node);
    out.insert(&line);
    const std::string valid = saveStream(out);
    // The fixed seed repeats the same sequence on every run, so a failing trial can be reproduced.
    VeskCore::Random random(7);
    const int alive = gAlive;
    LogCapture quiet(-1000);
    for (int trial = 0; trial < 3000; ++trial) {
        std::string bytes = valid;
        const int flips = 1 + random.nextBelow(6);
        for (int f = 0; f < flips; ++f) {
            // Damage starts after the tag. A changed tag would stop most trials at the version
            // check, before any record is parsed.
            const std::size_t at = 11 + static_cast<std::size_t>(random.nextBelow(static_cast<int>(valid.size() - 11)));
            bytes[at] = static_cast<char>(random.nextBelow(256));
        }
        // Every third trial is also cut to between 11 and size - 1 bytes, combining damaged values
        // with an early end.
        if (trial % 3 == 0)
            bytes.resize(11 + static_cast<std::size_t>(random.nextBelow(static_cast<int>(valid.size() - 11))));
        InStream in;
        // A damaged stream may still load, with links pointing at other nodes than before, so a
        // plain delete of the top-level objects would not do.
        if (loadStream(in, bytes))
            releaseGraph(in);
        quiet.clear();
    }
    EXPECT_EQ(gAlive, alive);
}

TEST(ObjectStream, SizeMismatchesFailBothWays)
{
    LogCapture listener;
    VeskTest::ShortRecord record;
    OutStream out;
    out.insert(&record);
    std::ostringstream bytes;
    EXPECT_FALSE(out.save(bytes, kTag, 2));
    EXPECT_TRUE(listener.contains("Mismatched bytes during save: saved = 28, required = 32."));

    // A stream whose record is 4 bytes shorter than its class declares.
    const int alive = gAlive;
    InStream in;
    EXPECT_FALSE(loadStream(in, bytes.str().substr(0, bytes.str().size() - 4)));
    EXPECT_EQ(gAlive, alive);
}

TEST(ObjectStream, UnknownAndAbstractClassesFailTheLoad)
{
    auto recordOf = [](const std::string& classId) {
        std::string s = "Pelvar_0430";
        auto putString = [&s](const std::string& t) {
            const std::int32_t n = static_cast<std::int32_t>(t.size());
            s.append(reinterpret_cast<const char*>(&n), 4);
            s += t;
            // The outer remainder matters for lengths already divisible by four: 16 gives (4 - 0)
            // % 4 = 0 instead of 4. A length of 9 gives 3.
            s.append((4 - t.size() % 4) % 4, '\0');
        };
        putString("Top Level");
        putString(classId);
        const std::uint32_t id = 1;
        s.append(reinterpret_cast<const char*>(&id), 4);
        putString("");
        return s;
    };
    const int alive = gAlive;
    {
        TestNode first;
        OutStream out;
        out.insert(&first);
        std::string bytes = saveStream(out);
        // Drops the second version tag, since a stream has only one at its start.
        bytes += recordOf("VeskTest.Unregistered").substr(11);
        LogCapture listener;
        InStream in;
        EXPECT_FALSE(loadStream(in, bytes));
        EXPECT_TRUE(listener.contains("Cannot find factory for VeskTest.Unregistered."));
        EXPECT_EQ(in.getNumObjects(), 0);
    }
    // The first record had been read and its node created before the second one failed, so the
    // failure has to release that node.
    EXPECT_EQ(gAlive, alive);
    LogCapture listener;
    InStream in;
    // This class does have a map entry, whose factory returns null and logs its own message. That
    // is a different path from a class id without an entry.
    EXPECT_FALSE(loadStream(in, recordOf("Vesk.Object")));
    EXPECT_TRUE(listener.contains("Abstract classes have no factory."));
}

TEST(ObjectStream, EmptyStreamsAndFailedOutputs)
{
    LogCapture listener;
    OutStream empty;
    std::ostringstream bytes;
    // Saving nothing succeeds and writes the bare tag, but the same bytes do not load, because a
    // stream needs at least one top-level record.
    EXPECT_TRUE(empty.save(bytes, kTag, 2));
    EXPECT_EQ(bytes.str(), kTag);
    EXPECT_TRUE(listener.contains("Failed to open buffer."));
    InStream in;
    EXPECT_FALSE(loadStream(in, bytes.str()));

    listener.clear();
    std::ostringstream bad;
    bad.setstate(std::ios::badbit);
    EXPECT_FALSE(empty.save(bad, kTag, 2));
    EXPECT_TRUE(listener.contains("OutStream::save error: invalid output stream."));

    // An output that accepts nothing, as a full disk does.
    struct FullBuf : std::streambuf {
        // Both output routes refuse data, so whichever the stream uses, it enters a failed state
        // and save has to report it.
        int overflow(int) override { return traits_type::eof(); }
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    } full;
    std::ostream fullStream(&full);
    TestNode node;
    OutStream out;
    out.insert(&node);
    EXPECT_FALSE(out.save(fullStream, kTag, 2));

    std::istringstream badInput("Pelvar_0430");
    badInput.setstate(std::ios::failbit);
    EXPECT_FALSE(in.load(badInput, 11, kTag, 1));
    EXPECT_TRUE(listener.contains("InStream::load error: invalid input stream."));
    std::istringstream shortInput("Pelvar_0430");
    // The caller claims 40 bytes while the input holds 11. The size is checked against what is
    // really there.
    EXPECT_FALSE(in.load(shortInput, 40, kTag, 1));
    EXPECT_TRUE(listener.contains("not enough bytes available in the stream or invalid size."));
}

TEST(ObjectStream, FilesAreReplacedOnlyWhenTheSaveSucceeds)
{
    VeskTest::TempFolder dir{"vesk_core"};
    const std::string path = dir.path("p.bin");
    TestPolyline line;
    line.xyz = {1, 2, 3};
    OutStream out(path);
    out.insert(&line);
    ASSERT_TRUE(out.saveToFile(kTag, 2));
    InStream in(path);
    ASSERT_TRUE(in.loadFromFile(kTag, 1));
    delete in.getObjectAt(0);

    VeskTest::ShortRecord broken;
    OutStream failing(path);
    // Its record fails the size check during the save, after a good file already exists at the
    // same path.
    failing.insert(&broken);
    LogCapture listener;
    EXPECT_FALSE(failing.saveToFile(kTag, 2));
    InStream again(path);
    ASSERT_TRUE(again.loadFromFile(kTag, 1)); // previous file intact
    delete again.getObjectAt(0);
    OutStream nowhere(dir.path("no/such/folder/p.bin"));
    nowhere.insert(&line);
    EXPECT_FALSE(nowhere.saveToFile(kTag, 2));
}

TEST(ObjectStream, ValueEncodings)
{
    EXPECT_EQ(VeskCore::Stream::getStreamingSize(""), 4);
    EXPECT_EQ(VeskCore::Stream::getStreamingSize("12345"), 12);
    EXPECT_EQ(VeskCore::Stream::getStreamingSize("12345678"), 12);
    EXPECT_EQ(VeskCore::Stream::getStreamingSize("Top Level"), 16);

    LogCapture listener;
    InStream in;
    EXPECT_FALSE(in.loadFromBuffer(0, nullptr, 1));
    OutStream out;
    TestNode node;
    node.flag = true;
    out.insert(&node);
    const std::string bytes = saveStream(out);
    // flag is the node's last member, so the stream ends with it. True is stored as four bytes
    // with every bit set.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\xFF\xFF\xFF\xFF", 4));
}

TEST(ObjectBase, ClassTestsNamesAndSizes)
{
    TestNode node;
    Object plain;
    EXPECT_TRUE(node.isDerived(&Object::sClassId));
    EXPECT_FALSE(node.isExactly(&Object::sClassId));
    EXPECT_TRUE(plain.isExactly(&Object::sClassId));
    // Passing an object compares against that object's class, so the relation holds in one
    // direction only.
    EXPECT_TRUE(node.isDerived(&plain));
    EXPECT_FALSE(plain.isDerived(&node));
    // The cast picks the overload, as a bare nullptr would fit both the class id and the object
    // version. Null gives false.
    EXPECT_FALSE(node.isDerived(static_cast<const Object*>(nullptr)));
    EXPECT_FALSE(node.isExactly(static_cast<const Object*>(nullptr)));
    VeskTest::Unregistered unregistered;
    EXPECT_TRUE(unregistered.isDerived(&Object::sClassId));

    EXPECT_EQ(node.getObjectByName(""), &node);
    node.setName("n");
    // The new name is taken from the object itself, so setName has to cope with its argument being
    // its own current text.
    node.setName(node.getName());
    EXPECT_EQ(node.getName(), "n");
    EXPECT_EQ(node.getObjectByName("N"), nullptr);
    std::vector<Object*> found;
    node.getAllObjectsByName("n", found);
    EXPECT_EQ(found.size(), 1u);

    // An unnamed object of a 14-character class id: 20 + 4 + 4 bytes.
    struct Camera : Object {
        const VeskCore::ClassId* getClassId() const override { return &kCameraId; }
    } camera;
    EXPECT_EQ(camera.Object::getStreamingSize(kTag), 28);
}

TEST(FactoryMap, RegistrationLookupAndLifetime)
{
    EXPECT_EQ(Object::findFactory("Vesk.Object"), &Object::abstractFactory);
    EXPECT_EQ(Object::findFactory("Drawing.Polyline"), &TestPolyline::factory);
    EXPECT_EQ(Object::findFactory("VeskTest.Unregistered"), nullptr);
    // The first entry for a text stays.
    Object::addFactory("Drawing.Polyline", &TestNode::factory);
    // The later call with another factory changed nothing. Otherwise every polyline record would
    // be built as a TestNode.
    EXPECT_EQ(Object::findFactory("Drawing.Polyline"), &TestPolyline::factory);
    EXPECT_TRUE(TestPolyline::registerFactory());

    LogCapture listener;
    // Destroys the map, so lookups find nothing, even for the base class, and log a message. The
    // initializers have to run again below, or later loads in this process would find no
    // factories.
    VeskCore::InitTerm::executeTerminators();
    EXPECT_FALSE(Object::factoryMapExists());
    EXPECT_EQ(Object::findFactory("Vesk.Object"), nullptr);
    EXPECT_TRUE(listener.contains("FactoryMap was not yet allocated."));
    VeskCore::InitTerm::executeInitializers();
    EXPECT_EQ(Object::findFactory(".TestNode"), &TestNode::factory);

    listener.clear();
    InStream in;
    EXPECT_EQ(Object::abstractFactory(in), nullptr);
    EXPECT_TRUE(listener.contains("Abstract classes have no factory."));
}
