/*
 * Holds the table that ties each target's name to its entry function, and the lookup by name over
 * it. The table is built once and never changes, so references and pointers into it stay good for
 * the rest of the run. A new entry declared in the header is reachable by name only after a row is
 * added here.
 */
#include "FuzzEntries.h"

namespace VeskFuzz {

const std::vector<Target>& targets()
{
    // Built on the first call and kept until the program ends. The rows keep the order written
    // here, which is the fixed order the header promises, and the names are string literals, so
    // Target can hold bare pointers.
    static const std::vector<Target> all = {
        {"object_stream", objectStream},
        {"ply", ply},
        {"point_cloud_ply", pointCloudPly},
        {"bim", bim},
        {"mib", mib},
        {"photometric_ply", photometricPly},
        {"settings_xml", settingsXml},
        {"calibration_xml", calibrationXml},
        {"zip", zip},
        {"exif", exif},
        {"photo", photo},
        {"visibility", visibility},
        {"descriptors", descriptors},
        {"depth_data", depthData},
        {"text_cloud", textCloud},
        {"las", las},
        {"ptx", ptx},
        {"e57", e57},
        {"collada", collada},
        {"collada_xml", colladaXml},
        {"fbx", fbx},
        {"stl", stl},
        {"model_reply", modelReply},
        {"keypoints", keypoints},
        {"matching_exchange", matchingExchange},
        {"camera_files", cameraFiles},
        {"bit_array_3d", bitArray3d},
        {"float_matrix", floatMatrix},
        {"mesh", mesh},
        {"grid_block", gridBlock},
        {"meshing_cache", meshingCache},
        {"project", project},
        {"workspace_merge", workspaceMerge},
        {"workspace_import", workspaceImport},
        {"psz", psz},
        {"batch_file", batchFile},
        {"control_distances", controlDistances},
        {"settings_ini", settingsIni},
        {"settings_form", settingsForm},
        {"wav_header", wavHeader},
        {"calibration_files", calibrationFiles},
        {"concatenated_images", concatenatedImages},
        {"constraint_files", constraintFiles},
        {"console_script", consoleScript},
        {"mobile_project", mobileProject},
        {"console_point_list", consolePointList},
        {"update_answer", updateAnswer},
        {"online_answers", onlineAnswers},
        {"wkt", wkt},
        {"geotiff", geotiff},
        {"world_file", worldFile},
        {"marker_detection", markerDetection},
        {"model_loader", modelLoader},
        {"mpo", mpo},
        {"dem_file", demFile},
        {"markers_dictionary", markersDictionary},
        {"preset_store", presetStore},
        {"video_frames", videoFrames},
    };
    return all;
}

// Walks the table from the top and compares whole names, case included: "ply" finds its row, while
// "PLY" or "pl" gives null. Were a name listed twice, the first row would win.
const Target* findTarget(const std::string& name)
{
    for (const Target& t : targets())
        if (name == t.name)
            return &t;
    // An unknown or empty name ends here, so callers must test for null before using the entry.
    return nullptr;
}

} // namespace VeskFuzz
