/*
 * Runs the whole surface reconstruction, from oriented points to a trimmed and welded triangle
 * mesh, and converts the result for the rest of the program. The octree stages follow a fixed
 * order of set-up, constraints, solve and extraction, each feeding the next, and tables are
 * dropped after their last use to hold memory down. Between stages the run reports progress, waits
 * while paused and may stop. The outputs are written after welding, so an aborted run leaves them
 * as they were. The outcome is the return value plus the optional summary.
 */
#include "poisson-reconstruction/ScreenedPoissonDriver.h"

#include "poisson-reconstruction/CoincidentVertices.h"
#include "poisson-reconstruction/MemoryMeter.h"
#include "poisson-reconstruction/Octree.h"
#include "poisson-reconstruction/SurfaceTrimmer.h"

#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace Poisson {

namespace {

const char* const kGroup = "Surface";

// A default counts as much as a stored value: either one replaces the built-in parameter.
bool known(const VeskCore::Settings& s, const char* key)
{
    return s.contains(kGroup, key) || s.hasDefault(kGroup, key);
}

} // namespace

// Null settings give the built-in parameters.
PoissonParameters readPoissonParameters(const VeskCore::Settings* settings)
{
    PoissonParameters p;
    if (settings) {
        // A key the store knows neither a value nor a default for keeps its built-in value.
        if (known(*settings, "OctreeDepth"))
            p.octreeDepth = settings->getInt(kGroup, "OctreeDepth");
        if (known(*settings, "PointWeight"))
            p.pointWeight = float(settings->getDouble(kGroup, "PointWeight"));
        if (known(*settings, "SamplesPerNode"))
            p.samplesPerNode = float(settings->getDouble(kGroup, "SamplesPerNode"));
        if (known(*settings, "ForceConnected"))
            p.forceConnected = settings->getBool(kGroup, "ForceConnected");
        if (known(*settings, "DepthTrim"))
            p.depthTrim = float(settings->getDouble(kGroup, "DepthTrim"));
    }
    // Keeps the trimming depth between 0 and the octree depth: with an octree depth of 8, a
    // setting of 9.5 becomes 8.
    if (p.depthTrim < 0)
        p.depthTrim = 0;
    if (p.depthTrim > float(p.octreeDepth))
        p.depthTrim = float(p.octreeDepth);
    return p;
}

bool runScreenedPoisson(const PoissonContext& context, Eigen::MatrixXd& vertices, Eigen::VectorXi& triangles,
                        const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                        VeskCore::ProgressBar* progress, PoissonRunSummary* summary)
{
    PoissonRunSummary local;
    // Binding to a local summary when the caller passes none lets the rest of the run write to it
    // without null checks.
    PoissonRunSummary& sum = summary ? *summary : local;
    sum = PoissonRunSummary();
    const double start = secondsNow();
    // These two live outside the function and may still hold figures of an earlier run; finish()
    // reports the peak.
    nodeCounter = 0;
    peakMemoryUsage = 0.0;
    const PoissonParameters param = readPoissonParameters(context.settings);
    sum.parameters = param;
    // Fills in the closing figures on the way out and yields true for Success alone, so the exits
    // can return its result directly.
    auto finish = [&](PoissonRunSummary::Termination t) {
        sum.termination = t;
        sum.peakMemoryMiB = peakMemoryUsage;
        sum.seconds = secondsNow() - start;
        return t == PoissonRunSummary::Termination::Success;
    };
    double stageStart = start;
    // Measures from the end of the previous stage. It is called before checkpoint(), so time spent
    // paused there counts towards the following stage.
    auto stageDone = [&](PoissonRunSummary::Stage stage) {
        const double now = secondsNow();
        sum.stageSeconds[stage] = now - stageStart;
        sum.stageMemoryMiB[stage] = memoryUsageMiB();
        stageStart = now;
    };
    // False asks the caller to stop. The pause comes before the abort test, so an abort requested
    // during a pause takes effect as soon as the wait ends.
    auto checkpoint = [&]() {
        if (progress)
            progress->update("Mesh Computation");
        if (pauseFlag)
            VeskCore::Threads::waitWhile(pauseFlag, 1000);
        return !(abortFlag && abortFlag->load());
    };
    if (!context.positions || !context.normals || context.positions->cols() != context.normals->cols()) {
        sum.message = "Invalid input: positions and normals differ in count";
        VeskCore::logLine("Warning: runScreenedPoisson - ", sum.message.c_str());
        return finish(PoissonRunSummary::Termination::Failed);
    }
    const int kernelDepth = param.octreeDepth - 2;
    // The octree works in single precision: on offsets from the middle of
    // the points' box, kept in double, so that map coordinates keep their
    // millimetres.
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    // The minimum and maximum of an empty matrix are undefined in Eigen, hence the test. For x
    // from 500000 to 500010 the origin is 500005 and offsets run from -5 to 5, whereas floats near
    // 500000 are about 0.03 apart.
    if (context.positions->cols() > 0)
        origin = 0.5 * (context.positions->rowwise().minCoeff() + context.positions->rowwise().maxCoeff());
    // A midpoint that is not finite would spoil all the offsets; with zero the points are used
    // unshifted.
    if (!origin.allFinite())
        origin.setZero();
    try {
        std::unique_ptr<Octree> tree(new Octree());
        tree->threadCount = std::max(1, context.threadCount);
        setNodePool(4096);
        DensityTable densityTable, weightTable;
        SampleTable sampleTable;
        NormalTable normalTable;
        {
            // The stream only borrows the points, so both share this block, which frees the copy
            // before the later stages need memory.
            const int n = int(context.positions->cols());
            std::vector<OrientedPoint> points(n);
            for (int i = 0; i < n; ++i)
                for (int r = 0; r < 3; ++r) {
                    points[i].position[r] = float((*context.positions)(r, i) - origin(r));
                    // Normals are directions, so the origin is not subtracted.
                    points[i].normal[r] = (*context.normals)(r, i);
                }
            MemoryOrientedPointStream<float> stream(std::uint64_t(n), points.data());
            float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            sum.pointsUsed = tree->buildFromPoints(stream, 0, param.octreeDepth, 5, kernelDepth, param.samplesPerNode,
                                                   1.1f, false, false, param.pointWeight, 1, densityTable, sampleTable,
                                                   normalTable, weightTable, nullptr, transform, false, false);
        }
        std::vector<int> indexMap;
        // Balancing yields a map of node indices, and the four tables filled earlier must all be
        // renumbered with it before a later stage reads them.
        tree->balanceNeighbourhoods(indexMap);
        sampleTable.renumber(indexMap);
        normalTable.renumber(indexMap);
        densityTable.renumber(indexMap);
        weightTable.renumber(indexMap);
        std::vector<int>().swap(indexMap);
        sum.nodeCount = tree->nodeCount();
        stageDone(PoissonRunSummary::SetUp);
        if (!checkpoint())
            return finish(PoissonRunSummary::Termination::Aborted);

        std::vector<float> constraints = tree->computeConstraints(normalTable);
        // The normals have served their purpose once the constraints exist.
        normalTable.clear();
        stageDone(PoissonRunSummary::Constraints);
        if (!checkpoint())
            return finish(PoissonRunSummary::Termination::Aborted);

        std::vector<float> solution =
            tree->solveSystem(sampleTable, constraints, false, 8, param.octreeDepth, 0, 0.001f);
        std::vector<float>().swap(constraints);
        stageDone(PoissonRunSummary::Solve);
        if (!checkpoint())
            return finish(PoissonRunSummary::Termination::Aborted);

        IsoMesh mesh;
        sum.isoValue = tree->getIsoValue(solution, weightTable, &sampleTable);
        // The iso value is the last use of the weights and samples; the densities are still needed
        // for the extraction.
        weightTable.clear();
        sampleTable.clear();
        tree->extractIsoSurface(&densityTable, nullptr, solution, sum.isoValue, mesh, true, true, false);
        densityTable.clear();
        stageDone(PoissonRunSummary::Extraction);
        if (!checkpoint())
            return finish(PoissonRunSummary::Termination::Aborted);

        // Gather the surface in the final index space.
        std::vector<TrimVertex> vlist(mesh.inCoreVertices.size() + mesh.outOfCoreVertices.size());
        PolygonList plist;
        plist.reserve(mesh.getPolygonCount(), 3 * std::size_t(mesh.getPolygonCount()));
        mesh.restartIteration();
        // Vertices held in core come first, the others follow. With 100 in core, reference 7 to an
        // out-of-core vertex becomes 107 in vlist.
        const int inCore = int(mesh.inCoreVertices.size());
        std::copy(mesh.inCoreVertices.begin(), mesh.inCoreVertices.end(), vlist.begin());
        // A failed read leaves a default vertex in the slot, so the indices after it do not shift.
        for (std::size_t i = inCore; i < vlist.size(); ++i)
            if (!mesh.readNextOutOfCoreVertex(vlist[i]))
                vlist[i] = TrimVertex();
        std::vector<MeshVertexRef> refs;
        const int polygonCount = mesh.getPolygonCount();
        for (int p = 0; p < polygonCount; ++p) {
            mesh.readNextPolygon(refs);
            int tri[3] = {0, 0, 0};
            // A polygon without exactly three corners is entered with none, which keeps the
            // polygon count unchanged.
            const int n = refs.size() == 3 ? 3 : 0;
            for (int k = 0; k < n; ++k)
                tri[k] = refs[k].inCore ? refs[k].index : refs[k].index + inCore;
            plist.add(tri, n);
        }
        // The surface now lives in vlist and plist, so the mesh's own copies go before trimming
        // starts.
        mesh.polygons.release();
        std::vector<PlyValueVertex<float>>().swap(mesh.outOfCoreVertices);
        // Taken before trimming and welding, so these counts can differ from the size of the
        // returned mesh.
        sum.extractedVertices = int(vlist.size());
        sum.extractedTriangles = plist.size();
        trimSurface(vlist, plist, param.depthTrim, param.forceConnected, 5);
        weldCoincidentVertices(vlist, plist);

        vertices.resize(3, Eigen::Index(vlist.size()));
        for (std::size_t j = 0; j < vlist.size(); ++j) {
            // Undoes the shift in double precision, so large map coordinates come back without
            // rounding to float.
            vertices(0, j) = origin(0) + vlist[j].x;
            vertices(1, j) = origin(1) + vlist[j].y;
            vertices(2, j) = origin(2) + vlist[j].z;
        }
        // Three indices are read per polygon, so plist must hold triangles at this point.
        triangles.resize(Eigen::Index(3 * plist.size()));
        for (int t = 0; t < plist.size(); ++t)
            for (int k = 0; k < 3; ++k)
                triangles(Eigen::Index(3 * t + k)) = plist[t][k];
        stageDone(PoissonRunSummary::Trimming);
        // The result is already written, so a pause is still honoured here but the abort flag is
        // no longer consulted.
        if (progress)
            progress->update("Mesh Computation");
        if (pauseFlag)
            VeskCore::Threads::waitWhile(pauseFlag, 1000);
        return finish(PoissonRunSummary::Termination::Success);
    } catch (const std::exception& e) {
        // Errors thrown by fail() in the stages above arrive here too, and their text goes to the
        // summary and the log.
        sum.message = e.what();
    } catch (...) {
        sum.message = "Poisson Failed";
    }
    VeskCore::logLine("Warning: Screened Poisson reconstruction failed: ", sum.message.c_str());
    return finish(PoissonRunSummary::Termination::Failed);
}

VeskCore::Mesh toCoreMesh(const Eigen::MatrixXd& vertices, const Eigen::VectorXi& triangles)
{
    const Eigen::MatrixXf v = vertices.cast<float>();
    // Views the flat index list as one column per triangle without copying it: 6 entries make 2
    // columns. The vertices, in contrast, are copied and rounded to single precision.
    const Eigen::Map<const Eigen::Matrix<int, 3, Eigen::Dynamic>> t(triangles.data(), 3, triangles.size() / 3);
    return VeskCore::Mesh(v, t);
}

} // namespace Poisson
