// The dense engine's own defaults of its settings groups.
#include "VeskBramor/BramorEngine.h"

#include "VeskCore/Settings/Settings.h"

// Registers a fallback value per key in three groups, Stereo, Surface and Texture. The stages look
// values up by the same group and key strings, as in getBool("Stereo", "UseShapeFromSilhouette"),
// so a key renamed here alone leaves its reader without this default. The form of each literal
// matters as well: 2.0 passes a double, 2 an int and false a bool.
void BramorEngine::setDefaultDenseSettings(VeskCore::Settings* s)
{
    // With no settings object there is nothing to fill, so the call ends quietly instead of
    // dereferencing null.
    if (!s)
        return;
    const char* stereo = "Stereo";
    s->setDefault(stereo, "WindowSize", 7);
    s->setDefault(stereo, "WindowAdditionalScales", 0);
    s->setDefault(stereo, "WindowHeightShifts", 0);
    s->setDefault(stereo, "NearZuZRadius", 100);
    s->setDefault(stereo, "NearZuZPoints", 10);
    s->setDefault(stereo, "NearZuZPointsBucketSize", 5);
    s->setDefault(stereo, "NumberOfNearestCameras", 3);
    // computeDepthMaps reads this with getInt and hands it to ShapeFromSilhouette::compute in both
    // silhouette paths, so a change here reaches the hull too.
    s->setDefault(stereo, "NumberOfBins", 512);
    s->setDefault(stereo, "NumberOfBinsMin", 256);
    s->setDefault(stereo, "MinResolution", 512);
    s->setDefault(stereo, "MaxResolution", 2000);
    s->setDefault(stereo, "AdditionalPyramidLevels", 0);
    s->setDefault(stereo, "NCCThreshold", 0.5);
    s->setDefault(stereo, "UseSteerableNCC", false);
    s->setDefault(stereo, "MRFDataTermWeight", 0.1);
    s->setDefault(stereo, "MRFUnknownSmoothTerm", 0.1);
    s->setDefault(stereo, "MRFUnknownDataTerm", 1.0);
    s->setDefault(stereo, "MRFNumLabels", 5);
    s->setDefault(stereo, "MRFIterations", 50);
    s->setDefault(stereo, "VerboseOutput", false);
    s->setDefault(stereo, "RectificationDegeneracyTolerance", 2.0);
    s->setDefault(stereo, "ManualNCCThreshold", 0.0);
    s->setDefault(stereo, "VisibilityOutlierRejection", true);
    s->setDefault(stereo, "UseRectification", false);
    s->setDefault(stereo, "EpipolarLineStep", 0.5);
    s->setDefault(stereo, "MinWindowVariance", 0);
    s->setDefault(stereo, "Resume", false);
    s->setDefault(stereo, "NoiseFiltering", 0.5);
    s->setDefault(stereo, "ProfilerLevel", 0);
    s->setDefault(stereo, "RawOutput", true);
    s->setDefault(stereo, "UseMasking", true);
    // When true, computeDepthMaps builds the cloud from the hull and returns before it looks at
    // UseShapeFromSilhouetteForInitialization, so this key wins if both are set.
    s->setDefault(stereo, "UseShapeFromSilhouette", false);
    s->setDefault(stereo, "UseShapeFromSilhouetteForInitialization", false);
    // The default is a whole number, but computeDepthMaps reads the key with getDouble, so
    // fractions count too.
    s->setDefault(stereo, "ShapeFromSilhouetteLooseness", 0);
    s->setDefault(stereo, "UseTiles", 0);
    const char* surface = "Surface";
    s->setDefault(surface, "OctreeDepth", 8);
    s->setDefault(surface, "SamplesPerNode", 1.0);
    s->setDefault(surface, "PointWeight", 0.0);
    s->setDefault(surface, "KNNormal", 200);
    s->setDefault(surface, "ForceConnected", false);
    s->setDefault(surface, "DepthTrim", 5);
    s->setDefault(surface, "Sharp", false);
    s->setDefault(surface, "SharpAdditionalOutlierRejection", true);
    s->setDefault(surface, "SmoothingIterations", 0);
    s->setDefault(surface, "SmoothingFilter", 0);
    s->setDefault(surface, "PCTargetReprojectionArea", 48);
    s->setDefault(surface, "EdgeLengthTrimScale", 30);
    s->setDefault(surface, "PCNumberOfNeighbors", 4);
    s->setDefault(surface, "PCMaxResolutionPercent", 50);
    s->setDefault(surface, "PCGradientStep", 0.1);
    s->setDefault(surface, "PCRatioElasticity", 0.9);
    s->setDefault(surface, "PCWeightRegularity", 0.2);
    s->setDefault(surface, "PCVarianceThreshold", 0.0001);
    s->setDefault(surface, "PCMeanWindowSize", 7);
    s->setDefault(surface, "PCBlurWindowSize", 0);
    s->setDefault(surface, "PCMaxIterations", 45);
    s->setDefault(surface, "PCConvergenceThreshold", 0.0);
    s->setDefault(surface, "PCMaxSimilarityError", 0.2);
    s->setDefault(surface, "PCMaxViewAngle", 80.0);
    s->setDefault(surface, "PCVerboseLevel", 0);
    s->setDefault(surface, "PCComputeScore", 0);
    s->setDefault(surface, "PCSymmetricPairs", 0);
    const char* texture = "Texture";
    // runTexturing resamples a copy of the mesh if it has more vertices than this: 100001 vertices
    // are resampled, 100000 are not. Zero or a negative value turns the limit off.
    s->setDefault(texture, "MaxNumberOfVertices", 100000);
    s->setDefault(texture, "ForceSingleTexture", true);
    s->setDefault(texture, "MaxCamerasPerTriangle", 1);
    s->setDefault(texture, "Multiband", true);
    s->setDefault(texture, "MaxTextureSize", 2048);
    s->setDefault(texture, "ImageResolutionPercent", 0.5);
    s->setDefault(texture, "ColorBalance", true);
    s->setDefault(texture, "MaxCompatibleCamerasPerTriangle", 10);
    s->setDefault(texture, "UnwrappingFactor", 0.7);
}
