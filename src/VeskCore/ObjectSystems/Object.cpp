/*
 * Holds the base part of the persistence protocol and the map from class text to factory.
 * Registration queues initializeFactory and terminateFactory with InitTerm, so the map exists from
 * the first initializer or addFactory call until the terminator deletes it. Loading looks a
 * factory up by the class text that save wrote, and the object it makes then reads its id and name
 * through load.
 */
#include "VeskCore/ObjectSystems/Object.h"

#include "VeskCore/Assert.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "VeskCore/ObjectSystems/Stream.h"

#include <map>

namespace VeskCore {

namespace {
using FactoryMapType = std::map<std::string, Factory>;
FactoryMapType* gFactoryMap = nullptr;
} // namespace

const ClassId Object::sClassId("Vesk.Object", nullptr);

// Compares record addresses, not texts, while walking up the bases. A null other gives false,
// since the loop ends before null is compared.
bool ClassId::isDerived(const ClassId* other) const
{
    for (const ClassId* id = this; id; id = id->mBase)
        if (id == other)
            return true;
    return false;
}

Object::~Object() = default;

const ClassId* Object::getClassId() const { return &sClassId; }

Object* Object::getObjectByName(const std::string& name) { return mName == name ? this : nullptr; }

void Object::getAllObjectsByName(const std::string& name, std::vector<Object*>& list)
{
    if (mName == name)
        list.push_back(this);
}

void Object::setName(const std::string& name)
{
    if (&name != &mName)
        mName = name;
}

// For the class text Vesk.Object and the name abc this gives 16 + 4 + 8 = 28 bytes: padded class
// text, id, padded name.
std::int64_t Object::baseStreamingSize(const ClassId* id, const std::string& name)
{
    return Stream::getStreamingSize(id && id->mName ? id->mName : "") + 4 + Stream::getStreamingSize(name);
}

std::int64_t Object::getStreamingSize(const std::string&) const
{
    return baseStreamingSize(getClassId(), mName);
}

void Object::load(InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    stream.readUniqueId(this);
    stream.readString(mName);
    // The qualified call measures the base part alone, even for a derived object. It must follow
    // readString, because the size depends on the name.
    stream.checkLoadedSize(start, getClassId(), Object::getStreamingSize(stream.getVersion()));
}

void Object::link(InStream&) {}

void Object::postLink() {}

bool Object::registerObjects(OutStream& stream) { return stream.registerObject(this); }

void Object::save(OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    const ClassId* id = getClassId();
    // The class text goes first because loadFromBuffer reads it to choose the factory. The id and
    // the name must follow in the order load reads them.
    stream.writeString(id && id->mName ? id->mName : "");
    stream.writeUniqueId(this);
    stream.writeString(mName);
    stream.checkSavedSize(start, Object::getStreamingSize(stream.getVersion()));
}

bool Object::isDerived(const ClassId* id) const { return getClassId()->isDerived(id); }

bool Object::isDerived(const Object* other) const
{
    return other != nullptr && getClassId()->isDerived(other->getClassId());
}

bool Object::isExactly(const ClassId* id) const { return getClassId() == id; }

bool Object::isExactly(const Object* other) const
{
    return other != nullptr && getClassId() == other->getClassId();
}

Factory Object::findFactory(const std::string& classId)
{
    VESK_CHECK(gFactoryMap, nullptr, "FactoryMap was not yet allocated.\n");
    auto it = gFactoryMap->find(classId);
    return it == gFactoryMap->end() ? nullptr : it->second;
}

Object* Object::abstractFactory(InStream&)
{
    VESK_ASSERT(false, "Abstract classes have no factory.\n");
    return nullptr;
}

void Object::addFactory(const char* classId, Factory factory)
{
    // Made on demand, so the classes' initializers may run in whatever order they were added.
    if (!gFactoryMap)
        gFactoryMap = new FactoryMapType;
    gFactoryMap->emplace(classId ? classId : "", factory);
}

void Object::initializeFactory() { addFactory(sClassId.mName, &Object::abstractFactory); }

void Object::terminateFactory()
{
    delete gFactoryMap;
    gFactoryMap = nullptr;
}

bool Object::factoryMapExists() { return gFactoryMap != nullptr; }

bool Object::registerFactory()
{
    static bool registered = false;
    // Each unit that includes the header calls this, and the flag keeps the pair from being queued
    // more than once.
    if (!registered) {
        InitTerm::addInitializer(&Object::initializeFactory);
        InitTerm::addTerminator(&Object::terminateFactory);
        registered = true;
    }
    return true;
}

} // namespace VeskCore
