/*
 * Reads camera positions and control points from text files and ties the names in them to cameras
 * of a given list. Lines are split into fields, numbers go through readNumber, and camera names
 * are resolved by findCamera, whose answer decides whether a line is taken, skipped or ends the
 * import. importControlPoints joins two files by point name through findOrAddConstraint.
 * readCoordinateLines stands apart: it matches no camera, leaves the importer's results alone and
 * explains the first bad line in text instead of an error code.
 */
#include "DozuViD/Clusterization/ConstraintsImporter.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>

#include "VeskCore/Utils/TextFields.h"

namespace DozuViD {

namespace {

// A number in the C locale whatever the process's locale (std::from_chars):
// leading blanks and one '+' skipped; the end of the number found.
const char* readNumber(const std::string& field, double& value)
{
    const char* begin = field.c_str();
    const char* end = begin + field.size();
    while (begin != end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    // std::from_chars accepts no leading plus sign. The test of the next character keeps "+-5"
    // from being read as -5.
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-')
        ++begin;
    double v = 0;
    const auto result = std::from_chars(begin, end, v);
    if (result.ec != std::errc())
        return nullptr;
    value = v;
    return result.ptr;
}

// Trailing text ignored; no number or a value out of range fails.
bool parseNumber(const std::string& field, double& value) { return readNumber(field, value) != nullptr; }

// The whole field one finite number.
bool parseWholeNumber(const std::string& field, double& value)
{
    double v = 0;
    const char* end = readNumber(field, v);
    // std::from_chars also reads "inf" and "nan", which the last test refuses. "12.5" passes;
    // "12.5m" and "12.5 " do not, as the number has to reach the end of the field.
    if (!end || end != field.c_str() + field.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The line without the carriage return a foreign line end leaves.
bool readLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutExtension(const std::string& name)
{
    // "a.b.jpg" gives "a.b"; a name whose only dot comes first, such as ".jpg", stays whole.
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

ConstraintsImporter::ConstraintsImporter(const std::vector<Camera*>& cameras)
{
    for (Camera* c : cameras)
        mCameras.emplace_back(c);
}

ConstraintsImporter::ConstraintsImporter(const std::vector<VeskCore::Pointer0<Camera>>& cameras) : mCameras(cameras)
{
}

const char* ConstraintsImporter::errorText(std::int32_t code)
{
    switch (code) {
    case NoError:
        return "";
    case FileNotOpened:
        return "One or more files have been moved.";
    case InvalidFormat:
        return "One or more files have an invalid format.";
    case CamerasNotMatched:
        return "One or more cameras were not matched.";
    case ConstraintsNotMatched:
        return "One or more constraints were not matched.";
    case AmbiguousName:
        return "One or more names match more than one camera.";
    default:
        return "Unknown error";
    }
}

// Returns the index of the camera, -1 for none and -2 when one rule fits several. For cameras
// "a/1.jpg" and "b/1.jpg" the name "a/1.jpg" gives 0, while "1.jpg" gives -2 at the first rule and
// the later rules are not tried. Null entries are passed over without shifting the indices.
int ConstraintsImporter::findCamera(const std::string& name, bool byContainedName) const
{
    // The rules in turn; the first that finds any camera decides.
    const auto find = [&](auto matches) {
        int found = -1;
        for (std::size_t i = 0; i < mCameras.size(); ++i) {
            if (!mCameras[i] || !matches(mCameras[i]->getName()))
                continue;
            if (found >= 0)
                return -2;
            found = static_cast<int>(i);
        }
        return found;
    };
    int found = find([&](const std::string& camera) { return name == camera || name == fileNameOf(camera); });
    if (found == -1)
        found = find([&](const std::string& camera) { return name == withoutExtension(fileNameOf(camera)); });
    // An empty name is contained in any string, hence the test. Several hits count as no match
    // here: "IMG_1" inside "IMG_10.jpg" and "IMG_11.jpg" gives -1, not -2.
    if (found == -1 && byContainedName && !name.empty()) {
        found = find([&](const std::string& camera) { return camera.find(name) != std::string::npos; });
        if (found == -2)
            found = -1;
    }
    return found;
}

// The reference holds only until the next call that adds a constraint, since push_back may move
// the vector's contents. NaN coordinates mark a point whose position has not been read yet;
// ConstrainedBa skips such points when it aligns the model.
PointConstraint& ConstraintsImporter::findOrAddConstraint(const std::string& name)
{
    for (PointConstraint& c : mPointConstraints)
        if (c.name == name)
            return c;
    PointConstraint c;
    c.name = name;
    c.x = c.y = c.z = std::numeric_limits<double>::quiet_NaN();
    mPointConstraints.push_back(c);
    return mPointConstraints.back();
}

bool ConstraintsImporter::readCoordinateLines(const std::string& path, std::vector<CoordinateLine>& lines,
                                              std::string& error)
{
    lines.clear();
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // Collected apart and swapped in at the end, so a bad line leaves the caller with an empty
    // list, not half of the file.
    std::vector<CoordinateLine> read;
    std::string line;
    const char* const axes[3] = {"X", "Y", "Z"};
    // The count includes blank lines, so the number in a message is the one an editor shows.
    for (int number = 1; readLine(in, line); ++number) {
        const std::vector<std::string> f = VeskCore::splitQuotedTextFields(line);
        if (f.empty() || (f.size() == 1 && f[0].empty()))
            continue;
        const std::string at = "line " + std::to_string(number) + ", ";
        if (f.size() != 4) {
            error = at + "fields: " + std::to_string(f.size()) + " instead of 4 (name X Y Z)";
            return false;
        }
        if (f[0].empty()) {
            error = at + "name: missing";
            return false;
        }
        CoordinateLine record;
        record.lineNumber = number;
        record.name = f[0];
        double* values[3] = {&record.x, &record.y, &record.z};
        for (int k = 0; k < 3; ++k) {
            const std::string& field = f[static_cast<std::size_t>(k) + 1];
            if (!parseWholeNumber(field, *values[k])) {
                error = at + axes[k] + ": \"" + field + "\" is not a number";
                return false;
            }
        }
        read.push_back(record);
    }
    lines.swap(read);
    error.clear();
    return true;
}

bool ConstraintsImporter::importCameraPositions(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        mErrorCode = FileNotOpened;
        return false;
    }
    std::string line;
    while (readLine(in, line)) {
        if (line.empty())
            continue;
        for (char& ch : line)
            if (ch == '\t')
                ch = ' ';
        const std::vector<std::string> f = VeskCore::splitQuotedTextFields(line);
        if (f.size() < 4)
            continue;
        double x = 0, y = 0, z = 0;
        // A line whose coordinates are not numbers, such as a heading, is skipped without an
        // error.
        if (!parseNumber(f[1], x) || !parseNumber(f[2], y) || !parseNumber(f[3], z))
            continue;
        const int index = findCamera(f[0], true);
        if (index == -2) {
            mErrorCode = AmbiguousName;
            return false;
        }
        if (index < 0) {
            mUnmatchedNames.push_back(f[0]);
            continue;
        }
        const VeskCore::Pointer0<Camera>& camera = mCameras[static_cast<std::size_t>(index)];
        bool seen = false;
        for (const CameraPosition& p : mCameraPositions)
            seen = seen || p.camera == camera;
        // The first position of a camera wins; a later one is dropped and noted in the error code.
        if (seen) {
            mErrorCode = ConstraintsNotMatched;
            continue;
        }
        mCameraPositions.push_back({camera, x, y, z});
    }
    // True and an error code can come together: with 3 cameras and 2 positions the result is true
    // with ConstraintsNotMatched.
    if (mCameraPositions.size() != mCameras.size())
        mErrorCode = ConstraintsNotMatched;
    return !mCameraPositions.empty();
}

bool ConstraintsImporter::importControlPoints(const std::string& measurementsPath,
                                              const std::string& coordinatesPath)
{
    mPointConstraints.clear();
    {
        std::ifstream in(measurementsPath);
        if (!in) {
            mErrorCode = FileNotOpened;
            return false;
        }
        std::string line;
        while (readLine(in, line)) {
            if (line.empty())
                continue;
            const std::vector<std::string> f = VeskCore::splitQuotedTextFields(line);
            if (f.size() != 4)
                continue;
            double x = 0, y = 0;
            if (!parseNumber(f[2], x) || !parseNumber(f[3], y))
                continue;
            // The constraint is added before the camera is looked up, so a name whose photographs
            // all stay unmatched is left without observations and removed after the loop.
            PointConstraint& point = findOrAddConstraint(f[0]);
            const int index = findCamera(f[1], false);
            if (index == -2) {
                mErrorCode = AmbiguousName;
                return false;
            }
            if (index >= 0) {
                PointConstraintObservation o;
                o.camera = mCameras[static_cast<std::size_t>(index)];
                o.x = x;
                o.y = y;
                point.observations.push_back(o);
            }
        }
        // This runs before the coordinates are read: a point that appears only in the second file
        // is added later and stays, without observations.
        std::vector<PointConstraint> kept;
        for (PointConstraint& c : mPointConstraints)
            if (!c.observations.empty())
                kept.push_back(std::move(c));
        mPointConstraints.swap(kept);
    }
    std::ifstream in(coordinatesPath);
    if (!in) {
        mErrorCode = FileNotOpened;
        return false;
    }
    std::string line;
    while (readLine(in, line)) {
        if (line.empty())
            continue;
        const std::vector<std::string> f = VeskCore::splitQuotedTextFields(line);
        double x = 0, y = 0, z = 0;
        // Unlike the measurements, where a malformed line is skipped, one here ends the import
        // with the constraints gathered so far still held.
        if (f.size() != 4 || !parseNumber(f[1], x) || !parseNumber(f[2], y) || !parseNumber(f[3], z)) {
            mErrorCode = InvalidFormat;
            return false;
        }
        PointConstraint& point = findOrAddConstraint(f[0]);
        point.x = x;
        point.y = y;
        point.z = z;
    }
    mErrorCode = NoError;
    return true;
}

} // namespace DozuViD
