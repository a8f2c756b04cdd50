// Readers of the scene model and photos.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/MultiMatch/CamerasLoader.h"
#include "DozuViD/MultiMatch/DescriptorsLoader.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Settings/SettingsXml.h"
#include <cstdio>
#include <exception>
#include <set>
#include <sstream>

namespace VeskFuzz {

namespace {

// Two cameras and a cloud of three points seen by both.
struct SmallScene {
    // Members are initialised before the constructor body runs, so the cameras and the cloud exist
    // when the points are linked to them.
    DozuViD::PointCloud::CameraList cameras{new DozuViD::Camera, new DozuViD::Camera};
    VeskCore::Pointer0<DozuViD::PointCloud> cloud{new DozuViD::PointCloud};
    SmallScene()
    {
        for (int i = 0; i < 3; ++i) {
            auto* p = new DozuViD::Point;
            // The points stand in a row at (0, 0, 1), (1, 0, 1) and (2, 0, 1), so no two share a
            // position.
            p->setPosition(i, 0, 1);
            for (auto& c : cameras)
                p->addCamera(c.get());
            cloud->addPoint(p);
        }
    }
};

} // namespace

bool pointCloudPly(const std::uint8_t* data, std::size_t size)
{
    const std::string path = inputFile(data, size, ".ply");
    // The two readers: the binary-or-ASCII file reader and the ASCII import
    // of orientation result folders.
    const bool file = static_cast<bool>(DozuViD::PointCloud::importPlyFile(path));
    // Both results are stored before they are combined. Calling the readers inside the || would
    // skip this one whenever the first succeeds.
    const bool import = static_cast<bool>(DozuViD::PointCloud::importPly(path));
    return file || import;
}

namespace {

// A folder of this process with a small photograph; cameras of it, named as
// given, with one calibration.
struct PhotoFolder {
    // Has to stay above photo, which is initialised from it; members are initialised in the order
    // they are declared.
    std::string folder;
    std::string photo;
    explicit PhotoFolder(const char* name) : folder(scratchFolder(name)), photo(folder + "photo.png")
    {
        MobImage<unsigned char> image(16, 12, 3, 1, 128);
        DozuViD::PhotoFile::savePlanar(image, photo);
    }
    // Makes new cameras at each call, so what one input does to them does not reach the next. The
    // cameras of one list share a single calibration object.
    DozuViD::PointCloud::CameraList cameras(const std::vector<std::string>& names) const
    {
        DozuViD::PointCloud::CameraList list;
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        for (const std::string& n : names) {
            VeskCore::Pointer0<DozuViD::Camera> c(new DozuViD::Camera);
            c->loadImage(photo);
            // The name is independent of the file: a camera named a.jpg still loads photo.png, so
            // the names an input refers to need no pictures of their own.
            c->setName(n);
            c->setCalibration(calibration);
            list.push_back(c);
        }
        return list;
    }
};

// Deletes the engine's tracks: the points of its view matches.
void deleteTracks(DozuViD::Miravel& engine)
{
    // A set, because one point may stand in several view matches and must be deleted only once.
    std::set<DozuViD::Point*> points;
    for (const auto& m : engine.getViewMatches())
        points.insert(m->getPoints().begin(), m->getPoints().end());
    // The matches go before the points, so none is left holding a pointer to a deleted point.
    engine.getViewMatches().clear();
    for (DozuViD::Point* p : points)
        delete p;
}

} // namespace

// The order is that of the cases in matchingExchange: the reader number picks both the file name
// to write and the import to call.
const char* const kExchangeFiles[5] = {"MiravelMatching.bin", "MiravelMatchingBTG.bin", "BundlerMatching.txt",
                                       "orima.txt", "Ostrel.txt"};

bool keypoints(const std::uint8_t* data, std::size_t size)
{
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    DozuViD::DescriptorsLoader loader;
    std::istringstream in(text(data, size));
    if (!loader.readKeypoints(in, camera))
        return false;
    // Each keypoint read must exist and point back to the camera it was read into.
    for (const DozuViD::FeaturePointFrame* k : camera->getFeaturePoints())
        if (!k || k->getCamera() != camera.get())
            __builtin_trap();
    return true;
}

bool matchingExchange(const std::uint8_t* data, std::size_t size)
{
    static const PhotoFolder photos("matching");
    const Choice c = choose(data, size, 5);
    // The folder is shared by all inputs of the process, so files of earlier ones are removed
    // first. Otherwise an import could pick up a file that is not part of this input.
    for (const char* name : kExchangeFiles)
        std::remove((photos.folder + name).c_str());
    writeFile(photos.folder + kExchangeFiles[c.reader], c.data, c.size);
    VeskCore::SettingsXml settings;
    // The engine gets the folder through this setting; the import calls below take no path.
    settings.setValue("Workspace", "TempPath", photos.folder);
    const auto cameras = photos.cameras({"a.jpg", "b.jpg", "c.jpg"});
    DozuViD::Miravel engine(cameras, &settings, nullptr);
    bool ok = false;
    switch (c.reader) {
    case 0: ok = engine.importBinaryMatching(); break;
    case 1: ok = engine.importMatchingBTG(); break;
    case 2: ok = engine.importBundlerMatching(); break;
    case 3: ok = engine.importOrimaMatching(); break;
    default: ok = engine.importOstrelMatching(); break;
    }
    // What an import builds belongs to the run: the view matches name
    // cameras of the run only, and every track has a camera.
    for (const auto& m : engine.getViewMatches()) {
        bool known = false;
        // Compares camera objects, not names, so a different camera with the same name would not
        // pass. Only the first camera of the match is looked at.
        for (const auto& camera : cameras)
            known = known || camera.get() == m->firstCamera();
        if (!known)
            __builtin_trap();
        for (const DozuViD::Point* p : m->getPoints())
            if (p->getFeaturePoints().empty())
                __builtin_trap();
    }
    // Holds for readers 0 and 1 only. The three text imports may fail with view matches already
    // built, and deleteTracks then clears those.
    if (!ok && !engine.getViewMatches().empty() && c.reader <= 1)
        __builtin_trap(); // a failed binary import leaves the run as it was
    // Comes after the checks, which still read the points, and while the engine that holds the
    // matches is alive.
    deleteTracks(engine);
    return ok;
}

bool cameraFiles(const std::uint8_t* data, std::size_t size)
{
    static const PhotoFolder photos("cameras");
    const Choice c = choose(data, size, 3);
    // Readers 0 and 1 look for a file named after the camera's picture, as photo.png.ppm or
    // photo.png.bim. The empty third entry is not used, since reader 2 takes cameras.txt.
    static const char* const suffixes[3] = {".ppm", ".bim", ""};
    const std::string name = "photo.png";
    // Also clears two further mask-like names that are not written here, so that the folder holds
    // just the one file of this input beside the photograph.
    for (const char* s : {".ppm", ".bim", "_und.bim", "_undist.bim"})
        std::remove((photos.folder + name + s).c_str());
    std::remove((photos.folder + "cameras.txt").c_str());
    const std::string file = c.reader == 2 ? photos.folder + "cameras.txt" : photos.folder + name + suffixes[c.reader];
    writeFile(file, c.data, c.size);
    auto cameras = photos.cameras({name});
    DozuViD::CamerasLoader loader;
    switch (c.reader) {
    // The list is passed to the loader and its size is read after the call, so success means one
    // projection loaded and still one camera.
    case 0: return loader.loadProjections(photos.folder, cameras) == 1 && cameras.size() == 1;
    case 1: return loader.loadMasks(photos.folder, cameras) == 1;
    default: return loader.loadCameraFile(photos.folder, cameras, "cameras.txt") == 1;
    }
}

bool calibrationXml(const std::uint8_t* data, std::size_t size)
{
    std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> calibrations;
    return DozuViD::readFromXml(calibrations, inputFile(data, size, ".xml"));
}

bool photo(const std::uint8_t* data, std::size_t size)
{
    // A decoder that throws a standard exception has refused the file, which is an ordinary
    // outcome. Exceptions of other types are not caught and end the run.
    try {
        return DozuViD::PhotoFile::decodePlanar(inputFile(data, size, ".img")).mWidth > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool visibility(const std::uint8_t* data, std::size_t size)
{
    const std::string path = inputFile(data, size, ".txt");
    bool any = false;
    {
        // Each reader gets a scene of its own, so the second does not start from visibility that
        // the first has changed.
        SmallScene scene;
        any = DozuViD::PointCloud::loadVisibility(path, *scene.cloud, scene.cameras) || any;
    }
    {
        SmallScene scene;
        // The call stands to the left of the ||, so it runs even when the first reader has already
        // succeeded.
        any = DozuViD::PointCloud::loadVisibilityLegacy(path, *scene.cloud, scene.cameras) || any;
    }
    return any;
}

bool descriptors(const std::uint8_t* data, std::size_t size)
{
    // The descriptors are read into a cloud that already has three points and two cameras, so the
    // input can refer to existing ones.
    SmallScene scene;
    std::istringstream in(text(data, size));
    return scene.cloud->loadPointsDescriptors(scene.cameras, in);
}

} // namespace VeskFuzz
