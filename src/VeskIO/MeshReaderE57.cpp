// E57 scans, our own reader (internal/E57File.h): one scan of "/data3D" by
// index, with its pose (the quaternion normalised; a zero quaternion fails
// the read), colours by the colour limits, intensities, and the images of
// "/images2D" tied to the scan by GUID. A scan without a pose, colours or
// intensities leaves those fields empty, whatever an earlier scan held.
// Every page read is checked against its CRC-32C; counts are checked against
// the sections before anything is allocated.
#include "VeskIO/MeshReader.h"
#include "VeskIO/internal/E57File.h"
#include "VeskIO/internal/TextIO.h"

#include "DozuViD/PhotoFile.h"
#include "VeskCore/Logger.h"

#include <CImg.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <stdexcept>

namespace VeskIO {

namespace {

using internal::e57::E57Reader;
using internal::e57::E57Records;
using internal::e57::FieldType;
using Platform::XmlElement;
using VeskCore::logLine;

// Thrown for a missing or malformed element; caught by readE57, which logs
// its text after the reader's prefix.
struct E57Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Both a null element and one without a "type" attribute give an empty string. That equals none of
// the type names compared against it, so such a node fails the type tests of the callers instead
// of reaching a null pointer.
std::string typeOf(const XmlElement& e)
{
    const char* t = e ? e.attribute("type") : nullptr;
    return t ? t : "";
}

// The value of a Float, Integer or ScaledInteger node (an empty node is 0).
double numberOf(const XmlElement& e)
{
    // Text is parsed before the type is judged. Blank text leaves v at 0, so a blank ScaledInteger
    // yields its offset; text that is present but not numeric throws.
    const std::string type = typeOf(e);
    const std::string text = e.text();
    double v = 0;
    if (!internal::isBlank(text) && !internal::parseDouble(text, v))
        throw E57Error("element '" + e.name() + "' is not a number: '" + text + "'.");
    if (type == "ScaledInteger") {
        // A ScaledInteger stores the raw integer. A raw 1500 with scale 0.001 and offset 10 is
        // 11.5. Without the attributes the raw value passes through unchanged.
        double scale = 1, offset = 0;
        if (const char* s = e.attribute("scale"))
            internal::parseDouble(s, scale);
        if (const char* o = e.attribute("offset"))
            internal::parseDouble(o, offset);
        return v * scale + offset;
    }
    if (type != "Float" && type != "Integer")
        throw E57Error("element '" + e.name() + "' is not a number node.");
    return v;
}

// A required number: an absent child throws here, while a child that is present but blank still
// counts as 0 through numberOf.
double childNumber(const XmlElement& parent, const char* name)
{
    const XmlElement e = parent.firstChild(name);
    if (!e)
        throw E57Error("element '" + parent.name() + "' has no '" + name + "'.");
    return numberOf(e);
}

// The node's "pose" as a 4 x 4 matrix (the quaternion normalised); false
// when the node has none. A zero quaternion throws.
bool readE57Pose(const XmlElement& node, Eigen::MatrixXd& matrix)
{
    const XmlElement pose = node.firstChild("pose");
    if (!pose)
        return false;
    // The result is built in m and copied to the caller's matrix only at the end, so a missing
    // pose or a throw leaves that matrix as it was. A missing rotation or translation keeps its
    // identity part.
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    if (const XmlElement rotation = pose.firstChild("rotation")) {
        double w = childNumber(rotation, "w"), x = childNumber(rotation, "x"), y = childNumber(rotation, "y"),
               z = childNumber(rotation, "z");
        const double length = std::sqrt(w * w + x * x + y * y + z * z);
        // Written as a negated comparison so that a NaN length is refused along with zero; an
        // infinite one is caught by the second test. The divisions below rely on this.
        if (!(length > 0) || !std::isfinite(length))
            throw E57Error("the pose of '" + node.name() + "' has a zero rotation quaternion.");
        w /= length;
        x /= length;
        y /= length;
        z /= length;
        // The comma initialiser fills row by row. With w = z = 0.7071 and x = y = 0 the first
        // column becomes (0, 1, 0), a quarter turn that takes the x axis to the y axis.
        m.topLeftCorner<3, 3>() << 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
            2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 2 * (x * z - w * y),
            2 * (y * z + w * x), 1 - 2 * (x * x + y * y);
    }
    if (const XmlElement translation = pose.firstChild("translation"))
        m.topRightCorner<3, 1>() << childNumber(translation, "x"), childNumber(translation, "y"),
            childNumber(translation, "z");
    matrix = m;
    return true;
}

// Position of the first field with this name, or -1. The callers keep the -1 as their mark for an
// absent field.
int fieldIndex(const std::vector<FieldType>& fields, const char* name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// The declared limits of a colour field.
void declaredLimits(const FieldType& f, double& lo, double& hi)
{
    // Integer limits are used as they stand, ScaledInteger limits are raw and go through scale and
    // offset like the values do, and the remaining kinds use the floating-point limits.
    switch (f.kind) {
    case FieldType::Integer:
        lo = static_cast<double>(f.minimum);
        hi = static_cast<double>(f.maximum);
        break;
    case FieldType::ScaledInteger:
        lo = static_cast<double>(f.minimum) * f.scale + f.offset;
        hi = static_cast<double>(f.maximum) * f.scale + f.offset;
        break;
    default:
        lo = f.floatMinimum;
        hi = f.floatMaximum;
    }
}

// References to the reader's own fields, so readE57Scan writes straight into them. A scan that
// fails midway can leave them partly filled.
struct E57Scan {
    Eigen::MatrixXd& vertices;
    MeshReader::ByteMatrix& colors;
    Eigen::VectorXf& intensities;
    Eigen::MatrixXd& scanPose;
};

// Opens the records twice: once to see which fields exist, then again with just the wanted ones. A
// scan of the wrong shape is logged and returns false, while damaged data or malformed numbers
// throw E57Error. The guid is handed out for readE57 to match images against.
bool readE57Scan(E57Reader& file, const XmlElement& scan, int index, E57Scan out, std::string& guid)
{
    const std::string name = std::to_string(index);
    if (typeOf(scan) != "Structure") {
        logLine("[MeshReaderE57] Scan nodes should be STRUCTURES!");
        return false;
    }
    const XmlElement points = scan.firstChild("points");
    if (!points) {
        logLine("[MeshReaderE57] No points in scan '", name, "'!");
        return false;
    }
    const XmlElement guidNode = scan.firstChild("guid");
    // A guid that is missing or not a String becomes empty, which makes readE57 skip the images.
    guid = guidNode && typeOf(guidNode) == "String" ? guidNode.text() : std::string();

    E57Records records(file, points);
    std::string error;
    // The prototype first, to choose the fields.
    if (!records.open({}, error))
        throw E57Error(error);
    const std::vector<FieldType> fields = records.fields();
    const char* cartesian[4] = {"cartesianX", "cartesianY", "cartesianZ", "cartesianInvalidState"};
    const char* spherical[4] = {"sphericalRange", "sphericalAzimuth", "sphericalElevation", "sphericalInvalidState"};
    int coordinate[4];
    bool isCartesian = false, isSpherical = false;
    // One axis is enough to select a coordinate system; an axis that is absent reads as 0 later
    // on.
    for (int k = 0; k < 3; ++k) {
        isCartesian = isCartesian || fieldIndex(fields, cartesian[k]) >= 0;
        isSpherical = isSpherical || fieldIndex(fields, spherical[k]) >= 0;
    }
    if (!isCartesian && !isSpherical) {
        logLine("[MeshReaderE57] No readable point in scan '", name, "'!");
        return false;
    }
    // Cartesian fields win when a scan declares both systems. The fourth name, the invalid state,
    // follows the same choice.
    const char** names = isCartesian ? cartesian : spherical;
    for (int k = 0; k < 4; ++k)
        coordinate[k] = fieldIndex(fields, names[k]);
    const int intensity = fieldIndex(fields, "intensity");
    // The validity flag is looked up only when there is an intensity for it to qualify.
    const int intensityInvalid = intensity >= 0 ? fieldIndex(fields, "isIntensityInvalid") : -1;
    const char* colorNames[3] = {"colorRed", "colorGreen", "colorBlue"};
    int color[3];
    bool anyColor = false;
    for (int k = 0; k < 3; ++k) {
        color[k] = fieldIndex(fields, colorNames[k]);
        anyColor = anyColor || color[k] >= 0;
    }

    // Colour limits: the scan's, else the fields' declared ones.
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (const XmlElement limits = scan.firstChild("colorLimits")) {
        const char* mins[3] = {"colorRedMinimum", "colorGreenMinimum", "colorBlueMinimum"};
        const char* maxs[3] = {"colorRedMaximum", "colorGreenMaximum", "colorBlueMaximum"};
        for (int k = 0; k < 3; ++k) {
            if (const XmlElement e = limits.firstChild(mins[k]))
                lo[k] = numberOf(e);
            if (const XmlElement e = limits.firstChild(maxs[k]))
                hi[k] = numberOf(e);
        }
    }
    double range[3];
    for (int k = 0; k < 3; ++k) {
        // A maximum of 0 counts as not given, and then both limits come from the field's
        // declaration, replacing a minimum read above.
        if (hi[k] == 0 && color[k] >= 0)
            declaredLimits(fields[color[k]], lo[k], hi[k]);
        // An empty or reversed range becomes 1, so the scaling below never divides by zero.
        range[k] = hi[k] - lo[k] > 0 ? hi[k] - lo[k] : 1;
    }

    // The pose of this scan, or none (identity): never an earlier scan's.
    Eigen::MatrixXd pose;
    const bool posed = readE57Pose(scan, pose);
    if (posed)
        out.scanPose = pose;
    else
        out.scanPose.resize(0, 0);
    // T is the identity for a scan without a pose, so the point loop needs no separate case.
    const Eigen::Matrix4d T = posed ? Eigen::Matrix4d(pose) : Eigen::Matrix4d::Identity();
    const Eigen::Matrix3d R = T.topLeftCorner<3, 3>();
    const Eigen::Vector3d t = T.topRightCorner<3, 1>();

    // The wanted fields, in this order: coordinates, invalid state,
    // intensity, its flag, colours (absent ones left out).
    std::vector<int> wanted;
    // Holds, for each of the nine roles, the position of its field in the wanted list, or -1. With
    // X, Y, Z, no invalid state and an intensity, slots 0 to 2 are 0, 1, 2, slot 3 is -1 and slot
    // 4 is 3. The same numbers index the columns of each block read below.
    int slot[9];
    auto want = [&](int field) {
        if (field < 0)
            return -1;
        wanted.push_back(field);
        return static_cast<int>(wanted.size()) - 1;
    };
    for (int k = 0; k < 4; ++k)
        slot[k] = want(coordinate[k]);
    slot[4] = want(intensity);
    slot[5] = want(intensityInvalid);
    for (int k = 0; k < 3; ++k)
        slot[6 + k] = want(color[k]);
    // A second set of records, because the first was opened with an empty field list just to learn
    // the prototype.
    E57Records reader(file, points);
    if (!reader.open(wanted, error))
        throw E57Error(error);
    const auto n = static_cast<Eigen::Index>(reader.recordCount());
    // Sized for the full record count; columns are filled from the front and the surplus is cut
    // off after the loop.
    out.vertices.resize(3, n);
    if (anyColor)
        out.colors.setZero(3, n);
    else
        out.colors.resize(0, 0);
    // Zero-filled like the colours, whose absent channels therefore stay 0 when just one or two of
    // the three exist.
    if (intensity >= 0)
        out.intensities.setZero(n);
    else
        out.intensities.resize(0);
    std::vector<std::vector<double>> block;
    Eigen::Index kept = 0;
    for (;;) {
        // Asks for 65536 records at a time. A negative result is an error, 0 is the end, and
        // otherwise it is the number of records in the block.
        const long long got = reader.next(block, std::size_t(1) << 16, error);
        if (got < 0)
            throw E57Error(error);
        if (got == 0)
            break;
        // An absent field reads as 0, which lets the code below use slots without testing each
        // one.
        auto value = [&](int s, long long i) { return s >= 0 ? block[s][static_cast<std::size_t>(i)] : 0.0; };
        for (long long i = 0; i < got; ++i) {
            // A non-zero state drops the whole record. The index kept does not advance, so points,
            // colours and intensities stay aligned.
            if (slot[3] >= 0 && value(slot[3], i) != 0)
                continue;
            Eigen::Vector3d p(value(slot[0], i), value(slot[1], i), value(slot[2], i));
            // Angles are in radians, with elevation measured up from the xy plane. Range 2,
            // azimuth a quarter turn and elevation 0 give (0, 2, 0).
            if (isSpherical && !isCartesian) {
                const double r = p.x(), azimuth = p.y(), elevation = p.z();
                p << r * std::cos(elevation) * std::cos(azimuth), r * std::cos(elevation) * std::sin(azimuth),
                    r * std::sin(elevation);
            }
            // The stored points already have the pose applied; scanPose records it and must not be
            // applied to them again.
            out.vertices.col(kept) = R * p + t;
            if (anyColor)
                for (int k = 0; k < 3; ++k)
                    if (slot[6 + k] >= 0) {
                        // Maps the limits to 0..255, dropping the fraction: with limits 0 and
                        // 65535, a value of 32768 gives 127.5 and is stored as 127. Values outside
                        // the limits are clamped on the next line, before the cast to a byte.
                        const double b = std::trunc((value(slot[6 + k], i) - lo[k]) * 255.0 / range[k]);
                        out.colors(k, kept) = static_cast<std::uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
                    }
            // A flagged intensity is stored as 0 and its point is kept, unlike a flagged
            // coordinate, which drops the record.
            if (intensity >= 0)
                out.intensities[kept] =
                    slot[5] >= 0 && value(slot[5], i) != 0 ? 0.0f : static_cast<float>(value(slot[4], i));
            ++kept;
        }
    }
    // conservativeResize keeps the leading columns, where the kept points are; a plain resize
    // could lose them.
    out.vertices.conservativeResize(3, kept);
    if (anyColor)
        out.colors.conservativeResize(3, kept);
    if (intensity >= 0)
        out.intensities.conservativeResize(kept);
    return true;
}

// Empty for an image without an associated guid or of the wrong type. The caller compares only
// against a non-empty guid, so such an image never matches.
std::string readE57AssociatedGuid(const XmlElement& image)
{
    if (typeOf(image) != "Structure") {
        logLine("[MeshReaderE57] Image nodes should be STRUCTURES!");
        return {};
    }
    const XmlElement guid = image.firstChild("associatedData3DGuid");
    return guid ? guid.text() : std::string();
}

// Loads one image that belongs to the scan: finds its camera representation, checks the numbers
// that kind must have, extracts the embedded JPEG or PNG to a temporary file and decodes that. An
// unusable structure returns false; a missing number or a failed blob read throws.
bool readE57Image(E57Reader& file, const XmlElement& image, const std::string& tempPath,
                  MeshReader::Image& textureImage, Eigen::MatrixXd& scanPose)
{
    if (typeOf(image) != "Structure") {
        logLine("[MeshReaderE57] Image nodes should be STRUCTURES!");
        return false;
    }
    // An image with a pose of its own overwrites the scan's in scanPose; without one the earlier
    // value stays. The vertices were transformed before this and do not change.
    readE57Pose(image, scanPose);
    XmlElement representation;
    // The first kind found in this order is used, and the assignment inside the condition keeps it
    // for the code below.
    for (const char* kind : {"visualReferenceRepresentation", "pinholeRepresentation", "sphericalRepresentation",
                             "cylindricalRepresentation"})
        if ((representation = image.firstChild(kind)))
            break;
    if (!representation) {
        logLine("[MeshReaderE57] Image with no associated camera representation!");
        return false;
    }
    // JPEG is preferred; PNG is looked for only when there is no JPEG. The extension is chosen
    // along with the blob and names the temporary file.
    XmlElement blob = representation.firstChild("jpegImage");
    const char* extension = ".jpg";
    if (!blob) {
        blob = representation.firstChild("pngImage");
        extension = ".png";
    }
    if (!blob) {
        logLine("[MeshReaderE57] Image format not handled!");
        return false;
    }
    const char* length = blob.attribute("length");
    if (!length || std::string(length) == "0") {
        logLine("[MeshReaderE57] Invalid image size!");
        return false;
    }
    const std::string kind = representation.name();
    // The required numbers grow with the kind: two for a visual reference, four for a spherical
    // image, six for a cylindrical one and seven for a pinhole one.
    std::vector<const char*> members = {"imageWidth", "imageHeight"};
    if (kind != "visualReferenceRepresentation") {
        members.push_back("pixelWidth");
        members.push_back("pixelHeight");
    }
    if (kind == "pinholeRepresentation")
        for (const char* m : {"focalLength", "principalPointX", "principalPointY"})
            members.push_back(m);
    if (kind == "cylindricalRepresentation")
        for (const char* m : {"principalPointY", "radius"})
            members.push_back(m);
    // The values are discarded; the call is made for its throw when a member is absent or not a
    // number.
    for (const char* m : members)
        (void)childNumber(representation, m);
    std::string bytes, error;
    if (!file.readBlob(blob, bytes, error))
        throw E57Error(error);
    // tempPath is used as a plain prefix, so it must end in a separator to name a folder. The name
    // is the same for every image of one format, and each write truncates the last.
    const std::string temp = tempPath + "tmp" + extension;
    {
        // The enclosing braces close the stream before the decoder opens the file by name. Testing
        // after flush also catches a failed open or write, since the stream keeps its error state.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            throw E57Error("cannot write the image to " + temp + ".");
    }
    const MobImage<unsigned char> planes = DozuViD::PhotoFile::decodePlanar(temp);
    const unsigned channels = planes.mDepth;
    MeshReader::Image decoded(planes.mWidth, planes.mHeight, 1, channels);
    // One copy is enough because the decoder's output is planar and CImg also stores each channel
    // as a whole plane, one after another.
    std::memcpy(decoded.data(), planes.mData, std::size_t(planes.mWidth) * planes.mHeight * channels);
    // The target changes only once decoding is complete. When several images match the scan, the
    // last one remains.
    textureImage.swap(decoded);
    return true;
}

} // namespace

// Counts without reading points. A file that cannot be opened or has no "data3D" vector counts as
// 1, as does any exception, while an empty vector gives 0.
int MeshReader::scanCountE57(const std::string& path)
{
    try {
        E57Reader file;
        std::string error;
        if (!file.open(path, error))
            return 1;
        const XmlElement data3D = file.root().firstChild("data3D");
        if (!data3D || typeOf(data3D) != "Vector")
            return 1;
        return data3D.childCount();
    } catch (...) {
        return 1;
    }
}

// Reads the scan first, since its guid decides which images are loaded, then walks the images.
// Errors thrown by the helpers end in the handlers below and become a false result.
bool MeshReader::readE57(const std::string& path, int scanIndex)
{
    try {
        E57Reader file;
        std::string error;
        if (!file.open(path, error)) {
            logLine("[MeshReaderE57] ", error);
            return fail(error);
        }
        const XmlElement root = file.root();
        std::string guid;
        if (const XmlElement data3D = root.firstChild("data3D")) {
            if (typeOf(data3D) != "Vector")
                return false;
            // A negative index becomes a null element, so it ends in the same error as an index
            // past the last scan.
            const XmlElement scan = scanIndex >= 0 ? data3D.child(nullptr, scanIndex) : XmlElement();
            if (!scan)
                throw E57Error("scan index " + std::to_string(scanIndex) + " is beyond the file's " +
                               std::to_string(data3D.childCount()) + " scans.");
            if (!readE57Scan(file, scan, scanIndex, E57Scan{vertices, colors, intensities, scanPose}, guid)) {
                logLine("[MeshReaderE57] Unable to read scan #", scanIndex, "!");
                // scanIndex counts from 0 and the message from 1: index 0 is reported as scan 1.
                return fail("scan " + std::to_string(scanIndex + 1) + " holds no readable point");
            }
            if (guid.empty())
                logLine("[MeshReaderE57] Scan guid is missing. Images won't be loaded.");
        }
        const XmlElement images = root.firstChild("images2D");
        if (!guid.empty() && images) {
            if (typeOf(images) != "Vector")
                return false;
            int number = 0;
            // number advances for every image, matching or not, so the logged value is the
            // position within "images2D". Only matching images are decoded, because the guid
            // comparison comes first.
            for (XmlElement image = images.firstChild(); image; image = image.nextSibling(), ++number)
                if (readE57AssociatedGuid(image) == guid &&
                    !readE57Image(file, image, tempPath, *textureImage, scanPose)) {
                    logLine("[MeshReaderE57] Unable to read image #", number);
                    return false;
                }
        }
        // A scan can be read without error and still be empty, when every record was flagged
        // invalid.
        return vertices.cols() > 0 || fail("the file holds no point");
    } catch (const std::exception& error) {
        logLine("[MeshReaderE57] ", error.what());
        return fail(error.what());
    } catch (...) {
        logLine("[MeshReaderE57] Unknown exception");
    }
    return false;
}

} // namespace VeskIO
