#include "VeskCore/Threads/PassiveWaitPolicy.h"

#include <cstdlib>

#include <unistd.h>

namespace VeskCore {

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

void startWithPassiveWaitPolicy(char** argv)
{
    if (!argv || !argv[0] || isSet("OMP_WAIT_POLICY") || isSet("GOMP_SPINCOUNT"))
        return;
    if (::setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0)
        return;
    // The running executable itself, whatever argv[0] says; no shell.
    ::execv("/proc/self/exe", argv);
    // It could not start again: it runs on with the runtime's default, and
    // its environment is as it was.
    ::unsetenv("OMP_WAIT_POLICY");
}

} // namespace VeskCore
