/*
 * Registers several objects on each other at once and builds the undoable command that applies the
 * result. prepare samples the objects and indexes them by display name, run turns named pairings
 * into index pairs, and solve does the work. solve places objects by an optional pairwise stage,
 * then repeats passes of global minimisation rounds and a check, leaving refused objects out of
 * the next pass until a check refuses none. conclude turns the final state into transformations
 * and messages. Point sets, transformations, checks and the excluded flags share one index per
 * object.
 */
#include "InterfaceCore/Registration/MultiIcpRegistration.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "Commands/BatchCommand.h"
#include "Commands/WorldTransformationCommand.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "InterfaceCore/Registration/IcpPairwise.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskSBA/ICPBundleOptimizer.h"

namespace {
// Returns -1 for an object that is not in the map, which callers must test before using it as a
// position.
int indexOf(const QMap<QString, int>& index, const WorkspaceObject& object)
{
    return index.value(object.displayName(), -1);
}
} // namespace

QMap<QString, int> MultiIcpRegistration::indexMap(const QVector<WorkspaceObject>& structured,
                                                  const QVector<WorkspaceObject>& unstructured)
{
    QMap<QString, int> index;
    // Positions run on across both lists: two structured and three unstructured objects get 0 to 1
    // and 2 to 4. A display name that occurs again takes the later position.
    int next = 0;
    for (const QVector<WorkspaceObject>* list : {&structured, &unstructured})
        for (const WorkspaceObject& object : *list)
            index.insert(object.displayName(), next++);
    return index;
}

// Reorders the pairings so that an object is moved onto its own target before others are moved
// onto it. (A,B), (B,C) becomes (B,C), (A,B): B, the target of the first, moves in the second, so
// the two are swapped.
void MultiIcpRegistration::orderPairings(QVector<Pairing>& pairings, const QMap<QString, int>& index)
{
    const int c = pairings.size();
    // The number of passes is bounded because a cycle has no valid order: (A,B), (B,A) is swapped
    // in every pass and would go on forever.
    for (int pass = 0; pass < c; ++pass) {
        bool conflict = false;
        for (int i = 0; i < c; ++i) {
            const int t = indexOf(index, pairings[i].second);
            int last = -1;
            // The last conflicting pairing is taken, so one swap puts this pairing behind all
            // those that move its target.
            for (int j = i + 1; j < c; ++j)
                if (indexOf(index, pairings[j].first) == t)
                    last = j;
            if (last >= 0) {
                conflict = true;
                std::swap(pairings[i], pairings[last]);
            }
        }
        if (!conflict)
            break;
    }
}

// Rows are moving objects and columns their targets, so the matrix is directed. A pairing listed
// twice still gives 1, and one with an unknown object is dropped.
Eigen::MatrixXi MultiIcpRegistration::neighbours(const QVector<Pairing>& pairings, const QMap<QString, int>& index)
{
    const int n = index.size();
    Eigen::MatrixXi out = Eigen::MatrixXi::Zero(n, n);
    for (const Pairing& p : pairings) {
        const int m = indexOf(index, p.first), t = indexOf(index, p.second);
        if (m >= 0 && t >= 0 && m < n && t < n)
            out(m, t) = 1;
    }
    return out;
}

MultiIcpRegistration::Problem MultiIcpRegistration::prepare(const QVector<WorkspaceObject>& structured,
                                                            const QVector<WorkspaceObject>& structuredElements,
                                                            const QVector<WorkspaceObject>& unstructured,
                                                            QVector<Pairing>& pairings, int samplingLimit)
{
    Problem problem;
    // At least one point is asked for. A negative limit cast straight to an unsigned type would
    // turn into a huge one and switch the thinning off.
    const auto limit = static_cast<std::uint32_t>(std::max(samplingLimit, 1));
    if (!structured.isEmpty()) {
        // The structured elements are sampled together into one point set and move as one body.
        // The first structured object stands for them in the object list.
        problem.pointSets.push_back(IcpPointSets::samplePoints(structuredElements, limit));
        problem.objects.append(structured.front());
    }
    for (const WorkspaceObject& object : unstructured) {
        problem.pointSets.push_back(IcpPointSets::samplePoints(object, limit));
        problem.objects.append(object);
    }
    // The map must follow the order in which the point sets were pushed. So it gets just the one
    // structured object that stands for the group, at position 0, and the unstructured ones after
    // it.
    problem.index = indexMap(structured.isEmpty() ? structured : QVector<WorkspaceObject>{structured.front()},
                             unstructured);
    // This reorders the caller's own list, so the pairings later given to run are in the new
    // order.
    orderPairings(pairings, problem.index);
    problem.neighbours = neighbours(pairings, problem.index);
    return problem;
}

int MultiIcpRegistration::upAxisCode(bool fixUpVector, const VeskCore::Settings* settings)
{
    using Mode = VeskSBA::ICPBundleOptimizer::Mode;
    if (!fixUpVector)
        return static_cast<int>(Mode::Normalised);
    const QString axis =
        settings ? QString::fromStdString(settings->getString("Application", "UpAxis")).trimmed().toUpper() : QString();
    if (axis == "X")
        return static_cast<int>(Mode::FixedUpX);
    // Anything other than X or Y, including missing settings or an empty entry, falls back to Z.
    return static_cast<int>(axis == "Y" ? Mode::FixedUpY : Mode::FixedUpZ);
}

MultiIcpRegistration::Summary MultiIcpRegistration::run(const Problem& problem, const QVector<Pairing>& pairings,
                                                        const Parameters& parameters, VeskCore::ProgressBar* progress)
{
    std::vector<IndexPair> pairs;
    int unknown = 0;
    const int n = static_cast<int>(problem.pointSets.size());
    for (const Pairing& pairing : pairings) {
        const int m = indexOf(problem.index, pairing.first), t = indexOf(problem.index, pairing.second);
        // A pairing that names an unknown object is counted and passed over, so the others can
        // still run.
        if (m < 0 || t < 0 || m >= n || t >= n)
            ++unknown;
        else
            pairs.emplace_back(m, t);
    }
    // Same order as the point sets, since solve looks names up by position.
    QStringList names;
    for (const WorkspaceObject& object : problem.objects)
        names << object.displayName();
    Summary summary = solve(problem.pointSets, pairs, parameters, progress, names);
    // Added after the call because solve fills a Summary of its own. The total thus joins unknown
    // pairings and those whose ICP failed.
    summary.pairwiseFailures += unknown;
    return summary;
}

namespace {
Eigen::MatrixXd movedPoints(const Eigen::MatrixXd& T, const Eigen::MatrixXd& points)
{
    return (T.topLeftCorner(3, 3) * points).colwise() + Eigen::Vector3d(T.block(0, 3, 3, 1));
}

// How far an object moved between two transformations: the angle in
// degrees and the shift of its sample's centroid.
std::pair<double, double> change(const Eigen::MatrixXd& before, const Eigen::MatrixXd& after,
                                 const Eigen::Vector3d& centroid)
{
    // The motion that leads from the earlier pose to the later one, in world coordinates.
    const Eigen::Matrix4d delta = Eigen::Matrix4d(after) * Eigen::Matrix4d(before).inverse();
    const Eigen::Matrix3d R = delta.topLeftCorner<3, 3>();
    // The trace of a rotation is 1 + 2 cos(angle): a quarter turn has trace 1, cosine 0 and 90
    // degrees. Rounding can push the value slightly past 1 or -1, where acos gives NaN, hence the
    // clamp.
    const double cosine = std::max(-1.0, std::min(1.0, (R.trace() - 1.0) / 2.0));
    // The shift is taken at the centroid where the earlier pose put it. The translation column
    // alone would grow with the distance from the origin even for a small turn.
    const Eigen::Vector3d at = Eigen::Matrix4d(before).topLeftCorner<3, 3>() * centroid +
                               Eigen::Matrix4d(before).topRightCorner<3, 1>();
    return {std::acos(cosine) * 180.0 / M_PI, (R * at + delta.topRightCorner<3, 1>() - at).norm()};
}

using ViewFit = VeskSBA::ICPBundleOptimizer::ViewFit;
using PoseDeviation = VeskSBA::ICPBundleOptimizer::PoseDeviation;

// What one series of rounds of the global minimisation did.
struct Rounds {
    bool ran = true;
    QString failure; // why a round could not run
    bool settled = false;
    int rounds = 0;
    // Summed over all rounds of the series, while termination holds the text of the last one.
    int iterations = 0;
    QString termination;
    std::vector<ViewFit> fits; // of the last round, per object
    // Of the last round, per object (with a cell > 0).
    std::vector<PoseDeviation> deviations;
    // Per object, how far the last round moved it (degrees, shift).
    std::vector<std::pair<double, double>> lastMoves;
    // Per object, still moving when the rounds stopped after every other
    // had settled.
    std::vector<char> sliding;
};

// Rounds over a distance halving from `from` down to `floor`, then at the
// floor until no object moves by more than the tolerances between two
// rounds. One minimisation stops short when its distance leaves pairs out
// that the next round, from closer poses, keeps. With stopSliding the
// rounds also stop once every object has settled but those that moved in
// each of the last kSlidingRounds rounds at the floor: those are marked
// sliding and the rounds are not settled. With cell > 0 the last round's
// pose deviations are computed over cells of that side.
Rounds globalRounds(const std::vector<Eigen::MatrixXd>& pointSets, std::vector<Eigen::MatrixXd>& transformations,
                    const Eigen::MatrixXi& neighbours, double from, double floor,
                    const MultiIcpRegistration::Parameters& parameters, const std::vector<Eigen::Vector3d>& centroids,
                    double sceneSize, double cell, bool stopSliding, VeskCore::ProgressBar* progress)
{
    Rounds out;
    double distance = from;
    // Per object, the number of consecutive rounds at the floor in which it moved by more than the
    // tolerances.
    std::vector<int> movingRounds(pointSets.size(), 0);
    out.sliding.assign(pointSets.size(), 0);
    for (int round = 1; round <= MultiIcpRegistration::kMaxRounds; ++round) {
        // The minimisation updates the poses in place, so the earlier ones are copied to measure
        // the movement afterwards.
        const std::vector<Eigen::MatrixXd> before = transformations;
        VeskSBA::ICPBundleOptimizer optimizer(static_cast<VeskSBA::ICPBundleOptimizer::Mode>(parameters.upAxisCode),
                                              pointSets, transformations, neighbours, distance, progress);
        // After the first round the poses are close: a round may end on a
        // small update before the minimisation's usual minimum.
        const auto limit = static_cast<unsigned int>(std::max(parameters.iterations, 0));
        // In later rounds the minimum is capped by the limit, so a small iteration setting is not
        // exceeded by it.
        optimizer.setIterations(round == 1 ? 10u : std::min(MultiIcpRegistration::kLaterRoundMinimum, limit), limit);
        optimizer.setThresholds(1e-8, parameters.absoluteError, parameters.relativeError);
        optimizer.setVerbose(true);
        const bool optimized = optimizer.optimize();
        const VeskSBA::LMSummary& lm = optimizer.getSummary();
        out.iterations += optimizer.getIterationCount();
        out.termination = QString::fromStdString(lm.brief());
        out.rounds = round;
        // The reason is taken from the most specific source: the setup, then the minimiser's
        // failure text, then its summary. This return leaves fits and deviations empty, so a
        // caller must test ran before reading them.
        if (!optimized) {
            out.ran = false;
            out.failure = QString::fromStdString(!optimizer.isValid() ? optimizer.getSetupFailure()
                                                 : !lm.failure.empty() ? lm.failure
                                                                       : lm.brief());
            return out;
        }
        double turned = 0, shifted = 0;
        out.lastMoves.clear();
        for (std::size_t i = 0; i < transformations.size(); ++i) {
            const auto moved = change(before[i], transformations[i], centroids[i]);
            out.lastMoves.push_back(moved);
            turned = std::max(turned, moved.first);
            shifted = std::max(shifted, moved.second);
        }
        std::string each;
        for (std::size_t i = 0; i < out.lastMoves.size(); ++i)
            each += " " + std::to_string(out.lastMoves[i].first);
        VeskCore::logLine("Multi-ICP round ", round, " distance ", distance, " on ", pointSets.empty() ? 0 : pointSets[0].cols(),
                          " points: moved by ", turned, " deg, ", shifted, "; each (deg)", each);
        const bool atFloor = distance <= floor;
        // Small movement above the floor does not count as settled, because the next, shorter
        // distance changes which pairs are kept.
        const bool settled =
            atFloor && turned <= MultiIcpRegistration::kSettledDegrees &&
            shifted <= MultiIcpRegistration::kSettledShare * sceneSize;
        // Starts as a candidate and is cleared by the loop below as soon as one object is neither
        // still nor a mover of long enough standing.
        bool onlySliders = stopSliding && atFloor && !settled;
        for (std::size_t i = 0; i < out.lastMoves.size(); ++i) {
            const bool still = out.lastMoves[i].first <= MultiIcpRegistration::kSettledDegrees &&
                               out.lastMoves[i].second <= MultiIcpRegistration::kSettledShare * sceneSize;
            // One still round resets the count, so an object that moves only now and then is not
            // taken for a sliding one.
            movingRounds[i] = atFloor && !still ? movingRounds[i] + 1 : 0;
            onlySliders = onlySliders && (still || movingRounds[i] >= MultiIcpRegistration::kSlidingRounds);
        }
        if (settled || onlySliders || round == MultiIcpRegistration::kMaxRounds) {
            out.settled = settled;
            // Here every object is either still, with a count of 0, or has moved for enough
            // rounds, so a positive count singles out the sliding ones.
            if (onlySliders)
                for (std::size_t i = 0; i < movingRounds.size(); ++i)
                    out.sliding[i] = movingRounds[i] > 0;
            // Runs after the last round whether or not it settled. lastMoves was taken before, so
            // it does not include the refinement steps. The angle limit is passed in radians and
            // logged in degrees.
            if (cell > 0) {
                const auto refined = optimizer.refine(MultiIcpRegistration::kRefinementSteps,
                                                      MultiIcpRegistration::kRefinedDegrees * M_PI / 180.0,
                                                      MultiIcpRegistration::kRefinedShare * sceneSize, cell,
                                                      MultiIcpRegistration::kRefinedDeviationShare);
                VeskCore::logLine("Multi-ICP refinement: ", refined.iterations, " steps, last ",
                                  refined.turned * 180.0 / M_PI, " deg, ", refined.shifted,
                                  refined.belowDeviations ? " (far below the deviations)"
                                  : refined.settled       ? ""
                                                          : " (not settled)");
            }
            for (int v = 0; v < static_cast<int>(pointSets.size()); ++v)
                out.fits.push_back(optimizer.viewFit(v));
            if (cell > 0)
                out.deviations = optimizer.poseDeviations(cell);
            break;
        }
        // From 1.0 with a floor of 0.3 the distances are 1.0, 0.5, 0.3, 0.3 and so on. The max
        // makes the last value exactly the floor, which the test for atFloor relies on.
        distance = std::max(floor, 0.5 * distance);
    }
    return out;
}

Eigen::MatrixXi neighbourMatrix(int n, const std::vector<MultiIcpRegistration::IndexPair>& pairs)
{
    Eigen::MatrixXi neighbours = Eigen::MatrixXi::Zero(n, n);
    for (const auto& p : pairs)
        neighbours(p.first, p.second) = 1;
    return neighbours;
}

// The pairwise stage: with automatic removal (no maximum distance) every
// moving object once, in the order of its first pairing, onto all its
// targets together where they lie by then. With a maximum distance the
// global rounds start from where the objects lie: a point-to-point ICP held
// to a fixed distance drags a partly overlapping object over its target
// (the pairs at the edge of the overlap pull it on), where the rounds'
// point-to-plane pairs and falling distance do not. Returns the pairings
// whose ICP kept the identity.
int pairwiseStage(const std::vector<Eigen::MatrixXd>& pointSets,
                  const std::vector<MultiIcpRegistration::IndexPair>& pairs,
                  const MultiIcpRegistration::Parameters& parameters, VeskCore::ProgressBar* progress,
                  std::vector<Eigen::MatrixXd>& transformations)
{
    IcpPairwise::Options options;
    options.iterations = parameters.iterations;
    options.scale = false;
    options.maxDistance = parameters.distance;
    options.relativeError = parameters.relativeError;
    std::vector<int> movingOrder;
    // With a maximum distance the list stays empty: the loop below does not run, the poses stay as
    // they came in, and 0 failures are returned.
    if (parameters.distance <= 0)
        for (const auto& p : pairs)
            if (std::find(movingOrder.begin(), movingOrder.end(), p.first) == movingOrder.end())
                movingOrder.push_back(p.first);
    int failures = 0;
    for (const int m : movingOrder) {
        // The target columns are counted first so that the matrix is allocated once; the counter
        // then starts again from 0 as the write position.
        Eigen::Index columns = 0;
        for (const auto& p : pairs)
            if (p.first == m)
                columns += pointSets[static_cast<std::size_t>(p.second)].cols();
        Eigen::MatrixXd targets(3, columns);
        columns = 0;
        for (const auto& p : pairs)
            if (p.first == m) {
                const auto t = static_cast<std::size_t>(p.second);
                // Targets are taken at their current poses, so one that was moved earlier in this
                // loop is met where it now lies. This is why the order of the moving objects
                // matters.
                targets.middleCols(columns, pointSets[t].cols()) = movedPoints(transformations[t], pointSets[t]);
                columns += pointSets[t].cols();
            }
        const auto k = static_cast<std::size_t>(m);
        const IcpPairwise::Outcome outcome =
            IcpPairwise::registerPoints(movedPoints(transformations[k], pointSets[k]), targets, options);
        Eigen::Matrix4d H = outcome.transformation;
        // Codes 2 to 4 select rows 0 to 2 of the translation: code 3 clears the shift along y.
        if (parameters.upAxisCode >= 2 && parameters.upAxisCode <= 4)
            H(parameters.upAxisCode - 2, 3) = 0;
        // The ICP ran on points that were already moved, so its matrix goes on the left. A failed
        // one is the identity and changes nothing.
        transformations[k] = H * transformations[k];
        for (const auto& p : pairs)
            if (p.first == m) {
                // Counted per pairing, not per object: a failure of an object with three targets
                // adds 3. Progress also advances once per pairing.
                failures += outcome.succeeded ? 0 : 1;
                if (progress)
                    progress->updateGlobal("Computing ICP...");
            }
    }
    return failures;
}

// What the global stage needs to know of the samples.
struct SampleScene {
    // The spacings are the largest among the objects, so distances derived from them suit the
    // sparsest sample.
    double spacing = 0, coarseSpacing = 0, sceneSize = 0;
    double floor = 0, coarseFloor = 0;
    std::vector<Eigen::Vector3d> centroids;
    std::vector<Eigen::MatrixXd> coarse; // kCoarseSamples per object
    bool thinned = false;                // some coarse sample is smaller
};

SampleScene sampleScene(const std::vector<Eigen::MatrixXd>& pointSets, double distance)
{
    SampleScene scene;
    // The box starts inverted, so the first point sets both corners. If no sample has points it
    // stays inverted and the scene size below becomes 0.
    Eigen::Vector3d low = Eigen::Vector3d::Constant(std::numeric_limits<double>::max());
    Eigen::Vector3d high = -low;
    for (const Eigen::MatrixXd& points : pointSets) {
        scene.spacing = std::max(scene.spacing, IcpPointSets::spacing(points));
        scene.coarse.push_back(IcpPointSets::samplePoints(points, MultiIcpRegistration::kCoarseSamples));
        scene.thinned = scene.thinned || scene.coarse.back().cols() < points.cols();
        scene.coarseSpacing = std::max(scene.coarseSpacing, IcpPointSets::spacing(scene.coarse.back()));
        // The mean of no columns is undefined, so an empty sample gets the origin; the entry is
        // still needed to keep the indices aligned.
        scene.centroids.push_back(points.cols() > 0 ? Eigen::Vector3d(points.rowwise().mean())
                                                    : Eigen::Vector3d::Zero());
        if (points.rows() == 3 && points.cols() > 0) {
            low = low.cwiseMin(points.rowwise().minCoeff());
            high = high.cwiseMax(points.rowwise().maxCoeff());
        }
    }
    // The diagonal of the box around all samples at their original places. The tolerances for
    // shifts are shares of it.
    scene.sceneSize = high.x() >= low.x() ? (high - low).norm() : 0.0;
    // The floor is never above the distance given. A distance of 0 makes both floors 0, so there
    // are no coarse rounds and the first round is already at the floor.
    scene.floor = std::min(distance, MultiIcpRegistration::kFloorSpacings * scene.spacing);
    scene.coarseFloor =
        std::max(scene.floor, std::min(distance, MultiIcpRegistration::kFloorSpacings * scene.coarseSpacing));
    return scene;
}

// The rounds of one pass: on its first, coarse rounds first when the
// samples were thinned, then rounds on the whole samples.
Rounds registrationPass(int pass, const std::vector<Eigen::MatrixXd>& pointSets, const SampleScene& scene,
                        const Eigen::MatrixXi& active, const MultiIcpRegistration::Parameters& parameters,
                        VeskCore::ProgressBar* progress, std::vector<Eigen::MatrixXd>& transformations,
                        MultiIcpRegistration::Summary& summary)
{
    // Later passes start from the poses the first one reached, so they begin at the floor instead
    // of pairing over the full distance again.
    double from = pass == 0 ? parameters.distance : scene.floor;
    std::vector<Rounds> stages;
    if (pass == 0 && scene.thinned && scene.coarseFloor > scene.floor) {
        // The coarse rounds only bring the poses near: they compute no deviations and do not stop
        // for sliding objects, as their result is not checked.
        stages.push_back(globalRounds(scene.coarse, transformations, active, parameters.distance, scene.coarseFloor,
                                      parameters, scene.centroids, scene.sceneSize, 0.0, false, progress));
        // The whole samples take over at the distance where the coarse ones stopped.
        from = scene.coarseFloor;
    }
    // If the coarse rounds could not run, they remain the last stage and the caller sees their
    // failure.
    if (stages.empty() || stages.back().ran)
        stages.push_back(globalRounds(pointSets, transformations, active, from, scene.floor, parameters,
                                      scene.centroids, scene.sceneSize,
                                      MultiIcpRegistration::kDeviationCellSpacings * scene.coarseSpacing, true,
                                      progress));
    // Iterations and rounds add up over the stages and, since the summary is passed in each time,
    // over the passes too.
    for (const Rounds& r : stages) {
        summary.globalIterations += r.iterations;
        summary.rounds += r.rounds;
        summary.globalTermination = r.termination;
    }
    return stages.back();
}
} // namespace

QString MultiIcpRegistration::deviationNote(const ObjectCheck& c)
{
    // Deviations that are undetermined or not finite give an empty note, so callers can append the
    // result without a test.
    if (!c.determined || !std::isfinite(c.shiftDeviation) || !std::isfinite(c.turnDeviation))
        return QString();
    return tr("; %1 standard deviations of its points' positions: %2 (%3 degrees of turn)")
        .arg(kDeviations, 0, 'g', 2)
        .arg(kDeviations * c.shiftDeviation, 0, 'g', 3)
        .arg(kDeviations * c.turnDeviation, 0, 'g', 2);
}

// Returns the first reason that applies, or an empty string for an accepted object. The order
// matters: the figures of an object that is not finite or still slides mean little, so these come
// before overlap, residual and deviation.
QString MultiIcpRegistration::refusal(const ObjectCheck& c, double spacing, double sceneSize)
{
    if (!c.finite)
        return tr("its transformation is not finite");
    if (c.sliding)
        return tr("it still moved in each of the last %1 rounds (by %2 degrees in the last one) when the other "
                  "objects had settled")
                   .arg(kSlidingRounds)
                   .arg(c.lastTurn, 0, 'g', 2) +
               deviationNote(c);
    if (c.overlap < kMinimumOverlap)
        return tr("only %1 % of it lies on the objects it is paired with (%2 % needed)")
                   .arg(100 * c.overlap, 0, 'f', 1)
                   .arg(100 * kMinimumOverlap, 0, 'f', 0) +
               deviationNote(c);
    // The bound scales with the sample spacing, since even well placed samples of a surface do not
    // meet point on point.
    if (c.residual > kMaximumResidualSpacings * spacing)
        return tr("its residual on the objects it is paired with, %1, is above %2")
                   .arg(c.residual, 0, 'g', 3)
                   .arg(kMaximumResidualSpacings * spacing, 0, 'g', 3) +
               deviationNote(c);
    // Must come before the comparison with the bound, because a NaN deviation would compare false
    // there and pass as accepted.
    if (!c.determined || !std::isfinite(c.shiftDeviation))
        return c.weakestTurns ? tr("the surface it shares with the objects it is paired with lets it turn without "
                                   "leaving them")
                              : tr("the surface it shares with the objects it is paired with lets it slide without "
                                   "leaving them");
    // The deviations are about the minimum reached, which may be another
    // than the truth's: the figure tells how far the bound was missed.
    const double bound = std::min(kMaximumShiftSpacings * spacing, kMaximumShiftShare * sceneSize);
    if (kDeviations * c.shiftDeviation > bound)
        return tr("its position is not known well enough: %1 standard deviations of its points' positions reach %2, "
                  "above %3 (%4 degrees of turn)")
            .arg(kDeviations, 0, 'g', 2)
            .arg(kDeviations * c.shiftDeviation, 0, 'g', 3)
            .arg(bound, 0, 'g', 3)
            .arg(kDeviations * c.turnDeviation, 0, 'g', 2);
    return QString();
}

namespace {
// For an object refused only because its pose is not known well enough,
// how far its deviation is above the bound (> 1); else 0.
double vagueness(const MultiIcpRegistration::ObjectCheck& c, const SampleScene& scene)
{
    using M = MultiIcpRegistration;
    // Repeats the tests that refusal makes before its last one, so that a ratio is returned just
    // for the last reason. A new reason in refusal needs its counterpart here, or its object could
    // be put off as merely vague.
    const bool hard = !c.finite || c.sliding || c.overlap < M::kMinimumOverlap ||
                      c.residual > M::kMaximumResidualSpacings * scene.spacing || !c.determined ||
                      !std::isfinite(c.shiftDeviation);
    const double bound = std::min(M::kMaximumShiftSpacings * scene.spacing, M::kMaximumShiftShare * scene.sceneSize);
    // A scaled deviation of 0.6 against a bound of 0.2 gives 3. With a bound of 0 the ratio is 0,
    // so checkPass refuses the object at once instead of putting it off.
    const double ratio = bound > 0 ? M::kDeviations * c.shiftDeviation / bound : 0.0;
    return !hard && ratio > 1.0 ? ratio : 0.0;
}

// The check of every moving object still in the run, at the last round:
// those refused are left out of the next pass. Returns whether any was.
bool checkPass(const Rounds& last, const std::vector<Eigen::MatrixXd>& transformations, const SampleScene& scene,
               std::vector<char>& excluded, MultiIcpRegistration::Summary& summary)
{
    bool changed = false;
    double worstRatio = 0;
    std::size_t worst = 0;
    QString worstReason;
    for (std::size_t i = 0; i < summary.objects.size(); ++i) {
        MultiIcpRegistration::ObjectCheck& c = summary.objects[i];
        // Objects that do not move are not judged, and those refused earlier keep the figures and
        // the reason of the pass that refused them.
        if (!c.moving || excluded[i])
            continue;
        const ViewFit& fit = last.fits[i];
        // An object without points gets an overlap of 0 instead of a division by zero.
        c.overlap = fit.points > 0 ? static_cast<double>(fit.matched) / fit.points : 0.0;
        c.residual = fit.residual;
        c.reached = transformations[i];
        c.finite = transformations[i].allFinite();
        c.sliding = last.sliding[i] != 0;
        c.lastTurn = last.lastMoves[i].first;
        c.weakestTurns = fit.weakestTurns;
        // Without computed deviations a default one stands in, so the index stays within the
        // vector.
        const PoseDeviation d = i < last.deviations.size() ? last.deviations[i] : PoseDeviation();
        c.determined = d.determined;
        c.turnDeviation = d.turn * 180.0 / M_PI;
        c.shiftDeviation = d.displacement;
        VeskCore::logLine("Multi-ICP check of ", i, ": overlap ", c.overlap, ", residual ", c.residual,
                          ", deviation ", c.turnDeviation, " deg, ", c.shiftDeviation, ", last move ", c.lastTurn,
                          " deg ", last.lastMoves[i].second);
        const QString reason = MultiIcpRegistration::refusal(c, scene.spacing, scene.sceneSize);
        if (reason.isEmpty())
            continue;
        const double ratio = vagueness(c, scene);
        // A vague object is just remembered here. With ratios of 3 and 1.5 and no other refusal,
        // the first alone is left out; the second is judged again after the next pass, when the
        // poses have been computed anew.
        if (ratio > 0) {
            if (ratio > worstRatio) {
                worstRatio = ratio;
                worst = i;
                worstReason = reason;
            }
            continue;
        }
        excluded[i] = 1;
        c.reason = reason;
        // Tells solve that another pass is needed: the remaining poses were reached with the
        // refused object still pulling on them.
        changed = true;
    }
    // Only the least known, and only when nothing else was refused.
    if (!changed && worstRatio > 0) {
        excluded[worst] = 1;
        summary.objects[worst].reason = worstReason;
        changed = true;
    }
    return changed;
}

// The least overlap an orphan's refusal names.
constexpr double kNamedOverlap = 0.005;

QString objectName(const QStringList& names, std::size_t i)
{
    // Callers of solve may pass fewer names than objects; the position then stands in for the
    // name.
    return static_cast<int>(i) < names.size() ? names[static_cast<int>(i)]
                                               : MultiIcpRegistration::tr("Object %1").arg(i);
}

// An object none of whose partners is still in the run is paired instead
// with every object still in the run that takes at least kMinimumOverlap of
// it within the floor distance where the run left them: its own partners'
// refusal says nothing of where it lies. With none it has nothing to lie on
// and is left out, the objects it overlaps less named. Returns whether a
// pairing was added.
bool pairOrphans(const std::vector<Eigen::MatrixXd>& pointSets, const SampleScene& scene,
                 const std::vector<Eigen::MatrixXd>& transformations,
                 std::vector<MultiIcpRegistration::IndexPair>& pairs, std::vector<char>& excluded,
                 MultiIcpRegistration::Summary& summary, const QStringList& names)
{
    using M = MultiIcpRegistration;
    bool added = false;
    // Leaving out one orphan can orphan another. If A is paired with B and B with the refused C, B
    // goes first, and the repeat finds A without a partner. Each repeat follows at least one new
    // exclusion, so the loop ends.
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < summary.objects.size(); ++i) {
            if (!summary.objects[i].moving || excluded[i])
                continue;
            bool partner = false;
            // Only pairings in which this object is the moving one count. Being the target of
            // another object does not hold it in place.
            for (const auto& p : pairs)
                partner = partner || (p.first == static_cast<int>(i) && !excluded[static_cast<std::size_t>(p.second)]);
            if (partner)
                continue;
            // The thinned sample is enough to estimate a share and saves searches; the other
            // object is used whole, so that its spacing stays below the search distance.
            const Eigen::MatrixXd moving = movedPoints(transformations[i], scene.coarse[i]);
            QStringList partly;
            for (std::size_t j = 0; j < pointSets.size(); ++j) {
                if (j == i || excluded[j])
                    continue;
                const double share =
                    IcpPointSets::shareWithin(moving, movedPoints(transformations[j], pointSets[j]), scene.floor);
                if (share >= M::kMinimumOverlap) {
                    // The new pairing goes into the caller's list, from which solve rebuilds the
                    // neighbour matrix. Every object that qualifies is added, not just the best.
                    pairs.emplace_back(static_cast<int>(i), static_cast<int>(j));
                    summary.objects[i].addedPartners.push_back(static_cast<int>(j));
                    partner = added = true;
                } else if (share >= kNamedOverlap) {
                    partly << M::tr("%1 %2 %").arg(objectName(names, j)).arg(100 * share, 0, 'f', 1);
                }
            }
            if (partner)
                continue;
            excluded[i] = 1;
            const QString overlapped =
                partly.isEmpty() ? M::tr("and it overlaps no registered object")
                                 : M::tr("and no registered object takes %1 % of it (%2)")
                                       .arg(100 * M::kMinimumOverlap, 0, 'f', 0)
                                       .arg(partly.join(", "));
            summary.objects[i].reason =
                M::tr("none of the objects it is paired with is registered, %1").arg(overlapped) +
                M::deviationNote(summary.objects[i]);
            // Set after an exclusion alone: an added pairing takes no partner away from anyone, so
            // it needs no repeat.
            again = true;
        }
    }
    return added;
}

// The pairings still in the run: a refused object neither moves nor holds
// another, as where it was left is not known to be right.
Eigen::MatrixXi activePairings(const Eigen::MatrixXi& neighbours, const std::vector<char>& excluded)
{
    // Works on a copy, so the full matrix stays available for the next pass. The cleared row stops
    // the object from being a moving one, the cleared column from being a target.
    Eigen::MatrixXi active = neighbours;
    for (int i = 0; i < static_cast<int>(excluded.size()); ++i)
        if (excluded[static_cast<std::size_t>(i)]) {
            active.row(i).setZero();
            active.col(i).setZero();
        }
    return active;
}
} // namespace

void MultiIcpRegistration::conclude(Summary& summary, const std::vector<Eigen::MatrixXd>& transformations,
                                    const std::vector<char>& excluded, bool settled, bool checked,
                                    const QStringList& names)
{
    QStringList left, deviations, repaired;
    int moving = 0, registered = 0;
    for (std::size_t i = 0; i < summary.objects.size(); ++i) {
        ObjectCheck& c = summary.objects[i];
        if (!c.moving)
            continue;
        ++moving;
        // An object counts as registered when it was not refused and the last check refused
        // nobody. Poses that were not confirmed in this way are not handed out.
        c.registered = !excluded[i] && checked;
        const QString name = objectName(names, i);
        if (c.registered) {
            ++registered;
            if (!c.addedPartners.empty()) {
                QStringList partners;
                for (const int j : c.addedPartners)
                    partners << objectName(names, static_cast<std::size_t>(j));
                repaired << tr("%1 was registered on %2, which it overlaps, as none of the objects it is paired "
                               "with was.")
                                .arg(name, partners.join(", "));
            }
            deviations << tr("%1: %2 (%3 degrees of turn)")
                              .arg(name)
                              .arg(c.shiftDeviation, 0, 'g', 2)
                              .arg(c.turnDeviation, 0, 'g', 2);
            continue;
        }
        // An empty reason means that the object itself was not refused but the checks came to no
        // end.
        left << tr("%1: %2").arg(name, c.reason.isEmpty() ? tr("its check did not settle") : c.reason);
    }
    // Refused or unconfirmed objects get the identity, so the list keeps one entry per object and
    // applying it leaves them in place. Objects that are not moving ones keep the matrix computed
    // for them.
    for (std::size_t i = 0; i < transformations.size(); ++i)
        summary.transformations.push_back(excluded[i] || (summary.objects[i].moving && !checked)
                                              ? Eigen::Matrix4d::Identity()
                                              : Eigen::Matrix4d(transformations[i]));
    // Stricter than succeeded: with two of three objects registered the run succeeded but did not
    // converge.
    summary.converged = settled && checked && left.isEmpty();
    // A run without moving objects has nothing to fail at and counts as succeeded.
    summary.succeeded = moving == 0 || registered > 0;
    if (!summary.succeeded)
        summary.message = tr("No object was registered; none was moved.") + "\n" + left.join("\n");
    else if (!left.isEmpty())
        summary.message =
            tr("%1 of %2 objects were not registered and stay where they were:").arg(moving - registered).arg(moving) +
            "\n" + left.join("\n");
    else if (!settled)
        summary.message = tr("The global minimisation did not settle within %1 rounds (%2).")
                              .arg(summary.rounds)
                              .arg(summary.globalTermination);
    if (!summary.succeeded) {
        // Without entries computeMoved has nothing to go through, and the two notes below are left
        // out as well.
        summary.transformations.clear();
        return;
    }
    // The line break is added only after an existing text, so a message does not begin with an
    // empty line.
    if (!repaired.isEmpty())
        summary.message += (summary.message.isEmpty() ? QString() : QString("\n")) + repaired.join("\n");
    if (!deviations.isEmpty())
        summary.message += (summary.message.isEmpty() ? QString() : QString("\n")) +
                           tr("Standard deviation of the registered objects' points along their least fixed "
                              "direction:") +
                           "\n" + deviations.join("\n");
}

MultiIcpRegistration::Summary MultiIcpRegistration::solve(const std::vector<Eigen::MatrixXd>& pointSets,
                                                          const std::vector<IndexPair>& pairs,
                                                          const Parameters& parameters, VeskCore::ProgressBar* progress,
                                                          const QStringList& names)
{
    Summary summary;
    // An exception, such as one for lack of memory, ends as a message in a fresh Summary, so no
    // half-filled result reaches the caller.
    try {
        const int n = static_cast<int>(pointSets.size());
        std::vector<Eigen::MatrixXd> transformations(pointSets.size(), Eigen::MatrixXd::Identity(4, 4));
        // The pairs, with those that stand in for an object's refused partners.
        std::vector<IndexPair> runPairs = pairs;
        Eigen::MatrixXi neighbours = neighbourMatrix(n, pairs);
        summary.pairwiseFailures = pairwiseStage(pointSets, pairs, parameters, progress, transformations);

        // Measured on the samples as they were passed in, not on the poses found by the pairwise
        // stage.
        const SampleScene scene = sampleScene(pointSets, parameters.distance);
        summary.objects.assign(pointSets.size(), ObjectCheck());
        // Only the first object of a pair is a moving one. One that appears solely as a target is
        // neither checked nor refused.
        for (const IndexPair& p : pairs)
            summary.objects[static_cast<std::size_t>(p.first)].moving = true;
        std::vector<char> excluded(pointSets.size(), 0);
        VeskCore::logLine("Starting global Minimization");
        // Passes of the global rounds and the check; the objects a check
        // refuses are left out of the next pass.
        bool settled = false, checked = false;
        // Each pass that refuses leaves out at least one moving object, and there are no more of
        // these than pairs. With 4 pairs, four refusing passes empty the run and a fifth finds
        // nothing left, so pairs + 1 passes are enough.
        const int passes = std::max<int>(kMaxChecks, static_cast<int>(pairs.size() + 1));
        for (int pass = 0; pass < passes && !checked; ++pass) {
            bool remaining = false;
            for (std::size_t i = 0; i < summary.objects.size(); ++i)
                remaining = remaining || (summary.objects[i].moving && !excluded[i]);
            // With every moving object refused, or none to begin with, there is nothing to
            // minimise. The run counts as checked, and conclude tells the two cases apart by the
            // number of moving objects.
            if (!remaining) {
                checked = true;
                break;
            }
            // The poses carry over from pass to pass, while the active pairings are derived anew
            // from the current exclusions.
            const Rounds last = registrationPass(pass, pointSets, scene, activePairings(neighbours, excluded),
                                                 parameters, progress, transformations, summary);
            if (!last.ran) {
                // Drops what earlier passes and the pairwise stage had stored, so a failed run
                // returns its message without transformations.
                summary = Summary();
                summary.message = tr("The global minimisation could not run: %1").arg(last.failure);
                return summary;
            }
            settled = last.settled;
            const bool changed = checkPass(last, transformations, scene, excluded, summary);
            // Orphans can arise only through a refusal, so they are looked for just after one. The
            // matrix is rebuilt when this added pairings; exclusions alone are handled by
            // activePairings.
            if (changed && pairOrphans(pointSets, scene, transformations, runPairs, excluded, summary, names))
                neighbours = neighbourMatrix(n, runPairs);
            checked = !changed;
        }
        conclude(summary, transformations, excluded, settled, checked, names);
    } catch (const std::exception& e) {
        VeskCore::logLine("Warning: Multi-ICP failed: ", e.what());
        summary = Summary();
        summary.message = tr("The registration stopped: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return summary;
}

// Computes the moved copies apart from the command, so that makeCommand merely has to wrap them.
// Structured objects are passed over here, as their motion is applied through the world
// transformation.
MultiIcpRegistration::MovedCopies MultiIcpRegistration::computeMoved(
    const Problem& problem, const std::vector<Eigen::Matrix4d>& transformations,
    const QVector<WorkspaceObject>& unstructured)
{
    MovedCopies moved;
    // Bounded by both lists, so a failed run with no transformations gives no copies.
    for (int i = 0; i < problem.objects.size() && i < static_cast<int>(transformations.size()); ++i)
        if (unstructured.contains(problem.objects[i]))
            moved.emplace_back(problem.objects[i],
                               TransformWorkspaceObjectCommand::compute(problem.objects[i], transformations[i]));
    return moved;
}

BatchCommand* MultiIcpRegistration::makeCommand(const Problem& problem,
                                                const std::vector<Eigen::Matrix4d>& transformations,
                                                const QVector<WorkspaceObject>& structured,
                                                const QString& referenceName, const MovedCopies& moved)
{
    auto* batch = new BatchCommand(tr("Apply ICP transformations"), false);
    for (const auto& entry : moved) {
        // The position is looked up again because the copies skip the structured objects and so do
        // not share the indices of the transformations.
        const int i = problem.objects.indexOf(entry.first);
        if (i >= 0 && i < static_cast<int>(transformations.size()))
            batch->addCommand(new TransformWorkspaceObjectCommand(entry.first, transformations[i], entry.second));
    }
    // The structured objects moved as one body, so the first of them found in the problem gives
    // the matrix for all; without any it stays the identity.
    Eigen::Matrix4d W = Eigen::Matrix4d::Identity();
    for (int i = 0; i < problem.objects.size() && i < static_cast<int>(transformations.size()); ++i)
        if (structured.contains(problem.objects[i])) {
            W = transformations[i];
            break;
        }
    // When the structured group is itself the reference, the others were brought to it and no
    // world transformation is added. Otherwise the group's own motion is applied to the world as
    // the last step of the batch.
    if (referenceName != IcpPointSets::allStructuredObjects())
        batch->addCommand(new WorldTransformationCommand(tr("Apply Multi ICP to structured objects"), W, 1.0,
                                                         WorldTransformationCommand::Compensate, true));
    // Nothing here keeps the pointer or runs the command; both are left to the caller.
    return batch;
}
