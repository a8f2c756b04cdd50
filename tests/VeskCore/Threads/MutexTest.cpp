#include "VeskCore/Threads/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Threads take the lock twice over and check, inside, that nobody else is:
// a lock that lets two owners in, or that the inner unlock releases, shows
// as a foreign owner or a lost increment.
TEST(Mutex, IsRecursiveAndExcludesOtherThreads)
{
    VeskCore::Mutex mutex;
    int owner = -1;   // guarded by the mutex
    long counter = 0; // guarded by the mutex
    std::atomic<int> intruders{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                VeskCore::MutexLocker outer(mutex);
                if (owner != -1)
                    ++intruders;
                owner = t;
                {
                    VeskCore::MutexLocker inner(mutex);
                    ++counter;
                }
                // Still held after the inner unlock: give the others a
                // chance to get in if it was not.
                std::this_thread::yield();
                if (owner != t)
                    ++intruders;
                owner = -1;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(intruders.load(), 0);
    EXPECT_EQ(counter, 80000);

    // Every lock has been undone: another thread takes it at once.
    mutex.lock();
    mutex.lock();
    mutex.unlock();
    mutex.unlock();
    std::thread([&] {
        VeskCore::MutexLocker lock(mutex);
        ++counter;
    }).join();
    EXPECT_EQ(counter, 80001);
}
