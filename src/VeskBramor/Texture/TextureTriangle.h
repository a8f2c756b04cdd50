#pragma once
// One mesh triangle of the texture generator: three corner records (not
// owned) and the cameras that can texture it with their scores, best first;
// the front entry is the reference camera the triangle's texels come from.
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

namespace DozuViD {
class Camera;
}

namespace VeskBramor {

class TextureVertex;

class TextureTriangle {
public:
    using CameraScore = std::pair<DozuViD::Camera*, float>;
    using CameraList = std::list<CameraScore>;

    // Makes the triangle the owner of the three vertices.
    TextureTriangle(TextureVertex* v0, TextureVertex* v1, TextureVertex* v2, int id);

    // Appends the cameras that see the triangle (visibility of any corner,
    // every corner projected inside the image less the margin, facing it),
    // scored by facing cosine over distance and by the corners seen; the
    // best maxCameras are kept, best first.
    void computeCompatibleCameras(const std::vector<DozuViD::Camera*>& cameras,
                                  const std::vector<std::int16_t>& cameraIds,
                                  const std::vector<std::int32_t>& visibilityIndex,
                                  const std::vector<std::vector<std::uint16_t>>& visibilityLists, bool wideMargin,
                                  int maxCameras);
    void setReferenceCamera(DozuViD::Camera* camera, bool updateUV);
    DozuViD::Camera* adoptReferenceCamera(const TextureVertex* vertex, bool updateUV);
    DozuViD::Camera* chooseReferenceCamera(const std::vector<DozuViD::Camera*>& candidates, bool updateUV,
                                           float factor);

    DozuViD::Camera* getReferenceCamera() const { return mCameras.empty() ? nullptr : mCameras.front().first; }
    float getReferenceScore() const { return mCameras.empty() ? 0.0f : mCameras.front().second; }
    CameraList& getCompatibleCameras() { return mCameras; }
    const CameraList& getCompatibleCameras() const { return mCameras; }
    TextureVertex* getVertex(int i) const { return mVertices[i]; }
    double* getUV(int i);
    int getId() const { return mId; }
    // Replaces the first corner with the vertex's index by the vertex.
    bool replaceVertex(TextureVertex* vertex);
    bool isValid() const;

private:
    void projectUV();

    TextureVertex* mVertices[3];
    CameraList mCameras;
    int mId;
};

} // namespace VeskBramor
