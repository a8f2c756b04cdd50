#pragma once
// What the filter dialogs need of one element kind (a dense cloud or a
// mesh): the listed elements, an element's data and a deep copy of it, its
// render object shown alone or asked whether it is in view, and the command
// that swaps filtered data in. Instantiated for the two kinds.
#include <QString>
#include <QVector>

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class DocumentCommand;
class RenderDocument;
class WorkspaceDocument;

namespace VeskBramor {
class StereoMesh;
class StereoPointCloud;
}

template <class ElementPtrT, class DataT>
struct FilterElementKind {
    using ElementPtr = ElementPtrT;
    using Data = DataT;

    static QVector<ElementPtr> elements(const WorkspaceDocument& document, bool all);
    static VeskCore::Pointer0<Data> data(const ElementPtr& element);
    static VeskCore::Pointer0<Data> copy(const VeskCore::Pointer0<Data>& data);
    static void showOnly(RenderDocument& render, const ElementPtr& element);
    static bool isShown(const RenderDocument& render, const ElementPtr& element);
    static DocumentCommand* command(const QString& text, const ElementPtr& element,
                                    const VeskCore::Pointer0<Data>& filtered);
};

using StereoMeshFilterKind = FilterElementKind<WorkspaceStereoMeshPtr, VeskBramor::StereoMesh>;
using StereoPointCloudFilterKind = FilterElementKind<WorkspaceStereoPointCloudPtr, VeskBramor::StereoPointCloud>;
extern template struct FilterElementKind<WorkspaceStereoMeshPtr, VeskBramor::StereoMesh>;
extern template struct FilterElementKind<WorkspaceStereoPointCloudPtr, VeskBramor::StereoPointCloud>;
