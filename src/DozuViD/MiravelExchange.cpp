// The matching exchange files of the temporary folder: the two binary files
// the engine writes and reads back, the text imports of matches made
// elsewhere and the export for numerical analysis.
//
// Readers check every count against the bytes left and every index against
// its range before anything is built, and change the engine only when the
// whole file is sound. The binary files end with the names of their cameras
// (int32 count, then per camera an int32 length and the bytes), by which a
// reader finds the run's cameras; a file without them is matched by
// position when the camera counts agree.
#include "DozuViD/Miravel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <locale>
#include <map>
#include <set>
#include <sstream>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MiravelIODebug.h"
#include "DozuViD/Point.h"
#include "DozuViD/ViewMatch.h"
#include "DozuViD/internal/MiravelKeys.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ExifReader.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

namespace DozuViD {

using VeskCore::Pointer0;

void Miravel::saveKeypointImages() const { MiravelIODebug::saveKeypointImages(*this); }
void Miravel::saveMatchImages() const { MiravelIODebug::saveMatchImages(*this); }
void Miravel::saveFinalMatchImages() const { MiravelIODebug::saveFinalMatchImages(*this); }
void Miravel::exportSparseCloud(const ViewCluster* cluster) const { MiravelIODebug::exportSparseCloud(*this, cluster); }

namespace {

// importMatching looks for this file first and then for the three text files. The BTG file is not
// in its list and is read by importMatchingBTG.
const char* const kMatchingFile = "MiravelMatching.bin";
const char* const kMatchingBtgFile = "MiravelMatchingBTG.bin";
const char* const kBundlerFile = "BundlerMatching.txt";
const char* const kOrimaFile = "orima.txt";
const char* const kOstrelFile = "Ostrel.txt";
// A fixed limit on the tracks two photographs share, independent of the MinimumMatches setting:
// nine shared tracks drop an imported pair, ten keep it.
const int kMinimumImportedTracks = 10;

std::string tempFile(const Miravel& engine, const char* name)
{
    return MiravelIODebug::pathIn(MiravelKeys::text(engine.settings(), "Workspace", "TempPath", std::string()), name);
}

// Collects the whole file in memory and touches the disk only in save. Numbers go in as the
// machine holds them, with no conversion of byte order, and ByteReader takes them out the same
// way.
class ByteWriter {
public:
    void i32(std::int32_t v) { put(&v, 4); }
    void f32(float v) { put(&v, 4); }
    void f64(double v) { put(&v, 8); }
    void text(const std::string& s)
    {
        // The length comes first and no terminator follows, so "ab" takes 4 + 2 = 6 bytes.
        i32(static_cast<std::int32_t>(s.size()));
        put(s.data(), s.size());
    }
    bool save(const std::string& path) const
    {
        return VeskCore::AtomicOutputFile::writeFile(path, mBytes.data(), mBytes.size());
    }

private:
    void put(const void* p, std::size_t n)
    {
        const char* c = static_cast<const char*>(p);
        mBytes.insert(mBytes.end(), c, c + n);
    }
    std::vector<char> mBytes;
};

// Reads from a copy of the file in memory, with mAt as the position. mAt moves only past bytes
// that remaining has confirmed, so the subtraction in remaining cannot wrap below zero.
class ByteReader {
public:
    bool load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        mBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }
    std::size_t remaining() const { return mBytes.size() - mAt; }
    bool i32(std::int32_t& v) { return get(&v, 4); }
    bool f32(float& v) { return get(&v, 4); }
    bool f64(double& v) { return get(&v, 8); }
    // A count of records of recordBytes each that the bytes left can hold.
    bool count(std::int32_t& n, std::size_t recordBytes)
    {
        // Bounding the count by the bytes left keeps a damaged number from sizing a huge vector in
        // the importers. With 40 bytes left, records of 12 bytes allow 3 (36 bytes) and refuse 4
        // (48 bytes). A negative count is refused before the cast to an unsigned size.
        return i32(n) && n >= 0 && static_cast<std::size_t>(n) * recordBytes <= remaining();
    }
    // size is exclusive. As with count, the value read is stored even when it is refused, so v
    // must not be used after a false.
    bool index(std::int32_t& v, std::int32_t size) { return i32(v) && v >= 0 && v < size; }
    bool text(std::string& s)
    {
        std::int32_t n = 0;
        if (!count(n, 1))
            return false;
        s.assign(mBytes.data() + mAt, static_cast<std::size_t>(n));
        mAt += static_cast<std::size_t>(n);
        return true;
    }

private:
    bool get(void* p, std::size_t n)
    {
        if (remaining() < n)
            return false;
        std::memcpy(p, mBytes.data() + mAt, n);
        mAt += n;
        return true;
    }
    std::vector<char> mBytes;
    std::size_t mAt = 0;
};

// Map from the file's camera numbers to the run's cameras: by the names the
// file ends with, else by position. Empty on failure (reported).
std::vector<Camera*> resolveCameras(const Miravel::CameraList& cameras, std::int32_t fileCount, ByteReader& reader,
                                    const char* file)
{
    std::vector<Camera*> map;
    // Nothing left marks a file without names, so a caller must have read every earlier section
    // before it calls this. Position is then the one link to the run's cameras, hence the demand
    // for equal counts.
    if (reader.remaining() == 0) {
        if (static_cast<std::size_t>(fileCount) != cameras.size()) {
            VESK_ASSERT(false, "Not the same cameras!");
            return map;
        }
        VeskCore::logLine("Warning: ", file, " names no cameras; its cameras are taken in list order.");
        for (const Pointer0<Camera>& c : cameras)
            map.push_back(c.get());
        return map;
    }
    std::int32_t names = 0;
    // Four bytes is the least a name can take, because an empty one still has its length. The
    // number of names must equal the file's camera count, but the run may hold further cameras,
    // which then stay out of the map.
    if (!reader.count(names, 4) || names != fileCount) {
        VeskCore::logLine("Warning: ", file, " is damaged (camera names).");
        return map;
    }
    // Photographs may share a name, so a camera is given out once. Two file cameras named A need
    // two cameras named A in the run; with just one, the second finds none and the import is
    // refused.
    std::set<Camera*> used;
    for (std::int32_t i = 0; i < names; ++i) {
        std::string name;
        if (!reader.text(name)) {
            VeskCore::logLine("Warning: ", file, " is damaged (camera names).");
            return {};
        }
        Camera* found = nullptr;
        // The camera at the same position first, then any other of that name.
        if (static_cast<std::size_t>(i) < cameras.size() && cameras[static_cast<std::size_t>(i)]->getName() == name &&
            !used.count(cameras[static_cast<std::size_t>(i)].get()))
            found = cameras[static_cast<std::size_t>(i)].get();
        // Covers a changed list order: a file naming B, A read into a run holding A, B maps file
        // camera 0 to run position 1, and file camera 1 to position 0.
        for (std::size_t k = 0; !found && k < cameras.size(); ++k)
            if (cameras[k]->getName() == name && !used.count(cameras[k].get()))
                found = cameras[k].get();
        if (!found) {
            VESK_ASSERT(false, "Not the same cameras!");
            VeskCore::logLine("Warning: ", file, " names the photograph ", name, ", which this run does not have.");
            return {};
        }
        used.insert(found);
        map.push_back(found);
    }
    // The names close the file. Leftover bytes show that the sections do not add up to its length,
    // so the map is withheld.
    if (reader.remaining() != 0) {
        VeskCore::logLine("Warning: ", file, " is damaged (bytes after the camera names).");
        return {};
    }
    return map;
}

// Keeps the view matches (i < j in the table) with at least ten tracks and
// deletes the tracks that are in none. False (reported) when no view match
// is kept: the file gives the run nothing to orient.
bool buildImportedViewMatches(Miravel& engine, const std::vector<Point*>& points, const std::vector<int>& counters,
                              bool bundler, std::size_t trackCount, const char* file)
{
    // getCameras returns its list by value; binding the result to a reference keeps that copy
    // alive until the function ends.
    const Miravel::CameraList& cameras = engine.getCameras();
    const std::size_t n = cameras.size();
    VeskCore::logLine("Creating View Matches ");
    std::map<const Camera*, std::size_t> position;
    for (std::size_t i = 0; i < n; ++i) {
        // The camera's index receives the number of keypoints the importer made for it. Its place
        // in the list is kept apart in position, and that place is what addresses the table below.
        cameras[i]->setIndex(counters[i]);
        position[cameras[i].get()] = i;
    }
    // Addressed as i * n + j with i < j; the diagonal and the lower half stay unset, which the
    // test of m further down skips. With n = 4, the pair (1, 3) is entry 7.
    std::vector<Pointer0<ViewMatch>> table(n * n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            Pointer0<ViewMatch> m(new ViewMatch(cameras[i].get(), cameras[j].get(), engine.settings()));
            m->clearRejected();
            // The text files bring no GRIC values, so each pair gets the same two constants.
            m->setFundamentalGric(1.0);
            m->setHomographyGric(0.0);
            table[i * n + j] = m;
        }
    VeskCore::logLine("Adding points to View Matches ");
    for (Point* point : points) {
        const Point::ObservationMap& observations = point->getObservations();
        // A track seen by k cameras enters k(k - 1) / 2 pairs, so one seen by four cameras is
        // added to six view matches. The order of the observations need not be that of the camera
        // list, so p and q can come out reversed; the swap brings them back to the filled half of
        // the table.
        for (auto a = observations.begin(); a != observations.end(); ++a)
            for (auto b = std::next(a); b != observations.end(); ++b) {
                std::size_t p = position.at(a->first), q = position.at(b->first);
                if (p == q)
                    continue;
                if (p > q)
                    std::swap(p, q);
                table[p * n + q]->addPoint(point);
            }
    }
    if (bundler)
        VeskCore::logLine("Erasing View Matches ");
    Miravel::ViewMatchList& list = engine.getViewMatches();
    // The earlier view matches are gone from here on, also when no pair passes the limit and the
    // result is false.
    list.clear();
    // Notes the tracks that a kept pair holds. This function takes over the points it is given:
    // listed ones live on in the view matches and the others are deleted below, so an importer
    // must not use or delete its points after the call.
    std::set<Point*> listed;
    for (const Pointer0<ViewMatch>& m : table)
        if (m && static_cast<int>(m->getPoints().size()) >= kMinimumImportedTracks) {
            list.push_back(m);
            listed.insert(m->getPoints().begin(), m->getPoints().end());
        }
    // The run's points are those of its view matches: a track that is in
    // none (no camera, one camera, or only in pairs that were left out) goes
    // now.
    for (Point* point : points)
        if (!listed.count(point))
            delete point;
    VeskCore::logLine("View Matches Imported: ", static_cast<std::uint64_t>(list.size()), " - Tracks: ",
                      static_cast<std::uint64_t>(trackCount));
    if (list.empty()) {
        VeskCore::logLine("Warning: ", file, " gives no pair of photographs with ", kMinimumImportedTracks,
                          " shared tracks.");
        return false;
    }
    VeskCore::logLine("Importing Done ");
    return true;
}

// Makes a keypoint from a bare position, without a descriptor. The caller gets a raw pointer and
// has to hand it to a point or delete it.
FeaturePointFrame* importedKeypoint(Camera* camera, float x, float y)
{
    return new FeaturePointFrame(Pointer0<Camera>(camera), x, y, 1.0f, 0.0f, nullptr, 0.0f, true, 0);
}

// Tokens of a text file in the C locale.
class TextTokens {
public:
    // The classic locale fixes the decimal sign as a point. Under a locale with a decimal comma,
    // 12.5 could otherwise stop at 12 and leave the rest to spoil the next token.
    explicit TextTokens(const std::string& path) : mIn(path) { mIn.imbue(std::locale::classic()); }
    bool isOpen() const { return mIn.is_open(); }
    // True at the end of the input, white space skipped.
    bool atEnd()
    {
        // Skipping white space first lets a final newline count as the end. Otherwise a record
        // loop would begin one more record, fail on its first token and report a complete file as
        // damaged.
        mIn >> std::ws;
        return mIn.eof() || mIn.peek() == std::char_traits<char>::eof();
    }
    template <class T>
    bool read(T& v)
    {
        // A missing or malformed token gives false and leaves the stream in its failed state, so
        // the reads after it fail as well.
        return static_cast<bool>(mIn >> v);
    }

private:
    std::ifstream mIn;
};

// Ends an exchange file with the camera names its readers match by, and
// writes it.
bool saveWithCameraNames(ByteWriter& out, const Miravel::CameraList& cameras, const std::string& path)
{
    // The count is written again although the file begins with one, because resolveCameras
    // compares the two.
    out.i32(static_cast<std::int32_t>(cameras.size()));
    for (const Pointer0<Camera>& c : cameras)
        out.text(c->getName());
    if (path.empty() || !out.save(path)) {
        VeskCore::logLine("Warning: cannot write ", path);
        return false;
    }
    VeskCore::logLine("Exporting ended successfully.");
    return true;
}

// For an import that gives up midway. Clearing the vector leaves no dangling pointers in it.
void deletePoints(std::vector<Point*>& points)
{
    for (Point* p : points)
        delete p;
    points.clear();
}

using CameraNumbers = std::map<const Camera*, std::int32_t>;

// Each camera's position in the list.
CameraNumbers cameraNumbers(const Miravel::CameraList& cameras)
{
    CameraNumbers index;
    for (std::size_t i = 0; i < cameras.size(); ++i)
        index[cameras[i].get()] = static_cast<std::int32_t>(i);
    return index;
}

// A camera's position, -1 for a camera not in the list.
std::int32_t numberOf(const CameraNumbers& index, const Camera* camera)
{
    const auto found = index.find(camera);
    // The readers refuse negative indices, so a binary file in which a camera was written as -1 is
    // not read back.
    return found == index.end() ? -1 : found->second;
}

// The pieces the binary exchange files share: the kept camera indices at
// the start, the head of a view match (cameras, homography and fundamental
// GRIC) and of a keypoint (camera, y, x).
void writeCameraIndices(ByteWriter& out, const Miravel::CameraList& cameras)
{
    out.i32(static_cast<std::int32_t>(cameras.size()));
    // This is the camera's own getIndex value, which the importers give back through setIndex.
    // References to cameras elsewhere in the file use the list position from cameraNumbers
    // instead.
    for (const Pointer0<Camera>& c : cameras)
        out.i32(c->getIndex());
}

void writeViewMatchHead(ByteWriter& out, const ViewMatch& m, const CameraNumbers& index)
{
    // Four fields of four bytes, the 16 bytes that importBinaryMatching counts for a record.
    // Homography GRIC goes before fundamental GRIC, and both readers rely on that order.
    out.i32(numberOf(index, m.firstCamera()));
    out.i32(numberOf(index, m.secondCamera()));
    out.f32(static_cast<float>(m.getHomographyGric()));
    out.f32(static_cast<float>(m.getFundamentalGric()));
}

void writeKeypointHead(ByteWriter& out, const FeaturePointFrame& k, const CameraNumbers& index)
{
    out.i32(numberOf(index, k.getCamera()));
    // y goes before x, and the readers take them in that order. A change on one side alone would
    // exchange the coordinates, and no range check would notice.
    out.f32(k.getY());
    out.f32(k.getX());
}

// The result is always false, so a reader can report the damage and refuse the file in one return
// statement.
bool damagedFile(const std::string& path, const char* what)
{
    VeskCore::logLine("Warning: ", path, " is damaged (", what, ").");
    return false;
}

// Reads the file whole and its kept camera indices.
bool openExchangeFile(const std::string& path, ByteReader& in, std::int32_t& cameraCount,
                      std::vector<std::int32_t>& kept)
{
    if (path.empty() || !in.load(path)) {
        VeskCore::logLine("Warning: cannot read ", path);
        return false;
    }
    if (!in.count(cameraCount, 4))
        return damagedFile(path, "cameras");
    kept.assign(static_cast<std::size_t>(cameraCount), 0);
    // The count above has confirmed four bytes for each value, so these reads need no test of
    // their own.
    for (std::int32_t& v : kept)
        in.i32(v);
    return true;
}

// A binary exchange file of the temporary folder being written: the kept
// camera indices first, the camera names at the end (save).
struct ExchangeWriter {
    // Writing begins in the constructor, so what an exporter adds to out lands behind the camera
    // indices, where the readers expect it.
    ExchangeWriter(const Miravel& engine, const char* name, const Miravel::CameraList& list)
        : path(tempFile(engine, name)), index(cameraNumbers(list)), cameras(list)
    {
        VeskCore::logLine("Exporting cameras...");
        writeCameraIndices(out, cameras);
    }
    bool save() { return saveWithCameraNames(out, cameras, path); }

    const std::string path;
    const CameraNumbers index;
    // A reference, not a copy: the list must outlive the writer and keep its order until save,
    // which writes the names in the order that index was built from.
    const Miravel::CameraList& cameras;
    ByteWriter out;
};

// A binary exchange file of the temporary folder read whole, past its kept
// camera indices.
struct ExchangeReader {
    // Must succeed before in is used. It leaves the position just behind the kept indices, at the
    // count of view matches.
    bool open(const Miravel& engine, const char* name)
    {
        path = tempFile(engine, name);
        return openExchangeFile(path, in, cameraCount, kept);
    }
    bool damaged(const char* what) const { return damagedFile(path, what); }

    std::string path;
    ByteReader in;
    // The file's own camera count. It bounds the camera numbers inside the file and says nothing
    // about how many cameras the run has.
    std::int32_t cameraCount = 0;
    std::vector<std::int32_t> kept;
};

// Sorted, without repeats.
template <class T>
void dropRepeats(std::vector<T>& v)
{
    // std::unique removes only neighbouring repeats, so the sort has to come first: {5, 3, 5}
    // becomes {3, 5, 5} and then {3, 5}.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Writes the count and each keypoint's head (with its descriptor when
// asked); the keypoints' numbers in the file.
std::map<const FeaturePointFrame*, std::int32_t> writeKeypoints(ByteWriter& out,
                                                                const std::vector<FeaturePointFrame*>& keypoints,
                                                                const CameraNumbers& index, bool descriptors)
{
    VeskCore::logLine("Exporting descriptors...");
    // The list must come without repeats, as dropRepeats leaves it. A repeat would be written
    // twice but have a single entry in this map, and the numbers after it would no longer be
    // positions in the file.
    std::map<const FeaturePointFrame*, std::int32_t> keypointIndex;
    out.i32(static_cast<std::int32_t>(keypoints.size()));
    for (const FeaturePointFrame* k : keypoints) {
        keypointIndex[k] = static_cast<std::int32_t>(keypointIndex.size());
        writeKeypointHead(out, *k, index);
        // A keypoint without a descriptor is filled up with zeros, so all records keep one length
        // and the reader can test their count against the bytes left.
        if (descriptors)
            for (int i = 0; i < FeaturePointFrame::kDescriptorSize; ++i)
                out.f32(k->getDescriptor() ? k->getDescriptor()[i] : 0.0f);
    }
    return keypointIndex;
}

} // namespace

// --- binary files --------------------------------------------------------------

bool Miravel::exportMatching()
{
    // The order in the file is: camera indices, view match heads, keypoints, points as lists of
    // keypoint numbers, the point numbers of each view match, camera names. Numbers refer back to
    // sections already written, which lets importBinaryMatching check each one as it is read.
    VeskCore::logLine("Start Exporting...");
    ExchangeWriter file(*this, kMatchingFile, mCameras);
    ByteWriter& out = file.out;
    VeskCore::logLine("Exporting Matches...");
    out.i32(static_cast<std::int32_t>(mViewMatches.size()));
    std::vector<FeaturePointFrame*> keypoints;
    std::vector<Point*> points;
    for (const Pointer0<ViewMatch>& m : mViewMatches) {
        writeViewMatchHead(out, *m, file.index);
        for (Point* p : m->getPoints()) {
            points.push_back(p);
            keypoints.insert(keypoints.end(), p->getFeaturePoints().begin(), p->getFeaturePoints().end());
        }
    }
    VeskCore::logLine("Sorting...");
    // A point held by several view matches was gathered once for each, and its keypoints with it;
    // numbering needs them once. The order is by address, so the numbers can differ between two
    // exports and have a meaning only within one file.
    dropRepeats(keypoints);
    dropRepeats(points);
    const std::map<const FeaturePointFrame*, std::int32_t> keypointIndex =
        writeKeypoints(out, keypoints, file.index, false);
    VeskCore::logLine("Exporting Points...");
    std::map<const Point*, std::int32_t> pointIndex;
    out.i32(static_cast<std::int32_t>(points.size()));
    for (const Point* p : points) {
        pointIndex[p] = static_cast<std::int32_t>(pointIndex.size());
        out.i32(static_cast<std::int32_t>(p->getFeaturePoints().size()));
        // Each keypoint of these points was gathered together with its point, so at finds it.
        for (const FeaturePointFrame* k : p->getFeaturePoints())
            out.i32(keypointIndex.at(k));
    }
    VeskCore::logLine("Exporting 2d Matches...");
    for (const Pointer0<ViewMatch>& m : mViewMatches) {
        out.i32(static_cast<std::int32_t>(m->getPoints().size()));
        for (const Point* p : m->getPoints())
            out.i32(pointIndex.at(p));
    }
    return file.save();
}

bool Miravel::importBinaryMatching()
{
    // Works in two halves. Everything is first read into plain numbers and checked; engine objects
    // are built only after the cameras are resolved. A refusal in the first half therefore has
    // nothing to delete.
    ExchangeReader file;
    if (!file.open(*this, kMatchingFile))
        return false;
    ByteReader& in = file.in;
    const std::int32_t cameraCount = file.cameraCount;
    auto damaged = [&file](const char* what) { return file.damaged(what); };
    struct Record {
        std::int32_t a, b;
        float h, f;
    };
    std::int32_t matchCount = 0;
    if (!in.count(matchCount, 16))
        return damaged("view matches");
    // A count of zero is well formed but leaves the run no pair to orient, so it is refused as
    // well.
    if (matchCount == 0)
        return damaged("no view match");
    std::vector<Record> records(static_cast<std::size_t>(matchCount));
    for (Record& r : records)
        if (!in.index(r.a, cameraCount) || !in.index(r.b, cameraCount) || r.a == r.b || !in.f32(r.h) || !in.f32(r.f))
            return damaged("view matches");
    struct Key {
        std::int32_t camera;
        float x, y;
    };
    std::int32_t keypointCount = 0;
    if (!in.count(keypointCount, 12))
        return damaged("keypoints");
    std::vector<Key> keys(static_cast<std::size_t>(keypointCount));
    for (Key& k : keys)
        if (!in.index(k.camera, cameraCount) || !in.f32(k.y) || !in.f32(k.x))
            return damaged("keypoints");
    std::int32_t pointCount = 0;
    // A point takes at least the four bytes of its own keypoint count; its list is checked
    // separately below.
    if (!in.count(pointCount, 4))
        return damaged("points");
    std::vector<std::vector<std::int32_t>> pointKeys(static_cast<std::size_t>(pointCount));
    // Marks the keypoints that a point has taken. While reading, it refuses a second use, which
    // would put one keypoint into two points; after building, it tells which keypoints were never
    // taken.
    std::vector<char> owned(keys.size(), 0);
    for (auto& list : pointKeys) {
        std::int32_t n = 0;
        if (!in.count(n, 4))
            return damaged("points");
        list.resize(static_cast<std::size_t>(n));
        for (std::int32_t& k : list) {
            // A keypoint belongs to one point only.
            if (!in.index(k, keypointCount) || owned[static_cast<std::size_t>(k)])
                return damaged("points");
            owned[static_cast<std::size_t>(k)] = 1;
        }
    }
    std::vector<std::vector<std::int32_t>> matchPoints(static_cast<std::size_t>(matchCount));
    for (auto& list : matchPoints) {
        std::int32_t m = 0;
        if (!in.count(m, 4))
            return damaged("tracks");
        list.resize(static_cast<std::size_t>(m));
        for (std::int32_t& p : list)
            if (!in.index(p, pointCount))
                return damaged("tracks");
    }
    const std::vector<Camera*> map = resolveCameras(mCameras, cameraCount, in, kMatchingFile);
    if (map.empty())
        return false;

    // i is the camera's number in the file and map[i] the run's camera for it, so the stored index
    // reaches the right photograph even when the list order has changed.
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i]->setIndex(file.kept[i]);
    std::vector<FeaturePointFrame*> keypoints;
    keypoints.reserve(keys.size());
    // This vector and the one for points keep the file's numbering, so the number lists read above
    // can serve directly as subscripts.
    for (const Key& k : keys)
        keypoints.push_back(importedKeypoint(map[static_cast<std::size_t>(k.camera)], k.x, k.y));
    std::vector<Point*> points;
    points.reserve(pointKeys.size());
    for (const auto& list : pointKeys) {
        Point* p = new Point;
        for (std::int32_t k : list)
            p->addFeaturePoint(keypoints[static_cast<std::size_t>(k)]);
        points.push_back(p);
    }
    // Keypoints of no point have no owner: they go now.
    for (std::size_t k = 0; k < keypoints.size(); ++k)
        if (!owned[k])
            delete keypoints[k];
    mViewMatches.clear();
    mViewMatches.reserve(records.size());
    std::set<Point*> listed;
    for (std::size_t k = 0; k < records.size(); ++k) {
        // The cameras keep the order the file gives them, unlike the text imports, which put the
        // earlier list position first. Record k belongs to the track list matchPoints[k].
        Pointer0<ViewMatch> m(new ViewMatch(map[static_cast<std::size_t>(records[k].a)],
                                            map[static_cast<std::size_t>(records[k].b)], settings()));
        m->setFundamentalGric(records[k].f);
        m->setHomographyGric(records[k].h);
        m->clearRejected();
        for (std::int32_t p : matchPoints[k]) {
            m->addPoint(points[static_cast<std::size_t>(p)]);
            // Several view matches may share a point; the set holds it once. Points that no view
            // match mentions are deleted after this loop.
            listed.insert(points[static_cast<std::size_t>(p)]);
        }
        mViewMatches.push_back(m);
    }
    for (Point* p : points)
        if (!listed.count(p))
            delete p;
    return true;
}

bool Miravel::exportMatchingBTG()
{
    // Writes the cameras' own keypoints with their descriptors and the links between them. The
    // view matches carry matrices and a match count instead of tracks, and no Point is written.
    VeskCore::logLine("Start Exporting...");
    ExchangeWriter file(*this, kMatchingBtgFile, mCameras);
    ByteWriter& out = file.out;
    std::vector<FeaturePointFrame*> keypoints;
    for (const Pointer0<Camera>& c : mCameras)
        keypoints.insert(keypoints.end(), c->getFeaturePoints().begin(), c->getFeaturePoints().end());
    VeskCore::logLine("Exporting Matches...");
    out.i32(static_cast<std::int32_t>(mViewMatches.size()));
    for (const Pointer0<ViewMatch>& m : mViewMatches) {
        writeViewMatchHead(out, *m, file.index);
        out.i32(m->getMatchCount());
        // Homography first, then fundamental matrix, row by row: 2 * 9 * 8 = 144 bytes. A matrix
        // that is not 3 by 3 is written as the identity, which keeps the record at its fixed
        // length.
        for (const Eigen::MatrixXd* M : {&m->getHomography(), &m->getFundamentalMatrix()})
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    out.f64(M->rows() == 3 && M->cols() == 3 ? (*M)(r, c) : (r == c ? 1.0 : 0.0));
    }
    VeskCore::logLine("Sorting...");
    dropRepeats(keypoints);
    std::map<const FeaturePointFrame*, std::int32_t> keypointIndex = writeKeypoints(out, keypoints, file.index, true);
    VeskCore::logLine("Exporting 2d Matches...");
    // The links need a counting pass of their own because their number precedes them in the file.
    // Both passes must use the same test, that the conjugate is itself among the written
    // keypoints. Two keypoints that know each other give two links, one in each direction.
    std::int32_t links = 0;
    for (const FeaturePointFrame* k : keypoints)
        for (const FeaturePointFrame* c : k->getConjugates())
            links += keypointIndex.count(c) ? 1 : 0;
    out.i32(links);
    for (const FeaturePointFrame* k : keypoints)
        for (const FeaturePointFrame* c : k->getConjugates())
            if (keypointIndex.count(c)) {
                out.i32(keypointIndex[k]);
                out.i32(keypointIndex[c]);
            }
    return file.save();
}

bool Miravel::importMatchingBTG()
{
    ExchangeReader file;
    if (!file.open(*this, kMatchingBtgFile))
        return false;
    ByteReader& in = file.in;
    const std::int32_t cameraCount = file.cameraCount;
    auto damaged = [&file](const char* what) { return file.damaged(what); };
    struct Record {
        std::int32_t a, b, matches;
        float h, f;
        Eigen::MatrixXd H, F;
    };
    std::int32_t matchCount = 0;
    // 164 bytes are two camera numbers, two GRIC values and the match count (20) plus the two
    // matrices (144). A change to the record in exportMatchingBTG has to be made here too.
    if (!in.count(matchCount, 164))
        return damaged("view matches");
    if (matchCount == 0)
        return damaged("no view match");
    std::vector<Record> records(static_cast<std::size_t>(matchCount));
    for (Record& r : records) {
        if (!in.index(r.a, cameraCount) || !in.index(r.b, cameraCount) || r.a == r.b || !in.f32(r.h) ||
            !in.f32(r.f) || !in.i32(r.matches))
            return damaged("view matches");
        r.H.resize(3, 3);
        r.F.resize(3, 3);
        // These reads go untested because the record size checked above already includes the
        // matrices.
        for (Eigen::MatrixXd* M : {&r.H, &r.F})
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    in.f64((*M)(i, j));
    }
    struct Key {
        std::int32_t camera;
        float x, y;
        std::vector<float> descriptor;
    };
    std::int32_t keypointCount = 0;
    // 524 bytes are the 12 of the keypoint head and 512 for the descriptor, which is 128 floats.
    // The number is written out, so it has to follow any change of kDescriptorSize; the descriptor
    // reads below go untested on the strength of it.
    if (!in.count(keypointCount, 524))
        return damaged("keypoints");
    std::vector<Key> keys(static_cast<std::size_t>(keypointCount));
    for (Key& k : keys) {
        if (!in.index(k.camera, cameraCount) || !in.f32(k.y) || !in.f32(k.x))
            return damaged("keypoints");
        k.descriptor.resize(FeaturePointFrame::kDescriptorSize);
        for (float& d : k.descriptor)
            in.f32(d);
    }
    std::int32_t linkCount = 0;
    if (!in.count(linkCount, 8))
        return damaged("links");
    std::vector<std::pair<std::int32_t, std::int32_t>> links(static_cast<std::size_t>(linkCount));
    // A keypoint cannot be its own conjugate, so a link with equal ends counts as damage.
    for (auto& l : links)
        if (!in.index(l.first, keypointCount) || !in.index(l.second, keypointCount) || l.first == l.second)
            return damaged("links");
    const std::vector<Camera*> map = resolveCameras(mCameras, cameraCount, in, kMatchingBtgFile);
    if (map.empty())
        return false;

    // Room for the keypoints the file holds for each camera; the kept
    // index from the header is a number, not a size.
    std::vector<std::size_t> perCamera(map.size(), 0);
    for (const Key& k : keys)
        ++perCamera[static_cast<std::size_t>(k.camera)];
    for (std::size_t i = 0; i < map.size(); ++i) {
        map[i]->setIndex(file.kept[i]);
        map[i]->getFeaturePoints().reserve(map[i]->getFeaturePoints().size() + perCamera[i]);
    }
    std::vector<FeaturePointFrame*> keypoints;
    keypoints.reserve(keys.size());
    for (const Key& k : keys) {
        Camera* camera = map[static_cast<std::size_t>(k.camera)];
        FeaturePointFrame* f =
            new FeaturePointFrame(Pointer0<Camera>(camera), k.x, k.y, 1.0f, 0.0f, k.descriptor.data(), 0.0f, true, 0);
        // Added to what the camera already holds: with 100 keypoints present and 50 in the file,
        // it ends with 150. No points are made in this import; the matches stay as links between
        // keypoints.
        camera->getFeaturePoints().push_back(f);
        keypoints.push_back(f);
    }
    // All links go in as stored before any is completed, so that the search below can see both
    // directions. A file with (3, 7) and (7, 3) needs no addition there; with (3, 7) alone,
    // keypoint 3 is added to the conjugates of 7.
    for (const auto& l : links)
        keypoints[static_cast<std::size_t>(l.first)]->addConjugate(keypoints[static_cast<std::size_t>(l.second)]);
    // A keypoint tells its conjugates when it goes, so every link must be
    // known at both ends: a link stored one way only is completed.
    for (const auto& l : links) {
        FeaturePointFrame* a = keypoints[static_cast<std::size_t>(l.first)];
        FeaturePointFrame* b = keypoints[static_cast<std::size_t>(l.second)];
        const auto& back = b->getConjugates();
        if (std::find(back.begin(), back.end(), a) == back.end())
            b->addConjugate(a);
    }
    mViewMatches.clear();
    for (const Record& r : records) {
        Pointer0<ViewMatch> m(
            new ViewMatch(map[static_cast<std::size_t>(r.a)], map[static_cast<std::size_t>(r.b)], settings()));
        m->setHomography(r.H);
        m->setFundamentalMatrix(r.F);
        m->setFundamentalGric(r.f);
        m->setHomographyGric(r.h);
        m->setMatchCount(r.matches);
        m->clearRejected();
        mViewMatches.push_back(m);
    }
    return true;
}

// --- text imports --------------------------------------------------------------

bool Miravel::importMatching()
{
    // The switch below selects by position in this array, so a change of order has to be made in
    // both places.
    const char* names[] = {kMatchingFile, kBundlerFile, kOrimaFile, kOstrelFile};
    int found = -1;
    for (int i = 0; i < 4 && found < 0; ++i) {
        const std::string path = tempFile(*this, names[i]);
        std::ifstream probe(path);
        // The first file that opens decides. If its import then fails, the names after it are not
        // tried.
        if (!path.empty() && probe.is_open())
            found = i;
    }
    bool ok = false;
    switch (found) {
    case 0:
        ok = importBinaryMatching();
        break;
    case 1:
        ok = importBundlerMatching();
        break;
    case 2:
        ok = importOrimaMatching();
        break;
    case 3:
        ok = importOstrelMatching();
        break;
    default:
        VeskCore::logLine("Warning: no matching file to import in the temporary folder.");
        return false;
    }
    if (!ok)
        VeskCore::logLine("Importing Failed.");
    return ok;
}

bool Miravel::importBundlerMatching()
{
    // The text holds a track count, then for each track its number of observations, and for each
    // observation seven values: camera position, keypoint number, x, y and three more. Only the
    // camera position, x and y are used.
    TextTokens in(tempFile(*this, kBundlerFile));
    if (!in.isOpen())
        return false;
    VeskCore::logLine("Reading matches ");
    const int n = static_cast<int>(mCameras.size());
    std::vector<int> counters(mCameras.size(), 0);
    std::vector<Point*> points;
    std::int64_t pointCount = 0;
    if (!in.read(pointCount) || pointCount < 0) {
        VeskCore::logLine("Warning: ", kBundlerFile, " is damaged (point count).");
        return false;
    }
    // The count is not held against the file size. If it promises too many tracks, the read that
    // meets the end of the file fails, and the import is refused there.
    for (std::int64_t t = 0; t < pointCount; ++t) {
        std::int64_t observations = 0;
        if (!in.read(observations) || observations < 0) {
            VeskCore::logLine("Warning: ", kBundlerFile, " is damaged (track ", t, ").");
            deletePoints(points);
            return false;
        }
        Point* point = new Point;
        // Listed before its observations are read, so that deletePoints also reaches a track that
        // breaks off in the middle.
        points.push_back(point);
        for (std::int64_t o = 0; o < observations; ++o) {
            int camera = 0, keypoint = 0;
            float x = 0, y = 0, u1 = 0, u2 = 0, u3 = 0;
            if (!in.read(camera) || !in.read(keypoint) || !in.read(x) || !in.read(y) || !in.read(u1) || !in.read(u2) ||
                !in.read(u3) || camera < 0 || camera >= n) {
                VeskCore::logLine("Warning: ", kBundlerFile, " is damaged (track ", t, ").");
                deletePoints(points);
                return false;
            }
            point->addFeaturePoint(importedKeypoint(mCameras[static_cast<std::size_t>(camera)].get(), x, y));
            // Counts keypoints as they are read, so those of tracks dropped below for too few
            // cameras are included.
            ++counters[static_cast<std::size_t>(camera)];
        }
    }
    std::vector<Point*> kept;
    for (Point* p : points) {
        // Observations are keyed by camera, so a track needs three different cameras to stay.
        // Three keypoints spread over two photographs are not enough.
        if (p->getObservations().size() >= 3)
            kept.push_back(p);
        else
            delete p;
    }
    return buildImportedViewMatches(*this, kept, counters, true, kept.size(), kBundlerFile);
}

bool Miravel::importOstrelMatching()
{
    // A record is an integer, a character, an x and y for each camera in list order, a character
    // and an integer. With three cameras that makes 2 + 6 + 2 = 10 tokens; the outer four are read
    // only to get past them.
    TextTokens in(tempFile(*this, kOstrelFile));
    if (!in.isOpen())
        return false;
    VeskCore::logLine("Reading matches ");
    std::vector<int> counters(mCameras.size(), 0);
    std::vector<Point*> points;
    while (!in.atEnd()) {
        int leading = 0, closing = 0;
        char c1 = 0, c2 = 0;
        std::vector<std::pair<float, float>> xy(mCameras.size());
        bool ok = in.read(leading) && in.read(c1);
        // Once ok is false, the short circuit stops further reading, and the record is refused as
        // a whole after the loop.
        for (auto& p : xy)
            ok = ok && in.read(p.first) && in.read(p.second);
        ok = ok && in.read(c2) && in.read(closing);
        if (!ok) {
            VeskCore::logLine("Warning: ", kOstrelFile, " is damaged (record ", static_cast<std::uint64_t>(points.size()), ").");
            deletePoints(points);
            return false;
        }
        // Created only after its record has been read completely, so a damaged record leaves
        // nothing to delete beyond the points already listed.
        Point* point = new Point;
        for (std::size_t i = 0; i < mCameras.size(); ++i) {
            point->addFeaturePoint(importedKeypoint(mCameras[i].get(), xy[i].first, xy[i].second));
            ++counters[i];
        }
        points.push_back(point);
    }
    // A record places its track in every photograph, so all pairs share all tracks. Nine records
    // therefore leave no pair at the limit of ten, and the import gives false.
    return buildImportedViewMatches(*this, points, counters, false, points.size(), kOstrelFile);
}

bool Miravel::importOrimaMatching()
{
    const std::string path = tempFile(*this, kOrimaFile);
    TextTokens in(path);
    std::map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < mCameras.size(); ++i)
        byName[mCameras[i]->getName()] = i;
    // Sensor width and height in millimetres. They are needed because the file gives positions on
    // the sensor rather than pixels; the values here stand where the EXIF data gives none.
    std::vector<std::pair<float, float>> sensor(mCameras.size(), std::make_pair(24.0f, 16.0f));
    for (std::size_t i = 0; i < mCameras.size(); ++i) {
        VeskCore::ExifReader exif;
        bool found = false;
        if (exif.open(mCameras[i]->getImagePath()) && exif.hasTag(41488) && exif.hasTag(41486) && exif.hasTag(41487)) {
            const std::string unit = exif.getTagValue(41488);
            // Millimetres in one unit of the resolution. Any other unit text gives 0, which the
            // test below rejects, so the default size stays.
            const double L = unit == "Inch" ? 25.4 : (unit == "Centimeter" ? 10.0 : 0.0);
            const double xr = std::atof(exif.getTagValue(41486).c_str());
            const double yr = std::atof(exif.getTagValue(41487).c_str());
            if (L > 0.0 && xr > 0.0 && yr > 0.0) {
                // Pixels divided by pixels per unit, times millimetres per unit: 6000 pixels at
                // 5080 per inch give 6000 * 25.4 / 5080 = 30 mm.
                sensor[i] = std::make_pair(static_cast<float>(mCameras[i]->getWidth() * L / xr),
                                           static_cast<float>(mCameras[i]->getHeight() * L / yr));
                found = true;
            }
        }
        if (!found)
            VeskCore::logLine("Sensor size not found for camera ", mCameras[i]->getName(), " Defaulting to 24 x 16mm ");
    }
    if (!in.isOpen())
        return false;
    VeskCore::logLine("Reading matches ");
    std::vector<int> counters(mCameras.size(), 0);
    std::map<std::uint32_t, Point*> byNumber;
    while (!in.atEnd()) {
        // A record is a photograph name, a track number, x, y, z and one more token; z and the
        // last token are read but not used. Records with the same number form one track, wherever
        // they stand in the file.
        std::string image, unused;
        std::int64_t number = 0;
        float x = 0, y = 0, z = 0;
        if (!in.read(image) || !in.read(number) || !in.read(x) || !in.read(y) || !in.read(z) || !in.read(unused)) {
            VeskCore::logLine("Warning: ", kOrimaFile, " is damaged (record ", static_cast<std::uint64_t>(byNumber.size()), ").");
            for (auto& entry : byNumber)
                delete entry.second;
            return false;
        }
        // A reference into the map: a new number creates a null entry, which is filled before the
        // photograph is looked up. An unknown photograph thus cannot leave a null pointer for the
        // loops that later run over the map.
        Point*& point = byNumber[static_cast<std::uint32_t>(number)];
        if (!point)
            point = new Point;
        auto it = byName.find(image);
        if (it == byName.end()) {
            VeskCore::logLine("Image ", image, " not found");
            // Only this observation is left out; the track keeps those in photographs the run has.
            continue;
        }
        const std::size_t p = it->second;
        const float W = sensor[p].first, H = sensor[p].second;
        const float w = static_cast<float>(mCameras[p]->getWidth()), h = static_cast<float>(mCameras[p]->getHeight());
        // The file's origin is the sensor centre, that of the keypoints the image corner. On a 24
        // by 16 mm sensor with 6000 by 4000 pixels, x = 6 gives (12 + 6) / 24 * 6000 = 4500, and y
        // = -4 gives (8 - 4) / 16 * 4000 = 1000.
        const float xp = (W / 2 + x) / W * w, yp = (H / 2 + y) / H * h;
        point->addFeaturePoint(importedKeypoint(mCameras[p].get(), xp, yp));
        ++counters[p];
        VESK_ASSERT(yp > 0 && yp < h, "NEIN");
    }
    // A number whose every record names a photograph this run does not
    // have gives a track with no camera: it goes with the others that no
    // view match keeps.
    std::vector<Point*> points;
    for (auto& entry : byNumber)
        points.push_back(entry.second);
    return buildImportedViewMatches(*this, points, counters, false, points.size(), kOrimaFile);
}

// --- export for numerical analysis -------------------------------------------

bool Miravel::exportMatchingForMatlab()
{
    VeskCore::logLine("Start Exporting...");
    // matching.m holds the image points, GRIC values and models, tracks.txt the tracks with three
    // or more keypoints, and f.txt the fundamental matrices of the pairs that prefer one.
    const std::string paths[3] = {tempFile(*this, "matching.m"), tempFile(*this, "tracks.txt"),
                                  tempFile(*this, "f.txt")};
    std::ofstream files[3];
    // Opening comes before any text is composed, so an unusable folder ends the export early.
    // Files that do open are emptied at this moment, even if another one then fails.
    for (int i = 0; i < 3; ++i)
        if (!paths[i].empty())
            files[i].open(paths[i], std::ios::binary | std::ios::trunc);
    if (!files[0].is_open() || !files[1].is_open() || !files[2].is_open()) {
        VeskCore::logLine("Warning: cannot write the matching export in the temporary folder.");
        return false;
    }
    std::ostringstream m, t, f;
    for (std::ostringstream* s : {&m, &t, &f}) {
        // Keeps the decimal point and leaves out digit grouping whatever locale the program has
        // set; fixed notation with six decimals applies to all three texts.
        s->imbue(std::locale::classic());
        s->setf(std::ios::fixed);
        s->precision(6);
    }
    const CameraNumbers index = cameraNumbers(mCameras);
    auto cameraOf = [&index](const Camera* c) { return numberOf(index, c); };
    std::vector<Point*> points;
    for (const Pointer0<ViewMatch>& v : mViewMatches)
        points.insert(points.end(), v->getPoints().begin(), v->getPoints().end());
    // A track shared by several view matches must get one number only, as that number is its
    // column in imagePoints.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // Filled with nan first, so a track without a keypoint in some photograph keeps nan there.
    m << "imagePoints = nan(2," << points.size() << "," << mCameras.size() << ");\n";
    int number = 0;
    for (const Point* p : points) {
        ++number;
        const bool long3 = p->getFeaturePoints().size() >= 3;
        for (const FeaturePointFrame* k : p->getFeaturePoints()) {
            const int c = cameraOf(k->getCamera());
            // The script counts cameras from 1, hence c + 1. tracks.txt below takes c unchanged
            // and so counts from 0.
            m << "imagePoints(:," << number << "," << c + 1 << ") = [" << double(k->getX()) << " "
              << double(k->getY()) << "];\n";
            if (long3)
                t << c << " " << double(k->getX()) << " " << double(k->getY()) << " ";
        }
        if (long3)
            t << "\n";
    }
    m << "grics = struct();\n" << "models = struct();\n";
    int fundamentals = 0;
    for (const Pointer0<ViewMatch>& v : mViewMatches) {
        const int a = cameraOf(v->firstCamera()) + 1, b = cameraOf(v->secondCamera()) + 1;
        const double h = v->getHomographyGric(), fg = v->getFundamentalGric();
        m << "grics(" << a << "," << b << ").H = " << h << ";  grics(" << a << "," << b << ").F = " << fg << ";\n";
        m << "grics(" << b << "," << a << ").H = " << h << ";  grics(" << b << "," << a << ").F = " << fg << ";\n";
        m << "models(" << a << "," << b << ").H = nan( 3, 3 );  models(" << a << "," << b << ").F = nan( 3, 3 );\n";
        m << "models(" << b << "," << a << ").H = nan( 3, 3 );  models(" << b << "," << a << ").F = nan( 3, 3 );\n";
        const bool fundamental = v->isFundamentalPreferred();
        if (fundamental) {
            // Camera numbers count from 1 here, as in the script. The nine matrix elements follow
            // on the same line, row by row.
            f << a << " " << b << " ";
            ++fundamentals;
        }
        const Eigen::MatrixXd& H = v->getHomography();
        const Eigen::MatrixXd& F = v->getFundamentalMatrix();
        auto at = [](const Eigen::MatrixXd& M, int r, int c) {
            // An absent matrix becomes nan here, whereas exportMatchingBTG writes the identity in
            // its place.
            return M.rows() == 3 && M.cols() == 3 ? M(r, c) : std::nan("");
        };
        for (int r = 1; r <= 3; ++r)
            for (int s = 1; s <= 3; ++s) {
                for (const std::pair<int, int>& ab : {std::make_pair(a, b), std::make_pair(b, a)}) {
                    m << "models(" << ab.first << "," << ab.second << ").H( " << r << ", " << s
                      << " ) = " << at(H, r - 1, s - 1) << ";\n";
                    m << "models(" << ab.first << "," << ab.second << ").F( " << r << ", " << s
                      << " ) = " << at(F, r - 1, s - 1) << ";\n";
                }
                if (fundamental)
                    f << " " << at(F, r - 1, s - 1);
            }
        if (fundamental)
            f << "\n";
    }
    // Sized by the number of lines in f.txt, one for each pair that prefers the fundamental
    // matrix.
    m << "fundamentals = nan(" << fundamentals << ",3,3);\n";
    const std::string texts[3] = {m.str(), t.str(), f.str()};
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        files[i] << texts[i];
        // Closing flushes the buffered text and sets the failure state if that goes wrong, so the
        // stream is tested only afterwards.
        files[i].close();
        ok = ok && static_cast<bool>(files[i]);
    }
    return ok;
}

} // namespace DozuViD
