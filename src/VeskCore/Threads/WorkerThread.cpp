/*
 * Holds the virtual destructor, through which the pool deletes derived workers.
 */
#include "VeskCore/Threads/WorkerThread.h"

namespace VeskCore {

WorkerThread::~WorkerThread() = default;

} // namespace VeskCore
