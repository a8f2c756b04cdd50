// Densification of the dense cloud on its reconstructed surface, and
// structuring of a cloud without usable visibility around seen seed points.
#include "VeskBramor/StereoPointCloud.h"

#include "VeskBramor/SurfaceDensification.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "edge-preserving-meshing/Reconstructor.h"
#include "edge-preserving-meshing/ReconstructorParameters.h"

#include <cmath>

namespace VeskBramor {

namespace {

// The frame in which the points have their centroid at the origin and unit
// root-mean-square radius, and the poses of the cameras moved into it.
struct NormalisedFrame {
    Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
    double scale = 1.0;
    std::vector<Eigen::MatrixXd> rotations;
    std::vector<Eigen::VectorXd> translations;

    // Centroid and root-mean-square radius come from all the columns handed in. Points at x = 0
    // and x = 4 give centroid 2, radius 2 and scale 0.5, so 4 maps to (4 - 2) * 0.5 = 1 and undo()
    // gives 1 / 0.5 + 2 = 4. With no points the defaults stay, which makes the frame the identity.
    explicit NormalisedFrame(const StereoPointCloud::Matrix3Xd& all)
    {
        const Eigen::Index n = all.cols();
        if (n == 0)
            return;
        centroid = all.rowwise().sum() / static_cast<double>(n);
        const double r = std::sqrt((all.colwise() - centroid).colwise().squaredNorm().sum() / static_cast<double>(n));
        // Coinciding points have radius 0; a scale of 1 then avoids a division by zero here and in
        // undo().
        scale = r > 0 ? 1.0 / r : 1.0;
    }
    void apply(StereoPointCloud::Matrix3Xd& points) const { points = (points.colwise() - centroid) * scale; }
    void undo(StereoPointCloud::Matrix3Xd& points) const { points = (points / scale).colwise() + centroid; }
    void apply(QuantisedPositions& points) const
    {
        // The same map as for plain matrices, multiplied out as A * p + t: (p - centroid) * scale
        // equals scale * p - scale * centroid.
        points.transform(scale * Eigen::Matrix3d::Identity(), -scale * centroid);
    }
    void undo(QuantisedPositions& points) const
    {
        points.transform(Eigen::Matrix3d::Identity() / scale, centroid);
    }
    void moveCameras(const StereoPointCloud::CameraList& cameras)
    {
        rotations.clear();
        translations.clear();
        for (const auto& camera : cameras) {
            // A null camera still gets an empty entry, so index k means the same camera in both
            // saved lists and in the camera list. restoreCameras() recognises such an entry by its
            // size not being 9.
            rotations.push_back(camera ? camera->getRotation() : Eigen::MatrixXd());
            translations.push_back(camera ? camera->getTranslation() : Eigen::VectorXd());
            if (!camera)
                continue;
            // Translate first, then scale, in the same order as the points; swapped, the shift
            // would have to be multiplied by scale. The camera objects are shared, so they stay
            // moved for every holder until restoreCameras() runs.
            camera->translate(-centroid.x(), -centroid.y(), -centroid.z());
            camera->scale(scale, scale, scale);
        }
    }
    // Poses back from the saved rotation and translation.
    void restoreCameras(const StereoPointCloud::CameraList& cameras) const
    {
        for (std::size_t k = 0; k < cameras.size() && k < rotations.size(); ++k) {
            if (!cameras[k] || rotations[k].size() != 9)
                continue;
            cameras[k]->setRotation(rotations[k]);
            cameras[k]->setTranslation(translations[k]);
        }
    }
};

} // namespace

// Adds up to the number of points missing from targetCount, taken from a surface reconstructed
// through the main points. The work is done in the normalised frame, and points and cameras are
// put back before returning. Returns false, with nothing changed, if the cloud already has
// targetCount points or has no visibility.
bool StereoPointCloud::densify(std::uint32_t targetCount, bool useShapeFromSilhouette)
{
    const Eigen::Index n = mPositions.cols();
    const Eigen::Index m = mDensificationPositions.cols();
    if (static_cast<std::uint32_t>(n + m) >= targetCount || !hasVisibility())
        return false;
    NormalisedFrame frame(getAllPositions());
    frame.apply(mPositions);
    frame.apply(mDensificationPositions);
    frame.moveCameras(mCameras);

    // The early return guarantees n + m < targetCount, so the unsigned difference cannot wrap: 700
    // main and 200 dense points with a target of 1000 ask for 100.
    const int count = static_cast<int>(targetCount - static_cast<std::uint32_t>(n + m));
    // Columns follow mCameras, because visibility entries name cameras by that index. A null
    // camera keeps a zero column rather than being left out, which would shift all later indices.
    Eigen::MatrixXd centres = Eigen::MatrixXd::Zero(3, static_cast<Eigen::Index>(mCameras.size()));
    for (std::size_t c = 0; c < mCameras.size(); ++c)
        if (mCameras[c] && mCameras[c]->getCenter().size() == 3)
            centres.col(static_cast<Eigen::Index>(c)) = mCameras[c]->getCenter();
    // The shape-from-silhouette choice has no counterpart in the
    // reconstructor's parameters.
    (void)useShapeFromSilhouette;
    VeskQuillon::ParameterCurve parameters;
    parameters.visibilityWeight = 1.0;
    parameters.qualityWeights = Eigen::MatrixXd::Zero(2, 3);
    parameters.qualityWeights(0, 1) = 0.2;
    // The reconstructor keeps references to its inputs.
    const Eigen::MatrixXd points = mPositions;
    VeskQuillon::Reconstructor reconstructor(parameters, points, centres, mVisibility);
    reconstructor.extractSurface();
    const Eigen::MatrixXd added = densifyExtractedSurface(reconstructor, count);

    const Eigen::Index k = added.cols();
    mDensificationPositions.append(Matrix3Xd(added));
    // The m existing colours are kept and the k new columns are zeroed, since conservativeResize
    // leaves added columns uninitialised. Colours and positions must have equal column counts
    // before the calls below.
    mDensificationColors.conservativeResize(3, m + k);
    mDensificationColors.rightCols(k).setZero();
    reindex();
    updateDensificationParents(false);
    computeColors();
    computeNormals(-1);

    // Cameras and points go back together, and only after colours and normals are computed, so
    // that these steps see both in one frame. The normals need no undoing: a shift and a uniform
    // positive scale leave directions unchanged.
    frame.restoreCameras(mCameras);
    frame.undo(mPositions);
    frame.undo(mDensificationPositions);
    return true;
}

// Splits the cloud anew into main points, which are seeds seen by at least one of the given
// cameras, and dense points, which are all the rest. On success the cloud keeps the given camera
// list. If no seed is seen, the saved members are put back and false is returned. Normals and
// colours are not saved because they are replaced only after that check.
bool StereoPointCloud::makeStructured(const CameraList& cameras, bool withColors, bool withNormals,
                                      std::uint32_t seedPoints, bool bubbleView)
{
    const Matrix3Xd all = getAllPositions();
    const Eigen::Index total = all.cols();
    const Matrix3Xd savedPositions = mPositions;
    const std::vector<VisibilityList> savedVisibility = mVisibility;
    const CameraList savedCameras = mCameras;
    const QuantisedPositions savedDense = mDensificationPositions;
    const Matrix3Xb savedDenseColors = mDensificationColors;
    const std::vector<std::int32_t> savedParents = mDensificationParents;

    NormalisedFrame frame(all);
    Matrix3Xd normalised = all;
    frame.apply(normalised);
    frame.moveCameras(cameras);

    // At least 10000 seeds are asked for, but never more than there are points: seedPoints = 500
    // gives 10000 of 50000 points, and all 8000 of 8000.
    const std::uint32_t seeds = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(total), std::max<std::uint32_t>(seedPoints, 10000)));
    std::vector<std::uint64_t> seedIndex;
    if (total > 0) {
        VeskCore::EigenKdTree sampler{Eigen::MatrixXd(normalised)};
        sampler.subsample(seeds, 1024);
        seedIndex = sampler.getIndices();
    }
    std::vector<char> isSeed(static_cast<std::size_t>(total), 0);
    for (std::uint64_t q : seedIndex)
        isSeed[static_cast<std::size_t>(q)] = 1;
    std::vector<std::uint64_t> others;
    for (Eigen::Index q = 0; q < total; ++q)
        if (!isSeed[static_cast<std::size_t>(q)])
            others.push_back(static_cast<std::uint64_t>(q));
    // Taken before the dense members are emptied below, while column q still refers to the same
    // point as in all.
    const Matrix3Xf allNormals = getAllNormals();
    const Matrix3Xb allColors = getAllColors();

    // The seeds alone, with the given cameras.
    mPositions.resize(3, static_cast<Eigen::Index>(seedIndex.size()));
    for (std::size_t i = 0; i < seedIndex.size(); ++i)
        mPositions.col(static_cast<Eigen::Index>(i)) = normalised.col(static_cast<Eigen::Index>(seedIndex[i]));
    mDensificationPositions.resize(3, 0);
    mDensificationColors.resize(3, 0);
    mDensificationParents.clear();
    mCameras = cameras;
    if (bubbleView) {
        // Here a seed gets at most one entry, for the first camera in list order that accepts its
        // projection, with no test for occlusion: a seed that cameras 2 and 5 both accept lists
        // only camera 2.
        mVisibility.assign(seedIndex.size(), VisibilityList());
        for (std::size_t i = 0; i < seedIndex.size(); ++i) {
            const Eigen::Vector3d p = mPositions.col(static_cast<Eigen::Index>(i));
            for (std::size_t c = 0; c < mCameras.size(); ++c) {
                Eigen::Vector2d uv;
                if (mCameras[c] && mCameras[c]->projectPoint(p, uv, true)) {
                    VisibilityEntry e;
                    e.camera = static_cast<std::uint16_t>(c);
                    e.weight = 255;
                    mVisibility[i].push_back(e);
                    break;
                }
            }
        }
    } else {
        computeVisibility(false);
    }

    if (!hasVisibility()) {
        // The cameras that were moved are those of the argument, so these are restored, whereas
        // mCameras returns to the earlier list. The saved positions were copied before normalising
        // and need no undo.
        frame.restoreCameras(cameras);
        mPositions = savedPositions;
        mVisibility = savedVisibility;
        mCameras = savedCameras;
        mDensificationPositions = savedDense;
        mDensificationColors = savedDenseColors;
        mDensificationParents = savedParents;
        return false;
    }

    // Normals and colours are used only if they cover every point, as q runs over main and dense
    // points alike. Otherwise the normal (1, 0, 0) and white stand in.
    const bool normalsCover = allNormals.cols() == total;
    const bool colorsCover = allColors.cols() == total;
    Matrix3Xd positions(3, static_cast<Eigen::Index>(seedIndex.size()));
    Matrix3Xf normals(3, static_cast<Eigen::Index>(seedIndex.size()));
    Matrix3Xb colors(3, static_cast<Eigen::Index>(seedIndex.size()));
    std::vector<VisibilityList> lists;
    Eigen::Index a = 0;
    for (std::size_t i = 0; i < seedIndex.size(); ++i) {
        const Eigen::Index q = static_cast<Eigen::Index>(seedIndex[i]);
        if (mVisibility[i].empty()) {
            // An unseen seed becomes a dense point instead of being dropped, so kept seeds and
            // others still add up to total.
            others.push_back(seedIndex[i]);
            continue;
        }
        positions.col(a) = normalised.col(q);
        normals.col(a) = normalsCover ? Eigen::Vector3f(allNormals.col(q)) : Eigen::Vector3f(1, 0, 0);
        colors.col(a) = colorsCover ? Eigen::Matrix<std::uint8_t, 3, 1>(allColors.col(q))
                                    : Eigen::Matrix<std::uint8_t, 3, 1>(255, 255, 255);
        lists.push_back(std::move(mVisibility[i]));
        ++a;
    }
    // The arrays were sized for all seeds and are cut to the a columns filled: 10000 seeds with
    // 300 unseen leave 9700.
    positions.conservativeResize(3, a);
    normals.conservativeResize(3, a);
    colors.conservativeResize(3, a);
    mPositions.swap(positions);
    mNormals.swap(normals);
    mColors.swap(colors);
    mVisibility.swap(lists);
    // The quantisation frame is derived from the new main points, so mPositions must already hold
    // the kept seeds, still normalised.
    mDensificationPositions = QuantisedPositions(Matrix3Xd(), QuantisedPositions::frameOf(mPositions));
    mDensificationPositions.resize(3, static_cast<Eigen::Index>(others.size()));
    mDensificationColors.resize(3, static_cast<Eigen::Index>(others.size()));
    for (std::size_t j = 0; j < others.size(); ++j) {
        const Eigen::Index q = static_cast<Eigen::Index>(others[j]);
        mDensificationPositions.setCol(static_cast<Eigen::Index>(j), normalised.col(q));
        mDensificationColors.col(static_cast<Eigen::Index>(j)) =
            colorsCover ? Eigen::Matrix<std::uint8_t, 3, 1>(allColors.col(q)) : Eigen::Matrix<std::uint8_t, 3, 1>(255, 255, 255);
    }
    // The old parents refer to the previous split, so they are cleared and found again once the
    // main points have been reindexed.
    mDensificationParents.clear();
    reindex();
    updateDensificationParents(false);
    if (withColors)
        computeColors();
    if (withNormals)
        computeNormals(-1);
    frame.restoreCameras(cameras);
    frame.undo(mPositions);
    frame.undo(mDensificationPositions);
    // Measured last, so that the spacing is in the cloud's own units and not in those of the
    // normalised frame.
    computeAverageSpacing();
    return true;
}

} // namespace VeskBramor
