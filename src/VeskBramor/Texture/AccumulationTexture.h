#pragma once
// The photographs' colours in the atlas: every camera projects its
// undistorted photograph onto the triangles it serves, weighted colours are
// summed per texel and normalised. Optional multiband blending (low
// frequencies from the primary cameras, detail from the reference camera)
// and colour balance (a per-texel correction towards the other cameras'
// colour, averaged inside each connected region).
#include <string>
#include <vector>

#include "MobCuda/MobImage.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace VeskCore {
class ProgressBar;
}

namespace VeskBramor {

class TextureTriangle;

class AccumulationTexture {
public:
    // One column of the gain image: the mean difference between the balance
    // colour and the texture colour over the window's texels of the same
    // component.
    class ATGainMapWorker : public VeskCore::WorkerThread {
    public:
        ATGainMapWorker(const AccumulationTexture* owner, const MobImage<float>* balance,
                        const std::vector<std::uint32_t>* labels, MobImage<float>* gains, int column, int radius);
        void run() override;

    private:
        const AccumulationTexture* mOwner;
        const MobImage<float>* mBalance;
        const std::vector<std::uint32_t>* mLabels;
        MobImage<float>* mGains;
        int mColumn;
        int mRadius;
    };

    AccumulationTexture(const std::vector<TextureTriangle*>& triangles, const std::string* tempPath, int textureSize,
                        bool multiband, int maxCamerasPerTriangle, int maxCompatibleCamerasPerTriangle,
                        bool colorBalance);

    void compute(int cameraCount, VeskCore::ProgressBar* progress);

    // Colours in planes 0-2, the weight sum (coverage) in plane 3.
    MobImage<float>& getTexture() { return mTexture; }
    const std::vector<TextureTriangle*>& getTriangles() const { return mTriangles; }
    // Frees the images and the triangle list.
    void release();

private:
    void balanceColors();

    MobImage<float> mTexture;
    MobImage<float> mBalance;
    std::vector<TextureTriangle*> mTriangles;
    const std::string* mTempPath;
    int mSize;
    bool mMultiband;
    bool mColorBalance;
    int mMaxCamerasPerTriangle;
};

} // namespace VeskBramor
