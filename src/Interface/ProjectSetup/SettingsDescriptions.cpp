/*
 * Answers lookups of help texts by settings category and key. The texts sit in a constant table of
 * full keys and English source strings. The constructor runs through that table once, translates
 * each text and stores it in a map, and from then on description only reads the map. Callers share
 * one object through instance, so the translators installed at its first call fix the language of
 * the stored texts. A new setting needs only a new row in the table, as the constructor takes in
 * whatever rows it finds.
 */
#include "Interface/ProjectSetup/SettingsDescriptions.h"

namespace {

// One row of the help table: a full key and its source text. Both members are plain pointers to
// string literals, which live for the whole run, so a row owns nothing and nothing has to be
// freed. The table is therefore constant data that costs no string building until the constructor
// of SettingsDescriptions turns the rows into QString entries.
struct DescribedKey {
    // Category and key name joined by one slash, as in "Stereo/WindowSize". It has to be spelled
    // exactly as description joins its two arguments, including upper and lower case, or the row
    // is never found and the lookup gives the fallback text. It is read as Latin-1, so it must not
    // hold characters outside that set. It is an identifier and is not translated.
    const char* key;
    // English source text, which is also what the translation is looked up by: after a change of
    // wording, even of a trailing blank, an existing translation no longer matches and the English
    // text is shown until the translation files are updated. The QT_TRANSLATE_NOOP around each
    // literal leaves the string as it is and only marks it for Qt's lupdate tool, which can't find
    // it through the variable passed to tr. The context given there must stay
    // "SettingsDescriptions", the class name that tr searches under.
    const char* text;
};

// The engine keys' help texts, by full key.
const DescribedKey kDescribedKeys[] = {
    {"Miravel/MaxKeypointsPerImage",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "The max number of keypoints that are to be extracted for each image.")},
    {"Miravel/AdjustInternalParametersOnFinalBa",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "When set to true the internal camera parameters are re-adjusted during the final bundle "
                       "adjustment.")},
    {"Miravel/ANNNumberOfNeighbors",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of neighbors images to be considered for each camera during the fast-matching "
                       "phase")},
    {"Miravel/ANNNumberOfFeatures",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of keypoints to be considered for each image during the fast-matching phase")},
    {"Miravel/LocalBa",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "If set to true activates the local bundle adjustment strategy. The geometric "
                       "reconstruction will go faster with no noticeable differences.")},
    {"Miravel/LocalBaOnAutocalibration",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "If set to true activates the local bundle adjustment strategy during the "
                       "autocalibration phase. The geometric reconstruction will go faster, but results might "
                       "be unstable.")},
    {"Miravel/FinalBa",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Select whether to use of not the final bundle adjustment routine.")},
    {"Miravel/FinalMaxReprojectionError",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum reprojection error. This threshold is used to discard points with high "
                       "reprojection error after Miravel has been completed. The parameter is expressed in "
                       "pixels.")},
    {"Miravel/FinalMinimumTrackLength",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of minimum track length for each point. Points with lower track length are "
                       "discarded after Miravel has been completed.")},
    {"Miravel/ForceSequentialPipeline",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Use a sequential reconstruction if set to true; use a hierarchical reconstruction when "
                       "set to false.")},
    {"Miravel/KeypointNumberOfLevels",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Defines how many levels are extracted in the LoG pyramid during the keypoint "
                       "extraction. An high value is advised when dealing with far and short distance photos "
                       "appearing in the same dataset. A Low value will results in a faster extraction phase.")},
    {"Miravel/MinBAIterations",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Minimum number of iteration of the Bundle Adjustment routine.")},
    {"Miravel/MaxBAIterations",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Maximum number of iteration of the Bundle Adjustment routine.")},
    {"Miravel/MaxOuterLoopBAIterations",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum number of outer loop iteration of the Bundle Adjustment routine.")},
    {"Miravel/MaxResolution",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Controls the maximum image dimension (set a threshold to the max of width or height).")},
    {"Miravel/MinimumTrackLength",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of minimum track length for each point. Points with lower track length are "
                       "discarded during the reconstruction.")},
    {"Miravel/NBucketsPerWidth",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Keypoint matching follows a bucketing strategy. This parameter specifies the number of "
                       "buckets per image width.")},
    {"Miravel/NCamerasToFixIntrinsics",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of cameras needed before fixing the internal parameters of a cluster of cameras. "
                       "An high value will likely produce more accurate calibration results, but it will "
                       "require more time.")},
    {"Miravel/NumberOfMatchViews",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of neighbor cameras to be matched for each camera. If set to 0 is is "
                       "automatically computed as 4 + #views/100.")},
    {"Miravel/PointRecovery",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "If set to true activates a bad tracks/point recovery strategy during reconstruction. "
                       "The geometric reconstruction phase will be slower but generally more robust.")},
    {"Miravel/PInlier",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "This value, along with SigmaNoise, controls the inliers threshold during the matching "
                       "phase. It represents the probability of a match of being an inlier. A high value will "
                       "produce less matches.")},
    {"Miravel/ReprojectionThreshold",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum reprojection error. This threshold is used to discard points with high "
                       "reprojection error during the reconstruction. The parameter is expressed in pixels.")},
    {"Miravel/ReprojectionThresholdBeforeRatio",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Before minimization, a value of ReprojectionThresholdBeforeRatio * "
                       "ReprojectionThreshold is considered to discard early outliers. ")},
    {"Miravel/SigmaNoise",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "This value, along with PInlier, controls the inliers threshold during the matching "
                       "phase. It represents an estimation of the variance. A high value will produce more "
                       "matches.")},
    {"Miravel/StructSequence",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "When images are known to be in a specific order, you can set this value to: 1=linear "
                       "ordering, 2=circular ordering, 3=approximate grid. Set the value to 0 (default) if the "
                       "image ordering is unknown. ")},
    {"Miravel/MinInliersRatio",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Inliers/Outliers ratio used to discard matches during the matching phase.")},
    {"Miravel/UseSymmetricMatches",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Specifies which algorithm is used to match keypoints. Symmetric, as opposed to one-way, "
                       "means that a match from image I to image J must be also verified from image J to image "
                       "I.")},
    {"Miravel/MatchingBreakup",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Make use of an approximate keypoint matching phase, by using keypoints clusterization. "
                       "0=no approximation, 1=slight approximation, 2=high approximation")},
    {"Miravel/MaximumTracksPerCameraOnBA",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum number of track to be considered during the Bundle adjustment phase.")},
    {"Miravel/MaximumTracksPerCameraOnBAAC",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum number of track to be considered during the Bundle adjustment phase with "
                       "varying internal parameters.")},
    {"Miravel/GlobalReconstruction",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "When set to true, Miravel will use the global reconstruction engine instead of the "
                       "incremental one.")},
    {"Miravel/IncrementalAfterGlobalReconstruction",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "When set to true, Miravel will try to add cameras with the incremental engine after the "
                       "global pipeline.")},
    {"Miravel/MatchingPreemptiveNeighborFeatures",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum number of keypoints used during the preemptive phase of the keypoints matching.")},
    {"Stereo/WindowSize",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Matching window size. Should always be always odd.")},
    {"Stereo/NearZuZPoints",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of near SfM points to be considered as seed for the multiview stereo point.")},
    {"Stereo/NumberOfNearestCameras",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of near cameras to consider for generating a single depth map.")},
    {"Stereo/NumberOfBins",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum number of the octree bins for the voting phase. Should always be a power of two.")},
    {"Stereo/NumberOfBinsMin",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Minimum number of the octree bins for the voting phase. Should always be a power of two.")},
    {"Stereo/MaxResolutionPercent",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Controls the percentage of the input images resolution.")},
    {"Stereo/AdditionalPyramidLevels",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of downscaled depth map to precompute before the full resolution depth map.")},
    {"Stereo/NCCThreshold",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Matches with a machine score value lower than this threshold are immediately discarded. "
                       "Matching score varies from 0.0 to 1.0.")},
    {"Stereo/UseSteerableNCC",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Select to use or not local rotation and scaling for the matching windows.")},
    {"Stereo/MRFDataTermWeight",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Data term weight used for the Markov Random Field optimization")},
    {"Stereo/MRFUnknownSmoothTerm",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Smoothness term value for the unknown label used during the Markov Random Field "
                       "optimization")},
    {"Stereo/MRFUnknownDataTerm",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Data term value for the unknown label used during the Markov Random Field optimization")},
    {"Stereo/MRFNumLabels",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of depth hypothesis to be used in the Markov Random Field optimization phase.")},
    {"Stereo/MRFIterations",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of maximum iterations of the Markov Random Field optimization.")},
    {"Stereo/EpipolarLineStep",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Controls the sampling step (in pixels) along the epipolar line. You can get subpixel "
                       "accuracy by setting a value lower than 1.0.")},
    {"Stereo/NearZuZRadius",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Radius in pixel to consider a SfM point as seed for the multiview stereo point.")},
    {"Stereo/MinWindowVariance",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Matches with low variance (homogeneous color areas) are discarded according to this "
                       "threshold.")},
    {"Stereo/NoiseFiltering",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Weak 3D points are discarded. This value controls how much the noise filter influences "
                       "the point cloud creation. A low value will produce a denser point cloud but more likely "
                       "to contain noise.")},
    {"Stereo/RawOutput",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Select whether to optimize or not the final dense point cloud (fill gaps and remove "
                       "small regions)")},
    {"Stereo/Sharp",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Select whether to use the edge-preserving algorithm or not during the final optional "
                       "point cloud optimization")},
    {"Stereo/UseTiles",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Split the computation into tiles during the MVS voting phase.")},
    {"Surface/OctreeDepth",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum depth of the tree that will be used for surface reconstruction. Running at "
                       "depth d corresponds to solving on a voxel grid whose resolution is no larger than 2^d x "
                       "2^d x 2^d. Used only when Sharp is set to false.")},
    {"Surface/PointWeight",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "This floating point value specifies the importance that interpolation of the point "
                       "samples is given in the formulation of the screened Poisson equation. Used only when "
                       "Sharp is set to false.")},
    {"Surface/SamplesPerNode",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "This floating point value specifies the minimum number of sample points that should "
                       "fall within an octree node as the octree construction is adapted to sampling density. "
                       "Used only when Sharp is set to false.")},
    {"Surface/KNNormal",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of neighbor points used for computing the normals before the running the surface "
                       "extraction algorithm. Used only when Sharp is set to false.")},
    {"Surface/ForceConnected",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "When set to true, only the bigger connected mesh is retained.")},
    {"Surface/Sharp",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "When set to true, uses an edge-preserving algorithm (Quillon). When set to false, use "
                       "the poisson reconstruction algorithm.")},
    {"Surface/MinNumberOfVertices",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Minimum number of desired vertices for the final mesh")},
    {"Surface/MaxNumberOfVertices",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Maximum number of desired vertices for the final mesh")},
    {"Surface/SmoothingIterations",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Number of additional smoothing filter iterations. Default 0.")},
    {"Surface/SmoothingFilter",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Select the additional / optional smoothing filter to apply. 0 = Laplacian, 1 = Bilateral")},
    {"Surface/UsePhotoconsistency",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "When set to true, run the Photoconsistency based optimization procedure during the "
                       "surface extraction.")},
    {"Surface/PCNumberOfNeighbors",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Number of neighbor cameras to use during the Photoconsistency based optimization "
                       "procedure.")},
    {"Surface/PCMaxResolutionPercent",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Controls the percentage of the input images resolution during the Photoconsistency "
                       "based optimization procedure.")},
    {"Surface/PCMaxIterations",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "The number of maximum iterations the Photoconsistency based optimization procedure is "
                       "allowed to run.")},
    {"Surface/EdgeLengthTrimScale",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Scale factor to delete triangle with long edges after reconstruction.")},
    {"Surface/DepthTrim",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Specifies the value for mesh trimming for poisson / smooth reconstruction. Ignored for "
                       "sharp surface reconstruction.")},
    {"Surface/PCSymmetricPairs",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Given a camera pair (A,B) during the Photoconsistency based optimization procedure, "
                       "when set to true, both (A,B) and (B,A) will be considered during the same iteration.")},
    {"Surface/PCSubdivisions",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "When greater than 0, the target resolution of the Photoconsistency based optimization "
                       "procedure will be reached in subsequent steps, starting from half the target resolution "
                       "and reaching the target resolution.")},
    {"Surface/PCTargetReprojectionArea",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "The target area, in pixels, in which the Photoconsistency based optimization procedure "
                       "will try to fit the projection of a given triangle to it's nearest seen camera.")},
    {"Surface/PCMaxNumberOfVertices",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum number of vertices to be used during the photoconsistency based optimization "
                       "procedure.")},
    {"Texture/TextureSize",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Final Texture size (width and height)")},
    {"Texture/Multiband",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Select whether to use or not the Multiband algorithm. Cannot be used when the color "
                       "balance is activated.")},
    {"Texture/MaxCamerasPerTriangle",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum number of cameras used to compute the texture for a single triangle.")},
    {"Texture/MaxNumberOfVertices",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Maximum number of desired vertices for the final mesh")},
    {"Texture/ColorBalance",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Select whether to use or not the Color Balance algorithm.")},
    {"Texture/MaxCompatibleCamerasPerTriangle",
     QT_TRANSLATE_NOOP("SettingsDescriptions",
                       "Maximum number of compatible cameras that can be considered for a single triangle.")},
    {"Texture/MaxTextureSize",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Maximum texture size (pixels x pixels).")},
    {"Texture/ImageResolutionPercent",
     QT_TRANSLATE_NOOP("SettingsDescriptions", "Controls the percentage of the input images resolution.")},
};

} // namespace

// Fills the map completely, so the object is ready for lookups as soon as it exists and no
// separate load step is needed. Translators must be installed before this runs: the map keeps the
// finished strings, and a later change of language does not reach them. An object built after such
// a change gets the new language, since it translates the table again for itself.
SettingsDescriptions::SettingsDescriptions(QObject* parent) : QObject(parent)
{
    // The row for "Stereo/WindowSize", for example, becomes a map entry with that key and the
    // translated text about the matching window. Where no installed translator knows a text, tr
    // returns the source text, so an entry still ends up readable. Keys must be unique in the
    // table: insert replaces the value of an equal key, so of two rows with the same key the later
    // one would win without notice, and size would count them once.
    for (const DescribedKey& entry : kDescribedKeys)
        mDescriptions.insert(QString::fromLatin1(entry.key), tr(entry.text));
}

// Nothing needs releasing by hand: the map frees its own strings, and the literals in the table
// are static data that the object never owned.
SettingsDescriptions::~SettingsDescriptions() = default;

// Joins the two arguments to the full key and looks that up in the map filled by the constructor.
// The category must come without its slash and the key without its category: ("Stereo",
// "WindowSize") finds its text, while ("", "Stereo/WindowSize") searches for "/Stereo/WindowSize"
// and gets the fallback. An unknown or empty key is no error, so a caller can pass on whatever is
// selected without checking it first. The lookup changes nothing in the object.
QString SettingsDescriptions::description(const QString& category, const QString& key) const
{
    // Both values go into one arg call on purpose. That form replaces %1 and %2 in a single pass,
    // so a category that itself contains "%2" stays as it is; with two chained calls the second
    // would also replace the marker brought in by the first. constFind searches without adding an
    // entry for a missing key, and gives an iterator that tells a missing key from one whose text
    // is empty.
    const auto it = mDescriptions.constFind(QString("%1/%2").arg(category, key));
    // The end iterator means the key has no row and must not be dereferenced, hence the test
    // before value is called. The fallback is translated at each call, so unlike the stored texts
    // it follows a translator installed later. Its literal stands directly inside tr, where
    // lupdate finds it, so it needs no QT_TRANSLATE_NOOP. The result is a QString of the caller's
    // own, which can be changed without touching the map.
    return it == mDescriptions.constEnd() ? tr("Description not available") : it.value();
}

// Gives every caller the same object, so the table is translated and copied into a map once and
// not at each lookup. The first call decides the moment of translation, so it should come after
// the application has installed its translators; called earlier, the shared table keeps the source
// texts for the rest of the run. The reference is const, which leaves callers the reading methods
// only.
const SettingsDescriptions& SettingsDescriptions::instance()
{
    // A static local is constructed when control first gets here, and C++ makes sure that this
    // happens once even if several threads arrive together. It has no parent because a QObject
    // parent deletes its children, and this object is destroyed by the language at the end of the
    // program; a parent would lead to a second deletion.
    static const SettingsDescriptions descriptions(nullptr);
    // The object belongs to the function, so callers must not delete it. The reference stays good
    // until static objects are destroyed at exit, and may be kept until then.
    return descriptions;
}
