#pragma once
// Texturing of a dense mesh from its oriented photographs: compatible
// cameras per triangle, one reference camera per triangle after smoothing,
// patches per camera packed into one square atlas, accumulated photograph
// colours (optionally multiband and colour balanced), gap filling; the
// result is a list of output vertices, output triangles and one RGB page.
//
// Runs on the caller's thread and never throws: a failure inside a step is
// logged and stops the run like the caller's abort flag does (the caller's
// flag, which other threads write, is only read); the caller then keeps
// nothing. The pause flag is polled every second between steps.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "VeskBramor/Texture/TextureMeshInput.h"
#include "VeskBramor/Texture/TexturePage.h"
#include "VeskCore/RunSummary.h"

namespace DozuViD {
class Camera;
}
namespace VeskCore {
class ProgressBar;
class Settings;
}

namespace VeskBramor {

class AccumulationTexture;
class TextureTriangle;
class TextureVertex;

class TextureGenerator {
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    // Reads and clamps the Texture settings (settings must not be null).
    // textureCoords: 2 x N (one column per mesh vertex) or empty.
    TextureGenerator(const VeskCore::Settings* settings, const CameraList& cameras, const TextureMeshInput& mesh,
                     const Eigen::MatrixXd& textureCoords, const std::atomic<bool>* abortFlag,
                     const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress);
    virtual ~TextureGenerator();
    TextureGenerator(const TextureGenerator&) = delete;
    TextureGenerator& operator=(const TextureGenerator&) = delete;

    void run();
    // The run was stopped by the caller's abort flag or by a failure: the
    // results are empty.
    bool isAborted() const { return aborted(); }
    bool hasFailed() const { return mFailed.load(); }
    // The last run ("Texture"): its termination, the line for the user and
    // the visibility, unwrapping, accumulation, filling and output stages.
    const VeskCore::RunSummary& summary() const { return mSummary; }
    std::vector<TexturePage> getPages() const { return mPages; }
    TexturedVertexList getVertices() const { return mOutputVertices; }

    // The clamped settings, as the run uses them.
    int getTextureSize() const { return mTextureSize; }
    double getImageResolution() const { return mImageResolution; }
    int getMaxCamerasPerTriangle() const { return mMaxCamerasPerTriangle; }
    int getMaxCompatibleCamerasPerTriangle() const { return mMaxCompatibleCamerasPerTriangle; }
    bool getMultiband() const { return mMultiband; }
    bool getColorBalance() const { return mColorBalance; }
    float getUnwrappingFactor() const { return mUnwrappingFactor; }
    bool hasTextureCoords() const { return mHasTextureCoords; }
    std::size_t getCameraCount() const { return mCameras.size(); }

    // The steps of run, on its working lists.
    void initialize(std::vector<TextureTriangle*>& triangles, std::vector<TextureVertex*>& vertices);
    void computeCoordinates(std::vector<TextureTriangle*>& triangles, std::vector<TextureVertex*>& vertices);
    void fillTexture(AccumulationTexture& accumulation, std::vector<TextureVertex*>& vertices,
                     const std::vector<TextureTriangle*>& triangles, bool fillGaps);

    // The side of the smallest square page (to within 50 pixels, first
    // 256, doubling, then bisecting) that holds every (w, h) of sizes on one
    // page, and that page's layout; 0 without sizes.
    static int findLayoutSide(const std::vector<int>& sizes, std::vector<std::vector<int>>& pages);

private:
    bool aborted() const { return mFailed.load() || (mAbort && mAbort->load()); }
    void setAborted() { mFailed.store(true); }
    void waitWhilePaused() const;
    static void cleanup(std::vector<TextureTriangle*>& triangles, std::vector<TextureVertex*>& vertices);
    void log(const char* text) const;

    struct CameraLess {
        bool operator()(DozuViD::Camera* a, DozuViD::Camera* b) const { return a < b; }
    };

    CameraList mCameras;
    CameraList mMeshCameras;
    const Eigen::Matrix3Xd* mMeshVertices;
    const std::uint32_t* mMeshTriangles;
    std::size_t mMeshTriangleIndexCount;
    const std::vector<std::int32_t>* mMeshVisibilityIndex;
    const std::vector<std::vector<std::uint16_t>>* mMeshVisibility;
    std::vector<TexturePage> mPages;
    TexturedVertexList mOutputVertices;
    VeskCore::ProgressBar* mProgress;
    bool mHasTextureCoords = false;
    int mTextureSize = 0;
    double mImageResolution = 1.0;
    int mMaxCamerasPerTriangle = 1;
    int mMaxCompatibleCamerasPerTriangle = 1;
    bool mMultiband = false;
    bool mColorBalance = false;
    float mUnwrappingFactor = 1.0f;
    Eigen::MatrixXd mTextureCoords;
    std::string mTempPath;
    std::map<DozuViD::Camera*, std::vector<TextureTriangle*>, CameraLess> mCameraTriangles;
    const std::atomic<bool>* mAbort;
    const std::atomic<bool>* mPause;
    std::atomic<bool> mFailed{false};
    VeskCore::RunSummary mSummary;
};

} // namespace VeskBramor
