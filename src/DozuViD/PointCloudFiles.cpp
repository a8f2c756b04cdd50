// Exchange files of the sparse cloud: the ASCII PLY subset, any PLY through
// the core reader, the point visibility files and the PLY, text and binary
// exports.
#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Utils/PLYMeshWriter.h"
#include "VeskCore/Utils/PlyFileReader.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>

namespace DozuViD {

namespace {

// std::getline that also drops a carriage return before the line feed.
bool getLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Whitespace-separated tokens of a whole text file, read in the C locale.
class TokenFile {
public:
    explicit TokenFile(const std::string& path) : mIn(path, std::ios::binary) { mIn.imbue(std::locale::classic()); }
    bool isOpen() const { return mIn.is_open(); }
    bool word(std::string& w) { return static_cast<bool>(mIn >> w); }
    // Accepts a token only if all of it is the number: "12" passes, "12px" fails because parsing
    // stops before the end. A value out of range for T fails through r.ec, and so does "-1" for an
    // unsigned T.
    template <class T>
    bool number(T& v)
    {
        std::string token;
        if (!(mIn >> token))
            return false;
        const char* first = token.data();
        const char* last = first + token.size();
        // from_chars takes no leading plus sign, so it is stepped over; a lone "+" is left to
        // fail.
        if (*first == '+' && token.size() > 1)
            ++first;
        auto r = std::from_chars(first, last, v);
        return r.ec == std::errc() && r.ptr == last;
    }

private:
    std::ifstream mIn;
};

// One observation of the visibility file: the position of a point in the cloud's list and its
// image position before undistortion.
struct Triple {
    std::uint64_t index;
    double x, y;
};

} // namespace

// Failures come back in two ways. A file that can't be opened, or a property whose name or type
// isn't the expected one, gives an empty cloud; a wrong header layout or a short body gives null.
// Callers have to allow for both.
VeskCore::Pointer0<PointCloud> PointCloud::importPly(const std::string& path)
{
    VeskCore::Pointer0<PointCloud> cloud(new PointCloud);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return cloud;
    in.imbue(std::locale::classic());
    std::string line;
    // The header is read by position: the first line is dropped unseen, the second must contain
    // "ascii", and the next three words must be the element, its name and the count. A comment
    // line before the element line therefore fails the import.
    getLine(in, line);
    getLine(in, line);
    VESK_CHECK(line.find("ascii") != std::string::npos, nullptr, "Only ascii ply supported in import");
    std::string element, vertex;
    std::uint64_t count = 0;
    if (!(in >> element >> vertex >> count) || element.find("element") == std::string::npos ||
        vertex.find("vertex") == std::string::npos)
        return nullptr;
    // The >> above stops right after the count. Without this call the loop below would see an
    // empty line first and find no properties.
    getLine(in, line); // rest of the element line
    static const char* const expected[6][2] = {{"float x", "double x"}, {"float y", "double y"},
                                               {"float z", "double z"}, {"uchar red", nullptr},
                                               {"uchar green", nullptr}, {"uchar blue", nullptr}};
    int properties = 0;
    // The first line that isn't a property is also consumed; it stays in line, where the search
    // for end_header starts.
    while (getLine(in, line) && line.find("property") != std::string::npos) {
        if (properties < 6) {
            const char* a = expected[properties][0];
            const char* b = expected[properties][1];
            if (line.find(a) == std::string::npos && (!b || line.find(b) == std::string::npos))
                return cloud;
        }
        // Properties past the sixth are counted without comparing names, and the test below then
        // refuses the file.
        ++properties;
    }
    if (properties != 3 && properties != 6)
        return nullptr;
    // Tests the line already read, then at most 99 more. The comparison is exact, so a trailing
    // space keeps end_header from being found.
    for (int looked = 1; line != "end_header"; ++looked) {
        if (looked >= 100 || !getLine(in, line))
            return nullptr;
    }
    // Points are made only from values that were read; a short or
    // unreadable body fails the import.
    std::vector<Point*> points;
    // Until appendPoints takes them, the points are held only by this vector, so a failure has to
    // delete them here.
    auto fail = [&points]() {
        for (Point* p : points)
            delete p;
        return VeskCore::Pointer0<PointCloud>();
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        double x, y, z;
        if (!(in >> x >> y >> z))
            return fail();
        // With three properties the colour stays 0, 0, 0.
        unsigned r = 0, g = 0, b = 0;
        if (properties == 6 && !(in >> r >> g >> b))
            return fail();
        Point* p = new Point;
        p->setPosition(x, y, z);
        // Only the low byte of a colour is kept, so 300 becomes 44.
        p->setColor(static_cast<int>(r & 0xFF), static_cast<int>(g & 0xFF), static_cast<int>(b & 0xFF));
        points.push_back(p);
    }
    cloud->appendPoints(points);
    return cloud;
}

// Each column of the reader's matrices is one point, with the colours in the same column. A file
// the reader refuses gives null, and one without vertices an empty cloud.
VeskCore::Pointer0<PointCloud> PointCloud::importPlyFile(const std::string& path)
{
    PlyFileReader reader;
    if (!reader.read(path))
        return nullptr;
    VeskCore::Pointer0<PointCloud> cloud(new PointCloud);
    const Eigen::MatrixXd& v = reader.getVertices();
    const bool colors = reader.hasColors();
    for (Eigen::Index i = 0; i < v.cols(); ++i) {
        Point* p = new Point;
        p->setPosition(v(0, i), v(1, i), v(2, i));
        if (colors)
            p->setColor(reader.getColors()(0, i), reader.getColors()(1, i), reader.getColors()(2, i));
        cloud->addPoint(p);
    }
    return cloud;
}

// Works in two passes: a file that doesn't parse returns false with the cloud and cameras
// untouched, while in the second pass entries that name no point are skipped and the result is
// still true.
bool PointCloud::loadVisibility(const std::string& path, PointCloud& cloud, const CameraList& cameras)
{
    TokenFile in(path);
    if (!in.isOpen())
        return false;
    std::string header;
    if (!in.word(header) || header != "ZuzVisibility0.1")
        return false;
    long long m = 0;
    // Lists belong to cameras by position, so the count must equal the size of the camera list,
    // null entries included.
    if (!in.number(m) || m != static_cast<long long>(cameras.size()))
        return false;
    // The whole file is read before anything is linked.
    std::vector<std::vector<Triple>> lists(cameras.size());
    for (auto& list : lists) {
        std::uint64_t k = 0;
        if (!in.number(k))
            return false;
        // The list grows with the triples actually read, so a count larger than the file fails at
        // its end instead of reserving memory up front.
        for (std::uint64_t j = 0; j < k; ++j) {
            Triple t;
            if (!in.number(t.index) || !in.number(t.x) || !in.number(t.y))
                return false;
            list.push_back(t);
        }
    }
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        Camera* camera = cameras[c].get();
        if (!camera)
            continue;
        const VeskCore::Pointer0<CameraCalibration> calibration = camera->getCalibration();
        for (const Triple& t : lists[c]) {
            if (t.index >= cloud.size())
                continue;
            Point* point = cloud.getPoints()[t.index];
            if (!point)
                continue;
            // undistortPoint changes x and y in place. Without a calibration the position from the
            // file is used as it is.
            double x = t.x, y = t.y;
            if (calibration)
                VeskCore::CvUtils::undistortPoint(x, y, calibration->getK(), calibration->getKInverse(),
                                                  calibration->getDistortion());
            // The link is recorded on both sides, and the camera and the point's observation get
            // the same undistorted position.
            point->addCamera(camera);
            camera->addPoint(point, Eigen::Vector2d(x, y));
            Eigen::MatrixXd position(2, 1);
            position << x, y;
            point->addObservation(camera, position);
        }
    }
    return true;
}

// This form has no header word and no image positions: a camera count, then for each camera a
// count and that many point indices. Points and cameras are linked, but no observations are added.
// As above, nothing is linked until the whole file has parsed.
bool PointCloud::loadVisibilityLegacy(const std::string& path, PointCloud& cloud, const CameraList& cameras)
{
    TokenFile in(path);
    if (!in.isOpen())
        return false;
    long long m = 0;
    if (!in.number(m) || m != static_cast<long long>(cameras.size()))
        return false;
    std::vector<std::vector<std::uint64_t>> lists(cameras.size());
    for (auto& list : lists) {
        std::uint64_t k = 0;
        if (!in.number(k))
            return false;
        for (std::uint64_t j = 0; j < k; ++j) {
            std::uint64_t index = 0;
            if (!in.number(index))
                return false;
            list.push_back(index);
        }
    }
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        Camera* camera = cameras[c].get();
        if (!camera)
            continue;
        for (std::uint64_t index : lists[c]) {
            if (index >= cloud.size() || !cloud.getPoints()[index])
                continue;
            Point* point = cloud.getPoints()[index];
            point->addCamera(camera);
            camera->addPoint(point);
        }
    }
    return true;
}

// Null entries are left out, so vertex numbers in the file can be lower than the indices in the
// cloud.
bool PointCloud::exportPly(const std::string& path) const
{
    const Eigen::Index n = static_cast<Eigen::Index>(mPoints.size());
    Eigen::MatrixXd vertices(3, n);
    VeskCore::PLYMeshWriter::ByteMatrix colors(3, n);
    Eigen::Index k = 0;
    for (const Point* p : mPoints) {
        if (!p)
            continue;
        for (int i = 0; i < 3; ++i) {
            vertices(i, k) = p->getPosition()(i);
            colors(i, k) = p->getColor()[i];
        }
        ++k;
    }
    // The matrices were sized for every entry; this cuts off the unused columns and keeps the
    // filled ones. Five entries with two null leave three columns.
    vertices.conservativeResize(3, k);
    colors.conservativeResize(3, k);
    VeskCore::PLYMeshWriter writer;
    writer.setVertices(vertices);
    writer.setColors(colors);
    return writer.write(path, false);
}

// Returns 0 on success, the errno of a failed open (or -1 if none was set), and EIO when the
// commit fails. A point at (1, 2.5, -3) becomes the line "1.000000 2.500000 -3.000000".
int PointCloud::exportText(const std::string& path) const
{
    VeskCore::AtomicOutputFile out(path);
    if (!out.isOpen())
        return errno ? errno : -1;
    std::string text = std::to_string(mPoints.size()) + "\n";
    char buffer[400];
    for (const Point* p : mPoints) {
        if (!p)
            continue;
        double c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = p->getPosition()(i);
        char* end = buffer;
        for (int i = 0; i < 3; ++i) {
            end = std::to_chars(end, buffer + sizeof buffer - 2, c[i], std::chars_format::fixed, 6).ptr;
            *end++ = i < 2 ? ' ' : '\n';
        }
        text.append(buffer, static_cast<std::size_t>(end - buffer));
    }
    out.write(text.data(), text.size());
    return out.commit() ? 0 : EIO;
}

// Writes a 32-bit count and then three doubles per entry. A null point is written as 0, 0, 0, so
// record i, at byte 4 + 24 * i, still belongs to point i; ten entries make 244 bytes.
bool PointCloud::exportBinaryPositions(const std::string& path) const
{
    VeskCore::AtomicOutputFile out(path);
    if (!out.isOpen())
        return false;
    std::string data;
    const std::int32_t n = static_cast<std::int32_t>(mPoints.size());
    data.append(reinterpret_cast<const char*>(&n), 4);
    for (const Point* p : mPoints) {
        const double c[3] = {p ? p->getPosition()(0) : 0.0, p ? p->getPosition()(1) : 0.0,
                             p ? p->getPosition()(2) : 0.0};
        data.append(reinterpret_cast<const char*>(c), sizeof c);
    }
    return out.write(data.data(), data.size()) && out.commit();
}

// Returns the caller's own string, cleared and refilled. A blank line and the end of the file both
// give an empty string, so the caller has to ask the FILE which it was.
std::string& readTextLine(std::string& line, std::FILE* file)
{
    line.clear();
    // c is an int so that EOF stays distinct from a byte of value 0xFF.
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    // The carriage return goes only when a line feed followed it; one at the very end of the file
    // is kept.
    if (c == '\n' && !line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace DozuViD
