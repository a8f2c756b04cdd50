#include "Platform/ThreadWaitPolicy.h"

#include <cstdlib>

#include <unistd.h>

namespace Platform {

void ThreadWaitPolicy::restartPassive(char** argv)
{
    if (!argv || !argv[0] || std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT"))
        return;
    if (::setenv("OMP_WAIT_POLICY", "passive", 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Not started again: the runtime keeps the policy it began with.
}

} // namespace Platform
