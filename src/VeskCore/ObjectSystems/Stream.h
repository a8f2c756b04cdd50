#pragma once
// Versioned binary object streams. OutStream numbers every object reachable
// from its top-level objects, sizes the records exactly and writes a version
// tag and one record per object; InStream checks the tag, creates each object
// by its class-id text, lets it read its record and relinks references.
//
// A load that meets a truncated record, a byte-count mismatch or an unknown
// class fails as a whole: every object it created is deleted and nothing is
// handed to the caller, as does a stream of records without a top-level one.
//
// Ownership. Every object a load creates has exactly one holder until the
// load succeeds or fails: the stream while records are read and checked,
// then the reference (or the caller, for a top-level object) that owns it.
// References come in three kinds, by how the member that receives them
// holds its object:
//   counted   - a Pointer0 member (readLink of a Pointer0): shares the object;
//   exclusive - a raw member whose holder deletes the object (readLink of a
//               raw pointer): must be the object's only owning reference;
//   weak      - a raw member that does not own (readWeakLink): an
//               observation, a neighbour, a back reference.
// Before anything is linked the load checks the references as a whole and
// fails (deleting everything it made) when a reference names an object of
// another class, when an object held by an exclusive reference is also
// held by another reference or is top level (it would be deleted twice),
// or when owning references form a cycle (nothing would delete it). A
// record that neither is top level nor can be reached through owning
// references from a top-level object would be owned by nothing: it is
// deleted before linking, with a message, and weak references to it read as
// null. After a successful load the caller owns the top-level objects:
// takeObjects hands them over as counted pointers.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "VeskCore/InputOutput/BufferIO.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {

class Stream {
public:
    virtual ~Stream();
    // Size of a stream string: 4 length bytes, the text, padding to 4.
    static std::int64_t getStreamingSize(const std::string& text);
};

class InStream : public Stream {
public:
    explicit InStream(const std::string& fileName = std::string());
    ~InStream() override;
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;

    bool loadFromFile(const std::string& newestTag, std::int32_t mode);
    bool load(std::istream& input, std::uint64_t byteCount, const std::string& newestTag, std::int32_t mode);
    bool loadFromBuffer(std::uint64_t size, char* bytes, std::int32_t mode);

    int getNumObjects() const { return static_cast<int>(mObjects.size()); }
    Object* getObjectAt(int index) const;
    // Hands every top-level object of the last successful load to the
    // caller as counted pointers, in stream order, and forgets them: objects
    // the caller does not keep are released with the returned list.
    std::vector<Pointer0<Object>> takeObjects();
    std::string getVersion() const { return mVersion; }
    // What the objects' loaders of one application need while they load
    // (the workspace's application context); not owned, null by default.
    void setContext(const void* context) { mContext = context; }
    const void* context() const { return mContext; }
    // Ids of records left out of the stream on purpose (first, last, both
    // included): references to them read as null instead of failing the
    // load. Set before loading.
    void setAbsentIds(std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges) { mAbsentIds = std::move(ranges); }
    std::uint64_t getBytesRead() const { return mBuffer.getPosition(); }
    // Bytes left in the records part; readers bound their counts by it.
    std::uint64_t remaining() const { return mBuffer.remaining(); }

    void readUniqueId(Object* object);
    bool readBool(bool& value);
    bool readBoolsCounted(std::int32_t& count, bool*& newArray);
    bool readBoolsNew(std::int32_t count, bool*& newArray);
    bool readBools(std::int32_t count, bool* array);
    bool readString(std::string& text);
    bool readStringsCounted(std::int32_t& count, std::string*& newArray);
    bool readStringsNew(std::int32_t count, std::string*& newArray);
    bool readStrings(std::int32_t count, std::string* array);

    template <class T>
    bool read(T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "fixed-size values only");
        return check(mBuffer.read(sizeof(T), &value));
    }

    template <class T>
    bool read(std::int32_t count, T* array)
    {
        static_assert(std::is_trivially_copyable<T>::value, "fixed-size values only");
        if (count <= 0)
            return true;
        return check(mBuffer.readN(sizeof(T), count, array));
    }

    // Reads a reference id; the member stays null until resolveLink. A
    // counted member shares its object.
    template <class T>
    bool readLink(Pointer0<T>& reference)
    {
        return readLinkId(&reference, LinkKind::Counted, &isA<T>);
    }
    // The same, handing the id read to the caller as well.
    template <class T>
    bool readLink(Pointer0<T>& reference, std::uint32_t& id)
    {
        return readLinkId(&reference, LinkKind::Counted, &isA<T>, &id);
    }
    // A raw member whose holder deletes the object: the object's only
    // owner.
    template <class T>
    bool readLink(T*& reference)
    {
        reference = nullptr;
        return readLinkId(&reference, LinkKind::Exclusive, &isA<T>);
    }
    // A reference that does not own its object (an observation, a
    // neighbour): it does not make the object owned.
    template <class T>
    bool readWeakLink(T*& reference)
    {
        reference = nullptr;
        return readLinkId(&reference, LinkKind::Weak, &isA<T>);
    }

    template <class T>
    void resolveLink(Pointer0<T>& reference)
    {
        Object* o = takeLink(&reference);
        reference = o ? castLink<T>(o) : nullptr;
    }
    template <class T>
    void resolveLink(T*& reference)
    {
        Object* o = takeLink(&reference);
        reference = o ? castLink<T>(o) : nullptr;
    }

    // Compares the bytes read since start, plus the class-id text's stream
    // size, with the size the class requires; a mismatch is reported and
    // fails the load.
    bool checkLoadedSize(std::uint64_t start, const ClassId* id, std::int64_t required);
    // Marks the load as failed (a reader met invalid data).
    void setError() { mError = true; }
    bool hasError() const { return mError; }

private:
    enum class LinkKind : std::uint8_t { Weak, Counted, Exclusive };
    using TypeCheck = bool (*)(Object*);
    // A reference read and not yet resolved: the id, the record it was read
    // in, its kind and the class its member takes.
    struct PendingLink {
        std::uint32_t id;
        std::size_t record;
        LinkKind kind;
        TypeCheck accepts;
    };

    template <class T>
    static bool isA(Object* o)
    {
        return dynamic_cast<T*>(o) != nullptr;
    }
    bool check(bool ok)
    {
        if (!ok)
            mError = true;
        return ok;
    }
    bool readLinkId(const void* member, LinkKind kind, TypeCheck accepts, std::uint32_t* idRead = nullptr);
    Object* takeLink(const void* member);
    template <class T>
    T* castLink(Object* o)
    {
        T* t = dynamic_cast<T*>(o);
        if (!t)
            reportLinkFailure();
        return t;
    }
    void reportLinkFailure();
    bool readStringRaw(std::string& text);
    void discardLoad();
    // Per created object: top level, or reached through owning references
    // from a top-level object.
    std::vector<char> ownedRecords() const;
    // Deletes the created objects that nothing owns, before anything is
    // linked; weak references to them read as null.
    void dropUnownedRecords();
    // The ownership and class rules of the header, on the records that
    // remain; false (with a message) when they are broken.
    bool checkReferences() const;
    void clearRecordGraph();

    std::vector<Object*> mObjects;
    std::unordered_map<std::uint32_t, Object*> mLinkMap;
    std::vector<Object*> mLoadedObjects;
    std::vector<Object*> mCreated;
    std::unordered_map<const void*, PendingLink> mPendingLinks;
    // Index in mCreated of the record being read and the object that record
    // announced (its first readUniqueId), so that a record whose load throws
    // is still deleted; the record each id was read in.
    std::size_t mCurrentRecord = 0;
    Object* mCurrentObject = nullptr;
    std::unordered_map<std::uint32_t, std::size_t> mRecordOfId;
    std::vector<std::size_t> mTopRecords;
    BufferIO mBuffer;
    std::string mFileName;
    std::string mVersion;
    const void* mContext = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> mAbsentIds;
    bool mError = false;
};

// Where the records of one save lie, in runs of consecutive records of one
// owner, for checksums over parts of a stream. owner gives the owner of a
// record's object, or a negative value for "the owner of the record
// before" (the first record's owner is then 0).
struct RecordGroups {
    std::function<std::int64_t(const Object*)> owner;

    struct Group {
        std::int64_t owner = 0;
        std::uint32_t firstId = 0, lastId = 0; // the records' ids
        // Byte range in the records part (after the version tag), the
        // top-level markers included, and the CRC-32C of those bytes.
        std::uint64_t begin = 0, end = 0;
        std::uint32_t crc = 0;
    };
    std::vector<Group> groups;
    // (group, group): a record of the first refers to a record of the
    // second.
    std::set<std::pair<std::size_t, std::size_t>> references;
};

class OutStream : public Stream {
public:
    explicit OutStream(const std::string& fileName = std::string());
    ~OutStream() override;
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;

    bool insert(Object* object);
    bool isTopLevel(const Object* object) const;

    // False when the output failed or a record did not match its size.
    bool save(std::ostream& output, const std::string& tag, std::int32_t mode);
    // Writes beside the file and renames, so a failed save keeps the old file.
    bool saveToFile(const std::string& tag, std::int32_t mode);
    // The bytes are allocated with new[]; the caller releases them.
    bool saveToBuffer(std::uint64_t& size, char*& bytes, std::int32_t mode);

    bool registerObject(Object* object);
    std::string getVersion() const { return mVersion; }
    std::uint64_t getBytesWritten() const { return mBuffer.getPosition(); }
    // Id of a registered object, 0 for null or unregistered.
    std::uint32_t getId(const Object* object) const;
    // Filled by every following save; not owned, null for none.
    void setRecordGroups(RecordGroups* groups) { mGroups = groups; }

    bool writeUniqueId(const Object* object);
    bool writeBool(bool value);
    bool writeBools(std::int32_t count, const bool* array);
    bool writeBoolsCounted(std::int32_t count, const bool* array);
    bool writeString(const std::string& text);
    bool writeStrings(std::int32_t count, const std::string* array);
    bool writeStringsCounted(std::int32_t count, const std::string* array);

    template <class T>
    bool write(const T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "fixed-size values only");
        return check(mBuffer.write(sizeof(T), &value));
    }

    template <class T>
    bool write(std::int32_t count, const T* array)
    {
        static_assert(std::is_trivially_copyable<T>::value, "fixed-size values only");
        if (count <= 0)
            return true;
        return check(mBuffer.writeN(sizeof(T), count, array));
    }

    template <class T>
    bool writeLink(const Pointer0<T>& reference)
    {
        return writeLinkObject(reference.get());
    }
    template <class T>
    bool writeLink(const T* object)
    {
        return writeLinkObject(object);
    }
    bool writeLinkObject(const Object* object);

    bool checkSavedSize(std::uint64_t start, std::int64_t required);
    void setError() { mError = true; }
    bool hasError() const { return mError; }

private:
    bool check(bool ok)
    {
        if (!ok)
            mError = true;
        return ok;
    }

    std::vector<Object*> mObjects;
    std::unordered_map<const Object*, std::uint32_t> mIdMap;
    std::vector<Object*> mSaveOrder;
    BufferIO mBuffer;
    std::string mVersion;
    std::string mFileName;
    RecordGroups* mGroups = nullptr;
    // During a save with groups: the group of every id, and the group of
    // the record being written.
    std::vector<std::size_t> mGroupOfId;
    std::size_t mCurrentGroup = 0;
    bool mError = false;
};

} // namespace VeskCore
