#include "VeskIO/ModelReader.h"

#include "VeskIO/MeshReader.h"
#include "VeskIO/ModelReply.h"
#include "VeskIO/internal/AssimpModel.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

namespace VeskIO {

namespace {

bool parseCount(const char* text, unsigned long long& value)
{
    if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 19)
        return false;
    value = std::strtoull(text, nullptr, 10);
    return true;
}

// The address space in use now, from /proc/self/statm (pages).
unsigned long long addressSpaceInUse()
{
    unsigned long long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
}

// The limits before the file is opened. The address space is limited above
// what is mapped already, so that a sanitizer's reserved shadow does not
// count against the model.
bool limitSelf(unsigned long long memory, unsigned long long seconds)
{
    const rlimit noCore{0, 0};
    const rlimit cpu{seconds, seconds + 5};
    const rlim_t space = addressSpaceInUse() + memory;
    const rlimit address{space, space};
    return ::setrlimit(RLIMIT_CORE, &noCore) == 0 && ::setrlimit(RLIMIT_CPU, &cpu) == 0 &&
           ::setrlimit(RLIMIT_AS, &address) == 0;
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int ModelReader::run(int argc, char** argv)
{
    unsigned long long memory = 0, seconds = 0;
    if (argc != 4 || !parseCount(argv[1], memory) || !parseCount(argv[2], seconds) || seconds == 0) {
        std::fprintf(stderr, "usage: %s MEMORY_BYTES SECONDS FILE\n", argv[0]);
        return 2;
    }
    // The reply keeps the descriptor it was handed; anything the library
    // prints goes to the standard error.
    const int reply = ::dup(STDOUT_FILENO);
    if (reply < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0 || !limitSelf(memory, seconds)) {
        std::perror("vesk-model-reader");
        return 2;
    }
    const ModelReply::Sink sink = [reply](const void* data, std::size_t size) {
        return writeAll(reply, data, size);
    };
    const std::string outOfMemory =
        "the model needs more than the model reader's " + std::to_string((memory + (1u << 20) - 1) >> 20) + " MB of memory";
    bool written = false;
    try {
        MeshReader mesh;
        unsigned fields = 0;
        std::string problem;
        if (internal::AssimpModel::read(argv[3], mesh, fields, problem))
            written = ModelReply::writeMesh(mesh, fields, sink);
        else
            written = ModelReply::writeRefusal(
                problem == "std::bad_alloc" ? outOfMemory : problem.empty() ? "the file could not be read" : problem,
                sink);
    } catch (const std::bad_alloc&) {
        written = ModelReply::writeRefusal(outOfMemory, sink);
    } catch (const std::exception& e) {
        written = ModelReply::writeRefusal(std::string("the model reader failed: ") + e.what(), sink);
    }
    // No teardown: whatever the library left behind goes with the process.
    std::_Exit(written && ::close(reply) == 0 ? 0 : 3);
}

} // namespace VeskIO
