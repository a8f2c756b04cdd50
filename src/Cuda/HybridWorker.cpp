#include "Cuda/HybridWorker.h"

namespace Cuda {

HybridWorker::HybridWorker()
{
    mStages.push_back(Stage{std::string(), [this] { return run(); }});
}

HybridWorker::~HybridWorker() = default;

unsigned HybridWorker::run()
{
    return 0;
}

std::string HybridWorker::stageName(unsigned index) const
{
    return index < mStages.size() ? mStages[index].name : std::string();
}

HybridWorker::StageFunction HybridWorker::stageFunction(unsigned index) const
{
    return index < mStages.size() ? mStages[index].function : StageFunction();
}

} // namespace Cuda
