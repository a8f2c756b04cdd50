/*
 * Shows the statistics and generation info of one mesh at a time and can be refilled for another.
 * The constructor creates the fields that fill() later writes; setStereoMesh stores the mesh
 * before it calls fill(), which relies on a non-null mesh.
 */
#include "Interface/Panels/StereoMeshPropertiesDialog.h"

#include <QLineEdit>

#include "VeskBramor/StereoMesh.h"
#include "VeskCore/Utils/MeasureText.h"
#include "Workspace/WorkspaceDocument.h"

StereoMeshPropertiesDialog::StereoMeshPropertiesDialog(WorkspaceDocument& document, QWidget* parent)
    : ElementPropertiesDialog(document, "Surface", parent)
{
    setObjectName("StereoMeshPropertiesDialog");
    mPoints = addStatisticsField(tr("Points"), "Points");
    mTriangles = addStatisticsField(tr("Triangles"), "Triangles");
    mVolume = addStatisticsField(tr("Volume"), "Volume");
    mMinimum = addStatisticsTuple(tr("Extents\nMin"), "ExtendsMin");
    mMaximum = addStatisticsTuple(tr("Extents\nMax"), "ExtendsMax");
    setMinimumSize(700, 400);
    adjustSize();
    connect(&document, &WorkspaceDocument::elementAboutToBeRemoved, this, [this](const WorkspaceObject& element) {
        // The kind is tested before the conversion. The meshes are compared by address, so
        // removing another mesh of the same name leaves the dialog open.
        if (mMesh && element.isStereoMesh() && mMesh.get() == element.toStereoMesh().get())
            reject();
    });
}

const ElementProperties* StereoMeshPropertiesDialog::heldProperties() const
{
    // Points into the held mesh, so it is good only while mMesh keeps that mesh.
    return mMesh ? &mMesh->getProperties() : nullptr;
}

void StereoMeshPropertiesDialog::setStereoMesh(WorkspaceStereoMeshPtr workspaceStereoMesh)
{
    mMesh = workspaceStereoMesh;
    if (mMesh)
        fill();
    else
        hide();
}

void StereoMeshPropertiesDialog::fill()
{
    resetGenerationInfo();
    // Reset on each fill, or a mesh with no recorded volume would show the previous mesh's value.
    mVolume->setText("N/A");
    setWindowTitle(QString::fromStdString(mMesh->getName()));
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = mMesh->getStereoMesh();
    animateCount(mPoints, mesh ? mesh->getNumVertices() : 0);
    animateCount(mTriangles, mesh ? mesh->getNumTriangles() : 0);
    Extents extents;
    // The coordinates are read as a plain array, three to a vertex, which needs three rows and one
    // column per vertex. Any other shape shows default extents.
    if (mesh && mesh->vertices().rows() == 3)
        extents = extentsOf(mesh->vertices().data(), mesh->vertices().cols());
    showExtents(mMinimum, mMaximum, extents);
    const QString volume = QString::fromStdString(mMesh->getProperty("Volume"));
    // The volume is stored as text: "2.5" is parsed to 2.5 and written in the document's unit.
    // Text that is not a number parses as 0.
    if (!volume.isEmpty()) {
        const std::string unit = document().unitOfMeasurement().toStdString();
        mVolume->setText(QString::fromStdString(
            VeskCore::measureText(volume.toDouble(), VeskCore::Measure::Volume, unit)));
        mVolume->setVisible(true);
    }
    fillGenerationInfo(mMesh->getProperties(), "UsedShapeFromSilhouette");
}
