#pragma once
// Fuses tracks of the project's first sparse cloud that a merge matched:
// each kept point takes over the observations and keypoints of its
// absorbed partner in the cameras it is not seen in yet, and the partner
// leaves the cloud and its cameras' lists. Undo puts every observation, list
// position and keypoint back; the absorbed points are held by the command
// while fused. Nothing is remembered by pointer beyond points and cameras:
// a save may release the keypoints in between.
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Workspace/DocumentCommand.h"

namespace DozuViD {
class Camera;
class Point;
class PointCloud;
} // namespace DozuViD

class FuseTracksCommand : public DocumentCommand {
public:
    // (kept point, absorbed point); both in the first sparse cloud when the
    // command runs, every absorbed point once.
    using Fusion = std::pair<DozuViD::Point*, DozuViD::Point*>;

    explicit FuseTracksCommand(std::vector<Fusion> fusions);
    ~FuseTracksCommand() override;

    void redo() override;
    void undo() override;

private:
    struct Done {
        std::vector<DozuViD::Camera*> added;                        // now seeing the kept point
        // The absorbed point's entries: camera, position in its list, image point.
        struct Entry {
            DozuViD::Camera* camera;
            std::size_t position;
            Eigen::Vector2d uv;
        };
        std::vector<Entry> left;
        std::size_t index = 0;                                      // the absorbed point's place in the cloud
    };
    void fuse(const Fusion& fusion, Done& done) const;
    void separate(const Fusion& fusion, const Done& done) const;

    std::vector<Fusion> mFusions;
    std::vector<Done> mDone;
    bool mFused = false;
};
