/*
 * Copies values between the settings store and the option structs of the dense cloud, mesh and
 * texture stages. Each visit function lists the key and field pairs of one struct and hands them
 * to a visitor: reader fills the field from the store, writer updates the store from the field.
 * Both directions thus share one list, and a field added there is both read and committed. The
 * field's type picks the read() or write() overload, and so the store's getter.
 */
#include "InterfaceCore/StageOptionsMapping.h"

#include <string>

#include "VeskBramor/DenseCloudOptions.h"
#include "VeskBramor/MeshOptions.h"
#include "VeskBramor/TextureOptions.h"
#include "VeskCore/Settings/Settings.h"

namespace {

using VeskCore::Settings;

// A key absent from the store leaves the option's default.
void read(const Settings& s, const char* group, const char* key, bool& value)
{
    // The value is a non-const reference, so a field must have exactly the type of one of these
    // overloads; another type does not compile instead of being converted.
    if (s.contains(group, key))
        value = s.getBool(group, key);
}
void read(const Settings& s, const char* group, const char* key, int& value)
{
    if (s.contains(group, key))
        value = s.getInt(group, key);
}
void read(const Settings& s, const char* group, const char* key, double& value)
{
    if (s.contains(group, key))
        value = s.getDouble(group, key);
}
void read(const Settings& s, const char* group, const char* key, std::string& value)
{
    if (s.contains(group, key))
        value = s.getString(group, key);
}

// Written when absent or different, so that an unchanged value keeps its
// stored text.
void write(Settings& s, const char* group, const char* key, bool value)
{
    // An absent key counts as different, so committing options taken from an empty store writes
    // the defaults of the listed fields into it.
    if (!s.contains(group, key) || s.getBool(group, key) != value)
        s.setValue(group, key, value);
}
void write(Settings& s, const char* group, const char* key, int value)
{
    if (!s.contains(group, key) || s.getInt(group, key) != value)
        s.setValue(group, key, value);
}
void write(Settings& s, const char* group, const char* key, double value)
{
    // The comparison is exact, with no tolerance: a value read from the store and left untouched
    // matches, while the smallest change is written.
    if (!s.contains(group, key) || s.getDouble(group, key) != value)
        s.setValue(group, key, value);
}

// Every field of the group once, for reading and for writing alike.
template <class Options, class Store, class Visit>
void visitDenseCloud(Options& o, Store& s, Visit visit)
{
    // Options and Store are deduced with their constness: reading passes mutable options and a
    // const store, writing the reverse. One list therefore serves both.
    const char* group = "Stereo";
    visit(s, group, "MaxResolutionPercent", o.maxResolutionPercent);
    visit(s, group, "UseSteerableNCC", o.steerableWindows);
    visit(s, group, "NumberOfNearestCameras", o.nearestCameras);
}

// Shares the Surface group with visitMesh(); the PC prefix keeps these keys apart from the mesh's
// own. There is no write() overload for std::string, so a text field listed here could be read,
// but the commit would not compile.
template <class Options, class Store, class Visit>
void visitRefinement(Options& o, Store& s, Visit visit)
{
    const char* group = "Surface";
    visit(s, group, "PCMaxResolutionPercent", o.maxResolutionPercent);
    visit(s, group, "PCSubdivisions", o.subdivisions);
    visit(s, group, "PCMaxNumberOfVertices", o.maxVertices);
    visit(s, group, "PCGradientStep", o.gradientStep);
    visit(s, group, "PCRatioElasticity", o.ratioElasticity);
    visit(s, group, "PCWeightRegularity", o.weightRegularity);
    visit(s, group, "PCVarianceThreshold", o.varianceThreshold);
    visit(s, group, "PCMaxSimilarityError", o.maxSimilarityError);
    visit(s, group, "PCMaxViewAngle", o.maxViewAngle);
    visit(s, group, "PCMaxPairAngle", o.maxPairAngle);
    visit(s, group, "PCMinPairAngle", o.minPairAngle);
    visit(s, group, "PCNumberOfNeighbors", o.neighbours);
    visit(s, group, "PCGradientWindowSize", o.gradientWindowSize);
    visit(s, group, "PCMeanWindowSize", o.meanWindowSize);
    visit(s, group, "PCBlurWindowSize", o.blurWindowSize);
    visit(s, group, "PCMaxIterations", o.maxIterations);
    visit(s, group, "PCConvergenceThreshold", o.convergenceThreshold);
    visit(s, group, "PCVerboseLevel", o.verboseLevel);
    visit(s, group, "PCComputeScore", o.computeScore);
    visit(s, group, "PCSymmetricPairs", o.symmetricPairs);
    visit(s, group, "PCIsotropicRemesherType", o.remesherType);
    visit(s, group, "PCTargetReprojectionArea", o.targetReprojectionArea);
}

// Ends with the nested refinement, so reading or committing mesh options covers the PC keys as
// well.
template <class Options, class Store, class Visit>
void visitMesh(Options& o, Store& s, Visit visit)
{
    const char* group = "Surface";
    visit(s, group, "Sharp", o.sharp);
    visit(s, group, "OctreeDepth", o.octreeDepth);
    visit(s, group, "DepthTrim", o.depthTrim);
    visit(s, group, "PointWeight", o.pointWeight);
    visit(s, group, "KNNormal", o.normalNeighbours);
    visit(s, group, "UsePhotoconsistency", o.refine);
    visitRefinement(o.refinement, s, visit);
}

template <class Options, class Store, class Visit>
void visitTexture(Options& o, Store& s, Visit visit)
{
    visit(s, "Texture", "ImageResolutionPercent", o.imageResolution);
}

// A generic lambda can be passed as one visitor for fields of several types, which the name of an
// overloaded function cannot; auto& keeps the field's own type for choosing read().
const auto reader = [](const Settings& s, const char* group, const char* key, auto& value) {
    read(s, group, key, value);
};
// const auto& accepts the fields of const options, while the store must be mutable.
const auto writer = [](Settings& s, const char* group, const char* key, const auto& value) {
    write(s, group, key, value);
};

} // namespace

VeskBramor::DenseCloudOptions StageOptionsMapping::denseCloud(const Settings& settings)
{
    VeskBramor::DenseCloudOptions options;
    // Starts from the struct's own defaults, which remain wherever the store has no key.
    visitDenseCloud(options, settings, reader);
    return options;
}

void StageOptionsMapping::commit(const VeskBramor::DenseCloudOptions& options, Settings& settings)
{
    visitDenseCloud(options, settings, writer);
}

VeskBramor::RefinementOptions StageOptionsMapping::refinement(const Settings& settings)
{
    VeskBramor::RefinementOptions options;
    visitRefinement(options, settings, reader);
    // These two live outside the Surface group and are read here rather than in the visit list, so
    // the writer does not touch them.
    read(settings, "Cuda", "DeviceList", options.deviceList);
    read(settings, "Workspace", "TempPath", options.tempPath);
    return options;
}

VeskBramor::MeshOptions StageOptionsMapping::mesh(const Settings& settings)
{
    VeskBramor::MeshOptions options;
    visitMesh(options, settings, reader);
    // Replaces the refinement that visitMesh() has just filled. The Surface values come out the
    // same, but only refinement() adds the device list and the temporary path; without this line
    // both would stay at their defaults.
    options.refinement = refinement(settings);
    return options;
}

void StageOptionsMapping::commit(const VeskBramor::MeshOptions& options, Settings& settings)
{
    // Writes the mesh fields and the nested refinement fields, each only if it differs.
    visitMesh(options, settings, writer);
}

VeskBramor::TextureOptions StageOptionsMapping::texture(const Settings& settings)
{
    VeskBramor::TextureOptions options;
    visitTexture(options, settings, reader);
    return options;
}

void StageOptionsMapping::commit(const VeskBramor::TextureOptions& options, Settings& settings)
{
    visitTexture(options, settings, writer);
}
