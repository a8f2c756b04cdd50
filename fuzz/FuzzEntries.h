#pragma once
// One entry point per reader of outside data. The libFuzzer targets and the
// replay test call the same functions: each reads the bytes, releases what
// it made and never crashes, whatever the bytes; true when the reader
// accepted them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VeskFuzz {

using Entry = bool (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;
    Entry entry;
};

bool objectStream(const std::uint8_t* data, std::size_t size);
bool ply(const std::uint8_t* data, std::size_t size);
bool pointCloudPly(const std::uint8_t* data, std::size_t size);
bool bim(const std::uint8_t* data, std::size_t size);
bool mib(const std::uint8_t* data, std::size_t size);
bool photometricPly(const std::uint8_t* data, std::size_t size);
bool settingsXml(const std::uint8_t* data, std::size_t size);
bool calibrationXml(const std::uint8_t* data, std::size_t size);
bool zip(const std::uint8_t* data, std::size_t size);
bool exif(const std::uint8_t* data, std::size_t size);
bool photo(const std::uint8_t* data, std::size_t size);
bool visibility(const std::uint8_t* data, std::size_t size);
bool descriptors(const std::uint8_t* data, std::size_t size);
bool depthData(const std::uint8_t* data, std::size_t size);
// Model and point-cloud files (FuzzEntriesFormats.cpp).
bool textCloud(const std::uint8_t* data, std::size_t size);
bool las(const std::uint8_t* data, std::size_t size);
bool ptx(const std::uint8_t* data, std::size_t size);
bool e57(const std::uint8_t* data, std::size_t size);
bool collada(const std::uint8_t* data, std::size_t size);
bool colladaXml(const std::uint8_t* data, std::size_t size);
bool fbx(const std::uint8_t* data, std::size_t size);
bool stl(const std::uint8_t* data, std::size_t size);
bool modelReply(const std::uint8_t* data, std::size_t size);
// Readers added in the second round. Where one entry serves several readers
// of one kind, the first byte chooses the reader (modulo their number, in
// the order given) and the rest is the file.
bool keypoints(const std::uint8_t* data, std::size_t size);
// The engine's exchange files and the text match imports: binary matching,
// BTG matching, Bundler, ORIMA, Ostrel.
bool matchingExchange(const std::uint8_t* data, std::size_t size);
// Projection (".ppm" parameters), mask (".bim") and camera list files.
bool cameraFiles(const std::uint8_t* data, std::size_t size);
bool bitArray3d(const std::uint8_t* data, std::size_t size);
bool floatMatrix(const std::uint8_t* data, std::size_t size);
// PLY, OFF and OBJ meshes through the mesh file reader and the photometric
// mesh's load.
bool mesh(const std::uint8_t* data, std::size_t size);
bool gridBlock(const std::uint8_t* data, std::size_t size);
// The meshing's graph and triangulation caches.
bool meshingCache(const std::uint8_t* data, std::size_t size);
// A project file through the document's load (and the descriptors block
// read on demand).
bool project(const std::uint8_t* data, std::size_t size);
// A project file loaded and merged directly into a small fixed project
// (FuzzEntriesMerge.cpp).
bool workspaceMerge(const std::uint8_t* data, std::size_t size);
// A result container stream through the import, or an orientation result
// folder's files (cameras list, cloud, visibility).
bool workspaceImport(const std::uint8_t* data, std::size_t size);
bool psz(const std::uint8_t* data, std::size_t size);
bool batchFile(const std::uint8_t* data, std::size_t size);
// A control-distances text file through the import's checks and matching.
bool controlDistances(const std::uint8_t* data, std::size_t size);
bool settingsIni(const std::uint8_t* data, std::size_t size);
// A settings form's entries of one category, checked against expected keys
// and loaded into a store.
bool settingsForm(const std::uint8_t* data, std::size_t size);
// A custom chime through the PCM WAV check.
bool wavHeader(const std::uint8_t* data, std::size_t size);
// A calibration report or XML calibration internals.
bool calibrationFiles(const std::uint8_t* data, std::size_t size);
// A file of images one after another (readConcatenatedImages).
bool concatenatedImages(const std::uint8_t* data, std::size_t size);
// A "name X Y Z" constraints file through the alignment's import against
// three constraints (two control points, one camera).
bool constraintFiles(const std::uint8_t* data, std::size_t size);
// A console script file through its strict reader against the command
// names.
bool consoleScript(const std::uint8_t* data, std::size_t size);
bool mobileProject(const std::uint8_t* data, std::size_t size);
// A console point list ("name x y z" lines) through its strict reader.
bool consolePointList(const std::uint8_t* data, std::size_t size);
bool updateAnswer(const std::uint8_t* data, std::size_t size);
// The online services' JSON answers: an upload's uid, a video's id, tokens.
bool onlineAnswers(const std::uint8_t* data, std::size_t size);
// A projected coordinate system's well-known text.
bool wkt(const std::uint8_t* data, std::size_t size);
// A GeoTIFF through GeoTiffReader: its world file and its samples.
bool geotiff(const std::uint8_t* data, std::size_t size);
bool worldFile(const std::uint8_t* data, std::size_t size);
// A grey picture through the coded-target detector: width - 1 and height - 1
// in the first two bytes, then the pixels row by row (white where the bytes
// end). The dictionary holds the codes of markerDetectionCodes (bit y * 4 + x
// white); accepted when a marker is found.
bool markerDetection(const std::uint8_t* data, std::size_t size);
const std::vector<std::uint16_t>& markerDetectionCodes();
// Any model file through the loader's checks, shift and conversion: the
// first byte chooses the extension (of the readable ones, in their order),
// the rest is the file.
bool modelLoader(const std::uint8_t* data, std::size_t size);
// An MPO file's MP index against the file.
bool mpo(const std::uint8_t* data, std::size_t size);

// An elevation model through DemFile (heights, flags and range) at a small
// limit.
bool demFile(const std::uint8_t* data, std::size_t size);
// A marker dictionary image (".mib") as MarkersDictionary reads it, its
// distances and a match of each of its codes.
bool markersDictionary(const std::uint8_t* data, std::size_t size);
// The batch presets: a lookup of "category\nphase\nname" in a small store
// of two roots, a preset file applied to a store, or file names (one a line)
// listed and looked up in a store of their own.
bool presetStore(const std::uint8_t* data, std::size_t size);
// A video through the frame grabber: every frame read, then a run that
// writes the picked frames.
bool videoFrames(const std::uint8_t* data, std::size_t size);

// Every target, in a fixed order.
const std::vector<Target>& targets();
const Target* findTarget(const std::string& name);

// Registers every persistent class of the libraries, so that object streams
// meet all of them.
void registerAllClasses();

} // namespace VeskFuzz
