#pragma once
// A benchmark's run in a child process of its own, so that its peak memory
// is its own: the child's measure comes back through a pipe, its peak RSS
// from the kernel. Measure is trivially copyable with a bool ok, false
// when the child failed or its measure did not arrive.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <type_traits>

template <class Measure>
struct ChildOutcome {
    Measure measure;
    double peakMiB = 0.0;
};

template <class Measure>
ChildOutcome<Measure> measureInChild(const std::function<Measure()>& f)
{
    static_assert(std::is_trivially_copyable<Measure>::value, "the measure crosses a pipe");
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        close(fds[0]);
        const Measure m = f();
        const ssize_t written = write(fds[1], &m, sizeof m);
        _exit(written == ssize_t(sizeof m) ? 0 : 1);
    }
    close(fds[1]);
    ChildOutcome<Measure> o;
    if (read(fds[0], &o.measure, sizeof o.measure) != ssize_t(sizeof o.measure))
        o.measure.ok = false;
    close(fds[0]);
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        o.measure.ok = false;
    o.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return o;
}
