#pragma once
// Device operations of the photoconsistency computation: local statistics,
// ZNCC, plain convolution and the per-vertex photometric gradient. Results
// and temporaries come from the image pool.
#include "MobCuda/MobDeviceImage.h"

namespace MobCuda {

MobDeviceImage<float> calculateMeanVarianceEx(MobDeviceImage<float> image, unsigned int window, bool withVariance);
MobDeviceImage<float> buildZNCC(MobDeviceImage<float> x, MobDeviceImage<float> meanX, MobDeviceImage<float> varianceX,
                                MobDeviceImage<float> y, MobDeviceImage<float> meanY, MobDeviceImage<float> varianceY,
                                MobDeviceImage<float> meanXY, float minimumVariance, float maximumCost);
MobDeviceImage<float> convolveEx(MobDeviceImage<float> image, MobDeviceImage<float> coefficients);
// Adds, per vertex row of the gradient image, the contributions of the
// face-map pixels of one camera pair (columns 0..2) and 1 to column 3.
void computePhotometricGradient(MobDeviceImage<int> triangles, MobDeviceImage<int> faceMap,
                                MobDeviceImage<float> normalMap, MobDeviceImage<float> warpData,
                                MobDeviceImage<float> similarity, MobDeviceImage<double> gradient);

} // namespace MobCuda
