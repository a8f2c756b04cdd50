#include "Platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

extern char** environ;

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

// Waits until the descriptor is readable or the deadline passes; false at
// the deadline.
bool readableBefore(int fd, Clock::time_point deadline)
{
    for (;;) {
        const int wait = millisecondsUntil(deadline);
        if (wait == 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // the read that follows reports the error
    }
}

// Reads the child's output until it closes; false when the deadline or the
// cap ended the reading first (end tells which).
bool collect(int fd, Clock::time_point deadline, std::size_t cap, std::string& output, ChildProcess::End& end)
{
    char buffer[1 << 16];
    for (;;) {
        if (!readableBefore(fd, deadline)) {
            end = ChildProcess::End::TimedOut;
            return false;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return true; // the exit status tells the rest
        }
        if (static_cast<std::size_t>(n) > cap - std::min(cap, output.size())) {
            end = ChildProcess::End::OutputTooLong;
            return false;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
}

// Waits for the child to end before the deadline (a child may close its
// output and go on); false at the deadline. Without process descriptors
// (kernels before 5.3) the caller's blocking wait follows.
bool endsBefore(pid_t pid, Clock::time_point deadline)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return true;
    const bool ended = readableBefore(fd, deadline);
    ::close(fd);
    return ended;
}

std::string spawnProblem(const std::string& program, int error)
{
    return "cannot start " + program + ": " + std::strerror(error);
}

} // namespace

ChildProcess::Outcome ChildProcess::run(const std::string& program, const std::vector<std::string>& arguments,
                                        std::chrono::milliseconds timeLimit, std::size_t outputCap)
{
    Outcome outcome;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        outcome.problem = spawnProblem(program, errno);
        return outcome;
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    // The child starts with no signal blocked or ignored, whatever the
    // calling thread had.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        outcome.problem = spawnProblem(program, spawned);
        return outcome;
    }

    const Clock::time_point deadline = Clock::now() + timeLimit;
    End stopped = End::Exited;
    const bool read = collect(pipeEnds[0], deadline, outputCap, outcome.output, stopped);
    ::close(pipeEnds[0]);
    const bool ended = read && endsBefore(pid, deadline);
    if (!ended) {
        if (read)
            stopped = End::TimedOut;
        ::kill(pid, SIGKILL); // our own child, not yet waited for: the pid is still its
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.problem = "cannot learn how " + program + " ended: " + std::strerror(errno);
            return outcome;
        }
    }
    if (!ended) {
        outcome.end = stopped;
    } else if (WIFSIGNALED(status)) {
        outcome.end = End::Signalled;
        outcome.status = WTERMSIG(status);
    } else {
        outcome.end = End::Exited;
        outcome.status = WEXITSTATUS(status);
    }
    return outcome;
}

std::string ChildProcess::signalDescription(int signal)
{
    const char* description = ::sigdescr_np(signal);
    return description ? description : "signal " + std::to_string(signal);
}

} // namespace Platform
