#include "OrientedSamples.h"

#include "poisson-reconstruction/ScreenedPoissonDriver.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace Poisson;
using namespace PoissonTest;

TEST(ScreenedPoissonDriver, SphereSmoke)
{
    const Samples s = sphere(20000, 1.0, Eigen::Vector3d(0.1, -0.2, 0.3), 7);
    PoissonContext ctx;
    ctx.positions = &s.positions;
    ctx.normals = &s.normals;
    Eigen::MatrixXd v;
    Eigen::VectorXi t;
    PoissonRunSummary summary;
    ASSERT_TRUE(runScreenedPoisson(ctx, v, t, nullptr, nullptr, nullptr, &summary)) << summary.message;
    double rms = 0;
    for (int i = 0; i < v.cols(); ++i) {
        const double e = (v.col(i) - Eigen::Vector3d(0.1, -0.2, 0.3)).norm() - 1.0;
        rms += e * e;
    }
    rms = std::sqrt(rms / v.cols());
    std::printf("V %d T %d rms %g iso %g nodes %d time %g\n", int(v.cols()), int(t.size() / 3), rms, summary.isoValue,
                summary.nodeCount, summary.seconds);
}
