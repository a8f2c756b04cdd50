#pragma once
// The engine ClusterMerger::mergeCameras runs on three or more new
// photographs: a Miravel on those cameras, with the merger's settings and
// progress. The merger installs it by default.
#include <vector>

#include "DozuViD/ClusterMerger.h"
#include "DozuViD/Miravel.h"

namespace DozuViD {

class MiravelMergeEngine : public ClusterMerger::Engine {
public:
    MiravelMergeEngine(const std::vector<Camera*>& cameras, const VeskCore::Settings* settings,
                       VeskCore::ProgressBar* progress);

    bool runPipeline() override { return mEngine.runPipeline(); }
    std::vector<Camera*> getOrientedCameras() override { return mEngine.getOrientedCameras(); }
    ClusterMerger::CloudHandle getPointCloud() override { return mEngine.getPointCloud(); }

    static ClusterMerger::EngineFactory factory();

private:
    Miravel mEngine;
};

} // namespace DozuViD
