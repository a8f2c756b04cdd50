#pragma once
// Diagnostic files of the engine: pictures of the keypoints, of the links of
// every matched pair and of the tracks the pairs share, and the export of
// the sparse cloud and the projection matrices of a cluster's cameras.
//
// Every file lies in the temporary (or export) folder: a camera name becomes
// one safe file-name component, joined to the folder, so no write leaves it.
#include <string>

namespace DozuViD {

class Miravel;
class ViewCluster;

class MiravelIODebug {
public:
    // name reduced to one file-name component: separators, control
    // characters and the names "." and ".." replaced.
    static std::string safeComponent(const std::string& name);
    // folder joined with one file name (made safe); empty when folder is
    // empty.
    static std::string pathIn(const std::string& folder, const std::string& fileName);

    // Red discs of radius 10 at every keypoint: "<name>_keypoints.png".
    static int saveKeypointImages(const Miravel& engine);
    // Both photographs side by side with a red line per link of the pair:
    // "<first><second>_matches.jpg".
    static int saveMatchImages(const Miravel& engine);
    // One line per track the pair shares: "<first><second>_matches_final.jpg".
    static int saveFinalMatchImages(const Miravel& engine);

    // The sparse cloud as "zuz.ply" in the temporary folder and one
    // "<camera>.txt" per camera of the cluster with its 3x4 projection
    // matrix in the export folder (Workspace/ExportPath).
    static void exportSparseCloud(const Miravel& engine, const ViewCluster* cluster);
};

} // namespace DozuViD
