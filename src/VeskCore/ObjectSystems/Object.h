#pragma once
// Base of every persistent object: a name, a class identity testable at run
// time, and the protocol by which object streams save, create, load and
// relink it.
#include <cstdint>
#include <string>
#include <vector>

namespace VeskCore {

class InStream;
class OutStream;
class Object;

struct ClassId {
    constexpr ClassId(const char* name, const ClassId* base) : mName(name), mBase(base) {}
    const char* mName;
    const ClassId* mBase;

    // True when other is this record or one of its bases.
    bool isDerived(const ClassId* other) const;
};

using Factory = Object* (*)(InStream&);

class Object {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;

    virtual const ClassId* getClassId() const;
    virtual Object* getObjectByName(const std::string& name);
    virtual void getAllObjectsByName(const std::string& name, std::vector<Object*>& list);
    virtual void load(InStream& stream);
    virtual void link(InStream& stream);
    virtual void postLink();
    virtual bool registerObjects(OutStream& stream);
    virtual void save(OutStream& stream);
    virtual std::int64_t getStreamingSize(const std::string& version) const;
    virtual ~Object();

    const std::string& getName() const { return mName; }
    void setName(const std::string& name);

    bool isDerived(const ClassId* id) const;
    bool isDerived(const Object* other) const;
    bool isExactly(const ClassId* id) const;
    bool isExactly(const Object* other) const;

    static Factory findFactory(const std::string& classId);
    static Object* abstractFactory(InStream& stream);
    static void initializeFactory();
    static void terminateFactory();
    static bool registerFactory();
    // Whether the factory map exists (between the first initializer and the
    // terminator).
    static bool factoryMapExists();
    // Enters a class in the factory map, creating the map when missing; an
    // existing entry for the text stays.
    static void addFactory(const char* classId, Factory factory);

    static const ClassId sClassId;

    // Size of the base part of a record.
    static std::int64_t baseStreamingSize(const ClassId* id, const std::string& name);

private:
    std::string mName;
};

// Factory of a persistent class T: a default instance that loads itself.
template <class T>
Object* makeAndLoad(InStream& stream)
{
    T* object = new T;
    static_cast<Object*>(object)->load(stream);
    return object;
}

} // namespace VeskCore

// Declares the class identity and registration members of a persistent class.
#define VESK_DECLARE_PERSISTENT(Class)                                                   \
public:                                                                                  \
    static const ::VeskCore::ClassId sClassId;                                           \
    const ::VeskCore::ClassId* getClassId() const override { return &sClassId; }         \
    static ::VeskCore::Object* factory(::VeskCore::InStream& stream)                     \
    {                                                                                    \
        return ::VeskCore::makeAndLoad<Class>(stream);                                   \
    }                                                                                    \
    static void initializeFactory() { ::VeskCore::Object::addFactory(sClassId.mName, &Class::factory); } \
    static bool registerFactory()                                                        \
    {                                                                                    \
        static bool registered = false;                                                  \
        if (!registered) {                                                               \
            ::VeskCore::InitTerm::addInitializer(&Class::initializeFactory);             \
            registered = true;                                                           \
        }                                                                                \
        return true;                                                                     \
    }

// Defines the class identity record (in the class's own source file).
#define VESK_DEFINE_CLASS_ID(Class, text)                                                \
    const ::VeskCore::ClassId Class::sClassId(text, &::VeskCore::Object::sClassId)

// Placed after a persistent class's declaration in its header: every unit that
// includes the header registers the class during static initialisation.
#define VESK_REGISTER_PERSISTENT(Class, tag)                                             \
    namespace {                                                                          \
    [[maybe_unused]] const bool vesk_registered_##tag = Class::registerFactory();        \
    }

#include "VeskCore/ObjectSystems/InitTerm.h"

namespace {
[[maybe_unused]] const bool vesk_registered_Object = ::VeskCore::Object::registerFactory();
}
