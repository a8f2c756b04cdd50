// The project file, the workspace imports and the PSZ archive import.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "DozuViD/Camera.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "DozuViD/CameraCalibration.h"
#include "SeedCorpus.h"
#include "VeskIO/PszImporter.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/MiravelImport.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceImporter.h"
#include "Workspace/WorkspacePointCloud.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace VeskFuzz {

// A const pointer at namespace scope has internal linkage unless it is declared extern first. This
// declaration gives the definition below external linkage and lets orientationFolder use the text
// before it is defined.
extern const char* const kOrientationVisibility;

namespace {

// The application's settings for the length of an entry: its temporary
// folder is one of this process.
class ScopedServices {
public:
    // Fills the settings before the context receives their address, so the context never sees them
    // without the temporary folder.
    explicit ScopedServices(const std::string& temp)
    {
        mSettings.setValue("Workspace", "TempPath", temp);
        mSettings.setValue("Application", "SaveImagesAsPaths", true);
        context.setSettings(&mSettings);
    }
    // A copy would carry a context that was given the address of the other object's settings, so
    // copying is ruled out.
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    // Declared before context, and so built before it and destroyed after it. Swapping the two
    // would leave the context with a pointer to settings that are already gone.
    VeskCore::SettingsXml mSettings;

public:
    ApplicationContext context;
};

// An orientation result folder of three photographs with their parameter
// files, a sparse cloud of three points written by the cloud's writer and a
// visibility file; returns its export folder.
std::string orientationFolder(const std::string& folder)
{
    // The folder name is joined without a separator, so it must end in a slash, as the result of
    // scratchFolder does.
    const std::string exportFolder = folder + "Export/";
    std::filesystem::create_directories(exportFolder);
    MobImage<unsigned char> image(16, 12, 3, 1, 128);
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        DozuViD::PhotoFile::savePlanar(image, folder + name);
        // Three rows of a 3 x 4 projection, then a row of five zeros. The focal length is 100 and
        // the centre (8, 6) is the middle of the 16 x 12 picture. The last value of the third row
        // differs by photograph: 5 for a.png, 6 for b.png, 7 for c.png. The temporary stream
        // closes at the end of the statement, so the file is complete before the import reads it.
        std::ofstream(exportFolder + name + ".ppm") << "100 0 8 0\n0 100 6 0\n0 0 1 " << (name[0] - 'a' + 5)
                                                    << "\n0 0 0 0 0\n";
    }
    DozuViD::PointCloud cloud;
    for (int i = 0; i < 3; ++i) {
        auto* p = new DozuViD::Point;
        p->setPosition(0.1 * i, 0.2, 0.3);
        p->setColor(10, 20, 30);
        cloud.addPoint(p);
    }
    cloud.exportPly(exportFolder + "ZuzPointCloud.ply");
    std::ofstream(exportFolder + "Visibility.txt") << kOrientationVisibility;
    return exportFolder;
}

} // namespace

// After the header line comes the number of points, then one line per point: the number of views,
// and for each view the camera index with x and y. Here each of the three points is seen by
// cameras 0, 1 and 2 at (8, 6), (8.5, 6) and (9, 6), which fits the three points of the cloud in
// orientationFolder.
const char* const kOrientationVisibility =
    "ZuzVisibility0.1\n3\n3 0 8 6 1 8.5 6 2 9 6\n3 0 8 6 1 8.5 6 2 9 6\n3 0 8 6 1 8.5 6 2 9 6\n";

// The project folder is made once per process and p.cvn is overwritten by each call, while the
// temporary folder is emptied every time. Accepted means that the document emitted its loaded
// signal.
bool project(const std::uint8_t* data, std::size_t size)
{
    registerAllClasses();
    static const std::string folder = scratchFolder("project");
    const std::string temp = scratchFolder("project-temp");
    ScopedServices services(temp);
    const std::string path = folder + "p.cvn";
    writeFile(path, data, size);
    bool loaded = false;
    {
        WorkspaceDocument document(services.context);
        // The flag is tested right after load returns, so the signal has to arrive within that
        // call. The lambda holds a reference to the flag, which is declared outside the block and
        // outlives the document.
        QObject::connect(&document, &WorkspaceDocument::loaded, [&loaded](QString) { loaded = true; });
        document.load(QString::fromStdString(path), false);
        // The descriptors block, read on demand from the open file.
        const QVector<WorkspacePointCloudPtr> clouds = document.pointClouds();
        if (loaded && !clouds.isEmpty() && clouds.front() && clouds.front()->getPointCloud()) {
            // Plain pointers into cameras that the document holds; they must not be used after the
            // block that ends the document.
            std::vector<DozuViD::Camera*> cameras;
            for (const WorkspaceCameraPtr& c : document.getCameras(true))
                if (c && c->getCamera())
                    cameras.push_back(c->getCamera().get());
            // A stream of its own on the same file, since the descriptors are read from an open
            // stream. The result is dropped, so unreadable descriptors do not change whether the
            // project counts as loaded.
            std::ifstream stream(path, std::ios::binary);
            (void)WorkspaceAsyncLoader::loadSparseDescriptors(clouds.front()->getPointCloud().get(), cameras, &stream);
        }
    }
    return loaded;
}

// The first byte modulo 3 picks the reader and the rest becomes its file. An empty input goes to
// reader 0 with an empty file.
bool workspaceImport(const std::uint8_t* data, std::size_t size)
{
    registerAllClasses();
    const Choice c = choose(data, size, 3);
    const std::string folder = scratchFolder("import");
    ScopedServices services(scratchFolder("import-temp"));
    if (c.reader == 0) {
        // A result container stream, as the QVK import reads it.
        const std::string path = folder + "result.qvk";
        writeFile(path, c.data, c.size);
        WorkspaceImporter importer(nullptr);
        return importer.open(QString::fromStdString(path), nullptr);
    }
    // An orientation result folder: three photographs, their parameter
    // files, then the cloud (reader 1) or the visibility file (reader 2)
    // from the input, the other one our writer's.
    const std::string exportFolder = orientationFolder(folder);
    // This has to follow orientationFolder, because it overwrites one of the two files written
    // there. In the opposite order the input would be lost under the writer's own file.
    writeFile(exportFolder + (c.reader == 1 ? "ZuzPointCloud.ply" : "Visibility.txt"), c.data, c.size);
    MiravelImport import(QString::fromStdString(folder), services.context);
    import.run();
    // An import that succeeds without bringing a cloud does not count as accepted.
    return import.succeeded() && !import.pointClouds().isEmpty();
}

bool psz(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = scratchFolder("psz");
    const std::string temp = scratchFolder("psz-temp");
    const std::string archive = folder + "project.psz";
    writeFile(archive, data, size);
    VeskCore::SettingsXml settings;
    BramorEngine::setDefaultDenseSettings(&settings);
    // Set after the defaults, so that a default cannot replace the temporary folder of this entry.
    settings.setValue("Workspace", "TempPath", temp);
    PszImporter importer;
    // The trailing slash of scratchFolder is cut off before the path is passed on. The size test
    // keeps a lone "/" from becoming an empty string.
    std::string unpacked = temp;
    while (unpacked.size() > 1 && unpacked.back() == '/')
        unpacked.pop_back();
    if (!importer.load(unpacked, archive, &settings))
        return false;
    // Nothing leaves the folders of the import.
    for (const auto& camera : importer.getCameras())
        if (!camera)
            __builtin_trap();
    return true;
}

std::string orientationVisibilitySeed() { return kOrientationVisibility; }

// Builds a document in an emptied folder, saves it and returns the bytes of the file. Without
// scene the document stays empty; with it, two cameras share one calibration and see a cloud of
// three points. The checksums flag chooses between the document's own save and a saver with
// checksums turned off.
std::string projectSeed(const std::string& scratch, bool scene, bool checksums)
{
    registerAllClasses();
    const std::string folder = scratch + "/project-seed/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ScopedServices services(folder);
    const std::string path = folder + (scene ? "scene.cvn" : "empty.cvn");
    {
        WorkspaceDocument document(services.context);
        if (scene) {
            MobImage<unsigned char> image(16, 12, 3, 1, 128);
            DozuViD::PhotoFile::savePlanar(image, folder + "photo.png");
            VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
            Eigen::MatrixXd K(3, 3);
            K << 20, 0, 8, 0, 20, 6, 0, 0, 1;
            calibration->setK(K);
            std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
            for (int i = 0; i < 2; ++i) {
                VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
                camera->setName("photo_" + std::to_string(i));
                camera->loadImage(folder + "photo.png");
                camera->setCalibration(calibration);
                camera->setTranslation(Eigen::Vector3d(0.5 * i, 0, 5));
                cameras.push_back(camera);
                addCamera(document, WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0)));
            }
            VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
            cloud->setName("Sparse Point Cloud");
            for (int j = 0; j < 3; ++j) {
                auto* point = new DozuViD::Point;
                point->setPosition(0.1 * j, 0.2, 0.3);
                // The link is made in both directions: the camera gets the point with its
                // projected position, and the point gets the camera.
                for (const auto& camera : cameras) {
                    Eigen::Vector2d x;
                    camera->projectPoint(Eigen::Vector3d(point->getPosition()), x, false);
                    camera->addPoint(point, x);
                    point->addCamera(camera.get());
                }
                cloud->addPoint(point);
            }
            addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(cloud)));
        }
        if (checksums) {
            document.save(QString::fromStdString(path), false, false);
        } else {
            WorkspaceAsyncSaver saver(&document, QString::fromStdString(path), false, false);
            saver.setWritesChecksums(false);
            // The saver takes the stream pointer as an argument and may set it. Deleting it covers
            // both cases, since deleting null does nothing.
            std::ifstream* stream = nullptr;
            saver.save(stream);
            delete stream;
        }
    }
    // Read only after the inner block has ended the document and the saver, so that nothing still
    // holds the file open for writing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace VeskFuzz
