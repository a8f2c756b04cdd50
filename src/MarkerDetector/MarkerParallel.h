#pragma once
// Runs fn(0) ... fn(count - 1) on the worker pool and waits for all of them.
#include <functional>

namespace MarkerParallel {
void run(int count, const std::function<void(int)>& fn);
}
