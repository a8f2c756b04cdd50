#include "VeskCore/memory/Pointer0.h"

#include "VeskCore/Threads/Mutex.h"

#include <map>

namespace VeskCore {
namespace PointerTable {

namespace {
struct Table {
    std::map<const void*, int> counts;
    Mutex mutex;
};

// Immortal: pointers held by static objects of other units may be released
// after this unit's statics are gone.
Table& table()
{
    static Table* t = new Table;
    return *t;
}

// Built during static initialisation, before main.
const bool gTableReady = (table(), true);
} // namespace

void lock() { table().mutex.lock(); }
void unlock() { table().mutex.unlock(); }

void registerObject(const void* p)
{
    ++table().counts[p];
}

bool countUp(const void* p)
{
    auto& counts = table().counts;
    auto it = counts.find(p);
    if (it == counts.end())
        return false;
    ++it->second;
    return true;
}

int countDown(const void* p)
{
    auto& counts = table().counts;
    auto it = counts.find(p);
    if (it == counts.end())
        return -1;
    const int left = --it->second;
    if (left <= 0) {
        counts.erase(it);
        return 0;
    }
    return left;
}

int count(const void* p)
{
    auto& counts = table().counts;
    auto it = counts.find(p);
    return it == counts.end() ? 0 : it->second;
}

std::size_t size() { return table().counts.size(); }

} // namespace PointerTable
} // namespace VeskCore
