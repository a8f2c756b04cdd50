/*
 * Gives the generic filter dialogs one set of calls for both element kinds. Apart from the copy,
 * the template members pass on to helpers overloaded on the element or data type, so what differs
 * between meshes and point clouds stays in the unnamed namespace. Another kind needs its own
 * overload of each helper and an explicit instantiation at the end, as the template bodies are
 * visible only here.
 */
#include "Interface/Options/FilterElementKind.h"

#include "Commands/FilterStereoMeshCommand.h"
#include "Commands/FilterStereoPointsCommand.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// The kinds' own names for the same things.
QVector<WorkspaceStereoMeshPtr> listOf(const WorkspaceDocument& d, bool all, const WorkspaceStereoMeshPtr*)
{
    return getStereoMeshes(d, all);
}
QVector<WorkspaceStereoPointCloudPtr> listOf(const WorkspaceDocument& d, bool all, const WorkspaceStereoPointCloudPtr*)
{
    return getStereoPointClouds(d, all);
}
VeskCore::Pointer0<VeskBramor::StereoMesh> dataOf(const WorkspaceStereoMesh& e) { return e.getStereoMesh(); }
VeskCore::Pointer0<VeskBramor::StereoPointCloud> dataOf(const WorkspaceStereoPointCloud& e)
{
    return e.getStereoPointCloud();
}
AbstractRenderObject* objectOf(const RenderScene& scene, const WorkspaceStereoMesh* e)
{
    return scene.stereoMeshRenderObject(e);
}
AbstractRenderObject* objectOf(const RenderScene& scene, const WorkspaceStereoPointCloud* e)
{
    return scene.stereoPointCloudRenderObject(e);
}
DocumentCommand* swapIn(const QString& text, const WorkspaceStereoMeshPtr& e,
                        const VeskCore::Pointer0<VeskBramor::StereoMesh>& filtered)
{
    return new FilterStereoMeshCommand(text, e, filtered, false);
}
DocumentCommand* swapIn(const QString& text, const WorkspaceStereoPointCloudPtr& e,
                        const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& filtered)
{
    return new FilterStereoPointsCommand(text, e, filtered, false);
}

} // namespace

template <class ElementPtrT, class DataT>
QVector<ElementPtrT> FilterElementKind<ElementPtrT, DataT>::elements(const WorkspaceDocument& document, bool all)
{
    // The null pointer carries only its type, which picks the overload; listOf never reads it.
    return listOf(document, all, static_cast<const ElementPtrT*>(nullptr));
}

template <class ElementPtrT, class DataT>
VeskCore::Pointer0<DataT> FilterElementKind<ElementPtrT, DataT>::data(const ElementPtr& element)
{
    // The element must not be null: the dialog's run() tests it before it asks for the data.
    return dataOf(*element);
}

template <class ElementPtrT, class DataT>
VeskCore::Pointer0<DataT> FilterElementKind<ElementPtrT, DataT>::copy(const VeskCore::Pointer0<Data>& data)
{
    // The data must not be null. A failed allocation throws out of here, so the dialog makes the
    // copy inside the job, where a throw becomes a reported error.
    return VeskCore::Pointer0<Data>(new Data(*data));
}

template <class ElementPtrT, class DataT>
void FilterElementKind<ElementPtrT, DataT>::showOnly(RenderDocument& render, const ElementPtr& element)
{
    // An element with no render object leaves the view as it is.
    if (AbstractRenderObject* object = objectOf(render.scene(), element.get()))
        render.showOnly(object);
}

template <class ElementPtrT, class DataT>
bool FilterElementKind<ElementPtrT, DataT>::isShown(const RenderDocument& render, const ElementPtr& element)
{
    // No render object counts as not shown, so showEvent() passes over such an element when it
    // looks for one in view.
    const AbstractRenderObject* object = objectOf(render.scene(), element.get());
    return object && RenderScene::isRenderObjectVisible(object);
}

template <class ElementPtrT, class DataT>
DocumentCommand* FilterElementKind<ElementPtrT, DataT>::command(const QString& text, const ElementPtr& element,
                                                                const VeskCore::Pointer0<Data>& filtered)
{
    return swapIn(text, element, filtered);
}

// The header declares these two as extern templates, so the dialogs link against the code
// generated here.
template struct FilterElementKind<WorkspaceStereoMeshPtr, VeskBramor::StereoMesh>;
template struct FilterElementKind<WorkspaceStereoPointCloudPtr, VeskBramor::StereoPointCloud>;
