/*
 * Imports a photogrammetry project from a folder, optionally unpacked from an archive first, into
 * cameras, a sparse cloud, a dense cloud and a mesh. load drives the steps in a fixed order,
 * because each relies on members filled earlier: the layout flag, then camera ids and cameras,
 * then sparse points. Two text files, the photo list and the visibility list, are intermediate
 * forms that are generated from the project's XML when needed and then read back. Cameras and
 * sparse points are required to load properly where present; the dense cloud and the mesh may fail
 * alone.
 */
#include "VeskIO/PszImporter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

#include <Eigen/Geometry>

#include "DozuViD/Point.h"
#include "Platform/Xml.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/Utils/FilePathHelpers.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "VeskCore/ZipArchive.h"

namespace {

using Platform::XmlElement;

// Compares lengths first, then letters without case. The casts matter because std::tolower is
// undefined for a negative char.
bool sameName(const std::string& a, const char* b)
{
    const std::size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Child elements by name, the case of the names ignored.
std::vector<XmlElement> children(const XmlElement& parent, const char* name)
{
    std::vector<XmlElement> list;
    if (!parent)
        return list;
    for (XmlElement e = parent.firstChild(); e; e = e.nextSibling())
        if (sameName(e.name(), name))
            list.push_back(e);
    return list;
}

// A null parent gives a null child, so lookups can be nested, as in child(child(chunk, "frames"),
// "frame"), and tested once at the end.
XmlElement child(const XmlElement& parent, const char* name)
{
    if (!parent)
        return XmlElement();
    for (XmlElement e = parent.firstChild(); e; e = e.nextSibling())
        if (sameName(e.name(), name))
            return e;
    return XmlElement();
}

// Takes the last match where child takes the first; the sensors' calibrations are picked this way.
XmlElement lastChild(const XmlElement& parent, const char* name)
{
    const std::vector<XmlElement> list = children(parent, name);
    return list.empty() ? XmlElement() : list.back();
}

// The value of the attribute at position index, empty when there is none.
std::string attributeAt(const XmlElement& e, std::size_t index)
{
    const auto list = e.attributes();
    return index < list.size() ? list[index].second : std::string();
}

// An absent attribute and an empty one both give an empty string, which leadingInt then reads as
// 0.
std::string attribute(const XmlElement& e, const char* name)
{
    for (const auto& a : e.attributes())
        if (sameName(a.first, name))
            return a.second;
    return std::string();
}

// Leading decimal integer (white space and a sign allowed first), 0 when
// there is none.
long leadingInteger(const std::string& text, std::size_t* used = nullptr)
{
    // used reports how many characters the number took, white space and sign included, so the
    // caller can go on behind it. "12 a.jpg" gives 12 with used 2; text without a leading number
    // gives 0 with used 0.
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(begin, &end, 10);
    if (end == begin)
        v = 0;
    if (used)
        *used = static_cast<std::size_t>(end - begin);
    return v;
}

// Clamps instead of cutting bits off: where long has 64 bits, "3000000000" becomes 2147483647.
int leadingInt(const std::string& text)
{
    const long v = leadingInteger(text);
    return static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, v)));
}

// Leading decimal number, 0 when there is none or it is not finite.
double leadingReal(const std::string& text)
{
    std::istringstream in(text);
    // The classic locale keeps the decimal point a point, whatever locale the program runs in.
    in.imbue(std::locale::classic());
    double v = 0.0;
    if (!(in >> v) || !std::isfinite(v))
        return 0.0;
    return v;
}

// Stops at the first word that is not a number and returns what it has, so callers check the size
// before they index.
std::vector<double> numbers(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<double> list;
    double v = 0.0;
    while (in >> v)
        list.push_back(v);
    return list;
}

bool exists(const std::string& path)
{
    // The error_code form reports a failed lookup as false instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

std::string folderOf(const std::string& path)
{
    // A bare file name gives ".", so that folderOf(path) + "/" + name is valid in both cases.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The extension of the last path component from its last ".", lower case.
std::string lowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = last.find_last_of('.');
    if (dot == std::string::npos)
        return std::string();
    // The dot stays in the result: "A/B.PLY" gives ".ply". Dots in folder names do not count, as
    // the last component was cut out first.
    std::string ext = last.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// "doc.xml" with its "document" element.
struct DocFile {
    // After a failed load or a wrong root element document stays null, and chunk() then gives null
    // too, so callers need only one test. They keep the DocFile in a local while they use its
    // elements.
    Platform::XmlDocument xml;
    XmlElement document;

    explicit DocFile(const std::string& path)
    {
        Platform::XmlError error;
        if (!xml.loadFile(path, &error)) {
            VeskCore::logLine("XML Parsing error in ", path, ": ", error.description, " (line ", error.line,
                              ", column ", error.column, ")");
            return;
        }
        const XmlElement root = xml.firstChild();
        if (root && sameName(root.name(), "document"))
            document = root;
        else
            VeskCore::logLine("XML Parsing error in ", path, ": the first element is not \"document\".");
    }

    // The first "chunk" of the first "chunks", else the document's own.
    XmlElement chunk() const
    {
        const XmlElement listed = child(child(document, "chunks"), "chunk");
        return listed ? listed : child(document, "chunk");
    }
};

// Every camera of the chunk: those of "cameras", then those of its groups.
std::vector<XmlElement> chunkCameras(const XmlElement& chunk)
{
    // Groups are searched one level deep; cameras outside groups come first.
    const XmlElement cameras = child(chunk, "cameras");
    std::vector<XmlElement> list = children(cameras, "camera");
    for (const XmlElement& group : children(cameras, "group")) {
        const std::vector<XmlElement> grouped = children(group, "camera");
        list.insert(list.end(), grouped.begin(), grouped.end());
    }
    return list;
}

} // namespace

PszImporter::PszImporter() = default;

// The results stay with whoever holds them: the sparse cloud keeps its
// points' cameras.
PszImporter::~PszImporter() = default;

void PszImporter::clear()
{
    mChunkListLayout = false;
    mChunkTransform = Eigen::Matrix4d::Identity();
    mArchivePath.clear();
    mCameraIds.clear();
    VeskCore::logLine("Cleaning cameras...");
    mCameras.clear();
    VeskCore::logLine("Cleaning sparse point cloud...");
    // Points hold plain pointers to cameras (addCamera(camera.get())), and mCameras has just let
    // go of its own. Emptying the lists keeps a cloud that is still held elsewhere from naming
    // them.
    if (mPointCloud)
        for (DozuViD::Point* p : mPointCloud->getPoints())
            if (p)
                p->getCameras().clear();
    mPointCloud = nullptr;
    VeskCore::logLine("Cleaning dense point cloud...");
    mDensePointCloud = nullptr;
    VeskCore::logLine("Cleaning mesh...");
    mMesh = nullptr;
}

// Runs the whole import. False means that the project file is absent or that cameras or sparse
// points failed; true does not promise a dense cloud or a mesh.
bool PszImporter::load(const std::string& folder, const std::string& archivePath, VeskCore::Settings* settings)
{
    mArchivePath = archivePath;
    if (!mArchivePath.empty()) {
        VeskCore::logLine("Extracting archive...");
        extractArchive(folder);
    }
    const std::string doc = folder + "/" + mDocFile;
    if (!exists(doc))
        return false;
    // Must come before the lists are looked up, since the flag decides below whether files already
    // in the folder are used or written anew.
    detectLayout(doc);
    const std::string g = memberPath(folder, mDocFile);
    std::string h = memberPath(folder, mPhotoListFile);
    // In the chunk-list layout the photo list is rebuilt even when one is there; otherwise only
    // when it is missing.
    if (h.empty() || mChunkListLayout) {
        VeskCore::logLine("Building cameras information...");
        writePhotoList(g);
        h = memberPath(folder, mPhotoListFile);
    }
    if (g.empty() || h.empty()) {
        clear();
        return false;
    }
    VeskCore::logLine("Loading cameras and calibrations...");
    // Fills mCameraIds, mChunkTransform and mCameras, which the steps below all draw on.
    if (!loadCamerasAndCalibrations(g, h)) {
        clear();
        return false;
    }
    const std::string m = memberPath(folder, mPointsFile);
    std::string o = memberPath(folder, mVisibilityFile);
    // writeVisibility goes through mCameraIds, so it can run only after the cameras are loaded. If
    // it writes nothing and no file is there, o stays empty and the sparse step projects the
    // points instead.
    if (o.empty() || mChunkListLayout) {
        VeskCore::logLine("Building visibility information...");
        writeVisibility(g);
        o = memberPath(folder, mVisibilityFile);
    }
    VeskCore::logLine("Loading sparse point cloud...");
    // A missing points file is accepted and leaves no sparse cloud; one that is there but fails
    // ends the whole import.
    if (!m.empty() && !loadSparsePointCloud(m, o)) {
        clear();
        return false;
    }
    std::string d = memberPath(folder, mDensePointsFile);
    if (d.empty())
        d = densePointCloudBesideArchive();
    VeskCore::logLine("Loading dense point cloud...");
    // Needs the sparse cloud from the step above, because dense points borrow their cameras from
    // it. A failure here costs only the dense cloud.
    if (d.empty() || !loadDensePointCloud(d, settings))
        mDensePointCloud = nullptr;
    const std::string u = memberPath(folder, mModelFile);
    VeskCore::logLine("Loading mesh...");
    if (u.empty() || !loadMesh(u, settings))
        mMesh = nullptr;
    VeskCore::logLine("All done!");
    return true;
}

// Also serves as the existence test: an empty result means that the folder has no such file.
std::string PszImporter::memberPath(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return exists(path) ? path : std::string();
}

void PszImporter::extractArchive(const std::string& folder)
{
    // The whole archive is read into memory. buffer is declared before archive and so outlives it,
    // which matters because archive is given a pointer into it.
    std::ifstream in(mArchivePath, std::ios::binary);
    std::vector<char> buffer;
    if (in) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size > 0) {
            buffer.resize(static_cast<std::size_t>(size));
            // A short read empties the buffer, so a partly read archive ends in the same branch as
            // an empty one.
            if (!in.read(buffer.data(), size))
                buffer.clear();
        }
    }
    if (buffer.empty()) {
        VeskCore::logLine("Invalid file.");
        return;
    }
    // Files an earlier import left in the folder would be read as this
    // archive's.
    for (const std::string* name : {&mDocFile, &mPhotoListFile, &mPointsFile, &mDensePointsFile, &mModelFile,
                                    &mVisibilityFile, &mTracksFile}) {
        // The error code keeps remove from throwing when a file cannot be deleted. A name that is
        // not there is no error.
        std::error_code ec;
        std::filesystem::remove(folder + "/" + *name, ec);
    }
    VeskCore::ZipArchive archive(buffer.data(), buffer.size());
    for (int i = 0; i < archive.getNumFiles(); ++i) {
        const std::string name = archive.getFileName(i);
        // Only point and XML files are taken out; photos and other members stay in the archive.
        const std::string ext = lowerExtension(name);
        if (ext != ".ply" && ext != ".xml")
            continue;
        const std::string path = VeskCore::ZipArchive::safeMemberPath(folder, name);
        if (path.empty()) {
            VeskCore::logLine("Skipping archive member ", name, ": its path leaves the folder.");
            continue;
        }
        std::string stored;
        // One failed member does not end the loop. load finds out by looking for the files it
        // needs.
        if (!archive.extractToFile(i, path, stored))
            VeskCore::logLine("Cannot extract ", name, " to ", path, ".");
    }
}

void PszImporter::detectLayout(const std::string& docPath)
{
    const DocFile doc(docPath);
    // True when the document has no "chunk" directly below it. A document that could not be read
    // leaves the flag false.
    mChunkListLayout = doc.document && !child(doc.document, "chunk");
}

void PszImporter::writePhotoList(const std::string& docPath)
{
    const DocFile doc(docPath);
    const XmlElement chunk = doc.chunk();
    if (!chunk)
        return;
    std::vector<std::string> ids;
    // Exactly one transform is the condition loadCamera also sets, so cameras without a pose do
    // not enter the list. The id is taken by position, as the first attribute.
    for (const XmlElement& camera : chunkCameras(chunk))
        if (children(camera, "transform").size() == 1)
            ids.push_back(attributeAt(camera, 0));

    // Photo paths by camera id, gathered from two places: the frame's own camera list, then the
    // frames inside each camera. Where both name the same id, the second overwrites the first.
    std::map<std::string, std::string> photos;
    const XmlElement frameCameras = child(child(child(chunk, "frames"), "frame"), "cameras");
    for (const XmlElement& camera : children(frameCameras, "camera")) {
        const XmlElement photo = child(camera, "photo");
        if (photo)
            photos[attributeAt(camera, 0)] = attributeAt(photo, 0);
    }
    for (const XmlElement& camera : children(child(chunk, "cameras"), "camera")) {
        const XmlElement image = child(child(child(camera, "frames"), "frame"), "image");
        if (image)
            photos[attributeAt(camera, 0)] = attributeAt(image, 0);
    }
    // Relative photo paths are relative to the archive's folder.
    const std::string archiveFolder = folderOf(VeskCore::absolutePath(mArchivePath));
    // With the archive at /data/a.psz, "img/1.jpg" becomes "/data/img/1.jpg". Absolute paths are
    // kept.
    for (auto& entry : photos)
        if (!VeskCore::isAbsolutePath(entry.second))
            entry.second = archiveFolder + "/" + entry.second;

    // Leaves before the file is opened, so an existing list is not truncated when there is nothing
    // to put in it.
    if (ids.empty())
        return;
    std::ofstream out(folderOf(docPath) + "/" + mPhotoListFile, std::ios::trunc);
    if (!out) {
        VeskCore::logLine("Invalid file!");
        return;
    }
    // One line per camera, "id path". The reader splits after the number, so a path may contain
    // spaces. Cameras without a photo are left out and thereby out of mCameraIds too.
    for (const std::string& id : ids) {
        const auto found = photos.find(id);
        if (found != photos.end())
            out << id << ' ' << found->second << '\n';
    }
}

// Writes which sparse point each camera sees and where in its image, by joining the cameras'
// projection files with the points file through point ids.
void PszImporter::writeVisibility(const std::string& docPath)
{
    const std::string folder = folderOf(docPath);
    const DocFile doc(folder + "/" + mDocFile);
    const XmlElement chunk = doc.chunk();
    if (!chunk)
        return;
    // The cloud inside the first frame has priority over one directly below the chunk.
    XmlElement cloud = child(child(child(chunk, "frames"), "frame"), "point_cloud");
    if (!cloud)
        cloud = child(chunk, "point_cloud");
    std::map<std::string, std::string> projections;
    // Taken by position: the first attribute is the camera's id, the second the path of its
    // projection file.
    for (const XmlElement& p : children(cloud, "projections"))
        projections[attributeAt(p, 0)] = attributeAt(p, 1);
    std::size_t count = 0;
    // Counted ahead because the number stands in the file's second line, before the cameras' own
    // lines.
    for (const std::string& id : mCameraIds)
        count += projections.count(id);
    if (mCameraIds.empty())
        return;

    std::ofstream out(folder + "/" + mVisibilityFile, std::ios::trunc);
    if (!out) {
        VeskCore::logLine("Invalid file!");
        return;
    }
    // Fixes the number format whatever the global locale: a decimal point and 13 digits behind it.
    out.imbue(std::locale::classic());
    out << std::fixed << std::showpoint << std::setprecision(13);

    PlyFileReader points;
    if (!points.read(folder + "/" + mPointsFile))
        return;
    const Eigen::Index n = points.getVertexCount();
    // Without flags in the file all vertices count as kept.
    std::vector<int> flags(static_cast<std::size_t>(n), 1);
    if (points.hasFlags())
        for (Eigen::Index i = 0; i < n; ++i)
            flags[static_cast<std::size_t>(i)] = points.getFlags()(0, i);
    // The start value n lies just outside the valid ids, so slots that are not filled below are
    // ignored when the table is built.
    std::vector<long long> ids(static_cast<std::size_t>(n), n);
    if (points.hasIds()) {
        for (Eigen::Index i = 0; i < n; ++i)
            ids[static_cast<std::size_t>(i)] = points.getIds()(0, i);
    } else {
        // Packs the numbers of the kept vertices to the front. Flags 1, 0, 1 give ids 0, 2, 3:
        // vertex 2 sits in slot 1, its place once vertex 1 has been dropped, and 3 equals n and is
        // ignored.
        std::size_t k = 0;
        for (Eigen::Index i = 0; i < n; ++i)
            if (flags[static_cast<std::size_t>(i)] != 0)
                ids[k++] = i;
    }
    // Only ids that name a vertex (0 <= id < N) index the point table.
    long long maxId = 0;
    for (long long id : ids)
        if (id >= 0 && id < n)
            maxId = std::max(maxId, id);
    // Maps a point id to its place in the list, with -1 for ids that name no point. For ids 0, 2,
    // 3 of three vertices maxId is 2 and the table reads 0, -1, 1. If an id occurs twice, the
    // later place wins.
    std::vector<long long> index(static_cast<std::size_t>(maxId + 1), -1);
    for (Eigen::Index i = 0; i < n; ++i) {
        const long long id = ids[static_cast<std::size_t>(i)];
        if (id >= 0 && id < n)
            index[static_cast<std::size_t>(id)] = i;
    }

    out << "ZuzVisibility0.1\n" << count << '\n';
    for (const std::string& id : mCameraIds) {
        const auto found = projections.find(id);
        if (found == projections.end())
            continue;
        // Projection files are members of the archive: nothing outside the
        // folder is read.
        const std::string path = VeskCore::ZipArchive::safeMemberPath(folder, found->second);
        PlyFileReader projection;
        if (path.empty() || !projection.read(path) || !projection.hasIds())
            continue;
        // A camera's points are collected in a string first, because their number has to precede
        // them and is known only after filtering.
        std::ostringstream line;
        line.imbue(std::locale::classic());
        line << std::fixed << std::showpoint << std::setprecision(13);
        std::size_t accepted = 0;
        const Eigen::MatrixXd& xy = projection.getVertices();
        for (Eigen::Index j = 0; j < projection.getVertexCount(); ++j) {
            const long long t = projection.getIds()(0, j);
            // The range tests on t come before the table is read, and the short circuit keeps a
            // bad id from being used as an index. Observations of dropped points are left out as
            // well.
            if (t < 0 || t > maxId || index[static_cast<std::size_t>(t)] < 0 || t >= n ||
                flags[static_cast<std::size_t>(t)] == 0)
                continue;
            // Each observation is a triple: the point's place, then x and y in the image.
            line << index[static_cast<std::size_t>(t)] << ' ' << xy(0, j) << ' ' << xy(1, j) << ' ';
            ++accepted;
        }
        out << accepted << ' ' << line.str() << '\n';
    }
}

// Reads the photo list, then the chunk's transform, the sensors and finally the cameras. Single
// cameras may be skipped; false comes only from a missing chunk or an unreadable list.
bool PszImporter::loadCamerasAndCalibrations(const std::string& docPath, const std::string& photoListPath)
{
    const DocFile doc(docPath);
    const XmlElement chunk = doc.chunk();
    if (!chunk)
        return false;
    std::ifstream list(photoListPath);
    if (!list)
        return false;
    std::map<int, std::string> photos;
    std::string line;
    while (std::getline(list, line)) {
        // Removes the carriage return that a list with Windows line ends leaves before the line
        // feed.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::size_t used = 0;
        const int id = static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, leadingInteger(line, &used))));
        // For "12 /data/a b.jpg" the number takes two characters, and exactly one space is removed
        // from the rest. Further spaces belong to the path.
        std::string path = line.substr(used);
        if (!path.empty() && path[0] == ' ')
            path.erase(0, 1);
        photos[id] = path;
        // Keeps the order of the list, which becomes the order of mCameras and of the lines in the
        // visibility file.
        mCameraIds.push_back(std::to_string(id));
    }

    const XmlElement transform = child(chunk, "transform");
    // These defaults hold for parts the chunk does not give or gives with too few numbers, so a
    // chunk without a transform is left where it is.
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    double s = 1.0;
    if (const XmlElement rotation = child(transform, "rotation")) {
        const std::vector<double> v = numbers(rotation.text());
        if (v.size() >= 9)
            R << v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8];
    }
    if (const XmlElement translation = child(transform, "translation")) {
        const std::vector<double> v = numbers(translation.text());
        if (v.size() >= 3)
            t << v[0], v[1], v[2];
    }
    if (const XmlElement scale = child(transform, "scale"))
        s = leadingReal(scale.text());
    // Maps a chunk point X to s * R * X + t. With s = 2, no rotation and t = (1, 0, 0), the point
    // (1, 1, 1) goes to (3, 2, 2).
    mChunkTransform = Eigen::Matrix4d::Identity();
    mChunkTransform.topLeftCorner<3, 3>() = s * R;
    mChunkTransform.block<3, 1>(0, 3) = t;

    // Both maps go by sensor id. A sensor without calibration or resolution gets no entry in
    // either, and loadCamera then drops its cameras.
    std::map<int, VeskCore::Pointer0<DozuViD::CameraCalibration>> calibrations;
    std::map<int, Size> sizes;
    for (const XmlElement& sensor : children(child(chunk, "sensors"), "sensor")) {
        const int id = leadingInt(attribute(sensor, "id"));
        const XmlElement calibration = lastChild(sensor, "calibration");
        const XmlElement resolution = child(sensor, "resolution");
        if (!calibration || !resolution)
            continue;
        auto value = [&calibration](const char* name) { return leadingReal(child(calibration, name).text()); };
        VeskCore::Pointer0<DozuViD::CameraCalibration> c(new DozuViD::CameraCalibration);
        // k3 goes last, behind the two tangential terms.
        c->setDistortion(value("k1"), value("k2"), value("p1"), value("p2"), value("k3"));
        c->setFocals(value("fx"), value("fy"));
        c->setPrincipalPoint(value("cx"), value("cy"));
        c->setSkew(value("skew"));
        // Cameras of one sensor share this calibration object; it is not copied per camera.
        calibrations[id] = c;
        sizes[id] = Size(leadingInt(attribute(resolution, "width")), leadingInt(attribute(resolution, "height")));
    }

    const std::vector<XmlElement> cameras = chunkCameras(chunk);
    // The outer loop runs over the ids so that mCameras follows the photo list and not the XML's
    // order.
    for (const std::string& id : mCameraIds)
        for (const XmlElement& camera : cameras)
            if (attribute(camera, "id") == id)
                loadCamera(camera, photos, sizes, calibrations);
    return true;
}

// Adds one camera to mCameras, or returns false and adds nothing when its pose, calibration, size
// or photo is missing.
bool PszImporter::loadCamera(const XmlElement& element, const std::map<int, std::string>& photos,
                             const std::map<int, Size>& sizes,
                             const std::map<int, VeskCore::Pointer0<DozuViD::CameraCalibration>>& calibrations)
{
    const int id = leadingInt(attribute(element, "id"));
    const std::string name = attribute(element, "label");
    const int sensor = leadingInt(attribute(element, "sensor_id"));
    const std::vector<XmlElement> transforms = children(element, "transform");
    if (transforms.size() != 1)
        return false;
    // The pose is a 4 x 4 matrix written row by row; numbers beyond the sixteenth are ignored.
    const std::vector<double> q = numbers(transforms[0].text());
    if (q.size() < 16)
        return false;
    Eigen::Matrix4d Q;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            Q(r, c) = q[static_cast<std::size_t>(4 * r + c)];
    // Q takes camera coordinates to the chunk and mChunkTransform takes those to the scene. The
    // columns of M are therefore the camera's axes in the scene, the last one its centre.
    const Eigen::Matrix4d M = mChunkTransform * Q;
    const Eigen::Vector3d m1 = M.block<3, 1>(0, 1), m2 = M.block<3, 1>(0, 2);
    const Eigen::Vector3d centre = M.block<3, 1>(0, 3);
    // This is m2 as far as it survives next to the centre's size. With a coordinate of 1e17 an
    // axis of length 1 is lost in rounding, becomes zero and is rejected below.
    const Eigen::Vector3d zRaw = (centre + m2) - centre;
    const Eigen::Vector3d xRaw = m1.cross(zRaw.normalized());
    // A degenerate pose has no orientation.
    if (!(zRaw.norm() > 0.0) || !(xRaw.norm() > 0.0) || !centre.allFinite())
        return false;
    // Normalizing removes the chunk's scale. y is computed again from z and x instead of taken
    // from M, so the three rows are perpendicular unit vectors even when M is not quite a
    // rotation.
    const Eigen::Vector3d z = zRaw.normalized();
    const Eigen::Vector3d x = xRaw.normalized();
    const Eigen::Vector3d y = z.cross(x);
    Eigen::Matrix3d R;
    R.row(0) = x.transpose();
    R.row(1) = y.transpose();
    R.row(2) = z.transpose();
    // R has the camera's axes as rows, so it turns scene directions into the camera. This t sends
    // the centre to the origin.
    const Eigen::Vector3d t = -R * centre;

    const auto calibration = calibrations.find(sensor);
    const auto photo = photos.find(id);
    const auto size = sizes.find(sensor);
    // A camera must have all three, as it could not be projected through or traced to its photo
    // otherwise.
    if (calibration == calibrations.end() || photo == photos.end() || size == sizes.end())
        return false;
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setCalibration(calibration->second);
    // Negative sizes become 0 before the cast; -1 would turn into 4294967295.
    camera->setImagePath(photo->second, static_cast<std::uint32_t>(std::max(0, size->second.first)),
                         static_cast<std::uint32_t>(std::max(0, size->second.second)));
    camera->setName(name);
    camera->setTranslation(Eigen::VectorXd(t));
    camera->setRotation(Eigen::MatrixXd(R));
    mCameras.push_back(camera);
    return true;
}

// Loads the points, drops the flagged ones, moves the rest into the scene and links them with the
// cameras. The order matters, because visibility places count the points that remain and the
// cameras are already in scene coordinates.
bool PszImporter::loadSparsePointCloud(const std::string& pointsPath, const std::string& visibilityPath)
{
    mPointCloud = DozuViD::PointCloud::readPly(pointsPath);
    bool dropped = false;
    // The same file is read a second time, since the flags are taken from this reader and not from
    // the cloud.
    PlyFileReader file;
    if (mPointCloud && file.read(pointsPath) && file.hasFlags()) {
        // One entry per vertex, 1 for those to be removed. This relies on the cloud holding its
        // points in the file's order.
        std::vector<char> mask(static_cast<std::size_t>(file.getVertexCount()), 0);
        for (Eigen::Index i = 0; i < file.getVertexCount(); ++i)
            if (file.getFlags()(0, i) == 0) {
                mask[static_cast<std::size_t>(i)] = 1;
                dropped = true;
            }
        if (dropped) {
            // The flagged points leave the cloud, which no longer owns them.
            std::vector<DozuViD::Point*> flagged;
            // The pointers are collected before the removal, as the places in the cloud change
            // with it.
            for (std::size_t i = 0; i < mask.size() && i < mPointCloud->size(); ++i)
                if (mask[i])
                    flagged.push_back(mPointCloud->getPoints()[i]);
            // Deleted only after the cloud has given them up; if the removal fails they still
            // belong to it.
            if (mPointCloud->removePoints(mask))
                for (DozuViD::Point* p : flagged)
                    delete p;
        }
    }
    if (!mPointCloud)
        return false;
    mPointCloud->transform(Eigen::MatrixXd(mChunkTransform), true);

    if (!visibilityPath.empty()) {
        if (!DozuViD::PointCloud::loadVisibility(visibilityPath, *mPointCloud, mCameras))
            return false;
    } else {
        // Without a visibility file each camera is taken to see each point that projectPoint
        // accepts, hidden or not. The link is entered on both sides. The work grows with cameras
        // times points.
        for (const auto& camera : mCameras) {
            for (DozuViD::Point* point : mPointCloud->getPoints()) {
                Eigen::Vector2d image;
                const Eigen::Vector3d X = point->getPosition().col(0).head<3>();
                if (camera->projectPoint(X, image, false)) {
                    point->addCamera(camera.get());
                    camera->addPoint(point);
                }
            }
        }
    }
    mPointCloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 0, 0.05f);

    // Colours are matched by place between file and cloud, which holds only while no point was
    // removed.
    if (mChunkListLayout && !dropped) {
        PlyFileReader tracks;
        if (file.read(pointsPath) && tracks.read(folderOf(pointsPath) + "/" + mTracksFile) && file.hasIds() &&
            tracks.hasColors()) {
            const Eigen::Index count = tracks.getVertexCount();
            const auto& points = mPointCloud->getPoints();
            for (Eigen::Index i = 0; i < file.getVertexCount() && i < static_cast<Eigen::Index>(points.size());
                 ++i) {
                // The id names a column of the tracks file: vertex 5 with id 9 takes the colour in
                // column 9. An id outside the tracks leaves the colour as it was.
                const int g = file.getIds()(0, i);
                if (g >= 0 && g < count)
                    points[static_cast<std::size_t>(i)]->setColor(tracks.getColors()(0, g), tracks.getColors()(1, g),
                                                                  tracks.getColors()(2, g));
            }
        }
    }
    // A cloud without points counts as a failure, and load then clears the whole import.
    return !mPointCloud->getPoints().empty();
}

// Builds the dense cloud in the file's own coordinates and leaves moving it to
// loadDensePointCloud, so that the transform is applied once. Null when the file or the sparse
// points are missing.
VeskCore::Pointer0<VeskBramor::StereoPointCloud> PszImporter::readDensePointCloud(const std::string& path,
                                                                                  VeskCore::Settings* settings) const
{
    PlyFileReader file;
    if (!file.read(path) || file.getVertices().rows() != 3)
        return nullptr;
    // The dense points take the cameras of their nearest sparse point; with
    // no sparse point there is nothing to see them by.
    if (!mPointCloud || mPointCloud->getPoints().empty()) {
        VeskCore::logLine("No sparse point cloud: the dense point cloud is not imported.");
        return nullptr;
    }
    const auto& sparse = mPointCloud->getPoints();
    // Columns keep the order of sparse, so a place found by the tree can be used on sparse
    // directly.
    Eigen::MatrixXd S(3, static_cast<Eigen::Index>(sparse.size()));
    for (std::size_t i = 0; i < sparse.size(); ++i)
        S.col(static_cast<Eigen::Index>(i)) = sparse[i]->getPosition().col(0).head<3>();
    const VeskCore::NFKdTree<double, 3> tree(S, 10);

    // The cameras that see any sparse point, in the importer's order.
    std::map<const DozuViD::Camera*, std::uint16_t> cameraIndex;
    VeskBramor::StereoPointCloud::CameraList cams;
    for (const auto& camera : mCameras) {
        // The search ends at the first point that the camera sees; one is enough to list it.
        bool seen = false;
        for (const DozuViD::Point* p : sparse)
            if (p->getCameras().count(camera.get())) {
                seen = true;
                break;
            }
        // Indices are stored in 16 bits, so at most 65536 cameras fit, numbered 0 to 65535. Those
        // beyond have no entry in cameraIndex and are passed over below.
        if (seen && cams.size() < 65536) {
            cameraIndex[camera.get()] = static_cast<std::uint16_t>(cams.size());
            cams.push_back(camera);
        }
    }

    const Eigen::MatrixXd& positions = file.getVertices();
    // The sparse points are in scene coordinates by now; in the chunk-list
    // layout the dense file is not yet, so it is searched as moved.
    const Eigen::Matrix3d A = mChunkListLayout ? Eigen::Matrix3d(mChunkTransform.topLeftCorner<3, 3>())
                                               : Eigen::Matrix3d::Identity();
    const Eigen::Vector3d b = mChunkListLayout ? Eigen::Vector3d(mChunkTransform.block<3, 1>(0, 3))
                                               : Eigen::Vector3d::Zero();
    // One list per dense point. It stays empty when the search finds no neighbour, so the lists
    // keep matching the positions.
    std::vector<VeskBramor::StereoPointCloud::VisibilityList> visibility(static_cast<std::size_t>(positions.cols()));
    std::vector<double> distance(1);
    std::vector<std::size_t> nearest(1);
    for (Eigen::Index i = 0; i < positions.cols(); ++i) {
        const Eigen::Vector3d p = A * Eigen::Vector3d(positions.col(i)) + b;
        const double q[3] = {p(0), p(1), p(2)};
        if (VeskCore::computeKNN(tree, q, distance, nearest, 1, 0.0f, true) == 0)
            continue;
        auto& list = visibility[static_cast<std::size_t>(i)];
        for (const DozuViD::Camera* camera : sparse[nearest[0]]->getCameras()) {
            const auto found = cameraIndex.find(camera);
            if (found == cameraIndex.end())
                continue;
            VeskBramor::StereoPointCloud::VisibilityEntry entry;
            entry.camera = found->second;
            // All entries carry the same weight, as a borrowed camera says nothing about how well
            // it sees the point.
            entry.weight = 255;
            list.push_back(entry);
        }
        // Makes a list's order depend on the camera numbers and not on how the sparse point stores
        // its cameras.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.camera < b.camera; });
    }
    // Missing colours or normals are passed on as empty matrices.
    const VeskBramor::StereoPointCloud::ByteMatrix colors =
        file.hasColors() ? VeskBramor::StereoPointCloud::ByteMatrix(file.getColors())
                         : VeskBramor::StereoPointCloud::ByteMatrix();
    const Eigen::MatrixXf normals = file.hasNormals() ? file.getNormals() : Eigen::MatrixXf();
    return VeskCore::Pointer0<VeskBramor::StereoPointCloud>(
        new VeskBramor::StereoPointCloud(positions, std::move(visibility), cams, settings, colors, normals));
}

bool PszImporter::loadDensePointCloud(const std::string& path, VeskCore::Settings* settings)
{
    mDensePointCloud = readDensePointCloud(path, settings);
    if (!mDensePointCloud)
        return false;
    const bool regular = mDensePointCloud->getNumPoints() > 0;
    // Only the copy used for the search was moved in readDensePointCloud, so the stored points are
    // brought into the scene here.
    if (mChunkListLayout && regular)
        mDensePointCloud->transform(mChunkTransform);
    // An empty cloud gives false, on which load sets the member back to null.
    return regular;
}

// Builds a mesh with the imported cameras, so those must be loaded first. Null when the file is
// unreadable, is not made of triangles or names a vertex it does not have.
VeskCore::Pointer0<VeskBramor::StereoMesh> PszImporter::readMesh(const std::string& path,
                                                                 VeskCore::Settings* settings) const
{
    PlyFileReader file;
    if (!file.read(path) || file.getFaces().rows() != 3 || file.getVertices().rows() != 3)
        return nullptr;
    const Eigen::MatrixXi& faces = file.getFaces();
    const Eigen::Index vertices = file.getVertexCount();
    // Faces are laid out flat: corner c of face f goes to 3 * f + c, so corner 1 of face 2 is
    // entry 7.
    VeskBramor::StereoMesh::IndexVector triangles(3 * faces.cols());
    for (Eigen::Index f = 0; f < faces.cols(); ++f)
        for (int c = 0; c < 3; ++c) {
            const int v = faces(c, f);
            // One bad index rejects the whole mesh. The test precedes the cast, which would turn
            // -1 into 4294967295.
            if (v < 0 || v >= vertices)
                return nullptr;
            triangles(3 * f + c) = static_cast<std::uint32_t>(v);
        }
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
        new VeskBramor::StereoMesh(file.getVertices(), triangles, mCameras, settings, true, false, false, false));
    // Colours and normals stored in the file are used as they are; only what is missing is
    // computed.
    if (file.hasColors()) {
        mesh->setColors(VeskBramor::StereoMesh::ByteMatrix(file.getColors()));
    } else {
        VeskCore::logLine("Updating colors...");
        mesh->computeColors();
    }
    if (file.hasNormals()) {
        mesh->setNormals(file.getNormals());
    } else {
        VeskCore::logLine("Updating normals...");
        mesh->computeNormals();
    }
    return mesh;
}

bool PszImporter::loadMesh(const std::string& path, VeskCore::Settings* settings)
{
    mMesh = readMesh(path, settings);
    if (!mMesh)
        return false;
    const bool any = mMesh->getNumVertices() > 0;
    // Moves the mesh after its colours and normals are set. In the other layout the file's
    // coordinates are used unchanged.
    if (mChunkListLayout && any)
        mMesh->transform(mChunkTransform);
    return any;
}

std::string PszImporter::densePointCloudBesideArchive() const
{
    if (mArchivePath.empty())
        return std::string();
    const std::filesystem::path archive(VeskCore::absolutePath(mArchivePath));
    std::filesystem::path beside = archive;
    beside.replace_extension(".ply");
    const std::string path = beside.string();
    return exists(path) ? path : std::string();
}
