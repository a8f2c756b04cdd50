/*
 * Finds the vertices of a convex hull, or the simplices of a Delaunay triangulation, with the
 * reentrant qhull library. Each call sets up its own qhull context, runs it behind a setjmp
 * barrier, copies point ids out of qhull's lists, frees the context and only then reads the
 * collected messages. The triangulation is a hull one dimension higher: points are lifted onto a
 * paraboloid and the lower facets are kept. workCoords carries the points through that run and
 * ends with the coordinates qhull really used.
 */
#include "VeskCore/QHull/QHullInterface.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/MathUtils.h"

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <Eigen/Geometry>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <memory>
#include <string>

namespace VeskCore {

namespace {

// qhull's messages go to an in-memory file; they are logged on failure.
class ErrorText {
public:
    ErrorText() : mFile(open_memstream(&mBuffer, &mSize)) {}
    ~ErrorText()
    {
        close();
        std::free(mBuffer);
    }
    FILE* file() const { return mFile ? mFile : stderr; }
    // Closes the stream first, since the buffer and size are only valid after a flush or close.
    // Call it once qhull has finished with file().
    std::string text()
    {
        close();
        return mBuffer ? std::string(mBuffer, mSize) : std::string();
    }

private:
    void close()
    {
        if (mFile) {
            std::fclose(mFile);
            mFile = nullptr;
        }
    }
    // Declared before mFile so that these initialisers run before open_memstream takes the two
    // addresses.
    char* mBuffer = nullptr;
    std::size_t mSize = 0;
    FILE* mFile;
};

struct DelaunayOptions {
    bool delaunay = false;
    bool reportPrecision = true;
    double joggle = 0.0;
};

// Builds the hull of the points in a fresh context. Returns qhull's exit
// code (0 on success). Only plain data lives in this frame: qhull leaves it
// by longjmp on an error.
int runQhull(qhT* qh, coordT* points, int count, int dim, FILE* errFile, const DelaunayOptions& options)
{
    qh_init_A(qh, nullptr, nullptr, errFile, 0, nullptr);
    // Returns 0 when set; a qhull error jumps back here with a non-zero code and skips the block.
    // NOerrexit is cleared only afterwards, when the jump target exists.
    const int exitCode = setjmp(qh->errexit);
    if (exitCode == 0) {
        qh->NOerrexit = False;
        char command[] = "qhull";
        qh_initflags(qh, command);
        if (options.delaunay) {
            qh->DELAUNAY = True;
            qh->SCALElast = True;
            qh->PRINTprecision = options.reportPrecision ? True : False;
            if (options.joggle > 0.0) {
                // The requested joggle is raised to qhull's own minimum for these points: asking
                // for 1e-12 where the minimum is 3e-11 gives 3e-11. Zero leaves joggling off.
                const realT minimum = qh_detjoggle(qh, points, count, dim);
                qh->JOGGLEmax = std::max<realT>(options.joggle, minimum);
            }
        }
        // False means qhull does not own the point array, so the caller's matrix must outlive the
        // run.
        qh_init_B(qh, points, count, dim, False);
        qh_qhull(qh);
        qh_check_output(qh);
    }
    // This frame is about to end, so a later error, such as one while freeing, must not jump into
    // it.
    qh->NOerrexit = True;
    return exitCode;
}

// Triangulations of more points than this hand freed heap pages back to the
// system before and after they run.
constexpr Eigen::Index kTrimAbove = 100000;

// trim: the run was large (see below).
void freeQhull(qhT* qh, bool trim = false)
{
    // Needed after failed runs too. Facets and vertices die here, so ids must be copied out
    // before. The short-memory pools go last.
    qh_freeqhull(qh, !qh_ALL);
    int curLong = 0, totLong = 0;
    qh_memfreeshort(qh, &curLong, &totLong);
#ifdef __GLIBC__
    // A large hull leaves hundreds of megabytes of freed blocks in the heap,
    // pinned by later allocations: hand the free pages back to the system.
    if (trim)
        malloc_trim(0);
#endif
}

void reportFailure(int exitCode, const std::string& text)
{
    std::string first;
    std::size_t start = 0;
    // Skips empty lines: "\nabc\ndef" yields "abc".
    while (start < text.size() && first.empty()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        first = text.substr(start, end - start);
        start = end + 1;
    }
    logLine("QHullInterface: qhull failed (code ", exitCode, "): ", first);
}

void logLines(const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            logLine(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

QHullInterface::QHullInterface(const Eigen::MatrixXd& c) : coords(c)
{
    VESK_ASSERT(c.cols() >= c.rows() + 1 && c.rows() >= 2, "Invalid coords in QHullInterface");
}

QHullInterface::~QHullInterface() = default;

void QHullInterface::computeAndGetConvexHull(std::vector<std::int32_t>& indices)
{
    indices = computeAndGetConvexHull();
}

// Returns column indices of the hull's vertices in qhull's list order, without facets; empty when
// qhull fails.
std::vector<std::int32_t> QHullInterface::computeAndGetConvexHull()
{
    std::vector<std::int32_t> result;
    const Eigen::Index d = coords.rows();
    const Eigen::Index n = coords.cols();
    VESK_CHECK(n >= d + 1 && d >= 2, result, "Invalid coords in computeAndGetConvexHull");

    ErrorText errors;
    std::unique_ptr<qhT> context(new qhT);
    qhT* qh = context.get();
    qh_zero(qh, errors.file());
    const int exitCode = runQhull(qh, coords.data(), static_cast<int>(n), static_cast<int>(d), errors.file(),
                                  DelaunayOptions());
    if (exitCode == 0) {
        vertexT* vertex;
        FORALLvertices
            result.push_back(qh_pointid(qh, vertex->point));
    }
    freeQhull(qh);
    if (exitCode != 0)
        reportFailure(exitCode, errors.text());
    return result;
}

// The result is flat, d + 1 column indices per simplex, so four per tetrahedron in 3D. Orientation
// applies to 3D input only.
std::vector<std::int32_t> QHullInterface::computeAndGetDelaunayTriangulation(bool orientTetrahedra,
                                                                             bool reportPrecisionProblems,
                                                                             double joggle, std::int32_t* numRidges)
{
    std::vector<std::int32_t> result;
    if (numRidges)
        *numRidges = 0;
    const Eigen::Index d = coords.rows();
    const Eigen::Index n = coords.cols();
    VESK_CHECK(n >= d + 1 && d >= 2, result, "Invalid coords in computeAndGetDelaunayTriangulation");

#ifdef __GLIBC__
    // The same before a large triangulation: pages freed by earlier work
    // (in other threads' heaps too, which qhull's allocations cannot reuse)
    // do not stay resident under it.
    if (n > kTrimAbove)
        malloc_trim(0);
#endif
    workCoords = coords;
    Eigen::VectorXd origin;
    double scale = 1.0;
    const bool normalise = d == 3;
    if (normalise) {
        Math::computeNormalization(workCoords, origin, scale);
        Math::applyNormalization(origin, scale, workCoords);
    }

    workCoords.conservativeResize(d + 1, Eigen::NoChange);
    // The lifted coordinate is the squared length: (1, 2, 2) gets 9.
    workCoords.row(d) = workCoords.topRows(d).colwise().squaredNorm();
    // qhull works on a copy: it may write joggled values into its input.
    Eigen::MatrixXd lifted = workCoords;

    DelaunayOptions options;
    options.delaunay = true;
    options.reportPrecision = reportPrecisionProblems;
    options.joggle = joggle;

    ErrorText errors;
    std::unique_ptr<qhT> context(new qhT);
    qhT* qh = context.get();
    qh_zero(qh, errors.file());
    const int exitCode =
        runQhull(qh, lifted.data(), static_cast<int>(n), static_cast<int>(d + 1), errors.file(), options);

    std::int32_t ridges = 0;
    if (exitCode == 0) {
        facetT* facet;
        vertexT* vertex;
        vertexT** vertexp;
        const int dim = static_cast<int>(d);
        // Upper facets are not part of the triangulation. For 3D points a kept facet has exactly 4
        // vertices. A ridge counts once for each kept facet listing it.
        FORALLfacets {
            if (facet->upperdelaunay || qh_setsize(qh, facet->vertices) != dim + 1)
                continue;
            FOREACHvertex_(facet->vertices) {
                const int id = qh_pointid(qh, vertex->point);
                result.push_back(id);
                // Takes back the possibly joggled position, so the orientation test sees what
                // qhull used. Points in no kept facet keep their unjoggled position.
                if (id >= 0 && id < n)
                    for (int k = 0; k <= dim; ++k)
                        workCoords(k, id) = vertex->point[k];
            }
            if (facet->ridges)
                ridges += qh_setsize(qh, facet->ridges);
        }
    }
    freeQhull(qh, n > kTrimAbove);

    if (numRidges)
        *numRidges = ridges;
    // Drops the lifted row, which the normalisation never covered.
    workCoords.conservativeResize(d, Eigen::NoChange);

    if (normalise) {
        if (orientTetrahedra) {
            for (std::size_t t = 0; t + 3 < result.size(); t += 4) {
                const Eigen::Vector3d p0 = workCoords.col(result[t]);
                const Eigen::Vector3d p1 = workCoords.col(result[t + 1]);
                const Eigen::Vector3d p2 = workCoords.col(result[t + 2]);
                const Eigen::Vector3d p3 = workCoords.col(result[t + 3]);
                // With p0 at the origin and p1, p2, p3 on the x, y and z axes at 1, normal is (0,
                // 0, -1) and the dot product -0.25, so p1 and p2 swap. Afterwards normal points
                // towards p3; flat tetrahedra stay as they are.
                const Eigen::Vector3d normal = (p2 - p0).cross(p1 - p0);
                const Eigen::Vector3d centre = 0.25 * (p0 + p1 + p2 + p3);
                if (normal.dot(centre - p0) < 0.0)
                    std::swap(result[t + 1], result[t + 2]);
            }
        }
        Math::revertNormalization(origin, scale, workCoords);
    }

    const std::string text = errors.text();
    if (exitCode != 0)
        reportFailure(exitCode, text);
    else if (reportPrecisionProblems)
        logLines(text);
    return result;
}

} // namespace VeskCore
