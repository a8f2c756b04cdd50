/*
 * Shows the statistics and generation info of one textured mesh. setStereoTexturedMesh stores a
 * plain, non-owning pointer and calls fill, which reads everything from it. The document's removal
 * signal must therefore clear the pointer in time, as heldProperties and fill follow it whenever
 * it is not null.
 */
#include "Interface/Panels/StereoTexturedMeshPropertiesDialog.h"

#include <QLineEdit>

#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

StereoTexturedMeshPropertiesDialog::StereoTexturedMeshPropertiesDialog(WorkspaceDocument& document,
                                                                       QWidget* parent)
    : ElementPropertiesDialog(document, "Texture", parent)
{
    setObjectName("StereoTexturedMeshPropertiesDialog");
    mPoints = addStatisticsField(tr("Points"), "Points");
    mTriangles = addStatisticsField(tr("Triangles"), "Triangles");
    mMinimum = addStatisticsTuple(tr("Extents\nMin"), "ExtendsMin");
    mMaximum = addStatisticsTuple(tr("Extents\nMax"), "ExtendsMax");
    // The minimum is set first, so adjustSize cannot go below 700 by 400.
    setMinimumSize(700, 400);
    adjustSize();
    // The removal of another mesh or another kind of element leaves the dialog as it is.
    connect(&document, &WorkspaceDocument::elementAboutToBeRemoved, this, [this](const WorkspaceObject& element) {
                if (!mMesh || !element.isStereoTexturedMesh() || element.toStereoTexturedMesh().get() != mMesh)
                    return;
                // Held by a plain pointer: forgotten before the mesh goes.
                mMesh = nullptr;
                reject();
            });
}

const ElementProperties* StereoTexturedMeshPropertiesDialog::heldProperties() const
{
    return mMesh ? &mMesh->getProperties() : nullptr;
}

void StereoTexturedMeshPropertiesDialog::setStereoTexturedMesh(WorkspaceStereoTexturedMesh* workspaceStereoTexturedMesh)
{
    mMesh = workspaceStereoTexturedMesh;
    if (mMesh)
        fill();
    else
        hide();
}

// Needs a non-null mMesh, which its caller tests.
void StereoTexturedMeshPropertiesDialog::fill()
{
    resetGenerationInfo();
    setWindowTitle(QString::fromStdString(mMesh->getName()));
    const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh = mMesh->getStereoTexturedMesh();
    // An element without an engine mesh shows zero for both counts.
    animateCount(mPoints, mesh ? mesh->getNumVertices() : 0);
    animateCount(mTriangles, mesh ? mesh->getNumTriangles() : 0);
    Extents extents;
    // Extents are read only from a matrix of three rows, one column per vertex; otherwise the
    // default-constructed extents are shown.
    if (mesh && mesh->mVertices.rows() == 3)
        extents = extentsOf(mesh->mVertices.data(), mesh->mVertices.cols());
    showExtents(mMinimum, mMaximum, extents);
    fillGenerationInfo(mMesh->getProperties());
}
