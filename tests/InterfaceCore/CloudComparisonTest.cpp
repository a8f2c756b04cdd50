// The two-way cloud comparison: distances of planes a known gap apart, the
// colour ramp and its interpolation between samples, what it refuses, the
// engine clouds' colours with progress and abort, the point distances
// against Open3D and the figures against CloudCompare on samples of the
// object ring's true mesh, and on the sample job's dense cloud.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <QStringList>
#include <gtest/gtest.h>

#include "InterfaceCore/CloudComparison.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/SampleDenseExport.h"
#include "InterfaceCore/ModelLoading/ModelScan.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoSceneSupport.h"
#include "VeskCore/ProgressBar.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/RenderedScene.h"
#include "support/SyntheticDataset.h"
#include "support/TempFolder.h"
#include "support/XyzFile.h"

namespace {

using Colours = CloudComparison::Colours;
using Colour = Eigen::Matrix<std::uint8_t, 3, 1>;

// side x side points, `spacing` apart, from (x0, y0) at height z(x).
template <class Height>
Eigen::MatrixXd comparisonGrid(int side, double spacing, double x0, double y0, Height z)
{
    Eigen::MatrixXd points(3, side * side);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const double x = x0 + i * spacing, y = y0 + j * spacing;
            points.col(i * side + j) << x, y, z(x);
        }
    return points;
}

// Counts the step updates and records the tick resets.
class ComparisonProgress : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int ticks, const char* text) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        resets.push_back(std::to_string(ticks) + ":" + text);
    }
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override { ++updates; }
    void updateGlobal(const char*) override {}

    std::vector<std::string> resets;
    std::atomic<int> updates{0};

private:
    std::mutex mMutex;
};

TEST(CloudComparison, PlanesAGapApartMeasureTheGapEverywhere)
{
    // Grids jittered in the plane (on a regular grid the nearest point's two
    // neighbours can be collinear, and then no plane is used): the model
    // straight above the reference, jittered on its own (the nearest point
    // is farther than the plane), and the same thinned to a few samples,
    // chosen among all points or among a random part.
    struct Case {
        bool sameXy;
        std::uint32_t maxSamples, candidates;
    } cases[] = {{true, 200000, 800000}, {false, 200000, 800000}, {false, 3000, 800000}, {false, 3000, 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sameXy ? "above" : "apart") + ", samples " + std::to_string(c.maxSamples) +
                     " of " + std::to_string(c.candidates));
        VeskTest::SyntheticRandom random(39);
        const auto jittered = [&](double z) {
            Eigen::MatrixXd grid = comparisonGrid(120, 0.01, 0.0, 0.0, [z](double) { return z; });
            for (Eigen::Index i = 0; i < grid.cols(); ++i)
                grid.col(i).head<2>() += Eigen::Vector2d(random.uniform(-0.004, 0.004), random.uniform(-0.004, 0.004));
            return grid;
        };
        const Eigen::MatrixXd reference = jittered(0.0);
        Eigen::MatrixXd model = c.sameXy ? reference : jittered(0.0);
        model.row(2).array() += 0.01;
        CloudComparison::Options options;
        options.maxSamples = c.maxSamples;
        options.candidates = c.candidates;
        CloudComparison comparison(options);
        ASSERT_TRUE(comparison.measure(reference, model).succeeded()) << comparison.summary().line();

        const Eigen::Index samples = std::min<Eigen::Index>(c.maxSamples, reference.cols());
        EXPECT_EQ(comparison.referenceSamples().cols(), samples);
        EXPECT_EQ(comparison.modelSamples().cols(), samples);
        const VeskCore::CloudDistance& surface = comparison.surfaceDistances();
        ASSERT_EQ(surface.getFirstToSecond().size(), static_cast<std::size_t>(samples));
        ASSERT_EQ(surface.getSecondToFirst().size(), static_cast<std::size_t>(samples));
        for (const std::vector<double>* list : {&surface.getFirstToSecond(), &surface.getSecondToFirst()})
            for (double d : *list)
                ASSERT_NEAR(d, 0.01, 1e-9);
        EXPECT_EQ(surface.getDistances().size(), static_cast<std::size_t>(2 * samples));
        EXPECT_NEAR(surface.median(), 0.01, 1e-9);
        EXPECT_LT(surface.variance(), 1e-15);
        const CloudComparison::Statistics st = comparison.statistics();
        EXPECT_EQ(st.referencePoints, reference.cols());
        EXPECT_EQ(st.modelSamples, samples);
        EXPECT_EQ(st.measured, 2 * samples);
        EXPECT_EQ(st.kept, 2 * samples);
        for (double figure : {st.mean, st.median, st.rms, st.maximum})
            EXPECT_NEAR(figure, 0.01, 1e-9);
        if (c.sameXy) {
            for (double d : comparison.pointDistances().getFirstToSecond())
                ASSERT_NEAR(d, 0.01, 1e-9);
        }
        EXPECT_GE(comparison.scale(), 1e-6);
    }
}

TEST(CloudComparison, RampRunsFromBlueToRed)
{
    const struct {
        double value;
        int red, blue;
    } cases[] = {{0.0, 0, 255}, {-0.5, 0, 255}, {0.5, 127, 127}, {0.999, 254, 0}, {1.0, 255, 0}, {7.0, 255, 0}};
    for (const auto& c : cases) {
        const Colour colour = CloudComparison::rampColour(c.value);
        EXPECT_EQ(colour(0), c.red) << c.value;
        EXPECT_EQ(colour(1), 25) << c.value;
        EXPECT_EQ(colour(2), c.blue) << c.value;
    }
}

// A model plane z = 0 and a reference slope z = 0.1 x over it, both on the
// same 40 x 40 grid of 0.025, with a cluster of four reference outliers 2
// above the middle.
struct SlopeFixture {
    static constexpr int kSide = 40;
    static constexpr double kStep = 0.025;
    Eigen::MatrixXd model = comparisonGrid(kSide, kStep, 0.0, 0.0, [](double) { return 0.0; });
    Eigen::MatrixXd reference;
    Eigen::Index firstOutlier = 0;

    SlopeFixture()
    {
        const Eigen::MatrixXd slope = comparisonGrid(kSide, kStep, 0.0, 0.0, [](double x) { return 0.1 * x; });
        firstOutlier = slope.cols();
        reference.resize(3, slope.cols() + 4);
        reference.leftCols(slope.cols()) = slope;
        for (int k = 0; k < 4; ++k)
            reference.col(firstOutlier + k) << 0.5 + 0.001 * k, 0.5, 2.0;
    }
};

TEST(CloudComparison, ColoursInterpolateTheNearestSamples)
{
    const SlopeFixture f;
    CloudComparison comparison;
    ASSERT_TRUE(comparison.measure(f.reference, f.model).succeeded()) << comparison.summary().line();
    // Too few points to thin: the samples are the clouds, in order.
    ASSERT_EQ(comparison.referenceSamples(), f.reference);
    const std::vector<double>& s = comparison.surfaceDistances().getFirstToSecond();
    const double scale = comparison.scale();
    // The robust cut drops the outliers; the scale is the largest slope
    // distance below the cut.
    EXPECT_LT(comparison.cut(), 0.2);
    EXPECT_NEAR(scale, 0.1 * (SlopeFixture::kSide - 2) * SlopeFixture::kStep, 1e-9);

    // The samples themselves, a quarter and half way between two samples
    // along x (the nearer weighs more), and one outlier.
    const Eigen::Index a = 10 * SlopeFixture::kSide + 7, b = a + SlopeFixture::kSide; // x = 0.25, 0.275
    Eigen::MatrixXd positions(3, f.reference.cols() + 2);
    positions.leftCols(f.reference.cols()) = f.reference;
    positions.col(f.reference.cols()) = 0.75 * f.reference.col(a) + 0.25 * f.reference.col(b);
    positions.col(f.reference.cols() + 1) = 0.5 * f.reference.col(a) + 0.5 * f.reference.col(b);
    const Colours own = Colours::Constant(3, positions.cols(), 7);
    Colours colours;
    ASSERT_TRUE(comparison.colours(CloudComparison::Side::Reference, positions, own, colours));
    ASSERT_EQ(colours.cols(), positions.cols());

    const auto expectRamp = [&](Eigen::Index i, double distance) {
        const Colour expected = CloudComparison::rampColour(distance / scale);
        EXPECT_NEAR(colours(0, i), expected(0), 1) << "point " << i;
        EXPECT_EQ(colours(1, i), 25) << "point " << i;
        EXPECT_NEAR(colours(2, i), expected(2), 1) << "point " << i;
    };
    for (Eigen::Index i = 0; i < f.firstOutlier; ++i)
        expectRamp(i, s[static_cast<std::size_t>(i)]);
    for (Eigen::Index i = f.firstOutlier; i < f.reference.cols(); ++i)
        EXPECT_EQ(colours.col(i), own.col(i)) << "outlier " << i;
    expectRamp(f.reference.cols(), 0.75 * s[a] + 0.25 * s[b]);
    expectRamp(f.reference.cols() + 1, 0.5 * s[a] + 0.5 * s[b]);

    // On the model plane: blue; beyond the scale: red.
    EXPECT_EQ(colours.col(0), (Colour() << 0, 25, 255).finished());
    EXPECT_EQ(colours.col(f.firstOutlier - 1), (Colour() << 255, 25, 0).finished());

    // The model's points lie below the slope: colours from the model's
    // samples and their distances to the reference.
    Colours modelColours;
    ASSERT_TRUE(comparison.colours(CloudComparison::Side::Model, f.model, Colours::Zero(3, f.model.cols()),
                                   modelColours));
    const std::vector<double>& m = comparison.surfaceDistances().getSecondToFirst();
    for (Eigen::Index i = 0; i < f.model.cols(); ++i) {
        const Colour expected = CloudComparison::rampColour(m[static_cast<std::size_t>(i)] / scale);
        ASSERT_NEAR(modelColours(0, i), expected(0), 1) << "model point " << i;
    }
}

TEST(CloudComparison, RefusesWhatItCannotMeasure)
{
    const SlopeFixture f;
    CloudComparison comparison;
    Colours colours;
    // Nothing measured yet.
    EXPECT_FALSE(comparison.colours(CloudComparison::Side::Reference, f.reference,
                                    Colours::Zero(3, f.reference.cols()), colours));

    {
        VeskTest::LogCapture log;
        const Eigen::MatrixXd nine = f.model.leftCols(9);
        EXPECT_EQ(comparison.measure(f.reference, nine).termination,
                  VeskCore::RunSummary::Termination::InvalidInput);
        EXPECT_TRUE(log.contains("Warning: invalid point clouds."));
        EXPECT_TRUE(comparison.surfaceDistances().getDistances().empty());
        EXPECT_TRUE(comparison.pointDistances().getFirstToSecond().empty());
        EXPECT_EQ(comparison.surfaceDistances().median(), 0.0);
        EXPECT_EQ(comparison.surfaceDistances().variance(), 0.0);
        EXPECT_FALSE(comparison.colours(CloudComparison::Side::Reference, f.reference,
                                        Colours::Zero(3, f.reference.cols()), colours));
        // An empty cloud, either way round.
        EXPECT_EQ(comparison.measure(Eigen::MatrixXd(3, 0), f.model).termination,
                  VeskCore::RunSummary::Termination::InvalidInput);
        EXPECT_EQ(comparison.measure(f.reference, Eigen::MatrixXd()).termination,
                  VeskCore::RunSummary::Termination::InvalidInput);
    }

    // Own colours that do not match the positions.
    ASSERT_TRUE(comparison.measure(f.reference, f.model).succeeded());
    EXPECT_FALSE(comparison.colours(CloudComparison::Side::Model, f.model, Colours::Zero(3, 5), colours));
    EXPECT_EQ(colours.cols(), 0);
}

TEST(CloudComparison, ColoursEveryPointOfBothEngineCloudsAndStopsOnAbort)
{
    const SlopeFixture f;
    // Every point measures, densification points (here between the
    // regular ones) too, as the same cloud imported from a file would.
    const auto makeCloud = [](const Eigen::MatrixXd& points, std::uint8_t tint) {
        VeskBramor::StereoPointCloud cloud;
        cloud.positions() = points;
        cloud.colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, points.cols(), tint);
        cloud.densificationPositions() = (points.leftCols(200).array() + 0.5 * SlopeFixture::kStep).matrix();
        cloud.densificationColors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, 200, tint);
        return cloud;
    };

    {
        VeskBramor::StereoPointCloud reference = makeCloud(f.reference, 7), model = makeCloud(f.model, 9);
        const Colours referenceOwn = reference.getAllColors(), modelOwn = model.getAllColors();
        std::atomic<bool> abort{true};
        CloudComparison comparison;
        EXPECT_EQ(comparison.compare(reference, referenceOwn, model, modelOwn, nullptr, &abort).termination,
                  VeskCore::RunSummary::Termination::Aborted);
        EXPECT_EQ(reference.getAllColors(), referenceOwn);
        EXPECT_EQ(model.getAllColors(), modelOwn);
    }

    VeskBramor::StereoPointCloud reference = makeCloud(f.reference, 7), model = makeCloud(f.model, 9);
    const Colours referenceOwn = reference.getAllColors(), modelOwn = model.getAllColors();
    ComparisonProgress progress;
    CloudComparison comparison;
    const VeskCore::RunSummary& summary = comparison.compare(reference, referenceOwn, model, modelOwn, &progress);
    ASSERT_TRUE(summary.succeeded()) << summary.line();
    // Every point was measured.
    EXPECT_EQ(comparison.referenceSamples().cols(), f.reference.cols() + 200);
    EXPECT_EQ(comparison.modelSamples().cols(), f.model.cols() + 200);
    EXPECT_EQ(comparison.statistics().referencePoints, f.reference.cols() + 200);

    CloudComparison expected;
    ASSERT_TRUE(expected.measure(reference.getAllPositions(), model.getAllPositions()).succeeded());
    for (const auto& [side, cloud, own] :
         {std::make_tuple(CloudComparison::Side::Reference, &reference, &referenceOwn),
          std::make_tuple(CloudComparison::Side::Model, &model, &modelOwn)}) {
        Colours colours;
        ASSERT_TRUE(expected.colours(side, cloud->getAllPositions(), *own, colours));
        EXPECT_EQ(cloud->getAllColors(), colours);
    }
    EXPECT_NE(reference.getAllColors(), referenceOwn);
    EXPECT_NE(model.getAllColors(), modelOwn);
    EXPECT_EQ(progress.resets, (std::vector<std::string>{"100:Updating Colors", "100:Updating Colors"}));
    // About 51 steps per cloud.
    EXPECT_GE(progress.updates.load(), 2 * 51);
    EXPECT_LE(progress.updates.load(), 2 * 53 + 1);
}

// Noisy samples of the object ring's true mesh, as a dense cloud is, and
// clean samples of the same mesh: the point distances both ways are those
// of Open3D's compute_point_cloud_distance.
TEST(CloudComparisonOnTheObjectRing, PointDistancesMatchOpen3D)
{
    const std::string python = VeskTest::open3dPython();
    if (python.empty())
        GTEST_SKIP() << "Open3D's Python module is not installed";
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const StereoTest::SceneMesh mesh = StereoTest::readMesh(scene.meshPath);
    ASSERT_GT(mesh.triangles.cols(), 0);
    const Eigen::Vector3d extent = mesh.vertices.rowwise().maxCoeff() - mesh.vertices.rowwise().minCoeff();
    const double size = extent.norm();

    VeskTest::SyntheticRandom random(70);
    const std::vector<Eigen::Vector3d> dense = StereoTest::sampleSurface(mesh, 40000, random);
    const std::vector<Eigen::Vector3d> truth = StereoTest::sampleSurface(mesh, 60000, random);
    const double sigma = 0.001 * size;
    Eigen::MatrixXd reference(3, static_cast<Eigen::Index>(dense.size()));
    for (std::size_t i = 0; i < dense.size(); ++i)
        reference.col(static_cast<Eigen::Index>(i)) =
            dense[i] + (i % 100 == 0 ? random.gaussian3(0.05 * size) : random.gaussian3(sigma));
    Eigen::MatrixXd model(3, static_cast<Eigen::Index>(truth.size()));
    for (std::size_t i = 0; i < truth.size(); ++i)
        model.col(static_cast<Eigen::Index>(i)) = truth[i];

    CloudComparison comparison;
    ASSERT_TRUE(comparison.measure(reference, model).succeeded()) << comparison.summary().line();
    // Three-dimensional noise of sigma: its component across the surface
    // has a median of 0.674 sigma (the truth samples' spacing adds a
    // little).
    EXPECT_GT(comparison.surfaceDistances().median(), 0.4 * sigma);
    EXPECT_LT(comparison.surfaceDistances().median(), 1.2 * sigma);

    VeskTest::TempFolder tmp("cloud-compare-open3d");
    const auto writeXyz = [&](const std::string& name, const Eigen::MatrixXd& points) {
        ASSERT_TRUE(VeskTest::writeXyz(tmp.path(name), points));
    };
    writeXyz("r.xyz", comparison.referenceSamples());
    writeXyz("m.xyz", comparison.modelSamples());
    int status = 0;
    const std::string log = VeskTest::runCommand(
        python + " -c \"import open3d as o3d, numpy as np; r = o3d.io.read_point_cloud('" + tmp.path("r.xyz") +
            "'); m = o3d.io.read_point_cloud('" + tmp.path("m.xyz") +
            "'); np.savetxt('" + tmp.path("rm.txt") + "', np.asarray(r.compute_point_cloud_distance(m)), fmt='%.17g'); " +
            "np.savetxt('" + tmp.path("mr.txt") + "', np.asarray(m.compute_point_cloud_distance(r)), fmt='%.17g')\"",
        status);
    ASSERT_EQ(status, 0) << log;

    const auto readList = [&](const std::string& name) {
        std::vector<double> values;
        std::ifstream in(tmp.path(name));
        for (double v; in >> v;)
            values.push_back(v);
        return values;
    };
    const std::vector<double> open3dFirst = readList("rm.txt"), open3dSecond = readList("mr.txt");
    const VeskCore::CloudDistance& ours = comparison.pointDistances();
    ASSERT_EQ(open3dFirst.size(), ours.getFirstToSecond().size());
    ASSERT_EQ(open3dSecond.size(), ours.getSecondToFirst().size());
    double worst = 0.0;
    for (std::size_t i = 0; i < open3dFirst.size(); ++i)
        worst = std::max(worst, std::abs(open3dFirst[i] - ours.getFirstToSecond()[i]));
    for (std::size_t i = 0; i < open3dSecond.size(); ++i)
        worst = std::max(worst, std::abs(open3dSecond[i] - ours.getSecondToFirst()[i]));
    EXPECT_LT(worst, 1e-6);
    std::printf("[ ring ] %zu + %zu samples, median surface distance %.3g (sigma %.3g), largest difference "
                "from Open3D %.3g\n",
                open3dFirst.size(), open3dSecond.size(), comparison.surfaceDistances().median(), sigma, worst);
}

} // namespace

namespace {

// Tab-, space- or comma-separated rows; the last column of each.
std::vector<double> lastColumn(const std::string& path)
{
    std::vector<double> values;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find_last_of(" \t,");
        if (at != std::string::npos)
            values.push_back(std::atof(line.c_str() + at + 1));
    }
    return values;
}

bool cloudCompareInstalled()
{
    int status = 0;
    VeskTest::runCommand("command -v CloudCompare", status);
    return status == 0;
}

std::string cloudCompare(const std::string& arguments, int& status)
{
    return VeskTest::runCommand(
        "QT_QPA_PLATFORM=offscreen timeout 600 CloudCompare -SILENT -AUTO_SAVE OFF -C_EXPORT_FMT ASC " + arguments +
            " 2>&1",
        status);
}

// CloudCompare's Cloud/Cloud distances with the local model the comparison
// window names (Least Square Plane, 6 neighbours), of the cloud file
// `first` to `second` and back, one list after the other.
std::vector<double> cloudCompareBothWays(const VeskTest::TempFolder& tmp, const std::string& first,
                                         const std::string& second)
{
    std::vector<double> all;
    for (const auto& [compared, against] : {std::make_pair(second, first), std::make_pair(first, second)}) {
        // The first cloud opened is compared with the second; its
        // distances are its last column.
        const std::string out = tmp.path("distances.asc");
        int status = 0;
        const std::string log = cloudCompare("-O '" + compared + "' -O '" + against +
                                                 "' -C2C_DIST -MODEL LS KNN 6 -SAVE_CLOUDS FILE \"'" + out + "' '" +
                                                 tmp.path("other.asc") + "'\"",
                                             status);
        EXPECT_EQ(status, 0) << log;
        const std::vector<double> d = lastColumn(out);
        EXPECT_FALSE(d.empty()) << log;
        all.insert(all.end(), d.begin(), d.end());
    }
    return all;
}

// The figures of the distances below the cut, as the window gives them.
CloudComparison::Statistics figuresBelow(std::vector<double> distances, double cut)
{
    CloudComparison::Statistics st;
    st.measured = static_cast<std::int64_t>(distances.size());
    distances.erase(std::remove_if(distances.begin(), distances.end(), [&](double d) { return !(d <= cut); }),
                    distances.end());
    st.kept = static_cast<std::int64_t>(distances.size());
    if (distances.empty())
        return st;
    double sum = 0, squares = 0;
    for (double d : distances) {
        sum += d;
        squares += d * d;
        st.maximum = std::max(st.maximum, d);
    }
    st.mean = sum / double(distances.size());
    st.rms = std::sqrt(squares / double(distances.size()));
    std::sort(distances.begin(), distances.end());
    const std::size_t n = distances.size();
    st.median = n % 2 ? distances[n / 2] : 0.5 * (distances[n / 2 - 1] + distances[n / 2]);
    return st;
}

// Ours and theirs within `tolerance` (a fraction): counts kept, mean,
// median, RMS and maximum.
void expectSameFigures(const CloudComparison::Statistics& ours, const CloudComparison::Statistics& theirs,
                       double tolerance)
{
    EXPECT_NEAR(double(ours.kept), double(theirs.kept), tolerance * double(ours.kept));
    EXPECT_NEAR(ours.mean, theirs.mean, tolerance * theirs.mean);
    EXPECT_NEAR(ours.median, theirs.median, tolerance * theirs.median);
    EXPECT_NEAR(ours.rms, theirs.rms, tolerance * theirs.rms);
    EXPECT_NEAR(ours.maximum, theirs.maximum, tolerance * theirs.maximum);
    std::printf("[ figures ] ours mean %.5g median %.5g RMS %.5g kept %lld; CloudCompare %.5g %.5g %.5g kept %lld\n",
                ours.mean, ours.median, ours.rms, static_cast<long long>(ours.kept), theirs.mean, theirs.median,
                theirs.rms, static_cast<long long>(theirs.kept));
}

} // namespace

// Clean samples of the object ring's true mesh and another set lifted by a
// height that waves across the scene: a spread of distances (on the ground,
// which is most of it, the lift itself). The figures the comparison shows are those of
// CloudCompare's cloud-to-cloud distances (local plane of 6 neighbours),
// both ways, below the same cut, within 5 %.
TEST(CloudComparisonOnTheObjectRing, FiguresMatchCloudCompare)
{
    if (!cloudCompareInstalled())
        GTEST_SKIP() << "CloudCompare is not installed";
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const StereoTest::SceneMesh mesh = StereoTest::readMesh(scene.meshPath);
    ASSERT_GT(mesh.triangles.cols(), 0);
    const double size = (mesh.vertices.rowwise().maxCoeff() - mesh.vertices.rowwise().minCoeff()).norm();
    VeskTest::SyntheticRandom random(71);
    const std::vector<Eigen::Vector3d> first = StereoTest::sampleSurface(mesh, 60000, random);
    const std::vector<Eigen::Vector3d> second = StereoTest::sampleSurface(mesh, 60000, random);
    Eigen::MatrixXd reference(3, static_cast<Eigen::Index>(first.size()));
    for (std::size_t i = 0; i < first.size(); ++i)
        reference.col(static_cast<Eigen::Index>(i)) = first[i];
    Eigen::MatrixXd model(3, static_cast<Eigen::Index>(second.size()));
    for (std::size_t i = 0; i < second.size(); ++i)
        model.col(static_cast<Eigen::Index>(i)) =
            second[i] + Eigen::Vector3d(0, 0, 0.003 * size * (1.0 + 0.6 * std::sin(12.0 * second[i].x() / size)));

    CloudComparison comparison;
    ASSERT_TRUE(comparison.measure(reference, model).succeeded()) << comparison.summary().line();
    const CloudComparison::Statistics ours = comparison.statistics();

    VeskTest::TempFolder tmp("cloud-compare-cc");
    ASSERT_TRUE(VeskTest::writeXyz(tmp.path("r.xyz"), comparison.referenceSamples()));
    ASSERT_TRUE(VeskTest::writeXyz(tmp.path("m.xyz"), comparison.modelSamples()));
    const CloudComparison::Statistics theirs =
        figuresBelow(cloudCompareBothWays(tmp, tmp.path("r.xyz"), tmp.path("m.xyz")), ours.cut);
    ASSERT_EQ(theirs.measured, ours.measured);
    expectSameFigures(ours, theirs, 0.05);
}

// The sample job's project (kept by the CTest entry tools.BatchRunsTheSampleScene,
// named by VESK_SAMPLE_BATCH_PROJECT): its own dense cloud (points and
// densification points) and the same cloud imported from the job's PLY
// export, each against a copy of the file moved by (0, 0, 0.05) with 0.01 of
// noise. Both give the same figures on every point, and CloudCompare with
// the recipe the window states gives them within 5 %: on the same samples,
// and on as many random samples of its own.
TEST(CloudComparisonOnTheSampleProject, OwnAndImportedCloudsGiveTheFiguresCloudCompareGives)
{
    const QString project = qEnvironmentVariable("VESK_SAMPLE_BATCH_PROJECT");
    if (project.isEmpty())
        GTEST_SKIP() << "VESK_SAMPLE_BATCH_PROJECT names no project: run it through ctest, after "
                        "tools.BatchRunsTheSampleScene";
    InterfaceTest::ensureApplication();
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(project, false);
    ASSERT_TRUE(loader.load(stream)) << project.toStdString();
    delete stream;
    ASSERT_NE(loader.serializer(), nullptr);
    ASSERT_FALSE(loader.serializer()->stereoPointClouds().isEmpty()) << "the project holds no dense cloud";
    VeskBramor::StereoPointCloud& own = *loader.serializer()->stereoPointClouds().front()->getStereoPointCloud();
    ASSERT_GT(own.densificationPositions().cols(), 0) << "the case: a cloud with densification points";

    ModelScan scan;
    ASSERT_TRUE(readSampleDenseExport(project, scan));
    VeskBramor::StereoPointCloud& imported = *scan.cloud();
    const Eigen::Matrix3Xd all = imported.getAllPositions();
    ASSERT_EQ(all.cols(), own.getAllPositions().cols());

    VeskBramor::StereoPointCloud moved;
    VeskTest::SyntheticRandom random(72);
    moved.positions() = all;
    for (Eigen::Index i = 0; i < all.cols(); ++i)
        moved.positions().col(i) += Eigen::Vector3d(0, 0, 0.05) + random.gaussian3(0.01);
    moved.colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, all.cols(), 128);

    CloudComparison fromProject, fromFile;
    ASSERT_TRUE(fromProject.compare(own, own.getAllColors(), moved, moved.getAllColors()).succeeded());
    ASSERT_TRUE(fromFile.compare(imported, imported.getAllColors(), moved, moved.getAllColors()).succeeded());
    const CloudComparison::Statistics a = fromProject.statistics(), b = fromFile.statistics();
    EXPECT_EQ(a.referencePoints, all.cols());
    EXPECT_EQ(b.referencePoints, all.cols());
    EXPECT_EQ(a.referenceSamples, b.referenceSamples);
    EXPECT_EQ(a.kept, b.kept);
    EXPECT_DOUBLE_EQ(a.mean, b.mean);
    EXPECT_DOUBLE_EQ(a.median, b.median);
    EXPECT_DOUBLE_EQ(a.rms, b.rms);

    if (!cloudCompareInstalled())
        GTEST_SKIP() << "CloudCompare is not installed";
    VeskTest::TempFolder tmp("cloud-compare-sample");
    ASSERT_TRUE(VeskTest::writeXyz(tmp.path("r.xyz"), fromFile.referenceSamples()));
    ASSERT_TRUE(VeskTest::writeXyz(tmp.path("m.xyz"), fromFile.modelSamples()));
    {
        SCOPED_TRACE("the same samples");
        expectSameFigures(b, figuresBelow(cloudCompareBothWays(tmp, tmp.path("r.xyz"), tmp.path("m.xyz")), b.cut),
                          0.05);
    }
    // CloudCompare's own random samples of the whole clouds, as many.
    ASSERT_TRUE(VeskTest::writeXyz(tmp.path("all.xyz"), all));
    ASSERT_TRUE(VeskTest::writeXyz(tmp.path("moved.xyz"), moved.positions()));
    for (const char* name : {"all", "moved"}) {
        int status = 0;
        const std::string log =
            cloudCompare("-O '" + tmp.path(std::string(name) + ".xyz") + "' -SS RANDOM " +
                             std::to_string(name == std::string("all") ? b.referenceSamples : b.modelSamples) +
                             " -SAVE_CLOUDS FILE \"'" + tmp.path(std::string(name) + "-samples.asc") + "'\"",
                         status);
        ASSERT_EQ(status, 0) << log;
    }
    {
        SCOPED_TRACE("CloudCompare's random samples");
        expectSameFigures(
            b, figuresBelow(cloudCompareBothWays(tmp, tmp.path("all-samples.asc"), tmp.path("moved-samples.asc")), b.cut),
            0.05);
    }
}
