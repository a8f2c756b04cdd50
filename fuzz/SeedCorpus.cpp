#include "SeedCorpus.h"

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/BramorContainer.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Utils/PLYMeshWriter.h"
#include "VeskCore/ZipArchive.h"
#include "photoconsistency/MobImageBinary.h"
#include "photoconsistency/PhotometricPly.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace VeskFuzz {

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    VeskCore::BitArray2d mask(40, 30);
    for (std::uint32_t x = 5; x < 30; ++x)
        mask(x, 7) = true;
    a->setUndistortedMask(mask);
    a->addNeighbor(b.get());
    for (int i = 0; i < 3; ++i) {
        auto* p = new DozuViD::Point;
        p->setPosition(0.1 * i, 0.2, 0.3);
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
        v << 0, 1, 0, 0, 0, 1, 0, 0, 0;
        VeskBramor::StereoMesh::IndexVector t(3);
        t << 0, 1, 2;
        container->addMesh(Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(
            v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix())));
        container->addTexturedMesh(nullptr);
        VeskBramor::BramorContainer::Thumbnail thumbnail;
        thumbnail.width = 2;
        thumbnail.height = 1;
        thumbnail.pixels = new unsigned char[6]{1, 2, 3, 4, 5, 6};
        thumbnail.camera = b;
        container->getThumbnails().push_back(thumbnail);
        out.insert(container.get());
    } else {
        out.insert(cloud.get());
        out.insert(a.get());
        out.insert(b.get());
    }
    std::ostringstream bytes;
    out.save(bytes, "Pelvar_0430", 2);
    container = nullptr;
    for (DozuViD::Camera* c : {a.get(), b.get()})
        c->setCalibration(nullptr);
    return bytes.str();
}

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
    auto u16 = [&](unsigned v) { tiff += char(v & 0xFF); tiff += char((v >> 8) & 0xFF); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    tiff += "II";
    u16(42);
    u32(8);
    // IFD0 at 8: 4 entries (2 + 4 * 12 + 4 = 54 bytes), data after it at 62.
    u16(4);
    u16(0x010F); u16(2); u32(4); tiff += std::string("Cam\0", 4);
    u16(0x0110); u16(2); u32(8); u32(62);
    u16(0x0112); u16(3); u32(1); u16(6); u16(0);
    u16(0x8769); u16(4); u32(1); u32(70);
    u32(0);
    tiff += std::string("Model 1\0", 8); // at 62
    // EXIF IFD at 70: focal length, rational at 88.
    u16(1);
    u16(0x920A); u16(5); u32(1); u32(88);
    u32(0);
    u32(35); u32(1);
    const std::string app1 = "Exif" + std::string(2, '\0') + tiff;
    const std::size_t length = app1.size() + 2;
    std::string out = jpeg.substr(0, 2);
    out += char(0xFF);
    out += char(0xE1);
    out += char((length >> 8) & 0xFF);
    out += char(length & 0xFF);
    out += app1;
    out += jpeg.substr(2);
    return out;
}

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

} // namespace

Seeds makeSeeds(const std::string& target, const std::string& scratch)
{
    Seeds seeds;
    if (makeFormatSeeds(target, scratch, seeds))
        return seeds;
    if (target == "object_stream") {
        seeds.emplace_back("scene", sceneStream(false));
        seeds.emplace_back("container", sceneStream(true));
    } else if (target == "bim") {
        seeds.emplace_back("pattern", bimBytes(13, 9, true));
        seeds.emplace_back("clear", bimBytes(4, 4, false));
    } else if (target == "ply" || target == "point_cloud_ply") {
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
        model.addVertex(PhotometricPly::Vertex(1, 0, 0, 10, 20, 30, 255));
        model.addVertex(PhotometricPly::Vertex(0, 1, 0));
        model.addEdge(PhotometricPly::Edge(0, 1));
        model.addFace(PhotometricPly::Face(0, 1, 2));
        model.save(scratch + "/p.ply");
        seeds.emplace_back("triangle", readFile(scratch + "/p.ply"));
    } else if (target == "settings_xml") {
        VeskCore::SettingsXml settings;
        settings.setValue("Miravel", "MaxResolution", 4000);
        settings.setValue("Workspace", "TempPath", std::string("/tmp/x & <y>"));
        settings.setValue("Miravel", "PInlier", 0.8);
        settings.save(scratch + "/settings.xml");
        seeds.emplace_back("settings", readFile(scratch + "/settings.xml"));
    } else if (target == "calibration_xml") {
        std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> list{new DozuViD::CameraCalibration,
                                                                         new DozuViD::CameraCalibration};
        list[0]->setCameraMaker("Maker");
        list[0]->setDistortion(0.1, -0.01, 0.001, 0.002, 0.0001);
        list[1]->setWidth(640);
        list[1]->setHeight(480);
        DozuViD::writeToXml(list, scratch + "/calibrations.xml");
        seeds.emplace_back("two", readFile(scratch + "/calibrations.xml"));
    } else if (target == "zip") {
        std::ofstream(scratch + "/a.txt") << std::string(3000, 'a');
        std::ofstream(scratch + "/b.xml") << "<xml/>";
        std::remove((scratch + "/z.zip").c_str());
        VeskCore::zipFiles({scratch + "/a.txt", scratch + "/b.xml"}, scratch + "/z.zip");
        seeds.emplace_back("two-members", readFile(scratch + "/z.zip"));
    } else if (target == "exif") {
        seeds.emplace_back("app1", exifJpeg(scratch));
    } else if (target == "photo") {
        for (const char* name : {"rgb.jpg", "grey.jpg", "rgb.png", "grey.png", "rgb.bmp", "rgb.ppm", "grey.pgm"}) {
            const bool grey = std::string(name).rfind("grey", 0) == 0;
            DozuViD::PhotoFile::savePlanar(picture(9, 7, grey ? 1 : 3), scratch + "/" + name);
            seeds.emplace_back(name, readFile(scratch + "/" + name));
        }
        seeds.emplace_back("ascii.pbm", "P1\n3 2\n1 0 1\n0 1 0\n");
        seeds.emplace_back("ascii.ppm", "P3\n2 1\n255\n1 2 3 4 5 6\n");
    } else if (target == "visibility") {
        seeds.emplace_back("current", "ZuzVisibility0.1\n2\n2 0 10.5 20.5 1 11 21\n1 2 30 40\n");
        seeds.emplace_back("legacy", "2\n2 0 1\n1 2\n");
    } else if (target == "descriptors") {
        seeds.emplace_back("block", descriptorBlock());
    } else if (target == "depth_data") {
        for (const auto& size : {std::pair<int, int>{4, 3}, {1, 1}, {0, 0}}) {
            VeskBramor::DepthData map;
            map.imageScale = 1.5f;
            map.scores = Eigen::MatrixXf::Constant(size.first, size.second, 0.5f);
            map.depths = Eigen::VectorXf::LinSpaced(size.first * size.second, 1.0f, 2.0f).reshaped(size.first, size.second);
            VeskBramor::writeDepthData(scratch + "/d.bin", map);
            seeds.emplace_back(std::to_string(size.first) + "x" + std::to_string(size.second), readFile(scratch + "/d.bin"));
        }
    }
    return seeds;
}

Seeds makeReproducers(const std::string& target, const std::string& scratch)
{
    Seeds found;
    if (makeFormatReproducers(target, scratch, found))
        return found;
    if (target == "object_stream") {
        // A camera of 40 x 30 whose undistorted mask declares 40 x 4,000,000.
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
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
        auto patch = [&](const char* signature, std::size_t offset, std::uint32_t value) {
            const std::size_t at = bytes.find(signature);
            if (at == std::string::npos || at + offset + 4 > bytes.size())
                return;
            for (int i = 0; i < 4; ++i)
                bytes[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        };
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
        const std::string good = readFile(scratch + "/d.bin");
        auto patched = [&](std::size_t offset, std::int64_t value, int bytes) {
            std::string b = good;
            for (int i = 0; i < bytes; ++i)
                b[offset + i] = static_cast<char>((std::uint64_t(value) >> (8 * i)) & 0xFF);
            return b;
        };
        found.emplace_back("rows-2^32", patched(4, std::int64_t(1) << 32, 8));
        found.emplace_back("rows-negative", patched(4, -4, 8));
        // 2^31 x 2^31 floats wrap to 0 bytes in 64-bit arithmetic.
        {
            std::string b = patched(4, std::int64_t(1) << 31, 8);
            for (int i = 0; i < 8; ++i)
                b[12 + i] = b[4 + i];
            found.emplace_back("sides-wrap-to-zero", b);
        }
        found.emplace_back("depth-rows-differ", patched(4 + 16 + 48, 3, 8));
        found.emplace_back("scale-nan", patched(0, 0x7fc00000, 4));
        found.emplace_back("scale-zero", patched(0, 0, 4));
        found.emplace_back("truncated", good.substr(0, good.size() - 1));
        found.emplace_back("header-only", good.substr(0, 20));
    }
    return found;
}

} // namespace VeskFuzz
