// Every writer of the program's files through the atomic output file: a
// failure injected in the middle of its write (the disk full at half of
// what the file holds) fails the write, leaves the previous file
// byte-identical and no temporary beside it; without the fault the write
// replaces the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <QCoreApplication>
#include <QString>

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "InterfaceCore/Calibration/CalibrationInternalsWriter.h"
#include "InterfaceCore/Export/ExportText.h"
#include "InterfaceCore/Export/FbxBinaryWriter.h"
#include "InterfaceCore/ImageUtilities/MpoExtraction.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoOutputFiles.h"
#include "InterfaceCore/QuintarcProjectExporter.h"
#include "InterfaceCore/Sections/SectionsDrawingOutput.h"
#include "Output/DxfWriter.h"
#include "Output/GeoTiffWriter.h"
#include "Output/SectionPlane.h"
#include "Output/WktParser.h"
#include "VeskBramor/DepthDataFile.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskIO/MeshWriter.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/MpoFixture.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using VeskCore::AtomicOutputFile;

// Reads the whole file without newline translation, so that equality means the same bytes. A
// missing file gives an empty string, which cannot equal the non-empty texts that the test
// expects.
std::string writerBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists the entries of one folder, without descending. They are sorted because directory iteration
// has no fixed order and the test compares two listings.
std::vector<std::string> writerNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A small cloud with colours and a mesh of two triangles.
VeskIO::MeshWriter writerMesh()
{
    VeskIO::MeshWriter writer(true);
    // 400 points give the cloud formats enough content to be cut in the middle.
    Eigen::MatrixXd v(3, 400);
    VeskIO::MeshWriter::ByteMatrix colours(3, 400);
    for (int i = 0; i < 400; ++i) {
        // The steps of 0.25, 0.5 and 0.125 are exact in binary and whole multiples of the 0.001
        // scale used for LAS. With that offset the last point, i = 399, has x = 555099.75 and is
        // stored as 99750.
        v.col(i) << 555000.0 + i * 0.25, 3720000.0 + (i % 20) * 0.5, 1000.0 + (i % 7) * 0.125;
        colours.col(i) << static_cast<unsigned char>(i % 256), 128, 7;
    }
    writer.setVertices(v);
    writer.setColors(colours);
    // One column holds six indices, two triangles one after the other: 0, 1, 2 and 2, 1, 3, which
    // share the edge between 1 and 2.
    VeskIO::MeshWriter::IndexMatrix faces(6, 1);
    faces << 0, 1, 2, 2, 1, 3;
    writer.setFaces(faces);
    return writer;
}

// One writer under test. The first name in `files` aims the fault and gives the expected size, so
// the order of that list matters.
struct WriterCase {
    const char* name;
    // The files the write replaces together (the first is the one that
    // fails), relative to the folder.
    std::vector<std::string> files;
    // Called three times, once for a fresh folder and twice for the one with previous files, so it
    // must build its input anew and take its place from the argument. It must return false when
    // the write fails, since the test relies on that result.
    std::function<bool(const std::string& folder)> write;
    // Files of their own that the write makes besides.
    std::vector<std::string> others = {};
};

// Builds the table of writers. The lambdas run after this function has returned, so they capture
// by copy; a capture by reference would leave them with dangling helpers.
std::vector<WriterCase> writerCases()
{
    const auto path = [](const std::string& folder, const std::string& name) { return folder + "/" + name; };
    std::vector<WriterCase> cases;
    cases.push_back({"text export", {"cameras.txt"}, [=](const std::string& folder) {
                         std::string text, error;
                         // 2000 lines, so that half of the size falls well inside the text.
                         for (int i = 0; i < 2000; ++i)
                             text += ExportText::fixed(i * 0.001) + "\n";
                         return ExportText::writeFile(path(folder, "cameras.txt"), text, error);
                     }});
    cases.push_back({"DXF", {"lines.dxf"}, [=](const std::string& folder) {
                         DxfWriter writer(path(folder, "lines.dxf"), 2, "test");
                         Polyline3 line;
                         for (int i = 0; i < 500; ++i)
                             line.push_back(Eigen::Vector3d(i, 2.0 * i, 0.5));
                         const bool written = writer.write({{line}});
                         // close() stands first so that it runs even when the write has failed;
                         // with the operands swapped, the short circuit would skip it.
                         return writer.close() && written;
                     }});
    cases.push_back({"section drawing text", {"sections.txt"}, [=](const std::string& folder) {
                         SectionSlices slices;
                         // One plane for the one set of polylines added below, as the two lists go
                         // together by index.
                         slices.planes.push_back(SectionPlane());
                         QVector<QPointF> line;
                         for (int i = 0; i < 500; ++i)
                             line.push_back(QPointF(i * 0.5, i * 0.25));
                         slices.polylines.push_back(SectionPolylines{line});
                         return writeSectionsText(path(folder, "sections.txt"), slices).ok;
                     }});
    cases.push_back({"LAS", {"cloud.las"}, [=](const std::string& folder) {
                         return writerMesh().writeToLas(path(folder, "cloud.las"), Eigen::Vector3d(555000, 3720000, 1000),
                                                        Eigen::Vector3d::Constant(0.001));
                     }});
    cases.push_back({"E57", {"cloud.e57"}, [=](const std::string& folder) {
                         VeskIO::MeshWriter writer = writerMesh();
                         return writer.writeToE57(path(folder, "cloud.e57"), "cloud");
                     }});
    cases.push_back({"U3D", {"mesh.u3d"}, [=](const std::string& folder) {
                         return writerMesh().writeToU3D(path(folder, "mesh.u3d"));
                     }});
    cases.push_back({"PLY (CheckedOutput)", {"cloud.ply"}, [=](const std::string& folder) {
                         return writerMesh().writeToPly(path(folder, "cloud.ply"), false);
                     }});
    cases.push_back({"text cloud", {"cloud.txt"}, [=](const std::string& folder) {
                         return writerMesh().writeToText(path(folder, "cloud.txt"));
                     }});
    // The fault strikes the MTL, the first name, and the OBJ must then keep its old content too. A
    // new OBJ beside an old MTL would be a mismatched pair.
    cases.push_back({"OBJ and its MTL", {"mesh.mtl", "mesh.obj"}, [=](const std::string& folder) {
                         return writerMesh().writeToObjMtl("mesh", folder);
                     }});
    cases.push_back({"COLLADA (by path)", {"mesh.dae"}, [=](const std::string& folder) {
                         return writerMesh().writeWithAssimp(path(folder, "mesh.dae"));
                     }});
    cases.push_back({"FBX", {"scene.fbx"}, [=](const std::string& folder) {
                         FbxBinaryWriter writer;
                         std::vector<double> values(2000, 1.5);
                         writer.add("Objects").array(values);
                         std::string error;
                         return writer.write(path(folder, "scene.fbx"), error);
                     }});
    cases.push_back({"GeoTIFF (by path)", {"dem.tif"}, [=](const std::string& folder) {
                         // The sample pattern repeats every 97 values and a row has 64, so
                         // neighbouring rows differ.
                         std::vector<float> samples(64 * 64);
                         for (std::size_t i = 0; i < samples.size(); ++i)
                             samples[i] = static_cast<float>(i % 97) * 0.37f;
                         GeoTiffWriter writer(path(folder, "dem.tif"), 96, 96);
                         return writer.writeDem({samples.data(), 64, 64, 1}, std::nullopt, WktParser(""));
                     }});
    // A world file is six numbers, one to a line, so this output is among the smallest and still
    // has to exceed the 16 bytes that the test asks for.
    cases.push_back({"orthophoto world file", {"ortho.tifw"}, [=](const std::string& folder) {
                         return OrthoPhotoOutputFiles::writeWorldFile(QString::fromStdString(path(folder, "ortho.tifw")),
                                                                      {{0.1, 0, 555000.123456, 0, -0.1, 3720000.5}});
                     }});
    cases.push_back({"depth data", {"depthdata_0_1.bin"}, [=](const std::string& folder) {
                         VeskBramor::DepthData data;
                         data.scores = Eigen::MatrixXf::Constant(40, 30, 0.5f);
                         data.depths = Eigen::MatrixXf::Constant(40, 30, 2.5f);
                         return VeskBramor::writeDepthData(path(folder, "depthdata_0_1.bin"), data);
                     }});
    // Writes two photographs one after the other. The fault is aimed at the second, so the first
    // has been written by then; it is named under `others`, which puts it in the folder beforehand
    // and keeps the listing the same.
    cases.push_back({"MPO extraction", {"pair_1.jpg"}, [=](const std::string& folder) {
                         // Two photographs in one MPO file beside the folder.
                         const std::string source = folder + "/../pair.mpo";
                         // The source photographs and the MPO go to the parent folder, where they
                         // do not show in the listing of the output folder.
                         std::vector<std::string> jpegs;
                         for (int k = 0; k < 2; ++k) {
                             MobImage<unsigned char> image(64, 48, 3, 1, 0);
                             // The second photograph is brighter by 90: values run from 40 to 56
                             // in the first and from 130 to 146 in the second, so the two differ
                             // and stay within a byte.
                             for (std::size_t i = 0; i < image.elementCount(); ++i)
                                 image.mData[i] = static_cast<unsigned char>(40 + 90 * k + i % 17);
                             const std::string jpeg = folder + "/../" + std::to_string(k) + ".jpg";
                             DozuViD::PhotoFile::savePlanar(image, jpeg);
                             jpegs.push_back(writerBytes(jpeg));
                         }
                         std::string file;
                         VeskTest::composeMpo(jpegs, file);
                         // The unnamed stream is closed at the end of this statement, so the file
                         // is complete on disk before the extraction opens it.
                         std::ofstream(source, std::ios::binary) << file;
                         const UtilityJobSummary summary = MpoExtraction::run({source}, folder, nullptr, FileUtilityFlags());
                         // Both conditions are needed for success: no failure reported and both
                         // photographs counted as written.
                         return summary.failures.empty() && summary.filesWritten == 2;
                     },
                     {"pair_0.jpg"}});
    cases.push_back({"image (undistorted photographs, textures)", {"texture.png"}, [=](const std::string& folder) {
                         MobImage<unsigned char> image(96, 64, 3, 1, 0);
                         // Each value lies 138 further than the one before, modulo 251: 0, 138, 25
                         // and so on. They stay between 0 and 250, and the jumps keep the PNG from
                         // shrinking as a flat image would.
                         for (std::size_t i = 0; i < image.elementCount(); ++i)
                             image.mData[i] = static_cast<unsigned char>((i * 7919) % 251);
                         return DozuViD::PhotoFile::savePlanar(image, path(folder, "texture.png"));
                     }});
    // Makes a new object at each call, so the list below holds two separate calibrations with
    // equal values.
    const auto calibration = [] {
        VeskCore::Pointer0<DozuViD::CameraCalibration> k(new DozuViD::CameraCalibration);
        k->setFocals(711.25, 711.5);
        k->setPrincipalPoint(319.5, 239.5);
        k->setDistortion(-0.12, 0.05, 0.001, -0.002, 0.0003);
        k->setCameraModel("test camera");
        return k;
    };
    cases.push_back({"calibration list", {"calibrations.xml"}, [=](const std::string& folder) {
                         return DozuViD::writeToXml({calibration(), calibration()}, path(folder, "calibrations.xml"));
                     }});
    cases.push_back({"camera internals XML", {"internals.xml"}, [=](const std::string& folder) {
                         return writeCalibrationInternalsXml(*calibration(),
                                                             QString::fromStdString(path(folder, "internals.xml")));
                     }});
    cases.push_back({"engine settings XML", {"settings.xml"}, [=](const std::string& folder) {
                         VeskCore::SettingsXml settings;
                         // Forty keys make the file long enough for the cut to fall among the
                         // entries.
                         for (int i = 0; i < 40; ++i)
                             settings.setValue("Group", "Key" + std::to_string(i), i * 0.5);
                         return settings.save(path(folder, "settings.xml"));
                     }});
    cases.push_back({"program settings XML", {"program.xml"}, [=](const std::string& folder) {
                         SettingsQt settings(false, true);
                         for (int i = 0; i < 40; ++i)
                             settings.setQString("Group", "Key" + std::to_string(i), QString::number(i * 0.5));
                         return settings.writeXml(QString::fromStdString(path(folder, "program.xml")), {}, true, true);
                     }});
    cases.push_back({"whole-project export", {"project.xml"}, [=](const std::string& folder) {
                         // The order of declaration matters: the document is built on the context
                         // and the exporter on the document, and they are destroyed in reverse.
                         // The document is left empty, so what is written is the project's frame.
                         ApplicationContext context;
                         WorkspaceDocument document(context);
                         QuintarcProjectExporter exporter(document);
                         return exporter.exportProject(path(folder, "project.xml"));
                     }});
    return cases;
}

} // namespace

// Takes each writer through three writes: a clean one that gives the expected size, one with the
// fault over existing files, and one without it over the same files. Running the last in the same
// folder also shows that a failed write does not block the next.
TEST(AtomicWriters, AFailureMidWriteLeavesThePreviousFileAndNoTemporary)
{
    InterfaceTest::ensureApplication();
    for (const WriterCase& c : writerCases()) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so no writer sees files left by another.
        VeskTest::TempFolder root("atomic_writers");
        // The trial write has a folder of its own; in `out` it would already have replaced the
        // files whose survival is to be checked.
        const std::string fresh = root.path("fresh"), folder = root.path("out");
        fs::create_directories(fresh);
        fs::create_directories(folder);
        // What the write makes when nothing fails.
        ASSERT_TRUE(c.write(fresh));
        const std::string written = writerBytes(fresh + "/" + c.files.front());
        // Guards the halving below: with more than 16 bytes the fault comes after at least 8 and
        // before the end. An empty file would put it at 0, and the middle of the write would not
        // be tested.
        ASSERT_GT(written.size(), 16u);
        // Each old file carries its own name in its text, so one file copied over another would
        // also be noticed.
        for (const std::string& file : c.files)
            std::ofstream(folder + "/" + file, std::ios::binary) << "the previous " << file << "\n";
        for (const std::string& file : c.others)
            std::ofstream(folder + "/" + file, std::ios::binary) << "another file\n";
        // Taken after the old files are in place and before the fault, so a leftover temporary
        // would appear as an extra name.
        const std::vector<std::string> before = writerNames(folder);
        {
            // Set to strike at half the size just measured: for a file of 1000 bytes, at 500. The
            // fault lasts until the end of this block, so the checks and the last write run
            // without it.
            AtomicOutputFile::ScopedFault fault({"/" + c.files.front(), written.size() / 2, false, false});
            EXPECT_FALSE(c.write(folder));
        }
        for (const std::string& file : c.files)
            EXPECT_EQ(writerBytes(folder + "/" + file), "the previous " + file + "\n") << file;
        // Equal listings also show that no file was lost, not just that none was added.
        EXPECT_EQ(writerNames(folder), before);
        // Without the fault the files are replaced.
        ASSERT_TRUE(c.write(folder));
        // Sizes are compared and not bytes, so content that varies between runs at equal length
        // passes. A writer that put its folder's path into the file would fail, as "fresh" and
        // "out" differ in length.
        EXPECT_EQ(writerBytes(folder + "/" + c.files.front()).size(), written.size());
    }
}
