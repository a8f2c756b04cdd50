/*
 * Turns a graph of objects into a flat run of records and back. Saving registers the objects
 * reached from the top-level ones, which gives them ids from 1 up, sums their sizes, and writes
 * the records into one block of exactly that size. Loading creates one object per record through
 * the factory its class text names and keeps references as ids. Once ownership has been checked,
 * link and then postLink run over the loaded objects, and takeLink turns the ids into pointers.
 * The id maps and record numbers serve a single save or load and are cleared at its end.
 */
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Utils/Crc32c.h"

#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/InputOutput/FileIO.h"
#include "VeskCore/Logger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <istream>
#include <memory>
#include <ostream>
#include <set>

namespace VeskCore {

namespace {
const char kTopLevel[] = "Top Level";
const char kTagPrefix[] = "Pelvar_";
const char kOldestTag[] = "Pelvar_0400";

// The tag in the stream must sort from kOldestTag up to newest. With a newest tag of Pelvar_0502,
// Pelvar_0450 passes while Pelvar_0399 and Pelvar_0503 are refused. The comparison is by text, so
// it follows the numbers just as long as their digits keep a fixed width.
bool tagAccepted(const char* bytes, std::uint64_t size, const std::string& newest)
{
    const std::size_t n = newest.size();
    if (size < n || size < 7)
        return false;
    if (std::memcmp(bytes, kTagPrefix, 7) != 0)
        return false;
    char tag[32] = {0};
    // At most 31 bytes are copied, so the last zero stays and ends the string for strncmp.
    std::memcpy(tag, bytes, std::min<std::size_t>(std::min<std::uint64_t>(size, n), sizeof tag - 1));
    if (std::strncmp(tag, kOldestTag, 11) < 0)
        return false;
    return std::strncmp(tag, newest.c_str(), n) <= 0;
}

// Bytes that a stream string of this length takes after its length field.
std::uint64_t paddedLength(std::uint64_t n) { return (n + 3) & ~std::uint64_t(3); }
} // namespace

Stream::~Stream() = default;

// A string takes a 4-byte length and its text padded to a multiple of four: five characters need 4
// + 8 = 12 bytes, an empty string 4.
std::int64_t Stream::getStreamingSize(const std::string& text)
{
    return 4 + static_cast<std::int64_t>(paddedLength(text.size()));
}

// ---------------------------------------------------------------- InStream

InStream::InStream(const std::string& fileName) : mFileName(fileName) {}

InStream::~InStream() = default;

// An index out of range gives null. The stream keeps its pointer, unlike with takeObjects.
Object* InStream::getObjectAt(int index) const
{
    if (index < 0 || index >= getNumObjects())
        return nullptr;
    return mObjects[static_cast<std::size_t>(index)];
}

std::vector<Pointer0<Object>> InStream::takeObjects()
{
    std::vector<Pointer0<Object>> taken;
    taken.reserve(mObjects.size());
    for (Object* o : mObjects)
        taken.emplace_back(o);
    // The holders now have the objects, so the raw pointers go and a second call returns an empty
    // list.
    mObjects.clear();
    return taken;
}

void InStream::readUniqueId(Object* object)
{
    // The first call in a record notes the object, so that loadFromBuffer can still delete it when
    // the rest of its load throws.
    if (!mCurrentObject)
        mCurrentObject = object;
    std::uint32_t id = 0;
    if (!read(id))
        return;
    // emplace keeps the first entry: a later record with the same id does not take over the
    // references to it.
    mLinkMap.emplace(id, object);
    mRecordOfId.emplace(id, mCurrentRecord);
    // link and postLink later run in this order.
    mLoadedObjects.push_back(object);
}

bool InStream::readBool(bool& value)
{
    std::int32_t raw = 0;
    if (!read(raw))
        return false;
    // A bool takes four bytes in the stream. writeBool stores -1 for true, but any nonzero value
    // is read as true.
    value = raw != 0;
    return true;
}

bool InStream::readBools(std::int32_t count, bool* array)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (!readBool(array[i]))
            return false;
    return true;
}

// A count of zero or less succeeds with a null array. Otherwise the caller owns newArray, also
// when a later read fails and the result is false, because the pointer is already set by then.
bool InStream::readBoolsNew(std::int32_t count, bool*& newArray)
{
    newArray = nullptr;
    if (count <= 0)
        return true;
    // Tested before allocating, so a damaged count cannot ask for more memory than the stream
    // could fill. With 40 bytes left, 10 bools pass and 11 fail. The count is widened first, so
    // the product cannot overflow.
    if (static_cast<std::uint64_t>(count) * 4 > remaining()) {
        mBuffer.incrementPosition(remaining() + 1);
        mError = true;
        return false;
    }
    newArray = new bool[static_cast<std::size_t>(count)]();
    return readBools(count, newArray);
}

bool InStream::readBoolsCounted(std::int32_t& count, bool*& newArray)
{
    newArray = nullptr;
    if (!read(count))
        return false;
    return readBoolsNew(count, newArray);
}

bool InStream::readStringRaw(std::string& text)
{
    text.clear();
    std::int32_t length = 0;
    if (!read(length))
        return false;
    if (length <= 0)
        return true;
    // The padding must fit as well as the text: a length of 5 needs 8 bytes left, of which 5 go
    // into the text and all 8 are stepped over.
    const std::uint64_t padded = paddedLength(static_cast<std::uint64_t>(length));
    if (padded > remaining()) {
        mBuffer.incrementPosition(remaining() + 1);
        mError = true;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(mBuffer.data() + mBuffer.getPosition()),
                static_cast<std::size_t>(length));
    mBuffer.incrementPosition(padded);
    return true;
}

// An empty string gives false although it was read correctly and its bytes are consumed. Callers
// for whom empty text is valid, such as Object::load with an unnamed object, must not take false
// for a broken stream.
bool InStream::readString(std::string& text) { return readStringRaw(text) && !text.empty(); }

bool InStream::readStrings(std::int32_t count, std::string* array)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (!readStringRaw(array[i]))
            return false;
    return true;
}

bool InStream::readStringsNew(std::int32_t count, std::string*& newArray)
{
    newArray = nullptr;
    if (count <= 0)
        return true;
    // Even an empty string takes its 4-byte length field, so four bytes each is the least that
    // this many strings can need.
    if (static_cast<std::uint64_t>(count) * 4 > remaining()) {
        mBuffer.incrementPosition(remaining() + 1);
        mError = true;
        return false;
    }
    newArray = new std::string[static_cast<std::size_t>(count)];
    return readStrings(count, newArray);
}

bool InStream::readStringsCounted(std::int32_t& count, std::string*& newArray)
{
    newArray = nullptr;
    if (!read(count))
        return false;
    return readStringsNew(count, newArray);
}

// The target may come later in the stream, so the id is parked under the address of the member
// that will hold the pointer. takeLink must be given the same address, so the member may not move
// between load and link. Reading again for the same member replaces the earlier entry.
bool InStream::readLinkId(const void* member, LinkKind kind, TypeCheck accepts, std::uint32_t* idRead)
{
    std::uint32_t id = 0;
    if (idRead)
        *idRead = 0;
    if (!read(id))
        return false;
    // Ids inside one of these ranges, both ends included, read as null. idRead receives the id
    // after this change.
    for (const auto& absent : mAbsentIds)
        if (id >= absent.first && id <= absent.second) {
            id = 0;
            break;
        }
    if (idRead)
        *idRead = id;
    mPendingLinks[member] = PendingLink{id, mCurrentRecord, kind, accepts};
    return true;
}

// Hands out each reference once. The entry is erased so that whatever is left after linking was
// never asked for, which loadFromBuffer checks at its end. Null stands for a null reference as
// well as for a dropped target.
Object* InStream::takeLink(const void* member)
{
    auto it = mPendingLinks.find(member);
    if (it == mPendingLinks.end())
        return nullptr;
    const std::uint32_t id = it->second.id;
    mPendingLinks.erase(it);
    if (id == 0)
        return nullptr;
    auto found = mLinkMap.find(id);
    if (found == mLinkMap.end()) {
        reportLinkFailure();
        return nullptr;
    }
    // Null for a record dropped as unowned.
    return found->second;
}

void InStream::reportLinkFailure() { VESK_ASSERT(false, "Unexpected link failure.\n"); }

bool InStream::checkLoadedSize(std::uint64_t start, const ClassId* id, std::int64_t required)
{
    // loadFromBuffer has read the class text before the factory runs, so it lies ahead of start
    // and its size is added here. A Vesk.Object named abc reads 12 bytes after start, and 12 + 16
    // = 28 matches the required size.
    const std::int64_t loaded = static_cast<std::int64_t>(getBytesRead() - start) +
                                Stream::getStreamingSize(id && id->mName ? id->mName : "");
    if (loaded == required)
        return true;
    VESK_ASSERT(false, "Mismatched bytes during load: loaded = %lld, required = %lld.\n",
                static_cast<long long>(loaded), static_cast<long long>(required));
    // A mismatch does not stop the running load. loadFromBuffer sees the flag once the factory
    // returns, and then discards everything.
    mError = true;
    return false;
}

// Undoes a load that failed before linking. It must not run once link has begun, since objects may
// then hold each other and would be deleted twice.
void InStream::discardLoad()
{
    // Nothing linked yet: every reference member is still null, so each
    // created object can be deleted on its own.
    std::set<Object*> unique(mCreated.begin(), mCreated.end());
    mPendingLinks.clear();
    for (Object* o : mCreated) {
        // erase gives 1 just the first time, so an object listed twice is deleted once.
        if (o && unique.erase(o))
            delete o;
    }
    mCreated.clear();
    mObjects.clear();
    mLinkMap.clear();
    mLoadedObjects.clear();
    clearRecordGraph();
    mBuffer.reset();
}

void InStream::clearRecordGraph()
{
    mCurrentRecord = 0;
    mCurrentObject = nullptr;
    mRecordOfId.clear();
    mTopRecords.clear();
}

// Marks the records that can be reached from a top-level one through owning references; weak ones
// do not count. If top record 0 owns record 1, and 1 refers weakly to 2, the result is 1, 1, 0.
// Records are named by their index in mCreated.
std::vector<char> InStream::ownedRecords() const
{
    const std::size_t n = mCreated.size();
    std::vector<std::vector<std::size_t>> referenced(n);
    for (const auto& entry : mPendingLinks) {
        const PendingLink& ref = entry.second;
        if (ref.id == 0 || ref.kind == LinkKind::Weak)
            continue;
        auto target = mRecordOfId.find(ref.id);
        if (ref.record < n && target != mRecordOfId.end() && target->second < n)
            referenced[ref.record].push_back(target->second);
    }
    std::vector<char> reached(n, 0);
    std::vector<std::size_t> open;
    for (std::size_t top : mTopRecords)
        if (top < n && !reached[top]) {
            reached[top] = 1;
            open.push_back(top);
        }
    while (!open.empty()) {
        const std::size_t record = open.back();
        open.pop_back();
        for (std::size_t next : referenced[record])
            if (!reached[next]) {
                // Marked when queued, not when visited, so a record enters the list once and a
                // cycle of references still ends.
                reached[next] = 1;
                open.push_back(next);
            }
    }
    return reached;
}

// Runs before checkReferences, so that references held by dropped records do not count as owners
// there. All tables that use record numbers have to be changed together with mCreated.
void InStream::dropUnownedRecords()
{
    const std::vector<char> owned = ownedRecords();
    std::set<Object*> dropped;
    for (std::size_t i = 0; i < mCreated.size(); ++i)
        if (!owned[i] && mCreated[i])
            dropped.insert(mCreated[i]);
    if (dropped.empty())
        return;
    logLine("InStream::load: ", dropped.size(), " record(s) that no top-level object owns were dropped.");
    // References to a dropped object read as null; the references the
    // dropped records read go with them.
    for (auto& entry : mLinkMap)
        if (dropped.count(entry.second))
            entry.second = nullptr;
    for (auto it = mPendingLinks.begin(); it != mPendingLinks.end();) {
        if (it->second.record < owned.size() && !owned[it->second.record])
            it = mPendingLinks.erase(it);
        else
            ++it;
    }
    // Dropped objects are deleted below, so link and postLink must not reach them.
    mLoadedObjects.erase(std::remove_if(mLoadedObjects.begin(), mLoadedObjects.end(),
                                        [&](Object* o) { return dropped.count(o) != 0; }),
                         mLoadedObjects.end());
    // Record numbers change: the kept records are renumbered in order.
    std::vector<std::size_t> renumber(mCreated.size(), 0);
    std::size_t next = 0;
    // With owned flags 1, 0, 1 the records 0 and 2 become 0 and 1.
    for (std::size_t i = 0; i < mCreated.size(); ++i)
        if (owned[i])
            renumber[i] = next++;
    // References read by dropped records were erased above, so the record numbers left here belong
    // to kept ones.
    for (auto& entry : mPendingLinks)
        entry.second.record = renumber[entry.second.record];
    for (auto it = mRecordOfId.begin(); it != mRecordOfId.end();) {
        if (it->second < owned.size() && !owned[it->second]) {
            it = mRecordOfId.erase(it);
        } else {
            it->second = renumber[it->second];
            ++it;
        }
    }
    for (std::size_t& top : mTopRecords)
        top = renumber[top];
    std::vector<Object*> kept;
    for (std::size_t i = 0; i < mCreated.size(); ++i)
        if (owned[i])
            kept.push_back(mCreated[i]);
    mCreated.swap(kept);
    // Nothing is linked yet, so each goes on its own.
    for (Object* o : dropped)
        delete o;
}

// Checks, before a single pointer is set, that references lead to objects of an accepted class and
// that ownership is sound. Linking could not be undone object by object, so these faults have to
// be found here.
bool InStream::checkReferences() const
{
    const std::size_t n = mCreated.size();
    std::vector<int> exclusive(n, 0), shared(n, 0);
    // A top-level object gets a holder from takeObjects, which counts as one shared owner. An
    // exclusive reference to it makes 1 + 1 = 2 and fails the load.
    for (std::size_t top : mTopRecords)
        if (top < n)
            ++shared[top];
    std::vector<std::vector<std::size_t>> owning(n);
    for (const auto& entry : mPendingLinks) {
        const PendingLink& ref = entry.second;
        if (ref.id == 0)
            continue;
        const auto object = mLinkMap.find(ref.id);
        // A weak reference to a dropped record reads as null.
        if (object == mLinkMap.end() || !object->second) {
            if (ref.kind == LinkKind::Weak)
                continue;
            logLine("InStream::load error: a reference points to an object missing from the stream.");
            return false;
        }
        // Comes before weak references are skipped, so their class is checked too. A reference
        // without an accepts function takes an object of whatever class.
        if (ref.accepts && !ref.accepts(object->second)) {
            logLine("InStream::load error: a reference points to an object of another class.");
            return false;
        }
        if (ref.kind == LinkKind::Weak)
            continue;
        const auto target = mRecordOfId.find(ref.id);
        if (target == mRecordOfId.end() || target->second >= n || ref.record >= n)
            continue;
        (ref.kind == LinkKind::Exclusive ? exclusive : shared)[target->second] += 1;
        owning[ref.record].push_back(target->second);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (exclusive[i] > 0 && exclusive[i] + shared[i] > 1) {
            logLine("InStream::load error: an object is held by more than one owner (", exclusive[i] + shared[i],
                    " references, ", exclusive[i], " of them sole owners).");
            return false;
        }
    // Owning references must not close a cycle: nothing would release it.
    std::vector<char> state(n, 0); // 0 new, 1 on the path, 2 done
    // The depth-first walk keeps its own stack of record and next edge, so a long chain of owners
    // cannot exhaust the call stack.
    std::vector<std::pair<std::size_t, std::size_t>> path;
    for (std::size_t root = 0; root < n; ++root) {
        if (state[root] != 0)
            continue;
        state[root] = 1;
        path.emplace_back(root, 0);
        while (!path.empty()) {
            auto& [record, edge] = path.back();
            if (edge < owning[record].size()) {
                // The next record is copied and the edge advanced before emplace_back, which may
                // move the stack and leave record and edge dangling.
                const std::size_t next = owning[record][edge++];
                if (state[next] == 1) {
                    logLine("InStream::load error: owning references form a cycle.");
                    return false;
                }
                if (state[next] == 0) {
                    state[next] = 1;
                    path.emplace_back(next, 0);
                }
            } else {
                // A finished record led to no cycle, so later walks pass over it, and the work
                // stays in proportion to records and references.
                state[record] = 2;
                path.pop_back();
            }
        }
    }
    return true;
}

// A record is an optional Top Level marker, the class text and the body that the factory reads.
// The bytes are only borrowed, and the caller frees them after the return. Failures up to
// checkReferences go through discardLoad; those during linking need the other cleanup further
// down.
bool InStream::loadFromBuffer(std::uint64_t size, char* bytes, std::int32_t mode)
{
    if (!mBuffer.open(size, bytes, mode))
        return false;
    mObjects.clear();
    clearRecordGraph();
    mError = false;
    try {
        while (mBuffer.getPosition() < mBuffer.getSize()) {
            std::string classId;
            bool topLevel = false;
            readStringRaw(classId);
            if (classId == kTopLevel) {
                topLevel = true;
                readStringRaw(classId);
            }
            if (mError) {
                logLine("InStream::load error: the stream ends inside a record.");
                discardLoad();
                return false;
            }
            Factory factory = Object::findFactory(classId);
            if (!factory) {
                VESK_ASSERT(false, "Cannot find factory for %s.\n", classId.c_str());
                discardLoad();
                return false;
            }
            // This is the index the new object will get in mCreated. It must be set before the
            // factory runs, because readUniqueId and readLinkId store it.
            mCurrentRecord = mCreated.size();
            mCurrentObject = nullptr;
            Object* object = factory(*this);
            mCurrentObject = nullptr;
            // Listed before the error test, so that discardLoad also deletes the object whose own
            // record was bad.
            if (object)
                mCreated.push_back(object);
            if (mError) {
                logLine("InStream::load error: invalid or truncated record of class ", classId, ".");
                discardLoad();
                return false;
            }
            if (!object) {
                logLine("InStream::load error: no object for class ", classId, ".");
                discardLoad();
                return false;
            }
            if (topLevel) {
                mObjects.push_back(object);
                mTopRecords.push_back(mCurrentRecord);
            }
        }
        // A reference to an id that no record carried means the stream is
        // incomplete: fail before anything is linked.
        for (const auto& pending : mPendingLinks) {
            if (pending.second.id != 0 && !mLinkMap.count(pending.second.id)) {
                logLine("InStream::load error: a reference points to an object missing from the stream.");
                discardLoad();
                return false;
            }
        }
        // Without a top-level object nothing would own the records, so the load fails rather than
        // dropping them all.
        if (!mCreated.empty() && mObjects.empty()) {
            logLine("InStream::load error: the stream holds no top-level object.");
            discardLoad();
            return false;
        }
        if (mCreated.empty()) {
            logLine("InStream::load error: the stream holds no object.");
            discardLoad();
            return false;
        }
        dropUnownedRecords();
        if (!checkReferences()) {
            discardLoad();
            return false;
        }
    } catch (const std::exception& e) {
        // A record whose load threw is not in the list yet.
        if (mCurrentObject && std::find(mCreated.begin(), mCreated.end(), mCurrentObject) == mCreated.end())
            mCreated.push_back(mCurrentObject);
        mCurrentObject = nullptr;
        logLine("InStream::load error: ", e.what());
        discardLoad();
        return false;
    }
    // From here on every object has its one holder: the checks above leave
    // nothing that can fail but memory.
    try {
        // Two passes: postLink starts after link has run for all loaded objects, so it can rely on
        // their pointers being set.
        for (Object* o : mLoadedObjects)
            o->link(*this);
        for (Object* o : mLoadedObjects)
            o->postLink();
    } catch (const std::exception& e) {
        // Partly linked: the top-level objects go through their owners.
        logLine("InStream::load error while linking: ", e.what());
        // The holders release the graph when this block ends. Deleting through mCreated instead
        // could free an object that an owner also releases.
        std::vector<Pointer0<Object>> release = takeObjects();
        mPendingLinks.clear();
        mLinkMap.clear();
        mLoadedObjects.clear();
        mCreated.clear();
        clearRecordGraph();
        mBuffer.reset();
        return false;
    }
    // takeLink erases what it hands out, so an owning reference still here was read but never
    // claimed by link. Weak ones may be left over.
    for (const auto& pending : mPendingLinks)
        VESK_ASSERT(pending.second.id == 0 || pending.second.kind == LinkKind::Weak,
                    "InStream::load: a record read an owning reference it never resolved.\n");
    mPendingLinks.clear();
    mLinkMap.clear();
    mLoadedObjects.clear();
    mCreated.clear();
    clearRecordGraph();
    mBuffer.reset();
    return true;
}

// Reads byteCount bytes from the current position, the version tag included. With 100 bytes and a
// tag of 11 characters, 89 bytes of records go to loadFromBuffer.
bool InStream::load(std::istream& input, std::uint64_t byteCount, const std::string& newestTag, std::int32_t mode)
{
    if (!input) {
        logLine("InStream::load error: invalid input stream.");
        return false;
    }
    // Measures what is left by seeking to the end and back, so the input must be seekable.
    const std::streampos here = input.tellg();
    input.seekg(0, std::ios::end);
    const std::streampos end = input.tellg();
    input.seekg(here);
    // A position beyond the end (a seek past a short file) leaves nothing.
    if (here < 0 || end < 0 || !input || end < here || static_cast<std::uint64_t>(end - here) < byteCount) {
        // The failure state has to be cleared first, as seekg does nothing on a failed stream.
        input.clear();
        input.seekg(here);
        logLine("InStream::load error: not enough bytes available in the stream or invalid size.");
        return false;
    }
    try {
        std::unique_ptr<char[]> bytes(new char[byteCount > 0 ? byteCount : 1]);
        input.read(bytes.get(), static_cast<std::streamsize>(byteCount));
        if (static_cast<std::uint64_t>(input.gcount()) != byteCount) {
            logLine("InStream::load error: not enough bytes available in the stream or invalid size.");
            return false;
        }
        if (!tagAccepted(bytes.get(), byteCount, newestTag)) {
            logLine("InStream::load error: the version strings do not match.");
            return false;
        }
        // Keeps the tag found in the stream, not the newest one, so that size checks during load
        // use the version the data was written with.
        mVersion.assign(bytes.get(), newestTag.size());
        return loadFromBuffer(byteCount - newestTag.size(), bytes.get() + newestTag.size(), mode);
    } catch (const std::exception& e) {
        logLine("InStream::load error: ", e.what());
        return false;
    }
}

bool InStream::loadFromFile(const std::string& newestTag, std::int32_t mode)
{
    std::uint64_t size = 0;
    char* block = nullptr;
    if (!FileIO::readWholeFile(mFileName, true, size, block))
        return false;
    // Takes the block over at once, so it is freed on each way out, after loadFromBuffer is done
    // with it.
    std::unique_ptr<char[]> owner(block);
    if (size < newestTag.size() || !tagAccepted(block, size, newestTag)) {
        logLine("InStream::load error: ", mFileName, " does not begin with an accepted version string.");
        return false;
    }
    mVersion.assign(block, newestTag.size());
    return loadFromBuffer(size - newestTag.size(), block + newestTag.size(), mode);
}

// ---------------------------------------------------------------- OutStream

OutStream::OutStream(const std::string& fileName) : mFileName(fileName) {}

OutStream::~OutStream() = default;

// Null and objects already inserted are refused, so no object gets two Top Level records.
bool OutStream::insert(Object* object)
{
    if (!object || isTopLevel(object))
        return false;
    mObjects.push_back(object);
    return true;
}

bool OutStream::isTopLevel(const Object* object) const
{
    return std::find(mObjects.begin(), mObjects.end(), object) != mObjects.end();
}

// False means the object already has an id, which lets a walk over references stop at shared
// objects and cycles. saveToBuffer enters null first, so null is refused too and the first real
// object gets id 1.
bool OutStream::registerObject(Object* object)
{
    if (mIdMap.count(object))
        return false;
    mIdMap.emplace(object, static_cast<std::uint32_t>(mSaveOrder.size()));
    mSaveOrder.push_back(object);
    return true;
}

// Gives 0 for null and also for an object that was never registered; writeLinkObject tells the two
// apart.
std::uint32_t OutStream::getId(const Object* object) const
{
    auto it = mIdMap.find(object);
    return it == mIdMap.end() ? 0u : it->second;
}

bool OutStream::writeUniqueId(const Object* object) { return write(getId(object)); }

bool OutStream::writeBool(bool value) { return write(static_cast<std::int32_t>(value ? -1 : 0)); }

bool OutStream::writeBools(std::int32_t count, const bool* array)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (!writeBool(array[i]))
            return false;
    return true;
}

bool OutStream::writeBoolsCounted(std::int32_t count, const bool* array)
{
    return write(count) && writeBools(count, array);
}

bool OutStream::writeString(const std::string& text)
{
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    if (!write(n))
        return false;
    // After the length and the text come zeros up to the next multiple of four: 3 for a text of 5
    // characters, none for 8. The total must agree with getStreamingSize, or the size checks fail.
    if (n > 0 && !write(n, text.data()))
        return false;
    static const char zeros[4] = {0, 0, 0, 0};
    const std::int32_t pad = static_cast<std::int32_t>(paddedLength(text.size()) - text.size());
    return write(pad, zeros);
}

bool OutStream::writeStrings(std::int32_t count, const std::string* array)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (!writeString(array[i]))
            return false;
    return true;
}

bool OutStream::writeStringsCounted(std::int32_t count, const std::string* array)
{
    return write(count) && writeStrings(count, array);
}

bool OutStream::writeLinkObject(const Object* object)
{
    if (!object)
        return write(std::uint32_t(0));
    auto it = mIdMap.find(object);
    // An object that registerObjects missed would have no record to point to, so the save fails
    // here instead of writing an id that no load could resolve.
    if (it == mIdMap.end()) {
        mError = true;
        return false;
    }
    // insert, not emplace: no node is made for a pair already there (a
    // cloud's records refer to the same few groups millions of times).
    if (mGroups && it->second < mGroupOfId.size() && mGroupOfId[it->second] != mCurrentGroup)
        mGroups->references.insert({mCurrentGroup, mGroupOfId[it->second]});
    return write(it->second);
}

// Object::save takes start before the class text, so nothing is added here, unlike in
// checkLoadedSize. The Top Level marker is written before start and is not counted.
bool OutStream::checkSavedSize(std::uint64_t start, std::int64_t required)
{
    const std::int64_t saved = static_cast<std::int64_t>(getBytesWritten() - start);
    if (saved == required)
        return true;
    VESK_ASSERT(false, "Mismatched bytes during save: saved = %lld, required = %lld.\n", static_cast<long long>(saved),
                static_cast<long long>(required));
    mError = true;
    return false;
}

// Works in passes: register, measure, group, write. The block is allocated once at its final size,
// so getStreamingSize must agree with save for each object. The caller owns bytes and must
// delete[] it even when the result is false.
bool OutStream::saveToBuffer(std::uint64_t& size, char*& bytes, std::int32_t mode)
{
    size = 0;
    bytes = nullptr;
    mError = false;
    mIdMap.clear();
    mSaveOrder.clear();
    mIdMap.emplace(nullptr, 0u);
    mSaveOrder.push_back(nullptr);
    for (Object* o : mObjects)
        o->registerObjects(*this);

    std::int64_t total = 0;
    for (std::size_t i = 1; i < mSaveOrder.size(); ++i)
        total += mSaveOrder[i]->getStreamingSize(mVersion);
    // The marker has 9 characters, so each top-level object adds 4 + 12 = 16 bytes.
    total += static_cast<std::int64_t>(mObjects.size()) * getStreamingSize(kTopLevel);

    mGroupOfId.clear();
    if (mGroups) {
        mGroups->groups.clear();
        mGroups->references.clear();
        mGroupOfId.assign(mSaveOrder.size(), 0);
        std::int64_t owner = 0;
        for (std::size_t i = 1; i < mSaveOrder.size(); ++i) {
            const std::int64_t own = mGroups->owner ? mGroups->owner(mSaveOrder[i]) : 0;
            // A new group starts where the owner changes, and a negative owner stays with the
            // group before it. Owners 5, 5, -1, 7 give ids 1 to 3 for owner 5 and id 4 for owner
            // 7. Owners 5, 7, 5 give three groups, as a group is a run of neighbouring ids.
            if (i == 1 || (own >= 0 && own != owner)) {
                owner = own >= 0 ? own : 0;
                RecordGroups::Group group;
                group.owner = owner;
                group.firstId = static_cast<std::uint32_t>(i);
                mGroups->groups.push_back(group);
            }
            mGroupOfId[i] = mGroups->groups.size() - 1;
            mGroups->groups.back().lastId = static_cast<std::uint32_t>(i);
        }
    }

    bool ok = true;
    char* block = total > 0 ? new char[static_cast<std::size_t>(total)]() : nullptr;
    if (mBuffer.open(static_cast<std::uint64_t>(total), block, mode)) {
        for (std::size_t i = 1; i < mSaveOrder.size(); ++i) {
            Object* o = mSaveOrder[i];
            if (mGroups) {
                mCurrentGroup = mGroupOfId[i];
                RecordGroups::Group& group = mGroups->groups[mCurrentGroup];
                // Taken before the marker is written, so the range of a group covers the Top Level
                // markers of its records. Positions count from the start of the block, without the
                // version tag.
                if (group.firstId == i)
                    group.begin = mBuffer.getPosition();
            }
            if (isTopLevel(o))
                writeString(kTopLevel);
            o->save(*this);
            if (mGroups)
                mGroups->groups[mCurrentGroup].end = mBuffer.getPosition();
        }
        // A block not filled to its last byte means the sizes and the written records disagree,
        // and that is a failure too.
        ok = !mError && mBuffer.getPosition() == mBuffer.getSize();
        if (mGroups)
            for (RecordGroups::Group& group : mGroups->groups)
                if (group.end >= group.begin && group.end <= static_cast<std::uint64_t>(total))
                    group.crc = crc32c(block + group.begin, static_cast<std::size_t>(group.end - group.begin));
    }
    mGroupOfId.clear();
    mIdMap.clear();
    mSaveOrder.clear();
    mBuffer.reset();
    size = static_cast<std::uint64_t>(total);
    bytes = block;
    return ok;
}

bool OutStream::save(std::ostream& output, const std::string& tag, std::int32_t mode)
{
    if (!output) {
        logLine("OutStream::save error: invalid output stream.");
        return false;
    }
    // Must be set before saveToBuffer, which passes the version to getStreamingSize.
    mVersion = tag;
    output.write(tag.data(), static_cast<std::streamsize>(tag.size()));
    std::uint64_t size = 0;
    char* bytes = nullptr;
    const bool built = saveToBuffer(size, bytes, mode);
    std::unique_ptr<char[]> owner(bytes);
    if (size > 0)
        output.write(bytes, static_cast<std::streamsize>(size));
    output.flush();
    if (!output) {
        logLine("OutStream::save error: writing the output failed.");
        return false;
    }
    return built;
}

bool OutStream::saveToFile(const std::string& tag, std::int32_t mode)
{
    mVersion = tag;
    std::uint64_t size = 0;
    char* bytes = nullptr;
    const bool built = saveToBuffer(size, bytes, mode);
    std::unique_ptr<char[]> owner(bytes);
    // The block is complete before the output file is created, so a failed build does not touch
    // the file.
    if (!built)
        return false;
    AtomicOutputFile out(mFileName);
    if (out.isOpen()) {
        out.write(tag.data(), tag.size());
        if (size > 0)
            out.write(bytes, static_cast<std::size_t>(size));
    }
    // commit is called whether or not the file opened, so this one test reports both kinds of
    // failure.
    if (!out.commit()) {
        logLine("OutStream::save error: ", out.error(), ".");
        return false;
    }
    return true;
}

} // namespace VeskCore
