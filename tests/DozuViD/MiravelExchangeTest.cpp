// The engine's matching exchange files: binary round trips, damaged files,
// cameras found by name, the text imports and the export for numerical
// analysis.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// A working folder with one photo, settings that point the engine at it, and named cameras that
// share the photo and one calibration. Members are initialised in the order they are declared, so
// tempFolder must stay before folder. The slash at the end of folder is needed because file names
// are appended to it directly.
struct Job {
    VeskTest::TempFolder tempFolder{"vesk_scene"};
    std::string folder = tempFolder.dir().string() + "/";
    VeskCore::SettingsXml settings;
    std::vector<Pointer0<Camera>> cameras;

    explicit Job(const std::vector<std::string>& names)
    {
        settings.setValue("Workspace", "TempPath", folder);
        // The size matters to the ORIMA import below, where the image centre must come out as (32,
        // 24).
        MobImage<unsigned char> image(64, 48, 3, 1, 128);
        EXPECT_TRUE(PhotoFile::savePlanar(image, folder + "photo.png"));
        Pointer0<CameraCalibration> calibration(new CameraCalibration);
        for (const std::string& name : names) {
            Pointer0<Camera> c(new Camera);
            EXPECT_TRUE(c->loadImage(folder + "photo.png"));
            // All cameras load the same photo, so the name given here is what tells them apart
            // when a matching is imported.
            c->setName(name);
            c->setCalibration(calibration);
            cameras.push_back(c);
        }
    }
    ~Job() { std::filesystem::remove_all(folder); }

    // Tracks: track t is seen by the cameras of views[t], at (t, 2t + camera).
    void matched(Miravel& engine, const std::vector<std::vector<int>>& views)
    {
        // Track 2 seen by cameras 1 and 2 gives keypoints at (2, 5) and (2, 6), so a position
        // identifies both the track and the camera.
        for (std::size_t t = 0; t < views.size(); ++t) {
            std::vector<FeaturePointFrame*> track;
            for (int c : views[t]) {
                FeaturePointFrame* k = new FeaturePointFrame(cameras[static_cast<std::size_t>(c)], float(t),
                                                             float(2 * t + c), 1.0f, 0.0f, nullptr, 1.0f, true, 0);
                cameras[static_cast<std::size_t>(c)]->getFeaturePoints().push_back(k);
                // Links the new keypoint with all earlier ones of its track, in both directions. A
                // track over three cameras thus has three links, not a chain of two.
                for (FeaturePointFrame* other : track) {
                    k->addConjugate(other);
                    other->addConjugate(k);
                }
                track.push_back(k);
            }
        }
        // Every pair of cameras gets a view match, whether or not a track joins the two; three
        // cameras give three.
        for (std::size_t a = 0; a < cameras.size(); ++a)
            for (std::size_t b = a + 1; b < cameras.size(); ++b) {
                Pointer0<ViewMatch> m(new ViewMatch(cameras[a].get(), cameras[b].get(), &settings));
                m->setHomographyGric(1234.5678901);
                m->setFundamentalGric(100.0);
                engine.getViewMatches().push_back(m);
            }
        // Turns the linked keypoints into Points and attaches them to the view matches. A failed
        // ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(engine.buildTracks());
    }
};

// Per view match (by camera names): the sorted positions of its tracks'
// keypoints.
std::multiset<std::string> describe(const Miravel& engine)
{
    // Sorted containers make the result independent of the order of view matches and tracks, while
    // repeated entries still count. The order of keypoints within a track and the order of the two
    // cameras do matter. The stream prints six significant digits, so 1234.5678901 appears as
    // 1234.57, and finer differences need a separate check.
    std::multiset<std::string> out;
    for (const Pointer0<ViewMatch>& m : engine.getViewMatches()) {
        std::ostringstream s;
        s << m->firstCamera()->getName() << "|" << m->secondCamera()->getName() << "|" << m->getHomographyGric();
        std::multiset<std::string> tracks;
        for (const Point* p : m->getPoints()) {
            std::ostringstream t;
            for (const FeaturePointFrame* k : p->getFeaturePoints())
                t << k->getCamera()->getName() << "@" << k->getX() << "," << k->getY() << ";";
            tracks.insert(t.str());
        }
        for (const std::string& t : tracks)
            s << " " << t;
        out.insert(s.str());
    }
    return out;
}

void deleteTracks(Miravel& engine)
{
    // A track over three cameras hangs in three view matches as the same Point, so the set is
    // needed to delete it once. The view matches keep the old pointers afterwards; call this when
    // the engine's tracks are no longer needed.
    std::set<Point*> points;
    for (const Pointer0<ViewMatch>& m : engine.getViewMatches())
        points.insert(m->getPoints().begin(), m->getPoints().end());
    for (Point* p : points)
        delete p;
}

} // namespace

TEST(MiravelExchange, BinaryMatchingRoundTripsAndFindsCamerasByName)
{
    Job job({"a.jpg", "b.jpg", "c.jpg"});
    Miravel writer(job.cameras, &job.settings, nullptr);
    // One track over all three cameras and one for each pair, so every view match ends up with two
    // tracks.
    job.matched(writer, {{0, 1, 2}, {0, 1}, {1, 2}, {0, 2}});
    ASSERT_TRUE(writer.exportMatching());
    // Kept as text, because the reader below works on the same camera objects as the writer.
    const std::multiset<std::string> written = describe(writer);

    // The same photographs in another order are found by their names.
    std::vector<Pointer0<Camera>> reordered = {job.cameras[2], job.cameras[0], job.cameras[1]};
    // The reader's camera 0 is the writer's camera 2, so an index in the file cannot be used
    // directly and must be translated through the names.
    Miravel reader(reordered, &job.settings, nullptr);
    ASSERT_TRUE(reader.importBinaryMatching());
    EXPECT_EQ(describe(reader), written);
    // Checks the value to float precision, beyond the six digits that describe() compares.
    EXPECT_FLOAT_EQ(static_cast<float>(reader.getViewMatches().front()->getHomographyGric()), 1234.5678901f);
    deleteTracks(reader);

    // Other photographs, even as many, are refused.
    Job other({"a.jpg", "b.jpg", "x.jpg"});
    {
        VeskTest::LogCapture log;
        // The cameras come from the second job but the settings from the first, so this engine
        // opens the file written above. One name out of three differs, and that is enough to
        // refuse it.
        Miravel stranger(other.cameras, &job.settings, nullptr);
        EXPECT_FALSE(stranger.importBinaryMatching());
        EXPECT_TRUE(stranger.getViewMatches().empty());
        EXPECT_NE(log.text().find("Not the same cameras!"), std::string::npos);
    }
    deleteTracks(writer);
}

TEST(MiravelExchange, DamagedBinaryFilesFailWithoutChangingTheRun)
{
    Job job({"a.jpg", "b.jpg", "c.jpg"});
    Miravel writer(job.cameras, &job.settings, nullptr);
    job.matched(writer, {{0, 1, 2}, {0, 1, 2}});
    ASSERT_TRUE(writer.exportMatching());
    const std::string path = job.folder + "MiravelMatching.bin";
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy every byte, whitespace included. The inner parentheses keep the
    // line from being read as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    struct Case {
        const char* what;
        std::vector<char> data;
    };
    std::vector<Case> cases;
    // The first view match begins at byte 20, so a cut at 30 leaves its record begun but not
    // finished.
    cases.push_back({"truncated", std::vector<char>(bytes.begin(), bytes.begin() + 30)});
    std::vector<char> hugeCount = bytes;
    // The count of 3 becomes 0x7F000003, over two thousand million. It is still positive as a
    // signed 32-bit number, so testing for negative counts would not catch it; it has to be held
    // against the size of the file.
    hugeCount[19] = '\x7f'; // view-match count, high byte
    cases.push_back({"count beyond the file", hugeCount});
    std::vector<char> badIndex = bytes;
    // The run has cameras 0 to 2, so 9 has no camera to refer to.
    badIndex[20] = 9; // first camera of the first view match
    cases.push_back({"camera index out of range", badIndex});
    for (const Case& c : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the import opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(c.data.data(), std::streamsize(c.data.size()));
        // A new engine for each case, so that an empty list of view matches says something about
        // this import and not an earlier one.
        Miravel reader(job.cameras, &job.settings, nullptr);
        VeskTest::LogCapture log;
        EXPECT_FALSE(reader.importMatching()) << c.what;
        EXPECT_TRUE(reader.getViewMatches().empty()) << c.what;
        EXPECT_NE(log.text().find("Importing Failed."), std::string::npos) << c.what;
    }
    std::filesystem::remove(path);
    Miravel reader(job.cameras, &job.settings, nullptr);
    EXPECT_FALSE(reader.importMatching()); // no file at all
    deleteTracks(writer);
}

TEST(MiravelExchange, BtgFileCarriesKeypointsLinksAndModels)
{
    Job job({"a.jpg", "b.jpg"});
    Miravel writer(job.cameras, &job.settings, nullptr);
    // No descriptor is passed, yet the keypoint has storage for one, as the write to element 7
    // below relies on.
    FeaturePointFrame* p = new FeaturePointFrame(job.cameras[0], 3, 4, 1, 0, nullptr, 1, true, 0);
    FeaturePointFrame* q = new FeaturePointFrame(job.cameras[1], 5, 6, 1, 0, nullptr, 1, true, 0);
    p->getDescriptor()[7] = 0.5f;
    job.cameras[0]->getFeaturePoints().push_back(p);
    job.cameras[1]->getFeaturePoints().push_back(q);
    p->addConjugate(q);
    q->addConjugate(p);
    Pointer0<ViewMatch> m(new ViewMatch(job.cameras[0].get(), job.cameras[1].get(), &job.settings));
    Eigen::MatrixXd F(3, 3);
    // Filled row by row with nine different values, so a transposed or shifted matrix would be
    // noticed.
    F << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    m->setFundamentalMatrix(F);
    m->setMatchCount(42);
    writer.getViewMatches().push_back(m);
    ASSERT_TRUE(writer.exportMatchingBTG());
    // Deletes the exported keypoints and empties the lists, so that whatever the cameras hold
    // after the import can have come from the file alone.
    for (const Pointer0<Camera>& c : job.cameras) {
        for (FeaturePointFrame* k : c->getFeaturePoints())
            delete k;
        c->getFeaturePoints().clear();
    }
    Miravel reader(job.cameras, &job.settings, nullptr);
    ASSERT_TRUE(reader.importMatchingBTG());
    ASSERT_EQ(reader.getViewMatches().size(), 1u);
    EXPECT_EQ(reader.getViewMatches().front()->getMatchCount(), 42);
    EXPECT_TRUE(reader.getViewMatches().front()->getFundamentalMatrix().isApprox(F));
    ASSERT_EQ(job.cameras[0]->getFeaturePoints().size(), 1u);
    FeaturePointFrame* a = job.cameras[0]->getFeaturePoints().front();
    EXPECT_FLOAT_EQ(a->getX(), 3.0f);
    EXPECT_FLOAT_EQ(a->getY(), 4.0f);
    EXPECT_FLOAT_EQ(a->getDescriptor()[7], 0.5f);
    ASSERT_EQ(a->getConjugates().size(), 1u);
    // The link must lead to the keypoint object newly made for the second camera, not merely to
    // one at an equal position.
    EXPECT_EQ(a->getConjugates().front(), job.cameras[1]->getFeaturePoints().front());
}

TEST(MiravelExchange, TextImportsKeepPairsWithTenTracks)
{
    Job job({"a.jpg", "b.jpg", "c.jpg"});
    {
        // Bundler: 10 tracks over the three cameras, and one over two
        // distinct cameras (0, 1 and 1 again), which is dropped.
        std::ofstream out(job.folder + "BundlerMatching.txt");
        // Ten tracks from the loop and the one after it. In each line the number of observations
        // comes first, then seven numbers for each observation, beginning with the camera index.
        out << "11\n";
        for (int t = 0; t < 10; ++t)
            out << "3 0 0 " << t << " 1 0 0 0 1 0 " << t << " 2 0 0 0 2 0 " << t << " 3 0 0 0\n";
        out << "3 0 0 1 1 0 0 0 1 0 1 1 0 0 0 1 0 2 2 0 0 0\n";
    }
    Miravel engine(job.cameras, &job.settings, nullptr);
    VeskTest::LogCapture log;
    ASSERT_TRUE(engine.importMatching());
    // Three cameras form three pairs, and each of the ten full tracks is counted in all of them.
    EXPECT_EQ(engine.getViewMatches().size(), 3u);
    for (const Pointer0<ViewMatch>& m : engine.getViewMatches()) {
        EXPECT_EQ(m->getPoints().size(), 10u);
        EXPECT_EQ(m->getFundamentalGric(), 1.0);
    }
    // Ten keypoints from the full tracks plus the two that the dropped track had in this camera:
    // the count includes keypoints whose track was not kept.
    EXPECT_EQ(job.cameras[1]->getIndex(), 12);
    EXPECT_NE(log.text().find("View Matches Imported: 3 - Tracks: 10"), std::string::npos);
    deleteTracks(engine);

    // A camera index the run does not have fails the import.
    std::ofstream(job.folder + "BundlerMatching.txt") << "1\n2 0 0 1 1 0 0 0 7 0 1 1 0 0 0\n";
    Miravel bad(job.cameras, &job.settings, nullptr);
    // The second observation names camera 7 in a run of three. The whole import fails; the line is
    // not skipped.
    EXPECT_FALSE(bad.importMatching());
    // The next import is the same call on the same folder, so this file has to go before orima.txt
    // takes its turn.
    std::filesystem::remove(job.folder + "BundlerMatching.txt");

    // ORIMA, by image name: (0, 0) mm is the image centre.
    {
        // The inner block closes the stream, so the file is complete when the import reads it.
        std::ofstream out(job.folder + "orima.txt");
        for (int t = 0; t < 10; ++t)
            for (const char* name : {"a.jpg", "b.jpg", "nobody.jpg"})
                out << name << " " << t << " 0 0 0 x\n";
    }
    Miravel orima(job.cameras, &job.settings, nullptr);
    ASSERT_TRUE(orima.importMatching());
    // The name nobody.jpg belongs to no camera and is passed over without failing the import.
    // Camera c.jpg has no observation, which leaves a and b as the one pair with ten tracks.
    ASSERT_EQ(orima.getViewMatches().size(), 1u);
    const Point* p = orima.getViewMatches().front()->getPoints().front();
    // Half of the photo's 64 by 48 pixels.
    EXPECT_FLOAT_EQ(p->getFeaturePoints().front()->getX(), 32.0f);
    EXPECT_FLOAT_EQ(p->getFeaturePoints().front()->getY(), 24.0f);
    deleteTracks(orima);
}

TEST(MiravelExchange, NumericalExportOfAnEmptyMatching)
{
    Job job({"a.jpg", "b.jpg"});
    Miravel engine(job.cameras, &job.settings, nullptr);
    ASSERT_TRUE(engine.exportMatchingForMatlab());
    // Opened as binary so that line ends are compared exactly as they were written.
    std::ifstream in(job.folder + "matching.m", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With no tracks or view matches the arrays are still declared, with a zero in the dimension
    // that would count them.
    EXPECT_EQ(text, "imagePoints = nan(2,0,2);\ngrics = struct();\nmodels = struct();\nfundamentals = nan(0,3,3);\n");
    // The two text files are created even when there is nothing to put in them.
    EXPECT_EQ(std::filesystem::file_size(job.folder + "tracks.txt"), 0u);
    EXPECT_EQ(std::filesystem::file_size(job.folder + "f.txt"), 0u);
}
