/*
 * Manages a cloud point's identity, its ties to cameras and the keypoints it owns. Ids come from
 * one process-wide counter; loading bypasses it, and postLink draws an id for a record that had
 * none. The camera set, the observations and the keypoint list are separate stores, though
 * addFeaturePoint also records an observation and pruneFeaturePoints reads the camera set to
 * choose what to delete. A saved record holds position, colour, scalar and id, so cameras have to
 * be tied to their points again after loading.
 */
#include "DozuViD/Point.h"

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/internal/StreamHelpers.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Threads/Mutex.h"

#include <algorithm>
#include <vector>

namespace VeskCore {
// Goes through the tagged constructor, so reading a point takes no id from the counter.
template <>
Object* makeAndLoad<DozuViD::Point>(InStream& stream)
{
    return DozuViD::Point::createFromStream(stream);
}
} // namespace VeskCore

namespace DozuViD {

using namespace StreamHelpers;

VESK_DEFINE_CLASS_ID(Point, "DozuViD.Point");

namespace {
VeskCore::Mutex& pointIdMutex()
{
    static VeskCore::Mutex mutex;
    return mutex;
}
std::int32_t gNextPointId = 0;
} // namespace

// Null sorts before any camera and equals itself, which keeps this a strict weak ordering for
// std::map and std::stable_sort. Ids are read through the pointers at each comparison, so a camera
// used as a key must stay alive and keep its id.
bool CameraIdLess::operator()(const Camera* a, const Camera* b) const
{
    if (!a || !b)
        return !a && b;
    return a->getId() < b->getId();
}

Point::Point() : mPosition(3, 1), mColor{0, 0, 0}, mScalar(0), mId(-1)
{
    mPosition.setZero();
    assignNewId();
}

Point::Point(LoadingTag) : mColor{0, 0, 0}, mScalar(0), mId(-1) {}

// The copy carries the same id, so call assignNewId where ids must differ. The cameras are not
// told of the copy.
Point::Point(const Point& other)
    : VeskCore::Object(other), mPosition(other.mPosition), mColor{other.mColor[0], other.mColor[1], other.mColor[2]},
      mScalar(other.mScalar), mCameras(other.mCameras), mClusterPositions(other.mClusterPositions),
      mObservations(other.mObservations), mId(other.mId)
{
}

Point::~Point()
{
    deleteFeaturePoints();
    for (Camera* camera : mCameras)
        if (camera)
            camera->removePoint(this);
    mCameras.clear();
    mObservations.clear();
    mClusterPositions.clear();
}

VeskCore::Object* Point::createFromStream(VeskCore::InStream& stream)
{
    Point* point = new Point(LoadingTag{});
    static_cast<Object*>(point)->load(stream);
    return point;
}

void Point::assignNewId()
{
    VeskCore::MutexLocker lock(pointIdMutex());
    mId = gNextPointId++;
}

void Point::setPosition(double x, double y, double z)
{
    if (mPosition.size() < 3)
        mPosition.resize(3, 1);
    mPosition(0) = x;
    mPosition(1) = y;
    mPosition(2) = z;
}

// Keeps the low 8 bits rather than clamping: 300 becomes 44 and -1 becomes 255.
void Point::setColor(int r, int g, int b)
{
    mColor[0] = static_cast<unsigned char>(r & 0xFF);
    mColor[1] = static_cast<unsigned char>(g & 0xFF);
    mColor[2] = static_cast<unsigned char>(b & 0xFF);
}

// Compares addresses, unlike the observation lookups, where another camera object with the same id
// matches.
bool Point::hasCamera(const Camera* camera) const
{
    for (const Camera* c : mCameras)
        if (c == camera)
            return true;
    return false;
}

bool Point::getObservation(const Camera* camera, Eigen::MatrixXd& out) const
{
    auto it = mObservations.find(const_cast<Camera*>(camera));
    if (it == mObservations.end())
        return false;
    out = it->second;
    return true;
}

bool Point::getObservation(const Camera* camera, Eigen::Vector2d& out) const
{
    auto it = mObservations.find(const_cast<Camera*>(camera));
    if (it == mObservations.end() || it->second.size() < 2)
        return false;
    out << it->second(0), it->second(1);
    return true;
}

bool Point::hasObservation(const Camera* camera) const
{
    return mObservations.count(const_cast<Camera*>(camera)) != 0;
}

void Point::addObservation(Camera* camera, const Eigen::MatrixXd& position)
{
    // emplace does not replace an existing entry, and assigning through the old one would keep the
    // old key pointer. Erasing first brings in both the new camera address and the new position.
    mObservations.erase(camera);
    mObservations.emplace(camera, position);
}

void Point::removeObservation(const Camera* camera) { mObservations.erase(const_cast<Camera*>(camera)); }

bool Point::getClusterPosition(ViewCluster* cluster, Eigen::MatrixXd& out) const
{
    auto it = mClusterPositions.find(cluster);
    if (it == mClusterPositions.end())
        return false;
    out = it->second;
    return true;
}

void Point::setClusterPosition(ViewCluster* cluster, const Eigen::MatrixXd& position)
{
    mClusterPositions[cluster] = position;
}

void Point::resetClusterData()
{
    mClusterPositions.clear();
    pruneFeaturePoints();
}

void Point::detachFeaturePoint(FeaturePointFrame* featurePoint) { mFeaturePoints.remove(featurePoint); }

void Point::addFeaturePoint(FeaturePointFrame* featurePoint)
{
    if (!featurePoint)
        return;
    Point* owner = featurePoint->getPoint();
    // The former owner lets go first: with the keypoint in two lists, both points would delete it.
    if (owner && owner != this)
        owner->detachFeaturePoint(featurePoint);
    if (std::find(mFeaturePoints.begin(), mFeaturePoints.end(), featurePoint) == mFeaturePoints.end())
        mFeaturePoints.push_back(featurePoint);
    featurePoint->setPoint(this);
    Eigen::MatrixXd position(2, 1);
    position << featurePoint->getX(), featurePoint->getY();
    // The camera is not added to mCameras here, so unless the set already holds it, the next
    // pruneFeaturePoints deletes this keypoint.
    addObservation(featurePoint->getCamera(), position);
}

void Point::takeFeaturePoints(Point& other)
{
    // With one list on both sides the loop would append to what it walks and never end.
    if (&other == this)
        return;
    for (FeaturePointFrame* f : other.mFeaturePoints) {
        f->setPoint(this);
        mFeaturePoints.push_back(f);
    }
    other.mFeaturePoints.clear();
}

void Point::pruneFeaturePoints()
{
    for (auto it = mFeaturePoints.begin(); it != mFeaturePoints.end();) {
        FeaturePointFrame* f = *it;
        if (!f || !mCameras.count(f->getCamera())) {
            if (f)
                f->setPoint(nullptr);
            delete f;
            it = mFeaturePoints.erase(it);
        } else {
            ++it;
        }
    }
}

void Point::deleteFeaturePoints()
{
    FeaturePointList list;
    // The member is empty before the first delete, so code reached from a keypoint's destructor
    // cannot find a half-deleted list here.
    list.swap(mFeaturePoints);
    for (FeaturePointFrame* f : list) {
        if (f)
            f->setPoint(nullptr);
        delete f;
    }
}

std::int64_t Point::getStreamingSize(const std::string& version) const
{
    // 24 is three 4-byte colours, the 4-byte scalar and the 8 bytes the matrix takes besides its
    // coefficients. A 3 x 1 position gives 24 + 24 = 48 on top of the base, plus 4 for the id from
    // Pelvar_0427 on.
    std::int64_t size = Object::getStreamingSize(version) + 24 + 8 * static_cast<std::int64_t>(mPosition.size());
    if (!since(version, "Pelvar_0424"))
        size += 4 + 4 * static_cast<std::int64_t>(mCameras.size());
    if (since(version, "Pelvar_0427"))
        size += 4;
    return size;
}

// Writes the id and no camera list whatever the version, so the size check agrees for stream
// versions from Pelvar_0427 on.
void Point::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    writeMatrix(stream, mPosition);
    for (int i = 0; i < 3; ++i)
        stream.write(static_cast<std::int32_t>(mColor[i]));
    stream.write(mScalar);
    stream.write(mId);
    stream.checkSavedSize(start, Point::getStreamingSize(stream.getVersion()));
}

void Point::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    readMatrix(stream, mPosition, 3, 1);
    for (int i = 0; i < 3; ++i) {
        std::int32_t c = 0;
        stream.read(c);
        mColor[i] = static_cast<unsigned char>(c & 0xFF);
    }
    stream.read(mScalar);
    std::int64_t oldCameraIds = 0;
    if (!since(version, "Pelvar_0424")) {
        // Older records list the ids of the observing cameras; the cameras
        // relink their points after loading, so the ids are only skipped.
        std::int32_t n = 0;
        if (stream.read(n) && checkCount(stream, n, 4)) {
            std::uint32_t id = 0;
            for (std::int32_t i = 0; i < n && stream.read(id); ++i)
                ;
            oldCameraIds = n;
        }
    }
    if (since(version, "Pelvar_0427"))
        stream.read(mId);
    // A newly created point has no cameras yet, so getStreamingSize counts an old camera list as
    // its 4-byte count alone and the ids are added here. Five ids make 4 + 20 bytes.
    if (!stream.hasError())
        stream.checkLoadedSize(start, getClassId(), Point::getStreamingSize(version) + 4 * oldCameraIds);
}

void Point::link(VeskCore::InStream& stream) { Object::link(stream); }

void Point::postLink()
{
    Object::postLink();
    // Records older than Pelvar_0427 leave the tagged constructor's -1 in place.
    if (mId == -1)
        assignNewId();
}

bool Point::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    // By camera id, never by address: the order of registration is the
    // order of the records, and a loaded project's cameras sit at other
    // addresses, so that the same project would save other bytes.
    std::vector<Camera*> cameras(mCameras.begin(), mCameras.end());
    std::stable_sort(cameras.begin(), cameras.end(), CameraIdLess());
    for (Camera* camera : cameras)
        if (camera)
            static_cast<VeskCore::Object*>(camera)->registerObjects(stream);
    return true;
}

} // namespace DozuViD
