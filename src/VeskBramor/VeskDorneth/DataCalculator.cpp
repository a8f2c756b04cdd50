#include "VeskBramor/VeskDorneth/DataCalculator.h"

#include <algorithm>
#include <thread>

#include "VeskBramor/VeskDorneth/DornethDataCalculatorWorker.h"
#include "VeskBramor/VeskDorneth/DornethKernels.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace VeskDorneth {

void DataCalculator::calculateOnHost(const MobImage<float>& viewImage, const MobImage<float>& meanImage,
                                     const MobImage<float>& neighbourImage, const ImageRegion& region,
                                     int windowSize, const MobImage<float>& samples, std::int64_t count)
{
    const std::int64_t T = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::thread::hardware_concurrency()));
    const std::int64_t chunk = (count + T + 1) / T;
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (std::int64_t start = 0; start < count; start += chunk) {
        ImageRegion part;
        part.x = static_cast<int>(start);
        part.y = 0;
        part.width = static_cast<int>(chunk);
        part.height = 1;
        pool.add(new DornethDataCalculatorWorker(viewImage, meanImage, neighbourImage, region, windowSize, part,
                                                 count, samples));
    }
    pool.run();
}

void DataCalculator::calculateOnDevice(const MobDeviceImage<float>& viewImage, const MobDeviceImage<float>& meanImage,
                                       const MobDeviceImage<float>& neighbourImage, const ImageRegion& region,
                                       int windowSize, const MobDeviceImage<float>& samples, std::int64_t count)
{
    calculateDataOnDevice(viewImage, meanImage, neighbourImage, region, windowSize, samples, count);
}

} // namespace VeskDorneth
