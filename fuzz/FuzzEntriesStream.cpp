// Object streams with every persistent class of the libraries.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/ConstrainedBa.h"
#include "DozuViD/MirvoContainer.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ViewMatch.h"
#include "VeskBramor/BramorContainer.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/Polyline.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceSerializer.h"

#include <sstream>

namespace VeskFuzz {

// The static lambda runs on the first call and later calls find it done, so each entry or seed
// builder that handles persistent objects can call this freely. The factories are registered first
// and the initializers run last. A new persistent class therefore needs its line above
// executeInitializers, because the lambda gets no second run in the process.
void registerAllClasses()
{
    static const bool done = [] {
        DozuViD::Camera::registerFactory();
        DozuViD::CameraCalibration::registerFactory();
        DozuViD::ConstrainedBa::registerFactory();
        DozuViD::MirvoContainer::registerFactory();
        DozuViD::Point::registerFactory();
        DozuViD::PointCloud::registerFactory();
        DozuViD::ViewMatch::registerFactory();
        VeskBramor::BramorContainer::registerFactory();
        VeskBramor::StereoMesh::registerFactory();
        VeskBramor::StereoPointCloud::registerFactory();
        VeskBramor::StereoTexturedMesh::registerFactory();
        Drawing::Polyline::registerFactory();
        WorkspaceCamera::registerFactory();
        WorkspaceControlPoint::registerFactory();
        WorkspaceDistance::registerFactory();
        WorkspaceDrawingElement::registerFactory();
        WorkspacePointCloud::registerFactory();
        WorkspaceStereoMesh::registerFactory();
        WorkspaceStereoPointCloud::registerFactory();
        WorkspaceStereoTexturedMesh::registerFactory();
        WorkspaceSerializer::registerFactory();
        VeskCore::InitTerm::executeInitializers();
        return true;
    }();
    (void)done;
}

// Accepted means that the load succeeded and that it gave at least one object, so a stream that
// loads but holds nothing returns false.
bool objectStream(const std::uint8_t* data, std::size_t size)
{
    registerAllClasses();
    std::istringstream in(text(data, size));
    VeskCore::InStream stream;
    // The tag is the one that sceneStream passes when it saves its seeds; the two have to change
    // together.
    if (!stream.load(in, size, "Pelvar_0430", 1))
        return false;
    // The loaded objects are released through counted references, which
    // also release what they own.
    const std::vector<VeskCore::Pointer0<VeskCore::Object>> held = stream.takeObjects();
    // The answer is computed before held goes out of scope, so the references are dropped only
    // after the check.
    return !held.empty();
}

} // namespace VeskFuzz
