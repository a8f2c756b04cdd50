#pragma once
// Qt's global thread pool drained after every test. The test programs keep
// their application object to the end (the program's own destructor drains
// the pool), so without this a worker may still be deleting its task, and
// the document objects it captured, while the process exits and tears down
// the statics those destructors use.
#include <QThreadPool>
#include <gtest/gtest.h>

namespace VeskTest {

class ThreadPoolDrain : public ::testing::EmptyTestEventListener {
public:
    // The pool is gone once Qt's statics are (a test that ended its
    // application object): then nothing is left to wait for.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (QThreadPool* pool = QThreadPool::globalInstance())
            pool->waitForDone();
    }
};

// Installs the drain once per test program.
inline void drainThreadPoolAfterEachTest()
{
    static const bool installed = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new ThreadPoolDrain);
        return true;
    }();
    (void)installed;
}

} // namespace VeskTest
