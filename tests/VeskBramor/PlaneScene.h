#pragma once
// Three cameras above the plane z = 0 of the box [-1, 1]^2 x [-0.25, 0.25],
// their depth-data files of the plane at `scale` (full images of 320 x 240)
// in a folder, and a sparse cloud of 5 x 5 points at the height
// `sparseHeight`, each seen by the three cameras.
#include <string>

#include "CloudTestSupport.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/DepthDataFile.h"

namespace StereoTest {

struct PlaneScene {
    BramorEngine::CameraList cameras;
    VeskCore::Pointer0<DozuViD::PointCloud> cloud;

    PlaneScene(const std::string& folder, float scale, double sparseHeight)
    {
        for (int i = 0; i < 3; ++i)
            cameras.push_back(CloudTest::lookAt(Eigen::Vector3d(0.4 * i - 0.4, 0.1 * i, 2.5), Eigen::Vector3d::Zero(),
                                                400, 320, 240));
        cloud = new DozuViD::PointCloud;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                DozuViD::Point* p = new DozuViD::Point;
                const Eigen::Vector3d X(-0.4 + 0.2 * i, -0.4 + 0.2 * j, sparseHeight);
                p->getPosition() = X;
                for (auto& c : cameras) {
                    Eigen::Vector2d pixel;
                    c->projectPoint(X, pixel, false);
                    p->addCamera(c.get());
                    c->addPoint(p, pixel);
                }
                cloud->addPoint(p);
            }
        cloud->getBoundingBox().setCorners(Eigen::Vector3d(-1, -1, -0.25), Eigen::Vector3d(1, 1, 0.25));
        for (std::size_t i = 0; i < cameras.size(); ++i)
            writeDepth(folder, i, scale);
    }

    void writeDepth(const std::string& folder, std::size_t i, float scale) const
    {
        const DozuViD::Camera& c = *cameras[i];
        const int w = static_cast<int>(320 / scale), h = static_cast<int>(240 / scale);
        VeskBramor::DepthData d;
        d.imageScale = scale;
        d.scores = Eigen::MatrixXf::Constant(h, w, 0.8f);
        d.depths.resize(h, w);
        const Eigen::Matrix3d Minv = c.getProjectionMatrix().leftCols(3).inverse();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Eigen::Vector3d ray = Minv * Eigen::Vector3d(scale * x, scale * y, 1.0);
                d.depths(y, x) = static_cast<float>(-c.getCenter().z() / ray.z());
            }
        EXPECT_TRUE(VeskBramor::writeDepthData(VeskBramor::depthDataFileName(folder, i, c), d));
    }
};

} // namespace StereoTest
