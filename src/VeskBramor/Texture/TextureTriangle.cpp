/*
 * Ranks the cameras that can texture one mesh triangle and keeps its corners' UVs in line with the
 * chosen one. computeCompatibleCameras builds the scored list first; the other methods then move
 * an entry to the front or replace the list, and the front entry is what projectUV projects
 * through. UVs live in the vertex records, so a change reaches any other triangle that shares
 * them. isValid depends on the front score, so the way the list is filled decides which triangles
 * count as good.
 */
#include "VeskBramor/Texture/TextureTriangle.h"

#include "VeskBramor/Texture/TextureVertex.h"
#include "DozuViD/Camera.h"
#include "VeskCore/Assert.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace VeskBramor {

namespace {

// Compared with squared edge lengths, so an edge must be longer than about 1.5e-8 model units.
const double kTinySquared = 2.220446049250313e-16;

} // namespace

TextureTriangle::TextureTriangle(TextureVertex* v0, TextureVertex* v1, TextureVertex* v2, int id)
    : mVertices{v0, v1, v2}, mId(id)
{
    for (TextureVertex* v : mVertices)
        v->setTriangle(this);
}

double* TextureTriangle::getUV(int i) { return mVertices[i]->getUV(); }

// cameraIds runs parallel to cameras. Scores go into whatever list is already there, and a
// triangle without area adds nothing to it, so a new one stays without a camera and fails isValid.
void TextureTriangle::computeCompatibleCameras(const std::vector<DozuViD::Camera*>& cameras,
                                               const std::vector<std::int16_t>& cameraIds,
                                               const std::vector<std::int32_t>& visibilityIndex,
                                               const std::vector<std::vector<std::uint16_t>>& visibilityLists,
                                               bool wideMargin, int maxCameras)
{
    const Eigen::Vector3d p[3] = {mVertices[0]->position(), mVertices[1]->position(), mVertices[2]->position()};
    const Eigen::Vector3d cross = (p[1] - p[0]).cross(p[2] - p[0]);
    const double crossNorm = cross.norm();
    // A triangle of zero area has no facing direction.
    if (!(crossNorm > 0.0))
        return;
    const Eigen::Vector3d n = cross / crossNorm;
    const Eigen::Vector3d c = (p[0] + p[1] + p[2]) / 3.0;
    const double margin = wideMargin ? 5.0 : 1.0;

    const std::vector<std::uint16_t>* lists[3];
    static const std::vector<std::uint16_t> kNone;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t index = mVertices[i]->getIndex();
        // A vertex without a group, or with a group number out of range, counts as seen by no
        // camera.
        const std::int32_t at = index < visibilityIndex.size() ? visibilityIndex[index] : -1;
        lists[i] = at >= 0 && static_cast<std::size_t>(at) < visibilityLists.size() ? &visibilityLists[at] : &kNone;
    }

    DozuViD::Camera* fallback = nullptr;
    float fallbackScore = 0.0f;
    for (std::size_t k = 0; k < cameras.size(); ++k) {
        DozuViD::Camera* camera = cameras[k];
        // A position of -1 becomes 65535 here. Positions above 32767, stored as negative values,
        // come back unchanged: 40000 is held as -25536 and read as 40000.
        const std::uint16_t id = static_cast<std::uint16_t>(cameraIds[k]);
        int visible = 0;
        for (int i = 0; i < 3; ++i)
            if (std::find(lists[i]->begin(), lists[i]->end(), id) != lists[i]->end())
                ++visible;
        if (visible == 0)
            continue;
        bool inside = true;
        const double w = camera->getWidth(), h = camera->getHeight();
        for (int i = 0; i < 3 && inside; ++i) {
            Eigen::Vector2d x;
            if (!camera->projectPoint(p[i], x, false))
                inside = false;
            else if (x.x() < margin || x.x() > w - margin || x.y() < margin || x.y() > h - margin)
                inside = false;
        }
        if (!inside)
            continue;
        const Eigen::VectorXd& centre = camera->getCenter();
        const Eigen::Vector3d d = Eigen::Vector3d(centre(0), centre(1), centre(2)) - c;
        const double dist = d.norm();
        // The corner winding decides which side faces the camera. A camera exactly at the centroid
        // gives NaN, which the negated test below rejects.
        const double cosine = n.dot(d / dist);
        if (!(cosine > 0.0))
            continue;
        // With cosine 0.8 and distance 4 the score is 0.2 if all three corners are seen, and 0.2 /
        // 3 = 0.067 if just one is.
        const float score = static_cast<float>(cosine / std::max(dist, 1e-8) / (4 - visible));
        // Views more than about 87 degrees off the normal are held back; the best of them is used
        // when no better view exists.
        if (cosine > 0.05)
            mCameras.emplace_back(camera, score);
        else if (score > fallbackScore) {
            fallback = camera;
            fallbackScore = score;
        }
    }
    if (mCameras.empty() && fallback)
        mCameras.emplace_back(fallback, fallbackScore);
    // List sorting is stable, so equal scores keep the order of the cameras argument.
    mCameras.sort([](const CameraScore& a, const CameraScore& b) { return a.second > b.second; });
    if (maxCameras <= 0)
        mCameras.clear();
    else if (mCameras.size() > static_cast<std::size_t>(maxCameras))
        mCameras.resize(static_cast<std::size_t>(maxCameras));
}

void TextureTriangle::projectUV()
{
    DozuViD::Camera* camera = getReferenceCamera();
    if (!camera)
        return;
    const Eigen::MatrixXd& P = camera->getProjectionMatrix();
    for (TextureVertex* v : mVertices) {
        const Eigen::Vector4d X(v->getPosition()[0], v->getPosition()[1], v->getPosition()[2], 1.0);
        // The pinhole pixel, whether or not the point is inside the image.
        const double w = P.row(2).dot(X);
        v->setUV(P.row(0).dot(X) / w, P.row(1).dot(X) / w);
    }
}

void TextureTriangle::setReferenceCamera(DozuViD::Camera* camera, bool updateUV)
{
    auto it = std::find_if(mCameras.begin(), mCameras.end(), [camera](const CameraScore& e) { return e.first == camera; });
    if (it == mCameras.end()) {
        VESK_FAIL("Invalid reference camera");
        return;
    }
    // Moves the entry with its own score and leaves the rest in place, so beyond the front the
    // list may no longer be sorted.
    mCameras.splice(mCameras.begin(), mCameras, it);
    if (updateUV)
        projectUV();
}

// The vertex must have an owning triangle with a reference camera, since a null camera would be
// entered as it is. The score of 0 keeps isValid false although a camera is now set.
DozuViD::Camera* TextureTriangle::adoptReferenceCamera(const TextureVertex* vertex, bool updateUV)
{
    DozuViD::Camera* camera = vertex->getTriangle()->getReferenceCamera();
    mCameras.clear();
    mCameras.emplace_back(camera, 0.0f);
    if (updateUV)
        projectUV();
    return camera;
}

DozuViD::Camera* TextureTriangle::chooseReferenceCamera(const std::vector<DozuViD::Camera*>& candidates, bool updateUV,
                                                        float factor)
{
    if (mCameras.empty()) {
        VESK_FAIL("Empty compatible cameras list");
        return nullptr;
    }
    const float best = mCameras.front().second;
    for (DozuViD::Camera* camera : candidates) {
        auto it = std::find_if(mCameras.begin(), mCameras.end(),
                               [camera](const CameraScore& e) { return e.first == camera; });
        // The first candidate that passes wins, not the best one. With a best score of 0.2 and a
        // factor of 0.5, a score of 0.12 passes because 0.12 / 0.5 = 0.24.
        if (it != mCameras.end() && it->second / factor > best) {
            mCameras.splice(mCameras.begin(), mCameras, it);
            break;
        }
    }
    if (updateUV)
        projectUV();
    return getReferenceCamera();
}

// Leaves the owner of the new vertex unchanged; a caller that needs the link must call setTriangle
// itself.
bool TextureTriangle::replaceVertex(TextureVertex* vertex)
{
    for (TextureVertex*& v : mVertices)
        if (v->getIndex() == vertex->getIndex()) {
            v = vertex;
            return true;
        }
    return false;
}

// Needs a positive front score and three edges of real length; the negated comparisons also turn
// NaN into not valid.
bool TextureTriangle::isValid() const
{
    if (mCameras.empty() || !(mCameras.front().second > 0.0f))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!((mVertices[i]->position() - mVertices[(i + 1) % 3]->position()).squaredNorm() > kTinySquared))
            return false;
    return true;
}

} // namespace VeskBramor
