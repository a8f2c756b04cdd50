/*
 * Wraps raw camera pointers in the handles Miravel takes, and supplies a factory that builds a new
 * engine on each call.
 */
#include "DozuViD/MiravelMergeEngine.h"

#include <memory>

namespace DozuViD {

namespace {

Miravel::CameraList handles(const std::vector<Camera*>& cameras)
{
    Miravel::CameraList list;
    list.reserve(cameras.size());
    // Order and duplicates are kept, entry for entry.
    for (Camera* c : cameras)
        list.emplace_back(c);
    return list;
}

} // namespace

MiravelMergeEngine::MiravelMergeEngine(const std::vector<Camera*>& cameras, const VeskCore::Settings* settings,
                                       VeskCore::ProgressBar* progress)
    : mEngine(handles(cameras), settings, progress)
{
}

ClusterMerger::EngineFactory MiravelMergeEngine::factory()
{
    // The lambda captures nothing, so it can be stored and called at any time; the caller owns the
    // engine returned.
    return [](const std::vector<Camera*>& cameras, const VeskCore::Settings* settings,
              VeskCore::ProgressBar* progress) -> std::unique_ptr<ClusterMerger::Engine> {
        return std::make_unique<MiravelMergeEngine>(cameras, settings, progress);
    };
}

} // namespace DozuViD
