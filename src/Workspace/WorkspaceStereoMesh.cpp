/*
 * Keeps a mesh's volume tied to the geometry it was computed for, and streams the element with its
 * two mesh links. setVolume stores a hash of mMesh's vertices beside the volume and isVolumeValid
 * hashes them again later, so a changed mesh makes the record stale without being told. save, load
 * and getStreamingSize follow one field order, so a field added to one belongs in all three. When
 * reading, load comes first and link then resolves both mesh pointers.
 */
#include "Workspace/WorkspaceStereoMesh.h"

#include <climits>
#include <cstdio>

#include <QByteArray>
#include <QCryptographicHash>

#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/StreamChecks.h"

VESK_DEFINE_CLASS_ID(WorkspaceStereoMesh, ".WorkspaceStereoMesh");

std::string WorkspaceStereoMesh::volumeText(double volume)
{
    // "%f" gives six decimals, so 12.5 becomes "12.500000" in the C locale; snprintf cuts the text
    // at 63 characters and ends it with a null.
    char text[64];
    std::snprintf(text, sizeof text, "%f", volume);
    return text;
}

WorkspaceStereoMesh::WorkspaceStereoMesh() = default;

WorkspaceStereoMesh::WorkspaceStereoMesh(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh) : mMesh(mesh)
{
    // A null mesh is accepted and leaves the element's name as the base set it.
    if (mMesh)
        setName(mMesh->getName());
}

WorkspaceStereoMesh::WorkspaceStereoMesh(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh,
                                         const ElementProperties& properties)
    : WorkspaceStereoMesh(mesh)
{
    mProperties = properties;
}

WorkspaceStereoMesh::~WorkspaceStereoMesh() = default;

bool WorkspaceStereoMesh::usedShapeFromSilhouette() const
{
    const std::string value = getProperty("UsedShapeFromSilhouette");
    // An empty value takes the same path as a missing key. Other spellings, such as "True", are
    // not empty and give false.
    if (value.empty()) {
        VeskCore::logLine("Warning: field UsedShapeFromSilhouette not found, defaulting to true");
        return true;
    }
    return value == "true" || value == "1";
}

std::string WorkspaceStereoMesh::computeMeshSha() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // With no mesh or no vertices nothing is added, and the result is the hash of empty input,
    // still 64 hex digits. Faces do not enter the hash, so a change to them alone keeps the volume
    // valid.
    if (mMesh && mMesh->vertices().size() > 0)
        hash.addData(reinterpret_cast<const char*>(mMesh->vertices().data()),
                     static_cast<int>(mMesh->vertices().size() * sizeof(double)));
    return hash.result().toHex().toStdString();
}

bool WorkspaceStereoMesh::isVolumeValid() const
{
    const std::string stored = getProperty("VolumeSha");
    // The test for an empty value makes an element without a volume record invalid. The secondary
    // mesh is not looked at.
    return !stored.empty() && stored == computeMeshSha();
}

void WorkspaceStereoMesh::setVolume(const VeskCore::Pointer0<VeskBramor::StereoMesh>& volumeMesh, double volume,
                                    const std::vector<std::int32_t>& vertexMap)
{
    mSecondaryMesh = volumeMesh;
    mVertexMap = vertexMap;
    // The hash is of mMesh, not of volumeMesh, so the mesh the volume belongs to must be set
    // before this call.
    setProperty("VolumeSha", computeMeshSha());
    setProperty("Volume", volumeText(volume));
}

void WorkspaceStereoMesh::clearVolume()
{
    mSecondaryMesh = nullptr;
    // Swapping with an empty temporary gives the memory back, which clear() need not do.
    std::vector<std::int32_t>().swap(mVertexMap);
    ElementPropertyList::removeAll(mProperties, "Volume");
    ElementPropertyList::removeAll(mProperties, "VolumeSha");
}

std::int64_t WorkspaceStereoMesh::getStreamingSize(const std::string& version) const
{
    // The 4 bytes are the link to mMesh.
    std::int64_t size = Object::getStreamingSize(version) + 4;
    if (WorkspaceStream::since(version, "Pelvar_0410"))
        size += ElementPropertyList::streamingSize(mProperties);
    // 8 is the secondary mesh's link plus the entry count, so a map of 100 entries adds 8 + 400 =
    // 408 bytes.
    if (WorkspaceStream::since(version, "Pelvar_0422"))
        size += 8 + 4 * static_cast<std::int64_t>(mVertexMap.size());
    return size;
}

void WorkspaceStereoMesh::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    stream.writeLink(mMesh);
    ElementPropertyList::write(stream, mProperties);
    stream.writeLink(mSecondaryMesh);
    stream.write(static_cast<std::int32_t>(mVertexMap.size()));
    if (!mVertexMap.empty())
        stream.write(static_cast<std::int32_t>(mVertexMap.size()), mVertexMap.data());
    // The qualified call fixes the size to this class's own fields, even if a derived class
    // overrides getStreamingSize.
    stream.checkSavedSize(start, WorkspaceStereoMesh::getStreamingSize(stream.getVersion()));
}

void WorkspaceStereoMesh::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    // Older versions skip the blocks below, so both members must start empty or values from before
    // would stay and count in the size check.
    mProperties.clear();
    mVertexMap.clear();
    if (!stream.readLink(mMesh))
        return;
    if (WorkspaceStream::since(version, "Pelvar_0410") && !ElementPropertyList::read(stream, mProperties))
        return;
    if (WorkspaceStream::since(version, "Pelvar_0422")) {
        std::int32_t m = 0;
        // The count is checked against 4-byte entries before it is used to size the map.
        if (!stream.readLink(mSecondaryMesh) || !stream.read(m) || !WorkspaceStream::checkCount(stream, m, 4))
            return;
        if (m == 0) {
            std::vector<std::int32_t>().swap(mVertexMap);
        } else {
            mVertexMap.resize(static_cast<std::size_t>(m));
            if (!stream.read(m, mVertexMap.data()))
                return;
        }
    }
    // The expected size is worked out from the members just read, so this must come last; the
    // early returns above skip it.
    stream.checkLoadedSize(start, getClassId(), WorkspaceStereoMesh::getStreamingSize(version));
}

void WorkspaceStereoMesh::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    stream.resolveLink(mMesh);
    stream.resolveLink(mSecondaryMesh);
}

bool WorkspaceStereoMesh::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    if (mMesh)
        static_cast<VeskCore::Object*>(mMesh.get())->registerObjects(stream);
    if (mSecondaryMesh)
        static_cast<VeskCore::Object*>(mSecondaryMesh.get())->registerObjects(stream);
    return true;
}
