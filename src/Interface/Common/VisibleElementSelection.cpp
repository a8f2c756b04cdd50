/*
 * Builds a selection by walking the document's four kinds of geometry and asking a callback for a
 * mask over each visible element's positions. An element is skipped when its data is missing or
 * the view does not show it. The callback gets a plain pointer to x, y, z triples and the item
 * count, and returns one entry per item. all() is the same walk with a callback that marks
 * everything.
 */
#include "Interface/Common/VisibleElementSelection.h"

#include "Commands/MultipleSelection.h"
#include "Commands/PointCloudSelection.h"
#include "Commands/StereoMeshSelection.h"
#include "Commands/StereoPointCloudSelection.h"
#include "Commands/StereoTexturedMeshSelection.h"
#include "DozuViD/Point.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// An element for which the scene has no render object counts as not shown.
bool shown(const RenderDocument& renderDocument, const WorkspaceObject& element)
{
    const AbstractRenderObject* object = renderDocument.scene().renderObject(element);
    return object && object->isVisible();
}

} // namespace

VeskCore::Pointer0<MultipleSelection> VisibleElementSelection::build(const WorkspaceDocument& document,
                                                                     const RenderDocument& renderDocument,
                                                                     const MaskOf& maskOf)
{
    // Never null: with nothing visible the caller gets a selection without parts.
    VeskCore::Pointer0<MultipleSelection> selection(new MultipleSelection);
    using Part = VeskCore::Pointer0<Selection>;
    for (const auto& cloud : document.pointClouds()) {
        if (!cloud->getPointCloud() || !shown(renderDocument, WorkspaceObject(cloud)))
            continue;
        const auto& points = cloud->getPointCloud()->getPoints();
        // The points are separate objects, so their coordinates are copied into one run of
        // doubles: y of point 2 lands at index 2 * 3 + 1 = 7. The buffer lives for one pass of the
        // loop, so the callback must not keep the pointer.
        std::vector<double> positions;
        positions.reserve(points.size() * 3);
        for (const DozuViD::Point* p : points)
            for (int k = 0; k < 3; ++k)
                positions.push_back(p->getPosition()(k));
        // The count is in points, not doubles. It can be 0 for an empty cloud, which the callback
        // has to accept.
        selection->add(Part(new PointCloudSelection(
            cloud, maskOf(positions.data(), static_cast<std::int64_t>(points.size())))));
    }
    for (const auto& cloud : getStereoPointClouds(document, true)) {
        if (!cloud->getStereoPointCloud() || !shown(renderDocument, WorkspaceObject(cloud)))
            continue;
        // The main points in place, then the densification points.
        const auto& engine = *cloud->getStereoPointCloud();
        // The callback may run twice for one dense cloud, so it must not take a call for an
        // element or an index for a position in the final mask. With 1000 main and 200
        // densification points, the second call sees indices 0 to 199, which end up at 1000 to
        // 1199.
        std::vector<std::uint8_t> mask = maskOf(engine.positions().data(), engine.positions().cols());
        const Eigen::Matrix3Xd extra = engine.densificationPositions().toMatrix();
        if (extra.cols() > 0) {
            const std::vector<std::uint8_t> more = maskOf(extra.data(), extra.cols());
            mask.insert(mask.end(), more.begin(), more.end());
        }
        selection->add(Part(new StereoPointCloudSelection(cloud, mask)));
    }
    for (const auto& mesh : getStereoMeshes(document, true)) {
        if (!mesh->getStereoMesh() || !shown(renderDocument, WorkspaceObject(mesh)))
            continue;
        const auto& vertices = mesh->getStereoMesh()->vertices();
        selection->add(Part(new StereoMeshSelection(mesh, maskOf(vertices.data(), vertices.cols()))));
    }
    for (const auto& mesh : document.stereoTexturedMeshes()) {
        if (!mesh->getStereoTexturedMesh() || !shown(renderDocument, WorkspaceObject(mesh)))
            continue;
        const Eigen::MatrixXd& vertices = mesh->getStereoTexturedMesh()->vertices();
        // The matrix has a run-time row count, while the callback reads three doubles per column.
        // Any other shape, such as an empty 0 x 0 matrix, would be misread, so the mesh gets no
        // part.
        if (vertices.rows() != 3)
            continue;
        selection->add(Part(new StereoTexturedMeshSelection(mesh, maskOf(vertices.data(), vertices.cols()))));
    }
    return selection;
}

VeskCore::Pointer0<MultipleSelection> VisibleElementSelection::all(const WorkspaceDocument& document,
                                                                   const RenderDocument& renderDocument)
{
    return build(document, renderDocument, [](const double*, std::int64_t n) {
        // Parentheses make n entries of 1; the positions are not looked at.
        return std::vector<std::uint8_t>(static_cast<std::size_t>(n), 1);
    });
}
