/*
 * Builds the files that each target is run with, mostly by letting the libraries' own writers
 * write into the scratch folder and reading the bytes back. makeSeeds gives files that must be
 * accepted; makeReproducers takes a valid file and changes it so that it must be refused. Both ask
 * the makeFormat functions first and then compare the target name along an if chain, where an
 * unknown name gives an empty list. Targets with several readers get a leading selector byte from
 * chosen(). Scratch files have fixed names and are overwritten, so two calls must not share a
 * scratch folder at the same time.
 */
#include "SeedCorpus.h"
#include "FuzzEntries.h"
#include "MarkerDetector/Marker.h"

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/MultiMatch/DescriptorsLoader.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ViewMatch.h"
#include "InterfaceCore/BatchFile.h"
#include "InterfaceCore/ControlPoints/ControlPointsTextWriter.h"
#include "InterfaceCore/PresetStore.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Output/GeoTiffWriter.h"
#include "Output/WktParser.h"
#include "VeskBramor/BramorContainer.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskBramor/OutOfCoreGridHandler.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/DataTypes/BitArray3d.h"
#include "VeskCore/InputOutput/FloatMatrixStream.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Utils/PLYMeshWriter.h"
#include "VeskCore/ZipArchive.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "edge-preserving-meshing/Graph.h"
#include "edge-preserving-meshing/Triangulation.h"
#include "photoconsistency/MobImageBinary.h"
#include "photoconsistency/PhotometricPly.h"
#include "support/PszFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <filesystem>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

namespace VeskFuzz {

namespace {

// A file that cannot be opened gives an empty string and no error. A writer that failed therefore
// shows up later as an empty seed, which the replay reports if the entry refuses it.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fills the picture with a ramp instead of one colour. The cast wraps at 256: value 36 becomes
// 252, and value 37 would be 259 and becomes 3. The same arguments give the same picture each
// time.
MobImage<unsigned char> picture(unsigned w, unsigned h, unsigned channels)
{
    MobImage<unsigned char> image(w, h, channels, 1, 255);
    for (unsigned i = 0; i < w * h * channels; ++i)
        image.mData[i] = static_cast<unsigned char>(i * 7);
    return image;
}

// Two cameras with masks, a shared calibration and a cloud of three points;
// with asContainer the same scene inside a result container that also holds
// a dense cloud, a one-triangle mesh, a null textured mesh and a thumbnail.
std::string sceneStream(bool asContainer)
{
    using VeskCore::Pointer0;
    Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    // The focal length is 100 and the centre (20, 15) is the middle of the 40 x 30 picture set
    // below.
    K << 100, 0, 20, 0, 100, 15, 0, 0, 1;
    calibration->setK(K);
    calibration->setDistortion(0.01, 0, 0, 0, 0);
    Pointer0<DozuViD::Camera> a(new DozuViD::Camera), b(new DozuViD::Camera);
    Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    for (DozuViD::Camera* c : {a.get(), b.get()}) {
        c->setImagePath("photo.jpg", 40, 30);
        c->setCalibration(calibration);
        c->setTranslation(Eigen::Vector3d(0, 0, 5));
    }
    // The mask has the size of the picture. Row 7 is set from x = 5 to 29, which makes 25 set
    // positions inside an otherwise untouched array.
    VeskCore::BitArray2d mask(40, 30);
    for (std::uint32_t x = 5; x < 30; ++x)
        mask(x, 7) = true;
    a->setUndistortedMask(mask);
    // The link goes from a to b only, so one camera in the stream refers to another without being
    // referred to in return.
    a->addNeighbor(b.get());
    for (int i = 0; i < 3; ++i) {
        auto* p = new DozuViD::Point;
        p->setPosition(0.1 * i, 0.2, 0.3);
        // Each point is linked to both cameras in both directions, with its projection as the
        // image position, so the saved objects form cycles and the reader has to restore
        // references both ways.
        for (DozuViD::Camera* c : {a.get(), b.get()}) {
            Eigen::Vector2d x;
            c->projectPoint(Eigen::Vector3d(p->getPosition()), x, false);
            c->addPoint(p, x);
            p->addCamera(c);
        }
        cloud->addPoint(p);
    }
    VeskCore::OutStream out;
    Pointer0<VeskBramor::BramorContainer> container(new VeskBramor::BramorContainer);
    if (asContainer) {
        container->addCamera(a, false);
        container->addCamera(b, false);
        container->addSparsePointCloud(cloud);
        Pointer0<VeskBramor::StereoPointCloud> dense(new VeskBramor::StereoPointCloud);
        dense->cameras() = {a, b};
        container->addDensePointCloud(dense);
        Eigen::MatrixXd v(3, 3);
        // Eigen fills the matrix row by row, while each vertex is a column. The three vertices are
        // (0, 0, 0), (1, 0, 0) and (0, 1, 0).
        v << 0, 1, 0, 0, 0, 1, 0, 0, 0;
        VeskBramor::StereoMesh::IndexVector t(3);
        t << 0, 1, 2;
        container->addMesh(Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(
            v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix())));
        container->addTexturedMesh(nullptr);
        VeskBramor::BramorContainer::Thumbnail thumbnail;
        thumbnail.width = 2;
        thumbnail.height = 1;
        // Six bytes, for 2 x 1 pixels of three channels. Width, height and this count have to
        // change together.
        thumbnail.pixels = new unsigned char[6]{1, 2, 3, 4, 5, 6};
        thumbnail.camera = b;
        container->getThumbnails().push_back(thumbnail);
        out.insert(container.get());
    } else {
        // Without the container there are three objects at the top level, where the container
        // variant inserts just one.
        out.insert(cloud.get());
        out.insert(a.get());
        out.insert(b.get());
    }
    std::ostringstream bytes;
    // The tag must be the one that objectStream passes to load, or the scene would not be accepted
    // as a seed.
    out.save(bytes, "Pelvar_0430", 2);
    // The references are taken apart only after the bytes are written. Clearing the calibrations
    // before the save would leave the written cameras without one.
    container = nullptr;
    for (DozuViD::Camera* c : {a.get(), b.get()})
        c->setCalibration(nullptr);
    return bytes.str();
}

// Saves a mask of the given size. The pattern sets two positions in five along each column: at x =
// 0 these are y = 0, 1, 5 and 6, and at x = 1 they start at y = 2, because 3 + 2 is 5. The 13 x 9
// seed has sides that are no multiple of 8. Without the pattern the array is saved as constructed.
std::string bimBytes(std::uint32_t w, std::uint32_t h, bool pattern)
{
    VeskCore::BitArray2d mask(w, h);
    if (pattern)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t y = 0; y < h; ++y)
                mask(x, y) = (x * 3 + y) % 5 < 2;
    std::ostringstream out;
    mask.save(out);
    return out.str();
}

// A JPEG with an APP1 block: little-endian TIFF, one IFD with make, model,
// orientation and an EXIF sub-IFD with the focal length.
std::string exifJpeg(const std::string& scratch)
{
    DozuViD::PhotoFile::savePlanar(picture(16, 8, 3), scratch + "/exif-base.jpg");
    const std::string jpeg = readFile(scratch + "/exif-base.jpg");
    std::string tiff;
    // Low byte first, as the "II" mark at the start of the TIFF block announces: 0x8769 is written
    // as 69 87. The 32-bit helper writes its low half first for the same reason.
    auto u16 = [&](unsigned v) { tiff += char(v & 0xFF); tiff += char((v >> 8) & 0xFF); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    tiff += "II";
    u16(42);
    u32(8);
    // IFD0 at 8: 4 entries (2 + 4 * 12 + 4 = 54 bytes), data after it at 62.
    u16(4);
    // An entry is tag, type, count and a field of four bytes. Four characters including the final
    // zero just fit, so the text stands in the entry itself. The explicit length 4 keeps that
    // zero.
    u16(0x010F); u16(2); u32(4); tiff += std::string("Cam\0", 4);
    // Eight characters do not fit into the four bytes, so the field holds the offset 62 instead.
    // Offsets count from the "II", not from the start of the JPEG.
    u16(0x0110); u16(2); u32(8); u32(62);
    // The orientation is a 16-bit value and takes the first half of the field; the extra zero
    // fills the other half. Without it all later offsets would be off by two.
    u16(0x0112); u16(3); u32(1); u16(6); u16(0);
    // Points to the EXIF directory at 70, which is 62 plus the eight bytes of the model text.
    u16(0x8769); u16(4); u32(1); u32(70);
    // The offset of the next directory; zero ends the chain.
    u32(0);
    tiff += std::string("Model 1\0", 8); // at 62
    // EXIF IFD at 70: focal length, rational at 88.
    u16(1);
    // This directory takes 2 + 12 + 4 = 18 bytes, so its data starts at 70 + 18 = 88. The rational
    // written there is 35 over 1.
    u16(0x920A); u16(5); u32(1); u32(88);
    u32(0);
    u32(35); u32(1);
    const std::string app1 = "Exif" + std::string(2, '\0') + tiff;
    // The segment length counts its own two bytes but not the marker. The TIFF block has 96 bytes
    // and the "Exif" prefix 6, so the length is 104. It is written high byte first, unlike the
    // numbers inside the TIFF block.
    const std::size_t length = app1.size() + 2;
    // The first two bytes of a JPEG are its start marker. The new segment goes right behind them,
    // and the rest of the picture follows unchanged.
    std::string out = jpeg.substr(0, 2);
    out += char(0xFF);
    out += char(0xE1);
    out += char((length >> 8) & 0xFF);
    out += char(length & 0xFF);
    out += app1;
    out += jpeg.substr(2);
    return out;
}

// Saves the descriptors of three points, each seen by two cameras, so the block holds six feature
// points. The camera list passed to the save is the one that the points refer to.
std::string descriptorBlock()
{
    DozuViD::PointCloud::CameraList cameras{new DozuViD::Camera, new DozuViD::Camera};
    DozuViD::PointCloud cloud;
    for (int i = 0; i < 3; ++i) {
        auto* p = new DozuViD::Point;
        p->setPosition(i, 0, 1);
        for (auto& c : cameras) {
            p->addCamera(c.get());
            std::vector<float> d(128, 0.0f);
            // One entry of the 128 is set, at a place that depends on point and camera: point 2
            // with camera id 5 sets entry 19. The modulo keeps the index inside the vector, since
            // the ids are not chosen here.
            d[(i * 7 + c->getId()) % 128] = 1.0f;
            p->addFeaturePoint(new DozuViD::FeaturePointFrame(c, 10.5f * (i + 1), 3.25f, 2.0f, 45.0f, d.data(),
                                                              0.5f + i, true, static_cast<unsigned char>(i + 3)));
        }
        cloud.addPoint(p);
    }
    std::ostringstream out;
    cloud.savePointsDescriptors(cameras, out);
    return out.str();
}

// The selector byte of a target that serves several readers, then the file.
std::string chosen(unsigned reader, const std::string& bytes)
{
    // The counterpart of choose(), which takes the byte modulo the number of readers. The number
    // comes back unchanged as long as it is below that count: 2 with three readers stays 2.
    return std::string(1, static_cast<char>(reader)) + bytes;
}

// Writes count feature points through the library's keypoint writer; a count of 0 gives the
// writer's form of an empty list. The set descriptor entry moves by 11 per point, so three points
// use entries 0, 11 and 22.
std::string keypointText(int count)
{
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    for (int i = 0; i < count; ++i) {
        std::vector<float> d(128, 0.0f);
        d[static_cast<std::size_t>(i * 11 % 128)] = 0.75f;
        camera->getFeaturePoints().push_back(
            new DozuViD::FeaturePointFrame(camera, 10.5f + i, 20.25f, 2.0f, 0.5f * i, d.data(), 1.0f, true, 0));
    }
    std::ostringstream out;
    DozuViD::DescriptorsLoader().writeKeypoints(out, camera);
    // The feature points are deleted by hand after writing. The list is cleared next, so the
    // camera does not keep pointers to deleted objects when it is released.
    for (DozuViD::FeaturePointFrame* k : camera->getFeaturePoints())
        delete k;
    camera->getFeaturePoints().clear();
    return out.str();
}

// The engine's two binary exchange files for three photographs named as
// the entry names them, with tracks over all three and over two.
std::pair<std::string, std::string> exchangeFiles(const std::string& scratch)
{
    const std::string folder = scratch + "/exchange/";
    std::filesystem::create_directories(folder);
    VeskCore::SettingsXml settings;
    // The engine's files are read back from this folder below, so the temporary path and the read
    // path must stay the same.
    settings.setValue("Workspace", "TempPath", folder);
    MobImage<unsigned char> image(16, 12, 3, 1, 128);
    DozuViD::PhotoFile::savePlanar(image, folder + "photo.png");
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        VeskCore::Pointer0<DozuViD::Camera> c(new DozuViD::Camera);
        // All three cameras load the same picture. The names given next are what tells them apart
        // in the exchange files.
        c->loadImage(folder + "photo.png");
        c->setName(name);
        c->setCalibration(calibration);
        cameras.push_back(c);
    }
    std::pair<std::string, std::string> files;
    {
        // The inner block ends the engine before the feature points and calibrations of its
        // cameras are taken apart below.
        DozuViD::Miravel engine(cameras, &settings, nullptr);
        // Each row is a track and lists the cameras that see it. Every camera appears in three
        // tracks, and each pair of cameras shares two: cameras 0 and 1 share tracks 0 and 1, for
        // example.
        const std::vector<std::vector<int>> views = {{0, 1, 2}, {0, 1}, {1, 2}, {0, 2}};
        for (std::size_t t = 0; t < views.size(); ++t) {
            std::vector<DozuViD::FeaturePointFrame*> track;
            for (int c : views[t]) {
                // The position encodes track and camera, so that no two feature points of a camera
                // coincide: track 2 in camera 1 lies at (2, 5).
                auto* k = new DozuViD::FeaturePointFrame(cameras[static_cast<std::size_t>(c)], float(t),
                                                         float(2 * t + c), 1.0f, 0.0f, nullptr, 1.0f, true, 0);
                cameras[static_cast<std::size_t>(c)]->getFeaturePoints().push_back(k);
                // Each new feature point is joined with all earlier ones of its track, in both
                // directions. A track over three photographs thus gets three pairs, or six links.
                for (DozuViD::FeaturePointFrame* other : track) {
                    k->addConjugate(other);
                    other->addConjugate(k);
                }
                track.push_back(k);
            }
        }
        // Visits each pair once with a below b, which for three cameras gives 0-1, 0-2 and 1-2.
        for (std::size_t a = 0; a < cameras.size(); ++a)
            for (std::size_t b = a + 1; b < cameras.size(); ++b) {
                VeskCore::Pointer0<DozuViD::ViewMatch> m(
                    new DozuViD::ViewMatch(cameras[a].get(), cameras[b].get(), &settings));
                Eigen::MatrixXd F(3, 3);
                // A skew-symmetric matrix of rank 2, the rank that a fundamental matrix has to
                // have.
                F << 0, 0, 1, 0, 0, -1, -1, 1, 0;
                m->setFundamentalMatrix(F);
                // A lower GRIC means the better model, so 10 against 12.5 lets the fundamental
                // matrix win over the homography.
                m->setHomographyGric(12.5);
                m->setFundamentalGric(10.0);
                m->setMatchCount(3);
                engine.getViewMatches().push_back(m);
            }
        engine.exportMatchingBTG();
        files.second = readFile(folder + "MiravelMatchingBTG.bin");
        // The second export runs only when the tracks could be built. This comes after the first
        // export, which works on the matches alone.
        if (engine.buildTracks())
            engine.exportMatching();
        files.first = readFile(folder + "MiravelMatching.bin");
        // A point seen in three photographs can appear in the matches of several pairs. Collecting
        // the pointers in a set makes sure that each one is deleted once. The matches are cleared
        // before that, so none of them refers to a deleted point.
        std::set<DozuViD::Point*> points;
        for (const auto& m : engine.getViewMatches())
            points.insert(m->getPoints().begin(), m->getPoints().end());
        engine.getViewMatches().clear();
        for (DozuViD::Point* p : points)
            delete p;
    }
    for (const auto& c : cameras) {
        for (DozuViD::FeaturePointFrame* k : c->getFeaturePoints())
            delete k;
        c->getFeaturePoints().clear();
        c->setCalibration(nullptr);
    }
    return files;
}

// Ten tracks over the three photographs in each text format.
std::string bundlerText()
{
    std::ostringstream out;
    out << "10\n";
    // Each line is the number of views and then three groups of seven numbers: the photograph
    // index, a zero, the track number, the index plus one, and three zeros. The leading 10 must
    // equal the number of these lines.
    for (int t = 0; t < 10; ++t)
        out << "3 0 0 " << t << " 1 0 0 0 1 0 " << t << " 2 0 0 0 2 0 " << t << " 3 0 0 0\n";
    return out.str();
}

// One line per photograph and track, thirty in all; the repeated number t ties the three lines of
// a track together. The digit is glued to "0.", so track 3 gets the value 0.3. A track number of
// 10 would give 0.10 and coincide with track 1.
std::string orimaText()
{
    std::ostringstream out;
    for (int t = 0; t < 10; ++t)
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            out << name << " " << t << " 0." << t << " -0.5 0 x\n";
    return out.str();
}

// The views of a track stand between brackets, as pairs of the track number and 1, 2 or 3. Track 4
// reads "4 [ 4 1 4 2 4 3 ] 4".
std::string ostrelText()
{
    std::ostringstream out;
    for (int t = 0; t < 10; ++t)
        out << t << " [ " << t << " 1 " << t << " 2 " << t << " 3 ] " << t << "\n";
    return out.str();
}

std::string gridBlockFile(const std::string& scratch)
{
    const std::string folder = scratch + "/grid/";
    std::filesystem::create_directories(folder);
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", folder);
    // The sizes are those of the grid in gridBlock, which reads this file as its block 1. Another
    // size could change how the cells are divided into blocks.
    VeskBramor::OutOfCoreGridHandler grid(2049, 9, 9, &settings);
    // Block 1 has to be the current one before cells with x = 2048 are requested, since they
    // belong to it.
    grid.loadBlock(1, false);
    // The cells are (2048, 0, 0), (2048, 1, 2) and (2048, 2, 4), all within the 9 x 9 sides. Cell
    // i gets i + 1 cameras: the last one holds cameras 1, 4 and 7 with the values 0.25, 0.5 and
    // 0.75.
    for (std::uint64_t i = 0; i < 3; ++i) {
        VeskBramor::GridCell& cell = grid.getCell(2048, i, 2 * i);
        cell.value = 0.5f * static_cast<float>(i);
        cell.offset[0] = static_cast<std::uint16_t>(i);
        for (std::uint16_t c = 0; c <= i; ++c)
            cell.addCamera(static_cast<std::uint16_t>(3 * c + 1), 0.25f * (c + 1));
    }
    // Moving to block 0 with the flag set is what puts block 1 into its file, which the next line
    // reads.
    grid.loadBlock(0, true);
    return readFile(grid.blockFileName(1, 0, 0));
}

// Four nodes joined in a ring, with the source at node 0 and the sink at node 3. The name is
// passed to save without an extension, and the file is read back with ".dat".
std::string graphFile(const std::string& scratch)
{
    VeskQuillon::Graph graph(4);
    graph.init();
    graph.addCapacity(0, 1, 1.5f);
    graph.addCapacity(1, 2, 0.5f);
    graph.addCapacity(2, 3, 2.0f);
    graph.addCapacity(3, 0, 0.25f);
    graph.addSourceCapacity(0, 3.0f);
    graph.addSinkCapacity(3, 1.0f);
    graph.save(scratch + "/graph", 7);
    return readFile(scratch + "/graph.dat");
}

std::string triangulationFile(const std::string& scratch)
{
    VeskQuillon::Triangulation triangulation;
    // The first two tetrahedra share the face 1, 2, 3. The third touches the second only at vertex
    // 4 and has no neighbour across a face, so the file holds both cases.
    triangulation.addTetrahedron(VeskQuillon::Tetrahedron(0, 1, 2, 3));
    triangulation.addTetrahedron(VeskQuillon::Tetrahedron(1, 2, 3, 4));
    triangulation.addTetrahedron(VeskQuillon::Tetrahedron(4, 5, 6, 7));
    // The connectivity is computed once all tetrahedra are in, so that it covers the shared face.
    triangulation.updateConnectivity(true);
    triangulation.write(scratch + "/triangulation", 7);
    return readFile(scratch + "/triangulation.dat");
}

// Writes a batch file for the given phases, with input and output folders that exist under
// scratch. With withValues a category of engine values is added to the finished text.
std::string batchFileText(const std::string& scratch, const QString& phases, bool withValues)
{
    const QString folder = QString::fromStdString(scratch + "/batch/");
    QDir().mkpath(folder + "photos");
    QDir().mkpath(folder + "out");
    BatchFile::Choices choices;
    choices.inputDirectory = folder + "photos";
    choices.outputDirectory = folder + "out";
    choices.phases = phases;
    choices.miravelPresetCategory = "Default";
    choices.miravelPresetFile = "Miravel_Default";
    const QString path = folder + "job.xml";
    // An older job file is removed first, so the text read back can only come from this call.
    QFile::remove(path);
    BatchFile::write(path, choices, PresetStore::under(folder));
    std::string text = readFile(path.toStdString());
    if (withValues) {
        // Copied engine values, as the dialog copies a preset's.
        const std::string values = " <Category name=\"Miravel\">\n  <Entry key=\"MaxKeypointsPerImage\" "
                                   "value=\"8000\"/>\n  <Entry key=\"NumberOfMatchViews\" value=\"4\"/>\n  "
                                   "<Entry key=\"PInlier\" value=\"0.9\"/>\n </Category>\n";
        // The last closing tag is searched, and the values go in front of it, inside the root
        // element. If the tag is not found, the text is returned without them.
        const std::size_t end = text.rfind("</Settings>");
        if (end != std::string::npos)
            text.insert(end, values);
    }
    return text;
}

std::string iniFile(const std::string& scratch)
{
    const std::string folder = scratch + "/ini/";
    // A clean folder keeps values of an earlier call out of the saved file.
    std::filesystem::remove_all(folder);
    {
        // The block ends the settings object before the file is read, so values held back until
        // its destructor are on disk as well.
        SettingsQt settings(true, true, QString::fromStdString(folder));
        settings.setValue("Miravel", "MaxKeypointsPerImage", 9000);
        settings.setValue("Miravel", "PInlier", 0.7);
        settings.setValue("Application", "Language", std::string("it"));
    }
    return readFile(folder + "Vesk/Vesk.ini");
}

} // namespace

// The known coordinates of two control points, as the control-point writer
// writes them.
// A PCM WAV file: channels, bits per sample, frames of silence, and an odd
// sized "LIST" chunk before the data when asked.
static std::string wavFile(int channels, int bits, int frames, bool extraChunk = false)
{
    // RIFF numbers are stored low byte first: 8000 is 0x1F40 and becomes 40 1F 00 00.
    const auto u32 = [](std::uint32_t v) {
        return std::string{char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
    };
    const auto u16 = [](unsigned v) { return std::string{char(v & 0xff), char(v >> 8 & 0xff)}; };
    // The bytes of one frame over all channels. Both seeds get 2: one channel of 16 bits, or two
    // channels of 8 bits.
    const unsigned block = unsigned(channels * bits / 8);
    std::string body = "WAVE";
    body += "fmt " + u32(16) + u16(1) + u16(unsigned(channels)) + u32(8000) + u32(8000 * block) + u16(block) +
            u16(unsigned(bits));
    // The chunk states 3 bytes, but RIFF chunks start at even offsets, so an uncounted zero
    // follows. A reader that skips just the stated size would miss the data chunk by one byte.
    if (extraChunk)
        body += "LIST" + u32(3) + std::string("abc") + std::string(1, '\0');
    body += "data" + u32(block * unsigned(frames)) + std::string(block * unsigned(frames), '\0');
    // The outer size counts everything after itself, including "WAVE". For the 16-bit mono seed of
    // 8 frames this is 4 + 24 + 24 = 52, in a file of 60 bytes.
    return "RIFF" + u32(std::uint32_t(body.size())) + body;
}

static std::string knownCoordinatesText()
{
    WorkspaceDocument document;
    // One point has small values and a negative one; the other has map coordinates in the millions
    // with a fraction, which the text format must carry without rounding it away.
    const double known[2][3] = {{1.5, -2, 300}, {452310.25, 5101820.5, 312}};
    for (int i = 0; i < 2; ++i) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(i == 0 ? "GCP 1" : "B");
        point->setKnownCoordinates(Eigen::Vector3d(known[i][0], known[i][1], known[i][2]));
        addControlPoint(document, point);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ControlPointsTextWriter(document).writeKnownCoordinates(buffer);
    // The text is copied out of the buffer before the document is cleaned up.
    const std::string text = buffer.data().toStdString();
    document.cleanup();
    return text;
}

// The names given to the seeds become file names in the corpus folder and appear in the replay's
// messages. In the replay a target with no seed at all counts as a failure, so a new target needs
// a branch here or in makeFormatSeeds.
Seeds makeSeeds(const std::string& target, const std::string& scratch)
{
    Seeds seeds;
    // When this returns true its list is final, and a branch below for the same target would never
    // be reached.
    if (makeFormatSeeds(target, scratch, seeds))
        return seeds;
    if (target == "object_stream") {
        seeds.emplace_back("scene", sceneStream(false));
        seeds.emplace_back("container", sceneStream(true));
    } else if (target == "bim") {
        seeds.emplace_back("pattern", bimBytes(13, 9, true));
        seeds.emplace_back("clear", bimBytes(4, 4, false));
    } else if (target == "ply" || target == "point_cloud_ply") {
        // Both targets get the same three files: the triangle as text and as binary from the mesh
        // writer, and a coloured cloud from the point cloud's writer.
        VeskCore::PLYMeshWriter writer;
        Eigen::MatrixXd v(3, 3);
        v << 0, 1, 0, 0, 0, 1, 0, 0, 0;
        Eigen::MatrixXi f(3, 1);
        f << 0, 1, 2;
        writer.setVertices(v);
        writer.setFaces(f);
        for (bool binary : {false, true}) {
            const std::string path = scratch + "/mesh" + (binary ? "-binary" : "-ascii") + ".ply";
            writer.write(path, binary);
            seeds.emplace_back(binary ? "mesh-binary" : "mesh-ascii", readFile(path));
        }
        DozuViD::PointCloud cloud;
        for (int i = 0; i < 3; ++i) {
            auto* p = new DozuViD::Point;
            p->setPosition(i, 2 * i, 1);
            p->setColor(10, 20, 30);
            cloud.addPoint(p);
        }
        cloud.exportPly(scratch + "/cloud.ply");
        seeds.emplace_back("cloud", readFile(scratch + "/cloud.ply"));
    } else if (target == "mib") {
        // Three element types pass through the same format: bytes with two channels, floats, and
        // integers whose fill value of -1 also covers the sign.
        writeMobImageBinary(picture(5, 4, 2), scratch + "/a.mib");
        seeds.emplace_back("bytes", readFile(scratch + "/a.mib"));
        MobImage<float> f(3, 3, 1, 1, 0.0f);
        writeMobImageBinary(f, scratch + "/f.mib");
        seeds.emplace_back("floats", readFile(scratch + "/f.mib"));
        MobImage<int> n(2, 3, 1, 1, -1);
        writeMobImageBinary(n, scratch + "/i.mib");
        seeds.emplace_back("ints", readFile(scratch + "/i.mib"));
    } else if (target == "photometric_ply") {
        PhotometricPly model;
        model.addVertex(PhotometricPly::Vertex(0, 0, 0));
        // Only this vertex is given a colour, so the file mixes vertices with and without one.
        model.addVertex(PhotometricPly::Vertex(1, 0, 0, 10, 20, 30, 255));
        model.addVertex(PhotometricPly::Vertex(0, 1, 0));
        model.addEdge(PhotometricPly::Edge(0, 1));
        model.addFace(PhotometricPly::Face(0, 1, 2));
        model.save(scratch + "/p.ply");
        seeds.emplace_back("triangle", readFile(scratch + "/p.ply"));
    } else if (target == "settings_xml") {
        VeskCore::SettingsXml settings;
        settings.setValue("Miravel", "MaxResolution", 4000);
        // The value holds characters that XML must escape, so the seed also shows that the
        // writer's escapes can be read back.
        settings.setValue("Workspace", "TempPath", std::string("/tmp/x & <y>"));
        settings.setValue("Miravel", "PInlier", 0.8);
        settings.save(scratch + "/settings.xml");
        seeds.emplace_back("settings", readFile(scratch + "/settings.xml"));
    } else if (target == "calibration_xml") {
        std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> list{new DozuViD::CameraCalibration,
                                                                         new DozuViD::CameraCalibration};
        // The two calibrations fill different fields, one the maker and distortion, the other the
        // picture size, and leave the rest at their defaults.
        list[0]->setCameraMaker("Maker");
        list[0]->setDistortion(0.1, -0.01, 0.001, 0.002, 0.0001);
        list[1]->setWidth(640);
        list[1]->setHeight(480);
        DozuViD::writeToXml(list, scratch + "/calibrations.xml");
        seeds.emplace_back("two", readFile(scratch + "/calibrations.xml"));
    } else if (target == "zip") {
        std::ofstream(scratch + "/a.txt") << std::string(3000, 'a');
        std::ofstream(scratch + "/b.xml") << "<xml/>";
        // Any archive left from an earlier call goes first, so that the seed holds only the two
        // members named here.
        std::remove((scratch + "/z.zip").c_str());
        VeskCore::zipFiles({scratch + "/a.txt", scratch + "/b.xml"}, scratch + "/z.zip");
        seeds.emplace_back("two-members", readFile(scratch + "/z.zip"));
    } else if (target == "exif") {
        seeds.emplace_back("app1", exifJpeg(scratch));
    } else if (target == "photo") {
        for (const char* name : {"rgb.jpg", "grey.jpg", "rgb.png", "grey.png", "rgb.bmp", "rgb.ppm", "grey.pgm"}) {
            // True when the name begins with "grey"; such files are written with one channel
            // instead of three.
            const bool grey = std::string(name).rfind("grey", 0) == 0;
            DozuViD::PhotoFile::savePlanar(picture(9, 7, grey ? 1 : 3), scratch + "/" + name);
            seeds.emplace_back(name, readFile(scratch + "/" + name));
        }
        seeds.emplace_back("ascii.pbm", "P1\n3 2\n1 0 1\n0 1 0\n");
        seeds.emplace_back("ascii.ppm", "P3\n2 1\n255\n1 2 3 4 5 6\n");
    } else if (target == "visibility") {
        // The second line gives the number of points. The first point has two views: camera 0 at
        // (10.5, 20.5) and camera 1 at (11, 21). The older form in the next seed has no header and
        // lists the camera indices alone.
        seeds.emplace_back("current", "ZuzVisibility0.1\n2\n2 0 10.5 20.5 1 11 21\n1 2 30 40\n");
        seeds.emplace_back("legacy", "2\n2 0 1\n1 2\n");
    } else if (target == "descriptors") {
        seeds.emplace_back("block", descriptorBlock());
    } else if (target == "depth_data") {
        // Besides the normal map there is the smallest one with a value and one with no values at
        // all; an empty map is still a valid file.
        for (const auto& size : {std::pair<int, int>{4, 3}, {1, 1}, {0, 0}}) {
            VeskBramor::DepthData map;
            map.imageScale = 1.5f;
            map.scores = Eigen::MatrixXf::Constant(size.first, size.second, 0.5f);
            // The depths rise evenly from 1 to 2 and are laid out column by column, so swapped
            // rows and columns would show. For 1 x 1 the single value is 2, since Eigen returns
            // the upper end.
            map.depths = Eigen::VectorXf::LinSpaced(size.first * size.second, 1.0f, 2.0f).reshaped(size.first, size.second);
            VeskBramor::writeDepthData(scratch + "/d.bin", map);
            seeds.emplace_back(std::to_string(size.first) + "x" + std::to_string(size.second), readFile(scratch + "/d.bin"));
        }
    } else if (target == "keypoints") {
        seeds.emplace_back("three", keypointText(3));
        seeds.emplace_back("none", keypointText(0));
    } else if (target == "matching_exchange") {
        const auto files = exchangeFiles(scratch);
        // The selector numbers have to follow the order of the readers in the entry; the same
        // holds for every other use of chosen() below.
        seeds.emplace_back("binary", chosen(0, files.first));
        seeds.emplace_back("btg", chosen(1, files.second));
        seeds.emplace_back("bundler", chosen(2, bundlerText()));
        seeds.emplace_back("orima", chosen(3, orimaText()));
        seeds.emplace_back("ostrel", chosen(4, ostrelText()));
    } else if (target == "camera_files") {
        // Three rows of a projection matrix, then five distortion values of which only the first
        // is not zero.
        seeds.emplace_back("projection", chosen(0, "100 0 8 0\n0 100 6 0\n0 0 1 5\n0.01 0 0 0 0\n"));
        seeds.emplace_back("mask", chosen(1, bimBytes(16, 12, true)));
        seeds.emplace_back("camera-list", chosen(2, "1\nphoto.png\n100 0 8 0 100 6 0 0 1\n1 0 0 0 1 0 0 0 1\n0 0 5\n"));
    } else if (target == "bit_array_3d") {
        for (const auto& size : {std::array<int, 3>{5, 3, 2}, {1, 1, 1}, {0, 0, 0}}) {
            VeskCore::BitArray3d grid(size[0], size[1], static_cast<std::uint32_t>(size[2]));
            for (int x = 0; x < size[0]; ++x)
                for (int y = 0; y < size[1]; ++y)
                    for (int z = 0; z < size[2]; ++z)
                        grid.at(x, y, static_cast<std::uint32_t>(z)) = (x + 2 * y + z) % 3 == 0;
            // One position in three is set, with a different start in each direction. The 0 x 0 x
            // 0 grid skips the loops and is written empty.
            std::ostringstream out;
            grid.write(out);
            seeds.emplace_back(std::to_string(size[0]) + "x" + std::to_string(size[1]) + "x" + std::to_string(size[2]),
                               out.str());
        }
    } else if (target == "float_matrix") {
        for (const auto& size : {std::pair<int, int>{3, 4}, {1, 1}, {0, 0}}) {
            // The values come from std::rand and depend on what was drawn earlier in the process,
            // so only the shape of this seed is fixed.
            Eigen::MatrixXf m = Eigen::MatrixXf::Random(size.first, size.second);
            std::ostringstream out;
            VeskCore::writeFloatMatrix(out, m);
            seeds.emplace_back(std::to_string(size.first) + "x" + std::to_string(size.second), out.str());
        }
    } else if (target == "mesh") {
        VeskCore::PLYMeshWriter writer;
        Eigen::MatrixXd v(3, 4);
        // Read by columns, the vertices are (0, 0, 0), (1, 0, 0), (0, 1, 0) and (1, 1, 0.5). The
        // faces below are likewise columns: 0, 1, 2 and 1, 3, 2, which share an edge.
        v << 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0.5;
        Eigen::MatrixXi f(3, 2);
        f << 0, 1, 1, 3, 2, 2;
        writer.setVertices(v);
        writer.setFaces(f);
        for (bool binary : {false, true}) {
            const std::string path = scratch + "/m" + (binary ? "-binary" : "-ascii") + ".ply";
            writer.write(path, binary);
            seeds.emplace_back(binary ? "ply-binary" : "ply-ascii", chosen(0, readFile(path)));
        }
        // The counts are 4 vertices, 1 face and 0 edges. The face has four corners, and a comment
        // line stands between the keyword and the counts.
        seeds.emplace_back("off-square", chosen(1, "OFF\n# a square as one polygon\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n"));
        seeds.emplace_back("off-triangles", chosen(1, "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 1 3 2\n"));
        // OBJ counts vertices from 1, so these are the faces 0, 1, 2 and 1, 3, 2 of the PLY mesh
        // above.
        seeds.emplace_back("obj", chosen(2, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n"));
    } else if (target == "grid_block") {
        seeds.emplace_back("three-cells", gridBlockFile(scratch));
    } else if (target == "meshing_cache") {
        seeds.emplace_back("graph", chosen(0, graphFile(scratch)));
        seeds.emplace_back("triangulation", chosen(1, triangulationFile(scratch)));
    } else if (target == "project") {
        seeds.emplace_back("empty", projectSeed(scratch, false));
        seeds.emplace_back("scene", projectSeed(scratch, true));
        seeds.emplace_back("scene-without-checksums", projectSeed(scratch, true, false));
    } else if (target == "workspace_merge") {
        seeds.emplace_back("empty", projectSeed(scratch, false));
        seeds.emplace_back("scene", projectSeed(scratch, true));
    } else if (target == "workspace_import") {
        // Selector 0 takes the container variant of the scene, 1 replaces the cloud of the
        // orientation folder and 2 its visibility file, as workspaceImport numbers them.
        seeds.emplace_back("container", chosen(0, sceneStream(true)));
        DozuViD::PointCloud cloud;
        for (int i = 0; i < 3; ++i) {
            auto* p = new DozuViD::Point;
            p->setPosition(0.1 * i, 0.2, 0.3);
            p->setColor(10, 20, 30);
            cloud.addPoint(p);
        }
        cloud.exportPly(scratch + "/orientation.ply");
        seeds.emplace_back("orientation-cloud", chosen(1, readFile(scratch + "/orientation.ply")));
        seeds.emplace_back("orientation-visibility", chosen(2, orientationVisibilitySeed()));
    } else if (target == "psz") {
        VeskTest::PszFixture fixture;
        fixture.write(scratch + "/fixture.psz");
        seeds.emplace_back("fixture", readFile(scratch + "/fixture.psz"));
        // The same fixture is written again without mesh and dense cloud, so an archive with only
        // the sparse part must be accepted too.
        fixture.withMesh = fixture.withDense = false;
        fixture.write(scratch + "/sparse.psz");
        seeds.emplace_back("sparse-only", readFile(scratch + "/sparse.psz"));
    } else if (target == "batch_file") {
        seeds.emplace_back("miravel", batchFileText(scratch, "Miravel", false));
        seeds.emplace_back("all-phases-with-values", batchFileText(scratch, "MiravelStereoSurfaceTexture", true));
    } else if (target == "control_distances") {
        // One file mixes blanks, commas and tabs as separators, quoted names, both kinds of line
        // end and an empty line.
        seeds.emplace_back("quoted", "\"Point 1\" \"Point 2\" 1.5\r\nA,B,2\n\nA\t\"Point 1\"\t3\n");
        seeds.emplace_back("missing-name", "A B 1\nA Nowhere 2\n");
    } else if (target == "settings_form") {
        SettingsQt form(false, true);
        form.setValue("Miravel", "MaxResolution", 4000);
        form.setValue("Miravel", "PInlier", 0.8);
        const QString path = QString::fromStdString(scratch + "/form.xml");
        form.writeXml(path, QStringList(), false, true);
        seeds.emplace_back("written", readFile(scratch + "/form.xml"));
        seeds.emplace_back("repeated-and-unknown",
                           "<?xml version=\"1.0\"?>\n<Settings><Category name=\"Miravel\">"
                           "<Entry key=\"MaxResolution\" value=\"3000\"/><Entry value=\"2000\"/>"
                           "<Entry key=\"Nowhere\" value=\"1\" hidden=\"1\"/><Entry key=\"Other\"/>"
                           "</Category><Category name=\"Stereo\"><Entry key=\"PInlier\" value=\"2\"/>"
                           "</Category></Settings>\n");
    } else if (target == "settings_ini") {
        seeds.emplace_back("saved", iniFile(scratch));
    } else if (target == "wav_header") {
        seeds.emplace_back("pcm16-mono", wavFile(1, 16, 8));
        seeds.emplace_back("pcm8-stereo-odd-chunk", wavFile(2, 8, 3, true));
    } else if (target == "calibration_files") {
        seeds.emplace_back("report", chosen(0, "# Calibration results generated with Ovt Ruvek v. 1.2\n#\n#\n#\n"
                                               "Camera: Tester\n\n\n\nfx: 3000 fy: 3001\ncx: 1500 cy: 1000\n\n"
                                               "k1: 0.1 k2: 0.01 k3: 0\np1: 0 p2: 0\nskew: 0\n"));
        seeds.emplace_back("xml", chosen(1, "<?xml version=\"1.0\"?>\n<Calibrations><CameraCalibration>"
                                            "<InternalOpenCV fx=\"2000\" fy=\"2000\" cx=\"800\" cy=\"600\" k1=\"0.1\"/>"
                                            "</CameraCalibration></Calibrations>\n"));
    } else if (target == "constraint_files") {
        seeds.emplace_back("known-coordinates", knownCoordinatesText());
        seeds.emplace_back("camera", "\"IMG_7.jpg\"\t1.0e+00\t2.0e+00\t3.0e+00\n");
    } else if (target == "mobile_project") {
        seeds.emplace_back("current", "<?xml version=\"1.0\"?>\n<project><mName>Roof</mName><mCompletedGuidedAcquisition>"
                                      "true</mCompletedGuidedAcquisition><mDesiredOverlap>80</mDesiredOverlap>"
                                      "<mWorkspaceVersion>1.2</mWorkspaceVersion><mSyncedPhotos>false</mSyncedPhotos>"
                                      "</project>\n");
        // The root element has another name and several elements are left out; as a seed, this
        // file still has to be accepted.
        seeds.emplace_back("scrambled", "<p><mName>../evil</mName><mWorkspaceVersion>1.0</mWorkspaceVersion></p>");
    } else if (target == "console_script") {
        seeds.emplace_back("commands", "# settings\nsetSettings(\"Texture\", \"MaxSize\", 4096)\r\nhelp()\n\nhello\n");
        seeds.emplace_back("directory", "cd(\"/tmp\")\npwd\n");
    } else if (target == "update_answer") {
        seeds.emplace_back("announced", "NEW_UPDATE|52428800|Faster meshes|ignored");
        // The third field is empty, and the trailing separator leaves an empty fourth one.
        seeds.emplace_back("empty-log", "NEW_UPDATE|1000||");
    } else if (target == "online_answers") {
        seeds.emplace_back("model", R"({"uid":"abc123","uri":"https://api.example/v3/models/abc123"})");
        seeds.emplace_back("video", R"({"kind":"youtube#video","id":"vid_1-x","snippet":{"title":"a"}})");
        seeds.emplace_back("tokens", R"({"access_token":"ya29.A","refresh_token":"1//R","expires_in":3599})");
    } else if (target == "console_point_list") {
        // Each line uses another separator: blank, comma, semicolon with a carriage return, and
        // tab. The last line also has an exponent and a negative number.
        seeds.emplace_back("separators", "a 1 2 3\nb,4,5,6\nc;7;8;9\r\nd\t1e3\t-2\t0.5\n");
        seeds.emplace_back("quoted-name", "\"point one\" 1 2 3\n");
    } else if (target == "concatenated_images") {
        std::string frames;
        // The two widths differ, so the pictures can be told apart after they are split. They are
        // joined with nothing between them.
        for (int width : {8, 4}) {
            QImage image(width, 4, QImage::Format_RGB32);
            image.fill(Qt::gray);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG");
            frames += bytes.toStdString();
        }
        seeds.emplace_back("two-jpegs", frames);
    } else if (target == "marker_detection") {
        // Each marker of the entry's dictionary drawn 30 pixels wide on a
        // white page of 48 x 48, once upright and once turned.
        for (std::size_t k = 0; k < markerDetectionCodes().size(); ++k) {
            // Bit i of the code decides cell i: a set bit gives 255, a clear one 0.
            Marker::Cells cells{};
            for (int i = 0; i < Marker::side * Marker::side; ++i)
                cells[static_cast<std::size_t>(i)] = (markerDetectionCodes()[k] >> i) & 1 ? 255 : 0;
            const std::vector<std::uint8_t> marker = Marker(cells).renderImage(30);
            std::string page(2 + 48 * 48, static_cast<char>(255));
            // Two bytes precede the pixels, and each holds 47, one less than the page's side of
            // 48.
            page[0] = page[1] = 47;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 30; ++x) {
                    const bool turned = k % 2 == 1;
                    // For odd k the page pixel (x, y) takes the marker pixel (29 - y, x). The
                    // upper left corner then shows the marker's upper right one, a quarter turn
                    // counterclockwise.
                    const int u = turned ? 29 - y : x, v = turned ? x : y;
                    // The margin is (48 - 30) / 2 = 9 pixels on each side. The first marker pixel
                    // lands at 2 + 9 * 48 + 9 = 443.
                    page[static_cast<std::size_t>(2 + (y + 9) * 48 + x + 9)] =
                        static_cast<char>(marker[static_cast<std::size_t>(v * 30 + u)]);
                }
            seeds.emplace_back("marker-" + std::to_string(k), page);
        }
    } else if (target == "wkt") {
        const std::string geogcs = "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                                   "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
        seeds.emplace_back("utm", "PROJCS[\"WGS_1984_UTM_Zone_33N\"," + geogcs +
                                      ",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],"
                                      "PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",15.0],"
                                      "PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],"
                                      "UNIT[\"Meter\",1.0]]");
        // The false origin is given in feet: 6561666.6667 times the unit 0.3048006096 is 2,000,000
        // metres. A reader that ignores the unit would be wrong by that factor.
        seeds.emplace_back("lambert-feet",
                           "PROJCS[\"Lambert_Feet\"," + geogcs +
                               ",PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"False_Easting\",6561666.6667],"
                               "PARAMETER[\"False_Northing\",1640416.6667],PARAMETER[\"Central_Meridian\",-120.5],"
                               "PARAMETER[\"Standard_Parallel_1\",37.0667],PARAMETER[\"Standard_Parallel_2\",38.4333],"
                               "PARAMETER[\"Scale_Factor\",1.0],PARAMETER[\"Latitude_Of_Origin\",36.5],"
                               "UNIT[\"Foot_US\",0.3048006096012192]]");
    } else if (target == "world_file") {
        // The order is x size, two rotation terms, y size and the centre of the upper left pixel.
        // With pixels of 0.5 that centre lies 0.25 inside the corner at (500000, 5000001). The y
        // size is negative because rows run downwards.
        seeds.emplace_back("ortho", "0.500000\n0.000000\n0.000000\n-0.500000\n500000.250000\n5000000.750000\n");
        seeds.emplace_back("rotated-crlf", "0.4\r\n0.3\r\n0.3\r\n-0.4\r\n-12.5\r\n+7e3\r\n");
    } else if (target == "dem_file") {
        // The GeoTIFF reader's: a float model with a hole, an RGB picture
        // whose last channel is the flag.
        seeds = makeSeeds("geotiff", scratch);
    } else if (target == "markers_dictionary") {
        // Four markers, and one of another shape (no marker).
        MobImage<unsigned char> codes(Marker::side, Marker::side, 4, 1, 0);
        // One marker per channel plane: cell i of marker z lies at z * side * side + i, with the
        // same bit order as in the marker pages above.
        for (unsigned z = 0; z < 4; ++z)
            for (unsigned i = 0; i < unsigned(Marker::side * Marker::side); ++i)
                codes.mData[z * Marker::side * Marker::side + i] =
                    (markerDetectionCodes()[z] >> i) & 1 ? 255 : 0;
        writeMobImageBinary(codes, scratch + "/markers.mib");
        seeds.emplace_back("four", readFile(scratch + "/markers.mib"));
    } else if (target == "preset_store") {
        seeds.emplace_back("lookup", chosen(0, "Close Range\nMiravel\nDefault"));
        SettingsQt form(false, true);
        form.setValue("Miravel", "MaxResolution", 2000);
        form.writeXml(QString::fromStdString(scratch + "/preset.xml"), QStringList(), false, true);
        seeds.emplace_back("preset", chosen(1, readFile(scratch + "/preset.xml")));
        seeds.emplace_back("names", chosen(2, "1_Default\n2_Fast.v2\nplain\n_\n"));
    } else if (target == "video_frames") {
        // Twenty frames of ffmpeg's test pattern, in two codecs and containers.
        for (const char* kind : {"mjpeg.mkv", "mpeg4.avi"}) {
            const std::string file = scratch + "/video-" + kind;
            // The part of the name before the dot is the codec, and the extension gives ffmpeg the
            // container.
            const std::string codec = std::string(kind).substr(0, std::string(kind).find('.'));
            const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 2 -c:v " +
                                        codec + " '" + file + "'";
            // Ten frames a second for two seconds make the twenty frames. If ffmpeg is not
            // installed or fails, the seed is left out and no error is raised here.
            if (std::system(command.c_str()) == 0)
                seeds.emplace_back(kind, readFile(file));
        }
    } else if (target == "geotiff") {
        // An elevation model with a hole and a georeference, and an RGBA
        // orthophoto of two strips.
        std::vector<float> dem(6 * 4, 12.5f);
        // Index 3 is the fourth pixel of the first row; NaN marks it as having no height.
        dem[3] = std::numeric_limits<float>::quiet_NaN();
        const std::string demPath = scratch + "/dem.tiff";
        GeoTiffWriter(demPath, 96, 96)
            .writeDem({dem.data(), 6, 4, 1}, GeoTiffWriter::Affine{0.5, 0, 500000, 0, -0.5, 5000000}, WktParser());
        seeds.emplace_back("dem", readFile(demPath));
        // Three columns, 1030 rows and four channels, or 12,360 values. The values run from 0 to
        // 250. Since 251 has no factor in common with the 12 values of a row, neighbouring rows
        // differ.
        std::vector<float> ortho(3 * 1030 * 4);
        for (std::size_t i = 0; i < ortho.size(); ++i)
            ortho[i] = float(i % 251);
        const std::string orthoPath = scratch + "/ortho.tif";
        GeoTiffWriter(orthoPath, 0, 0).writeOrthophoto({ortho.data(), 3, 1030, 4}, std::nullopt, WktParser());
        seeds.emplace_back("ortho", readFile(orthoPath));
    }
    return seeds;
}

// Names must not contain ".valid", because the replay would then expect the file to be accepted.
// An empty list is normal here, as most targets have their reproducers stored as files.
Seeds makeReproducers(const std::string& target, const std::string& scratch)
{
    Seeds found;
    if (makeFormatReproducers(target, scratch, found))
        return found;
    if (target == "object_stream") {
        // A camera of 40 x 30 whose undistorted mask declares 40 x 4,000,000.
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        // The stated picture size and the mask below disagree in height only; the rest of the
        // camera is as the writer leaves it.
        camera->setImagePath("photo.jpg", 40, 30);
        camera->setCalibration(calibration);
        camera->setUndistortedMask(VeskCore::BitArray2d(40, 4000000));
        VeskCore::OutStream out;
        out.insert(camera.get());
        std::ostringstream bytes;
        out.save(bytes, "Pelvar_0430", 2);
        camera->setCalibration(nullptr);
        found.emplace_back("camera-mask-40x4000000", bytes.str());
    } else if (target == "zip") {
        // A deflated member claiming 3 MB of data and 2.1 GB of output.
        std::ofstream(scratch + "/small.txt") << std::string(300, 'x');
        std::remove((scratch + "/claim.zip").c_str());
        VeskCore::zipFiles({scratch + "/small.txt"}, scratch + "/claim.zip");
        std::string bytes = readFile(scratch + "/claim.zip");
        // Overwrites four bytes, low byte first, at an offset from the first occurrence of the
        // signature: 3000000 is written as C0 C6 2D 00. If the signature is missing or the field
        // would pass the end, the bytes stay as they are.
        auto patch = [&](const char* signature, std::size_t offset, std::uint32_t value) {
            const std::size_t at = bytes.find(signature);
            if (at == std::string::npos || at + offset + 4 > bytes.size())
                return;
            for (int i = 0; i < 4; ++i)
                bytes[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        // A ZIP file states the sizes twice, in the local header (compressed at 18, plain at 22)
        // and in the central directory (at 20 and 24). Both are patched to the same values, so the
        // claim cannot be noticed by comparing the two records.
        patch("PK\x03\x04", 18, 3000000u);
        patch("PK\x01\x02", 20, 3000000u);
        patch("PK\x03\x04", 22, 2100000000u);
        patch("PK\x01\x02", 24, 2100000000u);
        found.emplace_back("claims-2.1GB", bytes);
    } else if (target == "depth_data") {
        // A 4 x 3 map (132 bytes) with its counts or sizes changed.
        VeskBramor::DepthData map;
        map.scores = Eigen::MatrixXf::Ones(4, 3);
        map.depths = Eigen::MatrixXf::Ones(4, 3);
        VeskBramor::writeDepthData(scratch + "/d.bin", map);
        // The layout behind the offsets below: the scale at 0, rows at 4 and columns at 12, 48
        // bytes of scores from 20, then rows at 68, columns at 76 and the depths from 84 to the
        // end at 132.
        const std::string good = readFile(scratch + "/d.bin");
        // Each call starts from the good file, so the changes do not add up. The value is written
        // low byte first; the unsigned cast makes -4 come out as FC followed by FF bytes.
        auto patched = [&](std::size_t offset, std::int64_t value, int bytes) {
            std::string b = good;
            for (int i = 0; i < bytes; ++i)
                b[offset + i] = static_cast<char>((std::uint64_t(value) >> (8 * i)) & 0xFF);
            return b;
        };
        // The low 32 bits of this count are zero, so a reader that narrows it would see an empty
        // map.
        found.emplace_back("rows-2^32", patched(4, std::int64_t(1) << 32, 8));
        found.emplace_back("rows-negative", patched(4, -4, 8));
        // 2^31 x 2^31 floats wrap to 0 bytes in 64-bit arithmetic.
        {
            std::string b = patched(4, std::int64_t(1) << 31, 8);
            // Copies the changed row count over the column count at 12, so both sides are 2^31.
            for (int i = 0; i < 8; ++i)
                b[12 + i] = b[4 + i];
            found.emplace_back("sides-wrap-to-zero", b);
        }
        // The offset is 68, the row count of the depths: it now says 3 where the scores have 4.
        found.emplace_back("depth-rows-differ", patched(4 + 16 + 48, 3, 8));
        // The bit pattern of a quiet NaN in a 32-bit float. NaN fails every ordered comparison, so
        // a test such as scale <= 0 alone would let it pass.
        found.emplace_back("scale-nan", patched(0, 0x7fc00000, 4));
        found.emplace_back("scale-zero", patched(0, 0, 4));
        found.emplace_back("truncated", good.substr(0, good.size() - 1));
        // Twenty bytes hold the scale and the first pair of counts, but none of the values they
        // promise.
        found.emplace_back("header-only", good.substr(0, 20));
    } else if (target == "geotiff") {
        const std::string dem = makeSeeds("geotiff", scratch).front().second;
        // libtiff writes the directory after the pixels.
        found.emplace_back("directory-cut", dem.substr(0, dem.size() / 2));
        found.emplace_back("header-only", dem.substr(0, 8));
    }
    return found;
}

} // namespace VeskFuzz
