// The small-photo adaptation of the dense, meshing and texturing options.
#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "VeskBramor/DenseCloudOptions.h"
#include "VeskBramor/MeshOptions.h"
#include "VeskBramor/SmallPhotoPolicy.h"
#include "VeskBramor/TextureOptions.h"

using VeskBramor::SmallPhotoPolicy;

// Photographs of at most 1024 pixels on their long side get the depth maps,
// the refinement and the texture at their full resolution, at least five
// neighbours per depth map, at least 200 refinement iterations until the
// energy settles, with steps of at least 0.2, at most 3 neighbours per view
// and the thin plate alone as regularity, and normals from at most 30
// neighbours; larger ones, or none, keep the options.
TEST(SmallPhotoPolicy, DepthMapsRefinementAndTextureFollowTheLargestPhotograph)
{
    struct Case {
        unsigned int largest;
        int octreeDepth;
        double trim;
        bool adapted;
        double trimAfter;
    };
    // The trim rises to the octree's depth less one, but not past level 7
    // (a deeper octree, as the High Details preset's 10, would otherwise be
    // trimmed to nothing); a stricter one stays.
    const Case cases[] = {{640, 8, 4, true, 7},  {1024, 10, 4, true, 7}, {640, 7, 4, true, 6}, {640, 8, 8, true, 8},
                          {1025, 8, 4, false, 4}, {3072, 8, 4, false, 4}, {0, 8, 4, false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        VeskBramor::DenseCloudOptions dense;
        VeskBramor::MeshOptions mesh;
        mesh.refine = false;
        mesh.octreeDepth = c.octreeDepth;
        mesh.depthTrim = c.trim;
        mesh.refinement.maxResolutionPercent = 50;
        mesh.refinement.maxIterations = 40;
        mesh.refinement.convergenceThreshold = 0.0;
        mesh.refinement.targetReprojectionArea = 20.0;
        VeskBramor::TextureOptions texture;
        EXPECT_EQ(SmallPhotoPolicy::adapt(dense, c.largest), c.adapted);
        EXPECT_EQ(SmallPhotoPolicy::adapt(mesh, c.largest), c.adapted);
        EXPECT_EQ(SmallPhotoPolicy::adapt(texture, c.largest), c.adapted);
        EXPECT_EQ(mesh.refine, c.adapted);
        EXPECT_EQ(mesh.refinement.maxResolutionPercent, c.adapted ? 100 : 50);
        EXPECT_EQ(mesh.depthTrim, c.trimAfter);
        EXPECT_EQ(mesh.pointWeight, c.adapted ? 10.0 : 0.0);
        EXPECT_EQ(mesh.normalNeighbours, c.adapted ? 30 : 100);
        EXPECT_EQ(mesh.refinement.maxIterations, c.adapted ? 228 : 40); // 0.98^228 < 1 %
        EXPECT_EQ(mesh.refinement.convergenceThreshold, c.adapted ? 0.01 : 0.0);
        EXPECT_EQ(mesh.refinement.momentum, c.adapted ? 0.6 : 0.0);
        EXPECT_EQ(mesh.refinement.targetReprojectionArea, c.adapted ? 14.0 : 20.0);
        EXPECT_EQ(mesh.refinement.remeshToTarget, c.adapted);
        EXPECT_EQ(mesh.refinement.gradientStep, c.adapted ? 0.2 : 0.1);
        EXPECT_EQ(mesh.refinement.neighbours, c.adapted ? 3 : 4);
        EXPECT_EQ(mesh.refinement.ratioElasticity, c.adapted ? 1.0 : 0.9);
        EXPECT_EQ(texture.imageResolution, c.adapted ? 1.0 : 0.5);
        EXPECT_EQ(dense.maxResolutionPercent, c.adapted ? 100 : 25);
        EXPECT_EQ(dense.nearestCameras, c.adapted ? 5 : 3);
        EXPECT_EQ(dense.steerableWindows, c.adapted);
        EXPECT_EQ(mesh.check(), "");
    }
    // More depth-map neighbours or iterations, a stricter threshold, smaller
    // triangles, a longer step, fewer refinement or normal neighbours or a
    // stronger screening that a user set stay.
    VeskBramor::DenseCloudOptions dense;
    dense.nearestCameras = 8;
    VeskBramor::MeshOptions mesh;
    mesh.refinement.maxIterations = 300;
    mesh.refinement.convergenceThreshold = 0.02;
    mesh.refinement.targetReprojectionArea = 8.0;
    mesh.refinement.gradientStep = 0.3;
    mesh.refinement.neighbours = 2;
    mesh.pointWeight = 20.0;
    mesh.normalNeighbours = 12;
    SmallPhotoPolicy::adapt(dense, 640);
    SmallPhotoPolicy::adapt(mesh, 640);
    EXPECT_EQ(dense.nearestCameras, 8);
    EXPECT_EQ(mesh.refinement.maxIterations, 300);
    EXPECT_EQ(mesh.refinement.convergenceThreshold, 0.02);
    EXPECT_EQ(mesh.refinement.targetReprojectionArea, 8.0);
    EXPECT_EQ(mesh.refinement.gradientStep, 0.3);
    EXPECT_EQ(mesh.refinement.neighbours, 2);
    EXPECT_EQ(mesh.pointWeight, 20.0);
    EXPECT_EQ(mesh.normalNeighbours, 12);

    VeskCore::Pointer0<DozuViD::Camera> portrait(new DozuViD::Camera);
    portrait->setImagePath("upright.jpg", 480, 640);
    EXPECT_EQ(SmallPhotoPolicy::largestSide({portrait, VeskCore::Pointer0<DozuViD::Camera>()}), 640u);
    EXPECT_EQ(SmallPhotoPolicy::largestSide({}), 0u);
}

// Options that cannot run name their fault; the refinement's count only
// when it runs.
TEST(StageOptions, CheckNamesTheFault)
{
    struct Case {
        const char* what;
        void (*spoil)(VeskBramor::MeshOptions&, VeskBramor::DenseCloudOptions&, VeskBramor::TextureOptions&);
        const char* mesh;
        const char* dense;
        const char* texture;
    };
    using M = VeskBramor::MeshOptions;
    using D = VeskBramor::DenseCloudOptions;
    using T = VeskBramor::TextureOptions;
    const Case cases[] = {
        {"defaults", [](M&, D&, T&) {}, "", "", ""},
        {"remesher", [](M& m, D&, T&) { m.refine = true, m.refinement.remesherType = 7; },
         "refinement: the remesher type must be 0, 1 or 2 (is 7)", "", ""},
        {"remesher unused", [](M& m, D&, T&) { m.refine = false, m.refinement.remesherType = 7; }, "", "", ""},
        {"iterations", [](M& m, D&, T&) { m.refine = true, m.refinement.maxIterations = 0; },
         "refinement: at least one refinement iteration is needed (is 0)", "", ""},
        {"area", [](M& m, D&, T&) { m.refine = true, m.refinement.targetReprojectionArea = 0; },
         "refinement: the target reprojection area must be positive (is 0.000000)", "", ""},
        {"momentum", [](M& m, D&, T&) { m.refine = true, m.refinement.momentum = 1.0; },
         "refinement: the momentum must be between 0 and 0.95 (is 1.000000)", "", ""},
        {"octree", [](M& m, D&, T&) { m.octreeDepth = 0; }, "the octree depth must be positive (is 0)", "", ""},
        {"point weight", [](M& m, D&, T&) { m.pointWeight = -1.0; }, "the point weight is negative (is -1.000000)", "",
         ""},
        {"resolution", [](M&, D& d, T& t) { d.maxResolutionPercent = 0, t.imageResolution = 1.5; }, "",
         "the working resolution must be 1 to 100 % (is 0)",
         "the texture's photo resolution must be above 0 and at most 1 (is 1.500000)"},
        {"neighbours", [](M&, D& d, T& t) { d.nearestCameras = 0, t.imageResolution = 0; }, "",
         "at least one neighbour photograph is needed (is 0)",
         "the texture's photo resolution must be above 0 and at most 1 (is 0.000000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        M mesh;
        D dense;
        T texture;
        c.spoil(mesh, dense, texture);
        EXPECT_EQ(mesh.check(), c.mesh);
        EXPECT_EQ(dense.check(), c.dense);
        EXPECT_EQ(texture.check(), c.texture);
    }
}
