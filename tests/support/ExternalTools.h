#pragma once
// Running the third-party tools the tests open our files with (Open3D's
// Python module, meshlabserver under xvfb-run), and running a piece of code
// in a child process under a file-size limit (a full disk, as a writer
// sees it).
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VeskTest {

// Output (stdout and stderr) of a shell command; status as from pclose.
inline std::string runCommand(const std::string& command, int& status)
{
    std::string output;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    status = ::pclose(pipe);
    return output;
}

// A python interpreter that has Open3D, or empty.
inline std::string open3dPython()
{
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        int status = 0;
        runCommand(std::string(python) + " -c 'import open3d'", status);
        if (status == 0)
            return python;
    }
    return {};
}

// True when meshlabserver and xvfb-run are installed.
inline bool haveMeshlab()
{
    int status = 0;
    runCommand("command -v xvfb-run && command -v meshlabserver", status);
    return status == 0;
}

// Runs meshlabserver on one input file, writing `output` (its format by
// extension); the log is returned. `headless` is false when meshlab could
// not start without a display.
inline std::string runMeshlab(const std::string& input, const std::string& output, int& status, bool& headless)
{
    const std::string log =
        runCommand("timeout 120 xvfb-run -a meshlabserver -i '" + input + "' -o '" + output + "'", status);
    headless = log.find("GLEW initialization failed") == std::string::npos &&
               log.find("could not connect to display") == std::string::npos;
    return log;
}

// Runs `body` in a child process whose files may not grow beyond `bytes`
// (writes past the limit fail with EFBIG instead of raising SIGXFSZ).
// Returns the child's exit status (body's result), or -1.
inline int runWithFileSizeLimit(rlim_t bytes, const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace VeskTest
