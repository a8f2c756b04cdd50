/*
 * Checks that counted handles delete an object exactly once, by having Tracked bump an int in its
 * destructor. The count is found from the object's address, not kept in the handle, so two handles
 * made from one raw pointer agree. Two tests overwrite a handle's bytes through forge to reach an
 * object the table does not know, and read the warning through LogCapture. The last test puts the
 * counts under containers and threads.
 */
#include "VeskCore/TestSupport.h"

#include "VeskCore/memory/Pointer0.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using VeskCore::Pointer0;
using VeskTest::LogCapture;

namespace {

struct Tracked {
    explicit Tracked(int* deaths) : mDeaths(deaths) {}
    // The body runs before child is destroyed, so a parent is counted before the child it
    // releases.
    virtual ~Tracked() { ++*mDeaths; }
    int* mDeaths;
    Pointer0<Tracked> child;
};

} // namespace

TEST(Pointer0, PointersFromOneRawObjectShareOneCount)
{
    int deaths = 0;
    Tracked* raw = new Tracked(&deaths);
    {
        Pointer0<Tracked> a(raw);
        {
            Pointer0<Tracked> b(raw);
            EXPECT_EQ(a.useCount(), 2);
            EXPECT_TRUE(a == b);
        }
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(a.useCount(), 1);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(Pointer0, SelfAssignmentKeepsTheObject)
{
    int deaths = 0;
    Pointer0<Tracked> a(new Tracked(&deaths));
    Tracked* raw = a.get();
    // The only count is a's own: releasing before counting up would delete the object being
    // assigned.
    a = raw;
    EXPECT_EQ(a.useCount(), 1);
    Pointer0<Tracked>& alias = a;
    a = alias;
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(deaths, 0);
    a = nullptr;
    EXPECT_EQ(deaths, 1);
    Pointer0<Tracked> empty;
    Pointer0<Tracked> copy(empty);
    copy = empty;
    EXPECT_TRUE(copy.isNull());
}

// Makes an uncounted pointer, as a stale copy of a deleted object would look.
void forge(Pointer0<Tracked>& p, Tracked* raw)
{
    static_assert(sizeof(Pointer0<Tracked>) == sizeof(Tracked*), "one member");
    // No count moves, so p must be null beforehand or its old object would keep a count for good.
    std::memcpy(static_cast<void*>(&p), &raw, sizeof raw);
}

TEST(Pointer0, CopyOfAnObjectMissingFromTheTableIsNull)
{
    LogCapture listener;
    int deaths = 0;
    std::unique_ptr<Tracked> loose(new Tracked(&deaths)); // never counted
    Pointer0<Tracked> fake;
    forge(fake, loose.get());

    Pointer0<Tracked> copy(fake);
    EXPECT_TRUE(copy.isNull());
    EXPECT_TRUE(listener.contains("pointer.mData must be in the map."));

    listener.clear();
    Pointer0<Tracked> counted(new Tracked(&deaths));
    Pointer0<Tracked> target(counted);
    // The result is null, yet target's old hold is still given up: counted goes from 2 to 1.
    target = fake;
    EXPECT_TRUE(target.isNull());
    EXPECT_TRUE(listener.contains("pointer.mData must be in the map."));
    EXPECT_EQ(counted.useCount(), 1);
    forge(fake, nullptr);
    EXPECT_EQ(deaths, 0);
}

TEST(Pointer0, ReleaseOfAnObjectMissingFromTheTableWarns)
{
    LogCapture listener;
    int deaths = 0;
    std::unique_ptr<Tracked> loose(new Tracked(&deaths)); // never counted
    {
        // loose still owns the object: a delete from fake's destructor would be followed by a
        // second one.
        Pointer0<Tracked> fake;
        forge(fake, loose.get());
    }
    EXPECT_TRUE(listener.contains("mData must be in the map."));
    EXPECT_EQ(deaths, 0);
}

TEST(Pointer0, NestedDeletionAndCountingOrder)
{
    int deaths = 0;
    {
        Pointer0<Tracked> a(new Tracked(&deaths));
        a->child = new Tracked(&deaths);
        a = nullptr; // deletes a, whose destructor deletes its child
        EXPECT_EQ(deaths, 2);
    }
    deaths = 0;
    Pointer0<Tracked> a(new Tracked(&deaths));
    Tracked* b = new Tracked(&deaths);
    a->child = b;
    a = b; // b is counted up before a (its only other holder) goes
    // b goes 1, 2, 1 while the first object dies, hence one death.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(a.get(), b);
    EXPECT_EQ(a.useCount(), 1);
}

TEST(Pointer0, ContainersAndThreadsKeepCountsExact)
{
    int deaths = 0;
    std::vector<Pointer0<Tracked>> items;
    for (int i = 0; i < 10; ++i)
        items.emplace_back(new Tracked(&deaths));
    std::sort(items.begin(), items.end());
    std::reverse(items.begin(), items.end());
    for (const auto& p : items)
        EXPECT_EQ(p.useCount(), 1);

    Pointer0<Tracked> shared(new Tracked(&deaths));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each pass adds two holders and drops both, so the 20000 passes must net zero.
            for (int i = 0; i < 5000; ++i) {
                Pointer0<Tracked> copy(shared);
                Pointer0<Tracked> other;
                other = copy;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared.useCount(), 1);
    items.clear();
    // The eleventh object is still held by shared.
    EXPECT_EQ(deaths, 10);
}
