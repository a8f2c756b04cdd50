/*
 * Keeps one process-wide factory pointer in an atomic, so installing a factory and creating
 * sources may happen on different threads.
 */
#include "Platform/FaroScanSource.h"

#include <atomic>

namespace Platform {

namespace {
std::atomic<FaroScanSourceFactory> gFaroFactory{nullptr};
}

std::unique_ptr<FaroScanSource> createFaroScanSource()
{
    const FaroScanSourceFactory factory = gFaroFactory.load();
    return factory ? factory() : nullptr;
}

void setFaroScanSourceFactory(FaroScanSourceFactory factory) { gFaroFactory.store(factory); }

} // namespace Platform
