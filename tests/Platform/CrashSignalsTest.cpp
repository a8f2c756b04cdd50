// The crash handler in a child process: a signal on a worker thread leaves
// one dump naming the signal, the version, the stack and the last log text,
// and the process ends with 1; an existing dump is never overwritten. The
// instance lock is seen by other holders and ends with its process.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Platform/CrashSignals.h"
#include "Platform/InstanceLock.h"

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the body in a child; returns its exit status.
template <class F>
int inChild(F body)
{
    pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(CrashSignals, ASignalOnAWorkerThreadWritesOneDumpAndExitsWithOne)
{
    const std::string dump = ::testing::TempDir() + "/crash-" + std::to_string(getpid()) + ".dmp";
    std::remove(dump.c_str());
    int status = inChild([&] {
        Platform::CrashSignals::install(dump, "3.100", "", {});
        Platform::CrashSignals::appendLog("[10:00:00] last line before the crash\n");
        std::thread([] { std::raise(SIGSEGV); }).join();
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = readAll(dump);
    EXPECT_NE(text.find("version: 3.100\n"), std::string::npos) << text;
    EXPECT_NE(text.find("signal: 11\n"), std::string::npos) << text;
    EXPECT_NE(text.find("stack:\n"), std::string::npos);
    EXPECT_NE(text.find("last line before the crash"), std::string::npos);

    // A second crash of the same instance keeps the first dump.
    status = inChild([&] {
        Platform::CrashSignals::install(dump, "3.100", "", {});
        std::abort();
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readAll(dump), text);
    std::remove(dump.c_str());
}

TEST(CrashSignals, AnUncaughtExceptionEndsInTheDumpToo)
{
    const std::string dump = ::testing::TempDir() + "/terminate-" + std::to_string(getpid()) + ".dmp";
    std::remove(dump.c_str());
    int status = inChild([&] {
        Platform::CrashSignals::install(dump, "3.100", "", {});
        std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(readAll(dump).find("signal: 6\n"), std::string::npos);
    std::remove(dump.c_str());
}

TEST(InstanceLock, HeldUntilReleasedOrTheHolderEnds)
{
    const std::string path = ::testing::TempDir() + "/instance-" + std::to_string(getpid()) + ".lock";
    EXPECT_FALSE(Platform::InstanceLock::isLocked(path)); // no file
    {
        Platform::InstanceLock lock;
        ASSERT_TRUE(lock.acquire(path));
        EXPECT_TRUE(Platform::InstanceLock::isLocked(path));
        Platform::InstanceLock second;
        EXPECT_FALSE(second.acquire(path));
    }
    EXPECT_FALSE(Platform::InstanceLock::isLocked(path));

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    if (child == 0) {
        Platform::InstanceLock lock;
        lock.acquire(path);
        char c = 1;
        (void)!write(pipeFds[1], &c, 1);
        for (;;)
            pause();
    }
    char c = 0;
    ASSERT_EQ(read(pipeFds[0], &c, 1), 1);
    EXPECT_TRUE(Platform::InstanceLock::isLocked(path));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(Platform::InstanceLock::isLocked(path));
    std::remove(path.c_str());
}

} // namespace
