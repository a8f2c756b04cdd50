// The image quality index: sharper pictures of the object ring score
// higher, pictures without interior structure score 0, the EXIF pixel
// density scales the measure, and files that cannot be scored say why
// instead of escaping the pool.
#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <vector>

#include <omp.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

#include "InterfaceCore/QualityIndex.h"
#include "InterfaceCore/QualityIndexThreshold.h"
#include "InterfaceTestSupport.h"
#include "MobCuda/MobImageBlurrinessDetector.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "VeskCore/Threads/ScopedOpenMpThreads.h"
#include "support/RenderedScene.h"

namespace {

// Deterministic texture: blobs of every grey on a noisy ground.
QImage texture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    unsigned state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps by definition, so the sequence and with it the picture is
            // the same on every run.
            state = state * 1103515245u + 12345u;
            // Squares of 4 pixels alternate between 0 and 160, and the noise adds 0 to 63, so v is
            // at most 223 and no channel leaves 0 to 255. The noise comes from the upper bits,
            // since the low bits of such a generator repeat quickly.
            const int v = ((x / 4 + y / 4) % 2) * 160 + static_cast<int>((state >> 16) % 64);
            image.setPixel(x, y, qRgb(v, 255 - v, v / 2));
        }
    return image;
}

// Blurs in floating point on the detector's own grey conversion and rounds only at the end. With
// sigma 0 the filter is skipped, which gives the unblurred reference in the same format.
QImage blurredGrey(const QImage& picture, double sigma)
{
    MobImage<float> grey = QualityIndex::toGreyMobImage(picture);
    // The width is odd and reaches at least three sigma to each side: sigma 0.7 gives 2 * 3 + 1 =
    // 7, sigma 5.6 gives 2 * 17 + 1 = 35.
    if (sigma > 0)
        grey = MobImageSymmetricConvolver::gaussianBlur(grey, sigma, 2 * static_cast<unsigned>(std::ceil(3 * sigma)) + 1);
    QImage out(static_cast<int>(grey.mWidth), static_cast<int>(grey.mHeight), QImage::Format_Grayscale8);
    for (int y = 0; y < out.height(); ++y) {
        uchar* line = out.scanLine(y);
        // Values are clamped before the cast, because a rounded 256 would wrap to 0 and put a
        // black dot, and so a false edge, into a bright area.
        for (int x = 0; x < out.width(); ++x)
            line[x] = static_cast<uchar>(std::lround(std::min(255.0f, std::max(0.0f, grey(x, y, 0, 0)))));
    }
    return out;
}

// fn's result on each of the global pool's threads: as many runnables as
// threads, each held until all have started, so each runs on its own thread.
template <class T>
std::vector<T> onEveryPoolThread(const std::function<T()>& fn)
{
    // The pool must be able to give all its threads to these tasks. Called from a pool thread, or
    // while a task that never ends holds one, the count would not reach n and the tasks would wait
    // forever.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int n = pool.maxThreadCount();
    std::vector<T> results(static_cast<std::size_t>(n));
    std::atomic<int> started{0};
    QSemaphore done;
    // The tasks use this function's locals by reference, which is valid because the function does
    // not return before all n have released the semaphore.
    for (int i = 0; i < n; ++i)
        pool.start([&, i] {
            ++started;
            while (started.load() < n) {
            }
            // The vector has its full size beforehand and each task writes only its own element,
            // so no lock is needed.
            results[static_cast<std::size_t>(i)] = fn();
            done.release();
        });
    done.acquire(n);
    return results;
}

// The OpenMP thread count of each of the global pool's threads.
std::vector<int> poolThreadCounts()
{
    // The index belongs to the task, not to a particular thread, and may differ from call to call.
    // Sorting makes two results comparable.
    std::vector<int> counts = onEveryPoolThread<int>([] { return omp_get_max_threads(); });
    std::sort(counts.begin(), counts.end());
    return counts;
}

// Returns false when exiftool cannot be started, takes longer than 30 seconds, crashes or reports
// an error, so a caller never goes on with an untagged photo unnoticed.
bool tag(const QString& path, const QStringList& tags)
{
    QProcess exiftool;
    exiftool.start("exiftool", QStringList{"-q", "-overwrite_original"} + tags + QStringList{path});
    return exiftool.waitForFinished(30000) && exiftool.exitStatus() == QProcess::NormalExit && exiftool.exitCode() == 0;
}

} // namespace

TEST(QualityIndexOnTheObjectRing, BlurredPhotosScoreStrictlyLower)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    ASSERT_GE(scene.cameras.size(), 3u);
    for (std::size_t c : {std::size_t(0), scene.cameras.size() / 2}) {
        const QImage photo(QString::fromStdString(scene.cameras[c].imagePath));
        ASSERT_FALSE(photo.isNull()) << scene.cameras[c].imagePath;
        // Infinity lets the first, unblurred score pass the comparison, whatever its size.
        float previous = INFINITY;
        // Each step blurs the original photo anew, so the sigmas do not add up.
        for (double sigma : {0.0, 0.7, 1.4, 2.8, 5.6}) {
            const float score = QualityIndex::blurMeasure(blurredGrey(photo, sigma));
            EXPECT_GT(score, 0.0f) << "sigma " << sigma;
            EXPECT_LT(score, previous) << scene.cameras[c].name << " sigma " << sigma;
            previous = score;
        }
    }
}

// The measure taken from the picture's rows equals the one on its grey
// image, for every pixel format and side parity, on one thread or several.
TEST(QualityIndexOnTheObjectRing, PictureRowsScoreAsTheGreyImage)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    ASSERT_FALSE(scene.cameras.empty());
    const QImage photo(QString::fromStdString(scene.cameras[0].imagePath));
    ASSERT_FALSE(photo.isNull());
    // The crops cover both parities: 301 x 223 is odd itself, while 302 x 226 is even with odd
    // halves, 151 x 113.
    const struct {
        const char* what;
        QImage picture;
    } cases[] = {
        {"photo", photo},
        {"grey", photo.convertToFormat(QImage::Format_Grayscale8)},
        {"RGB888, odd sides", photo.copy(0, 0, 301, 223).convertToFormat(QImage::Format_RGB888)},
        {"odd half side", photo.copy(0, 0, 302, 226)},
    };
    const MobImageBlurrinessDetector detector(QualityIndex::kInitialBlur, QualityIndex::kKernelExtent,
                                              QualityIndex::kScaleExponent, QualityIndex::kThreshold);
    for (const auto& c : cases) {
        // detect() runs on a fresh copy for each picture, so nothing can carry over from the case
        // before.
        const float expected = MobImageBlurrinessDetector(detector).detect(QualityIndex::toGreyMobImage(c.picture));
        EXPECT_GT(expected, 0.0f) << c.what;
        for (int threads : {1, 3}) {
            const VeskCore::Threads::ScopedOpenMpThreads scoped(threads);
            // The comparison is exact, not within a tolerance: the way rows are divided among
            // threads must not change even the last bit of the score.
            EXPECT_EQ(QualityIndex::blurMeasure(c.picture), expected) << c.what << ", " << threads << " threads";
        }
    }
}

TEST(QualityIndex, PicturesWithoutInteriorStructureScoreZero)
{
    QImage grey(64, 48, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    // A picture two pixels wide or high has no pixel with neighbours on all sides. The texture
    // would score otherwise, as the 40 x 40 check below shows, so these zeros come from the size
    // alone.
    const struct {
        const char* what;
        QImage image;
    } cases[] = {
        {"uniform grey", grey},
        {"1 x 1", texture(1, 1)},
        {"2 x 40", texture(2, 40)},
        {"40 x 2", texture(40, 2)},
        {"empty", QImage()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QualityIndex::blurMeasure(c.image), 0.0f) << c.what;
    EXPECT_GT(QualityIndex::blurMeasure(texture(40, 40)), 0.0f);
}

TEST(QualityIndex, ExifPixelDensityScalesTheMeasure)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QImage picture = texture(96, 64);
    // The # after a tag name makes exiftool take the value as the raw number instead of its
    // readable name.
    const QStringList inch{"-FocalPlaneResolutionUnit#=2", "-FocalPlaneXResolution=4000",
                           "-FocalPlaneYResolution=3000"};
    const QStringList centimetre{"-FocalPlaneResolutionUnit#=3", "-FocalPlaneXResolution=1500",
                                 "-FocalPlaneYResolution=1600"};
    // The factor is the larger of the two resolutions in pixels per millimetre: 4000 / 25.4 for
    // inches, 1600 / 10 = 160 for centimetres, where Y is the larger one. A missing focal length,
    // a unit other than 2 or 3, or a zero resolution falls back to 0.0251.
    const struct {
        const char* what;
        QStringList tags;
        float factor;
    } cases[] = {
        {"no EXIF", {}, 0.0251f},
        {"inch", inch + QStringList{"-FocalLength=35"}, 4000.0f / 25.4f},
        {"centimetre", centimetre + QStringList{"-FocalLength=35"}, 160.0f},
        {"no focal length", inch, 0.0251f},
        {"millimetre unit", QStringList{"-FocalPlaneResolutionUnit#=4", "-FocalPlaneXResolution=4000",
                                        "-FocalPlaneYResolution=3000", "-FocalLength=35"},
         0.0251f},
        {"zero resolution", QStringList{"-FocalPlaneResolutionUnit#=2", "-FocalPlaneXResolution=0",
                                        "-FocalPlaneYResolution=0", "-FocalLength=35"},
         0.0251f},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case gets its own file, so no tags are left over from the case before.
        const QString path = dir.filePath(QString("photo%1.jpg").arg(i++));
        ASSERT_TRUE(picture.save(path, "JPEG", 95));
        if (!c.tags.isEmpty()) {
            ASSERT_TRUE(tag(path, c.tags)) << c.what;
        }
        // The tolerance is relative, since the factors range from 0.0251 to 160: it is 0.016 for
        // the largest and about 0.0000025 for the smallest.
        EXPECT_NEAR(QualityIndex::pixelDensityFactor(path), c.factor, 1e-4f * c.factor) << c.what;
        const Detail::ProcessResult result = QualityIndex::processImage(path);
        ASSERT_TRUE(result.ok) << c.what;
        // The measure is taken from the saved file, not from the picture in memory, because JPEG
        // compression has changed the pixels that processImage reads.
        const float measure = QualityIndex::blurMeasure(QImage(path));
        // With a measure of 0 the product below would match for any factor.
        ASSERT_GT(measure, 0.0f);
        EXPECT_EQ(result.path, path);
        EXPECT_FLOAT_EQ(result.score, measure * c.factor) << c.what;
    }
}

TEST(QualityIndex, FilesThatCannotBeScoredSayWhy)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    // The name promises a JPEG but the content is text, so the failure has to come from reading
    // the data.
    const QString text = dir.filePath("notes.jpg");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture\n");
    // Closing writes out the buffered text before the pool opens the file.
    file.close();
    const QString good = dir.filePath("good.png");
    ASSERT_TRUE(texture(64, 64).save(good));

    // The good photo comes last, to show that the failures before it do not end the run. Results
    // are read by index and must keep the order of the paths.
    const QStringList paths{text, dir.filePath("missing.png"), good};
    QFuture<Detail::ProcessResult> future = QualityIndex::processImages(paths);
    future.waitForFinished();
    ASSERT_EQ(future.resultCount(), 3);
    for (int i = 0; i < 2; ++i) {
        const Detail::ProcessResult r = future.resultAt(i);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, Detail::ProcessResult::Status::Unreadable);
        EXPECT_EQ(r.path, paths[i]);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(r.score, 0.0f);
        EXPECT_TRUE(r.image.isNull());
    }
    EXPECT_TRUE(future.resultAt(2).ok);
    EXPECT_GT(future.resultAt(2).score, 0.0f);

    // Memory running out inside the pool's tasks leaves those photos
    // unscored and says so; nothing escapes the pool. The pool's threads
    // refuse every image buffer while they score (the rule is per thread;
    // they are kept alive so that the same threads run the tasks).
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int expiry = pool.expiryTimeout();
    pool.setExpiryTimeout(-1);
    // Builds a task that sets the fraction for the thread it runs on. It returns a dummy 0 because
    // onEveryPoolThread stores a result for each thread.
    const auto refuse = [](float fraction) {
        return [fraction] {
            usableHostMemoryFraction = fraction;
            return 0;
        };
    };
    const QString other = dir.filePath("other.png");
    ASSERT_TRUE(texture(80, 64).save(other));
    // The recorder has to exist before the tasks start, or their warnings would be missed.
    InterfaceTest::LogRecorder log;
    onEveryPoolThread<int>(refuse(1e-6f));
    QFuture<Detail::ProcessResult> starved = QualityIndex::processImages({good, other});
    starved.waitForFinished();
    // Resets the same threads once the starved run has finished and before idle threads may expire
    // again. The pool is shared by the whole process, so a thread left refusing would fail later
    // tests.
    onEveryPoolThread<int>(refuse(0.0f));
    pool.setExpiryTimeout(expiry);
    ASSERT_EQ(starved.resultCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const Detail::ProcessResult r = starved.resultAt(i);
        // Each photo reports its own path and its own warning, so one shortage is not taken for
        // the other.
        const QString path = i == 0 ? good : other;
        EXPECT_FALSE(r.ok) << i;
        EXPECT_EQ(r.status, Detail::ProcessResult::Status::OutOfMemory) << i;
        EXPECT_EQ(r.path, path);
        EXPECT_EQ(r.score, 0.0f);
        EXPECT_TRUE(log.contains("Warning: not enough memory for the quality index of " + path.toStdString() + "."));
    }
    // With the memory back, the same photo scores.
    EXPECT_TRUE(QualityIndex::processImage(good).ok);
}

// Scoring shares the thread budget among the photos that run at once; the
// pool's threads go back to later tasks with the count they had.
TEST(QualityIndex, PoolThreadsKeepTheirOpenMpThreadCount)
{
    InterfaceTest::ensureApplication();
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int before = pool.maxThreadCount();
    // With two threads for four photos, the work is shared and threads are used again. The limit
    // applies to the whole process and is put back at the end.
    pool.setMaxThreadCount(2);
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths << dir.filePath(QString("photo%1.png").arg(i));
        ASSERT_TRUE(texture(48, 48).save(paths.back()));
    }
    const std::vector<int> counts = poolThreadCounts();
    // The wait places the second count after the scoring; without it the counts could be taken
    // while photos are still queued.
    QualityIndex::processImages(paths).waitForFinished();
    EXPECT_EQ(poolThreadCounts(), counts);
    pool.setMaxThreadCount(before);
}

TEST(QualityIndex, ScoreMapTintsByDistanceToStrongEdges)
{
    // Left: a sharp checkerboard; right: flat grey far from any edge.
    QImage picture(240, 80, QImage::Format_RGB32);
    picture.fill(qRgb(100, 100, 100));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 60; ++x)
            picture.setPixel(x, y, ((x / 3 + y / 3) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage map = QualityIndex::computeScoreMap(picture);
    ASSERT_EQ(map.size(), picture.size());
    // The map's base level is half the picture's mean brightness: (100 + 100 + 100) / 6 = 50, so a
    // full tint gives red 50 + 127 = 177.
    const int m = 300 / 6;
    // 100 px and more from the checkerboard: the full red tint, no green.
    for (const QPoint p : {QPoint(200, 40), QPoint(235, 5), QPoint(180, 75)}) {
        EXPECT_EQ(qRed(map.pixel(p)), m + 127) << p.x() << "," << p.y();
        EXPECT_EQ(qGreen(map.pixel(p)), m);
        EXPECT_EQ(qBlue(map.pixel(p)), m);
    }
    // On the checkerboard: green, no red.
    const QRgb onEdges = map.pixel(30, 40);
    EXPECT_GT(qGreen(onEdges), qBlue(onEdges) + 30);
    // Red and blue both stay at the untinted base level here; a difference would mean that some
    // red tint reached the edges.
    EXPECT_EQ(qRed(onEdges), qBlue(onEdges));

    // Nothing reaches the strong-edge level: every region fully red.
    QImage flat(50, 40, QImage::Format_RGB32);
    flat.fill(qRgb(60, 90, 30));
    const QImage redMap = QualityIndex::computeScoreMap(flat);
    // Without a strong edge there is no distance to measure, and the expected result is the
    // farthest case. The base is (60 + 90 + 30) / 6 = 30.
    EXPECT_EQ(redMap.pixel(25, 20), qRgb(30 + 127, 30, 30));
}

TEST(QualityIndexThreshold, SelectsByPercentOfTheBestScore)
{
    QualityIndexThreshold t;
    EXPECT_EQ(t.countText(), "Images (0/0)");
    EXPECT_FALSE(t.canAccept());
    // An image without a path must be ignored. If it counted, the total would be 5 and its 99
    // would be the best score, instead of the 4 and 10 expected below.
    t.addImage("", 99.0);
    for (const auto& image : {std::make_pair("a", 10.0), {"b", 8.0}, {"c", 6.0}, {"d", 4.0}})
        t.addImage(image.first, image.second);
    // The threshold is the percentage of the best score, 10: 75 gives 7.5 and keeps 10 and 8. A
    // score equal to the threshold is selected, as "a" at 100 percent shows. Three selected images
    // are accepted, two are not.
    const struct {
        int percent;
        double threshold;
        const char* text;
        bool ok;
        QStringList selected;
    } cases[] = {
        {75, 7.5, "Images (2/4)", false, {"a", "b"}},
        {50, 5.0, "Images (3/4)", true, {"a", "b", "c"}},
        {0, 0.0, "Images (4/4)", true, {"a", "b", "c", "d"}},
        {100, 10.0, "Images (1/4)", false, {"a"}},
    };
    for (const auto& c : cases) {
        // The same object goes through all the percentages, so a strict setting must not lose
        // images: 0 after 50 brings back all four.
        t.setPercent(c.percent);
        EXPECT_DOUBLE_EQ(t.threshold(), c.threshold) << c.percent;
        EXPECT_EQ(t.countText(), c.text) << c.percent;
        EXPECT_EQ(t.canAccept(), c.ok) << c.percent;
        EXPECT_EQ(t.selectedPaths(), c.selected) << c.percent;
    }
}
