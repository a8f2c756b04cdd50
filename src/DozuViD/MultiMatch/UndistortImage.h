#pragma once
// One camera's photograph as the detectors use it: a float grey image in
// [0, 1] and a three-plane 8-bit colour image at a working size, resampled
// through a look-up table that removes the lens distortion. Results are kept
// in cache files in a folder: "<stem>.rawg" (grey), "<stem>.rawrgb" (colour)
// and a ".lut" table shared by the cameras of one lens and size; with no
// folder (an empty one) nothing is kept on disk and the names are empty.
//
// Modes 0 to 12 choose what is built (see the table in the source). A cache
// name covers everything the pixels depend on: the camera name reduced to a
// safe file-name component, the working size, the full K, the five
// distortion coefficients, whether the output is undistorted, and the
// photograph's size and modification time.
#include <cstdint>
#include <string>
#include <vector>

#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

template <class T>
class MobImage;

namespace DozuViD {

class Camera;

class UndistortImage : public VeskCore::Object {
public:
    static const VeskCore::ClassId sClassId;
    const VeskCore::ClassId* getClassId() const override { return &sClassId; }

    UndistortImage(const VeskCore::Pointer0<Camera>& camera, const std::string& folder, unsigned int width,
                   unsigned int height, int mode, bool fillMasked, int interpolation);
    UndistortImage(const VeskCore::Pointer0<Camera>& camera, const std::string& folder, unsigned int maxResolution,
                   int mode, bool fillMasked, int interpolation);
    ~UndistortImage() override;

    unsigned int getWidth() const { return mWidth; }
    unsigned int getHeight() const { return mHeight; }
    const float* getGrayData() const { return mGray.empty() ? nullptr : mGray.data(); }
    const unsigned char* getRgbData() const { return mRgb.empty() ? nullptr : mRgb.data(); }
    // Photograph pixels per output pixel.
    float getScale() const { return mScale; }
    bool isUndistortionSkipped() const { return mSkipUndistortion; }
    // The table of modes 9 to 11: (x, y) in the resized photograph per pixel.
    const double* getLut() const { return mLut.empty() ? nullptr : mLut.data(); }

    const std::string& getGrayCachePath() const { return mGrayCachePath; }
    const std::string& getRgbCachePath() const { return mRgbCachePath; }
    const std::string& getLutCachePath() const { return mLutCachePath; }

    // Format from the extension; an empty path writes folder + camera name +
    // "_RGB.png" or "_Gray.png". False when nothing was written.
    bool saveRgb(const std::string& path = std::string()) const;
    bool saveGray(const std::string& path = std::string()) const;

    // Output size under a limit on the longer side (0: no limit).
    static void fitToMaxResolution(unsigned int maxResolution, unsigned int& width, unsigned int& height,
                                   float& scale);
    // A camera name as one file-name component.
    static std::string safeFileName(const std::string& name);

    // Bilinear remapping of one plane through the table (row jobs).
    template <class T>
    static void undistortPlane(const T* source, unsigned int width, unsigned int height, T* destination,
                               const double* lut);
    // Fills masked (0) pixels of a three-plane colour image from the
    // usable pixels beside them, rows first, then columns.
    static void fillMaskedPixels(unsigned char* rgb, unsigned int width, unsigned int height,
                                 const std::vector<bool>& usable);

private:
    // CImg's moving average: the interpolation the callers ask for to scale
    // down, resampled on the cameras' pixel grid.
    static constexpr int kAveraged = 2;

    void construct(int mode);
    template <class T>
    MobImage<T> resized(const MobImage<T>& photo) const;
    void buildLut();
    void buildGray();
    void buildRgb();
    bool loadCache(const std::string& path, std::vector<unsigned char>& bytes, std::size_t payload,
                   const char* corrupted, const char* truncated) const;
    void writeCache(const std::string& path, const void* data, std::size_t payload) const;

    VeskCore::Pointer0<Camera> mCamera;
    std::string mGrayCachePath;
    std::string mRgbCachePath;
    std::string mLutCachePath;
    std::string mFolder;
    unsigned int mWidth = 0;
    unsigned int mHeight = 0;
    std::vector<double> mLut;
    std::vector<float> mGray;
    std::vector<unsigned char> mRgb;
    float mScale = 1.0f;
    bool mSkipUndistortion = true;
    bool mUseCache = false;
    bool mFillMasked = false;
    int mInterpolation = 2;
};

} // namespace DozuViD
