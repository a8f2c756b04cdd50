/*
 * Writes and reads a project's root record as one fixed sequence of fields, whose later parts are
 * present only from given stream versions on. save, load and getStreamingSize walk that sequence
 * with the same version tests, so a change to a field has to be made in all three. Lists travel as
 * a count and links: registerObjects passes the stream on to the elements, save writes the links,
 * load reads them and link resolves them. collectOrphanCameras prepares one of these lists from
 * the others before saving.
 */
#include "Workspace/WorkspaceSerializer.h"

#include "VeskCore/Assert.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/StreamChecks.h"

#include <set>

VESK_DEFINE_CLASS_ID(WorkspaceSerializer, ".WorkspaceSerializer");

using WorkspaceStream::since;

namespace {

// Bytes that writeList produces: a four-byte count and four bytes per link, so three entries take
// 4 + 4 * 3 = 16.
template <class T>
std::int64_t listSize(const QVector<VeskCore::Pointer0<T>>& list)
{
    return 4 + 4 * static_cast<std::int64_t>(list.size());
}

template <class T>
void writeList(VeskCore::OutStream& stream, const QVector<VeskCore::Pointer0<T>>& list)
{
    // Null entries are counted and also written as links below, so the count matches what follows
    // it.
    stream.write(static_cast<std::int32_t>(list.size()));
    for (const auto& p : list)
        stream.writeLink(p);
}

// False means that the caller must stop, since the read position no longer fits the field
// sequence. A failure at the count leaves the list empty; one at a link leaves it at length n,
// filled only in part.
template <class T>
bool readList(VeskCore::InStream& stream, QVector<VeskCore::Pointer0<T>>& list)
{
    list.clear();
    std::int32_t n = 0;
    // The count comes from the stream, so it is checked before resize allocates memory for it; 4
    // is the size of one link.
    if (!stream.read(n) || !WorkspaceStream::checkCount(stream, n, 4))
        return false;
    list.resize(n);
    for (auto& p : list)
        if (!stream.readLink(p))
            return false;
    return true;
}

// Second pass over the links that readLink took in. It works in place, so the length and order of
// the list stay as loaded.
template <class T>
void resolveList(VeskCore::InStream& stream, QVector<VeskCore::Pointer0<T>>& list)
{
    for (auto& p : list)
        stream.resolveLink(p);
}

// Null entries have nothing to register and are passed over, although writeList still writes a
// link for them. The call is virtual, so an element's own override runs despite the cast to the
// base class.
template <class T>
void registerList(VeskCore::OutStream& stream, QVector<VeskCore::Pointer0<T>>& list)
{
    for (auto& p : list)
        if (p)
            static_cast<VeskCore::Object*>(p.get())->registerObjects(stream);
}

// Measures the UTF-8 text that save writes, not the QString length: "é" is one QString character
// but two bytes here.
std::int64_t textSize(const QString& text) { return VeskCore::Stream::getStreamingSize(text.toStdString()); }

} // namespace

WorkspaceSerializer::WorkspaceSerializer() = default;

WorkspaceSerializer::~WorkspaceSerializer()
{
    // Clearing by hand fixes the order in which references are dropped, with the orphan cameras
    // after the dense results that use them. Left to the compiler, members go in reverse order of
    // declaration and mOrphanCameras would be released before the other lists.
    mCameras.clear();
    mStereoPointClouds.clear();
    mStereoMeshes.clear();
    mStereoTexturedMeshes.clear();
    mDistances.clear();
    mControlPoints.clear();
    mDrawingElements.clear();
    mPointClouds.clear();
    mKeyPoints.clear();
    mOrphanCameras.clear();
}

void WorkspaceSerializer::setBoundingBox(const WorkspaceBox& box)
{
    const Eigen::Vector3d& s = box.halfExtents;
    const Eigen::Vector3d& p = box.centre;
    const Eigen::Quaterniond& q = box.orientation;
    mBoxSize = {s.x(), s.y(), s.z()};
    mBoxPosition = {p.x(), p.y(), p.z()};
    // w goes first here, whereas save writes the key point orientations with w last.
    mBoxOrientation = {q.w(), q.x(), q.y(), q.z()};
}

WorkspaceBox WorkspaceSerializer::getBoundingBox() const
{
    WorkspaceBox box;
    box.halfExtents = Eigen::Vector3d(mBoxSize[0], mBoxSize[1], mBoxSize[2]);
    box.centre = Eigen::Vector3d(mBoxPosition[0], mBoxPosition[1], mBoxPosition[2]);
    // Eigen's constructor takes w, x, y, z, which is the order setBoundingBox stored.
    box.orientation = Eigen::Quaterniond(mBoxOrientation[0], mBoxOrientation[1], mBoxOrientation[2], mBoxOrientation[3]);
    return box;
}

void WorkspaceSerializer::setRenderingReferenceSystem(const Eigen::Vector3d& translation, double scale,
                                                      const Eigen::Vector4d& rotation)
{
    mTranslation = translation;
    mScale = scale;
    mRotation = rotation;
}

void WorkspaceSerializer::getRenderingReferenceSystem(Eigen::Vector3d& translation, double& scale,
                                                      Eigen::Vector4d& rotation) const
{
    translation = mTranslation;
    scale = mScale;
    rotation = mRotation;
}

// Call it once, after the camera, cloud and mesh lists are filled and before registerObjects and
// save: it reads those lists and appends to mOrphanCameras without clearing it.
void WorkspaceSerializer::collectOrphanCameras()
{
    std::set<const DozuViD::Camera*> held;
    for (const auto& element : mCameras)
        if (element && element->getCamera())
            held.insert(element->getCamera().get());
    for (const auto& element : mStereoPointClouds) {
        if (!element || !element->getStereoPointCloud())
            continue;
        // insert reports true only for a pointer not yet in the set, so one test skips cameras
        // held by an element and also those already added. If the elements hold A and B, a cloud
        // uses B and C, and a mesh uses C and D, the orphans are C and D.
        for (const auto& camera : element->getStereoPointCloud()->cameras())
            if (camera && held.insert(camera.get()).second)
                mOrphanCameras.append(camera);
    }
    for (const auto& element : mStereoMeshes) {
        if (!element || !element->getStereoMesh())
            continue;
        for (const auto& camera : element->getStereoMesh()->cameras())
            if (camera && held.insert(camera.get()).second)
                mOrphanCameras.append(camera);
    }
}

std::int64_t WorkspaceSerializer::getStreamingSize(const std::string& version) const
{
    // With empty lists, Pelvar_0404 gives 16 for these four lists, 40 for the box, 32 for
    // translation and scale, and 32 + 4 + 4 for the rotation and two more lists: 128 on top of the
    // base size.
    std::int64_t size = Object::getStreamingSize(version) + listSize(mCameras) + listSize(mPointClouds) +
                        listSize(mStereoPointClouds) + listSize(mStereoMeshes);
    // The box has 3 + 3 + 4 = 10 values, at eight bytes each as doubles or four as floats.
    if (since(version, "Pelvar_0401"))
        size += since(version, "Pelvar_0407") ? 80 : 40;
    if (since(version, "Pelvar_0403"))
        size += 32;
    if (since(version, "Pelvar_0404"))
        size += 32 + listSize(mControlPoints) + listSize(mDistances);
    if (since(version, "Pelvar_0413"))
        size += listSize(mStereoTexturedMeshes);
    if (since(version, "Pelvar_0416"))
        size += textSize(mUnit) + textSize(mProjection);
    if (since(version, "Pelvar_0419"))
        size += listSize(mDrawingElements);
    // Three position and four orientation doubles make 56 of the 60 bytes; the time takes the
    // other four.
    if (since(version, "Pelvar_0423"))
        size += 4 + 60 * static_cast<std::int64_t>(mKeyPoints.size());
    if (since(version, "Pelvar_0428"))
        size += listSize(mOrphanCameras);
    return size;
}

void WorkspaceSerializer::save(VeskCore::OutStream& stream)
{
    // Taken before the base class writes, because the size compared at the end includes the base
    // part.
    const std::uint64_t start = stream.getBytesWritten();
    const std::string version = stream.getVersion();
    Object::save(stream);
    writeList(stream, mCameras);
    writeList(stream, mPointClouds);
    writeList(stream, mStereoPointClouds);
    writeList(stream, mStereoMeshes);
    if (since(version, "Pelvar_0401")) {
        // Streams before Pelvar_0407 hold the box as floats, so saving to such a version rounds
        // the values.
        const bool wide = since(version, "Pelvar_0407");
        for (const std::vector<double>* v : {&mBoxSize, &mBoxPosition, &mBoxOrientation})
            for (double d : *v)
                wide ? stream.write(d) : stream.write(static_cast<float>(d));
    }
    if (since(version, "Pelvar_0403")) {
        for (int i = 0; i < 3; ++i)
            stream.write(mTranslation(i));
        stream.write(mScale);
    }
    if (since(version, "Pelvar_0404")) {
        for (int i = 0; i < 4; ++i)
            stream.write(mRotation(i));
        writeList(stream, mControlPoints);
        writeList(stream, mDistances);
    }
    if (since(version, "Pelvar_0413"))
        writeList(stream, mStereoTexturedMeshes);
    if (since(version, "Pelvar_0416")) {
        stream.writeString(mUnit.toStdString());
        stream.writeString(mProjection.toStdString());
    }
    if (since(version, "Pelvar_0419"))
        writeList(stream, mDrawingElements);
    if (since(version, "Pelvar_0423")) {
        stream.write(static_cast<std::int32_t>(mKeyPoints.size()));
        for (const CameraKeyPoint& k : mKeyPoints) {
            for (int i = 0; i < 3; ++i)
                stream.write(k.position(i));
            stream.write(k.orientation.x());
            stream.write(k.orientation.y());
            stream.write(k.orientation.z());
            stream.write(k.orientation.w());
            stream.write(k.time);
        }
    }
    if (since(version, "Pelvar_0428"))
        writeList(stream, mOrphanCameras);
    // The qualified call bypasses virtual dispatch, so the expected size covers just what this
    // method wrote, even if a derived class adds fields.
    stream.checkSavedSize(start, WorkspaceSerializer::getStreamingSize(version));
}

// A failed read returns at once, before the size check, and what was read so far stays in the
// members. Fields that the stream's version lacks keep their present values, which in a new object
// are the defaults.
void WorkspaceSerializer::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    if (!readList(stream, mCameras) || !readList(stream, mPointClouds) || !readList(stream, mStereoPointClouds) ||
        !readList(stream, mStereoMeshes))
        return;
    if (since(version, "Pelvar_0401")) {
        const bool wide = since(version, "Pelvar_0407");
        for (std::vector<double>* v : {&mBoxSize, &mBoxPosition, &mBoxOrientation})
            for (double& d : *v) {
                if (wide) {
                    if (!stream.read(d))
                        return;
                } else {
                    float f = 0;
                    if (!stream.read(f))
                        return;
                    d = f;
                }
            }
    }
    if (since(version, "Pelvar_0403")) {
        for (int i = 0; i < 3; ++i)
            if (!stream.read(mTranslation(i)))
                return;
        if (!stream.read(mScale))
            return;
        // A stored scale of zero is replaced by the member's default; other values pass unchanged.
        if (mScale == 0.0)
            mScale = 1.0;
    }
    if (since(version, "Pelvar_0404")) {
        for (int i = 0; i < 4; ++i)
            if (!stream.read(mRotation(i)))
                return;
        if (!readList(stream, mControlPoints) || !readList(stream, mDistances))
            return;
    }
    if (since(version, "Pelvar_0413") && !readList(stream, mStereoTexturedMeshes))
        return;
    if (since(version, "Pelvar_0416")) {
        // Both texts are read before either member is set, so a failure at the second leaves both
        // members as they were.
        std::string unit, projection;
        if (!WorkspaceStream::readText(stream, unit) || !WorkspaceStream::readText(stream, projection))
            return;
        mUnit = QString::fromStdString(unit);
        mProjection = QString::fromStdString(projection);
    }
    if (since(version, "Pelvar_0419") && !readList(stream, mDrawingElements))
        return;
    if (since(version, "Pelvar_0423")) {
        std::int32_t n = 0;
        if (!stream.read(n) || !WorkspaceStream::checkCount(stream, n, 60))
            return;
        mKeyPoints.resize(n);
        for (CameraKeyPoint& k : mKeyPoints) {
            double q[4];
            for (int i = 0; i < 3; ++i)
                if (!stream.read(k.position(i)))
                    return;
            for (double& v : q)
                if (!stream.read(v))
                    return;
            // The stream order is x, y, z, w but the constructor wants w first: a stored 0, 0, 0,
            // 1 becomes Quaterniond(1, 0, 0, 0), the identity.
            k.orientation = Eigen::Quaterniond(q[3], q[0], q[1], q[2]);
            if (!stream.read(k.time))
                return;
        }
    }
    if (since(version, "Pelvar_0428") && !readList(stream, mOrphanCameras))
        return;
    // The expected size depends on the list and text lengths just loaded, so it can be worked out
    // only at this point.
    stream.checkLoadedSize(start, getClassId(), WorkspaceSerializer::getStreamingSize(version));
}

// Runs after load. A list left out here would keep its links unresolved; the key points are plain
// values and need no such step.
void WorkspaceSerializer::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    resolveList(stream, mCameras);
    resolveList(stream, mPointClouds);
    resolveList(stream, mStereoPointClouds);
    resolveList(stream, mStereoMeshes);
    resolveList(stream, mControlPoints);
    resolveList(stream, mDistances);
    resolveList(stream, mStereoTexturedMeshes);
    resolveList(stream, mDrawingElements);
    resolveList(stream, mOrphanCameras);
}

bool WorkspaceSerializer::registerObjects(VeskCore::OutStream& stream)
{
    // A false from the base class ends the walk before any list is visited. The results of the
    // elements' own calls are not looked at.
    if (!Object::registerObjects(stream))
        return false;
    registerList(stream, mCameras);
    registerList(stream, mPointClouds);
    registerList(stream, mStereoPointClouds);
    registerList(stream, mStereoMeshes);
    registerList(stream, mControlPoints);
    registerList(stream, mDistances);
    registerList(stream, mStereoTexturedMeshes);
    registerList(stream, mDrawingElements);
    registerList(stream, mOrphanCameras);
    return true;
}
