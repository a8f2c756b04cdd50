#include "photoconsistency/MobImageZNCCBuilder.h"

#include "photoconsistency/MobCudaPhotoconsistency.h"
#include "photoconsistency/MobImageMathUtils.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"
#include "VeskCore/Assert.h"

using namespace PhotoconsistencyInternal;

template <class T>
void MobImageZNCCBuilderWorker<T>::run()
{
    const unsigned int w = mX.mWidth;
    const std::size_t base = static_cast<std::size_t>(w) * mRow;
    for (unsigned int x = 0; x < w; ++x) {
        const std::size_t i = base + x;
        float rho, gradient, cost;
        if (ZNCCRules::pixel(mX.mPointers[0][i], mX.mPointers[1][i], mX.mPointers[2][i], mY.mPointers[0][i],
                             mY.mPointers[1][i], mY.mPointers[2][i], mOutput.mPointers[0][i], mOutput.mUndefined[0],
                             mMinimumVariance, mMaximumCost, rho, gradient, cost)) {
            mOutput.mPointers[1][i] = rho;
            mOutput.mPointers[2][i] = gradient;
            mOutput.mPointers[3][i] = cost;
        } else {
            mOutput.mPointers[1][i] = mOutput.mUndefined[1];
            mOutput.mPointers[2][i] = mOutput.mUndefined[2];
            mOutput.mPointers[3][i] = mOutput.mUndefined[3];
        }
    }
}

template class MobImageZNCCBuilderWorker<float>;

MobImage<float> MobImageZNCCBuilder::build(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX,
                                           MobImage<float> y, MobImage<float> meanY, MobImage<float> varianceY,
                                           MobImage<float> meanXY, float minimumVariance, float maximumCost)
{
    const MobImage<float>* all[7] = {&x, &meanX, &varianceX, &y, &meanY, &varianceY, &meanXY};
    for (const MobImage<float>* i : all)
        VESK_ASSERT(i->mWidth == x.mWidth && i->mHeight == x.mHeight && i->mDepth == 1 && i->mChannels == 1,
                    "input images should have the same size and only one channel!");
    const unsigned int w = x.mWidth, h = x.mHeight;
    if (w == 0 || h == 0)
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output = pooledHost<float>(w, h, 3, 1, 1e20f);
    MobImageContainer<float> cx = pooledHostContainer<float>(w, h, 3);
    MobImageContainer<float> cy = pooledHostContainer<float>(w, h, 3);
    MobImageContainer<float> co = pooledHostContainer<float>(w, h, 4);
    // Images of another size are refused here ("invalid image container").
    cx.set(x, meanX, varianceX);
    cy.set(y, meanY, varianceY);
    co.set(meanXY, output.slice(0), output.slice(1), output.slice(2));
    MobImageJobs::perRow(h, [&](unsigned int row) {
        return new MobImageZNCCBuilderWorker<float>(cx, cy, co, minimumVariance, maximumCost, row);
    });
    return output;
}

float MobImageZNCCBuilder::totalCost(MobImage<float> image)
{
    if (image.mDepth != 3)
        return 0.0f;
    const float s = MobImageMathUtils::sum(image.slice(2));
    return s == image.mUndefinedValue ? 0.0f : s;
}

MobDeviceImage<float> MobImageZNCCBuilder::build(MobDeviceImage<float> x, MobDeviceImage<float> meanX,
                                                 MobDeviceImage<float> varianceX, MobDeviceImage<float> y,
                                                 MobDeviceImage<float> meanY, MobDeviceImage<float> varianceY,
                                                 MobDeviceImage<float> meanXY, float minimumVariance,
                                                 float maximumCost)
{
    const MobDeviceImage<float>* all[7] = {&x, &meanX, &varianceX, &y, &meanY, &varianceY, &meanXY};
    for (const MobDeviceImage<float>* i : all)
        VESK_ASSERT(i->mWidth == x.mWidth && i->mHeight == x.mHeight && i->mSlices == 1 && i->mChannels == 1,
                    "input images should have the same size and only one channel!");
    return MobCuda::buildZNCC(x, meanX, varianceX, y, meanY, varianceY, meanXY, minimumVariance, maximumCost);
}
