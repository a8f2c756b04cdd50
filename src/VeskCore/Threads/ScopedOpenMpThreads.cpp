/*
 * Reads the old count before changing it, so nested scopes unwind correctly; a count below 1
 * becomes 1.
 */
#include "VeskCore/Threads/ScopedOpenMpThreads.h"

#include <algorithm>

#include <omp.h>

namespace VeskCore {
namespace Threads {

ScopedOpenMpThreads::ScopedOpenMpThreads(int count) : mPrevious(omp_get_max_threads())
{
    omp_set_num_threads(std::max(1, count));
}

ScopedOpenMpThreads::~ScopedOpenMpThreads() { omp_set_num_threads(mPrevious); }

} // namespace Threads
} // namespace VeskCore
