#include "Interface/Tools/VolumePlaneProjectionDialog.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <QCheckBox>
#include <QGridLayout>

#include "Commands/AddStereoMeshCommand.h"
#include "Commands/BatchCommand.h"
#include "Commands/ComputeMeshVolumeCommand.h"
#include "Interface/Common/CoordinatesWidget.h"
#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/Measurements/PlaneVolume.h"
#include "Rendering/OgreScene.h"
#include "Rendering/ProjectionVolumeRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/Utils/MeasureText.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoMesh.h"

VolumePlaneProjectionDialog::VolumePlaneProjectionDialog(const InterfaceServices& services, QWidget* parent)
    : PlaneEditingDialog(services, parent)
{
    setWindowTitle(tr("Volume After Projection"));
    mFlip = new QCheckBox(tr("Flip plane"), this);
    mSaveMesh = new QCheckBox(tr("Save volume mesh into workspace"), this);
    optionsLayout()->addWidget(mFlip, 0, 0);
    optionsLayout()->addWidget(mSaveMesh, 1, 0);
    connect(mFlip, &QCheckBox::toggled, this, &VolumePlaneProjectionDialog::onFlipChanged);
    connect(this, &PlaneEditingDialog::planeChanged, this, &VolumePlaneProjectionDialog::onPlaneChanged);
    mRender = services.renderDocument();
}

VolumePlaneProjectionDialog::~VolumePlaneProjectionDialog() { removePreview(); }

void VolumePlaneProjectionDialog::removePreview()
{
    if (mRender && mPreview)
        mRender->scene().removeGhost(mPreview);
    mPreview = nullptr;
}

void VolumePlaneProjectionDialog::onPlaneChanged()
{
    if (!mPreview)
        return;
    mPreview->setTopPolygon({});
    mPreview->setBasePolygon({});
    mPreview->update(true);
    const Eigen::MatrixXd points = currentObject().getPoints();
    if (points.cols() == 0)
        return;
    const Eigen::Vector4d plane = this->plane(Eigen::Vector3d::Zero(), 1);
    const auto outline = JobRunner(services(), tr("Projecting points..."))
                             .wait([&points, plane] { return PlaneVolume::outline(points, plane); });
    if (!outline.value)
        return;
    // The dialog may have been hidden while the job ran.
    if (!mPreview)
        return;
    mPreview->setTopPolygon(outline.value->top);
    mPreview->setBasePolygon(outline.value->base);
    mPreview->setPosition(outline.value->centre);
    mPreview->setScale(outline.value->scale);
    mPreview->update(true);
}

void VolumePlaneProjectionDialog::showEvent(QShowEvent* event)
{
    if (mRender && mRender->ogreScene() && !mPreview) {
        mPreview = new ProjectionVolumeRenderObject("ProjectionVolumeGhost", mRender->ogreScene()->renderFrame(),
                                                    mRender->context().settings());
        mRender->scene().addGhost(mPreview);
    }
    // The base dialog places the plane, which runs the preview.
    PlaneEditingDialog::showEvent(event);
}

void VolumePlaneProjectionDialog::hideEvent(QHideEvent* event)
{
    removePreview();
    PlaneEditingDialog::hideEvent(event);
}

void VolumePlaneProjectionDialog::onFlipChanged()
{
    // Beta + 180 turns the normal over and keeps the plane through its origin.
    const Eigen::Vector3d a = orientationWidget()->value();
    orientationWidget()->setValue(a.x(), a.y() + (mFlip->isChecked() ? 180 : -180), a.z());
}

void VolumePlaneProjectionDialog::accept()
{
    const WorkspaceObject object = currentObject();
    PlaneVolume::Input input;
    input.points = object.getPoints();
    input.plane = plane(Eigen::Vector3d::Zero(), 1);
    input.origin = position();
    input.normal = normal();
    input.uAxis = uAxis();
    input.vAxis = vAxis();
    input.width = planeWidth();
    input.height = planeHeight();
    input.gridCount = 4;
    const bool saveMesh = mSaveMesh->isChecked();

    const std::string name = tr("%1 volume").arg(object.displayName()).toStdString();
    // The volume and its closed mesh are computed first; the click is then
    // one undo step: the saved mesh and the mesh's volume record together.
    struct Computed {
        PlaneVolume::Result volume;
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh;
    };
    const JobRunner runner(services(), tr("Computing..."));
    auto computed = runner.wait([input, name] {
        Computed out;
        out.volume = PlaneVolume::compute(input);
        if (!out.volume.succeeded())
            throw std::runtime_error(out.volume.message);
        const VeskBramor::StereoMesh::IndexVector triangles =
            Eigen::Map<const Eigen::Matrix<std::int32_t, -1, 1>>(out.volume.triangles.data(),
                                                                 static_cast<Eigen::Index>(out.volume.triangles.size()))
                .cast<std::uint32_t>();
        out.mesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(
            new VeskBramor::StereoMesh(out.volume.vertices, triangles, {}, nullptr, false, false, false, true));
        out.mesh->setName(name);
        return out;
    });
    if (runner.reportFailure(computed, tr("Failed to compute the volume"), this)) {
        QDialog::accept();
        return;
    }
    const Computed& result = *computed.value;
    WorkspaceDocument& document = services().workspaceDocument();
    auto* batch = new BatchCommand(tr("Volume After Projection"), false);
    if (saveMesh) {
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(
            VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(*result.mesh))));
        element->setName(name);
        batch->addCommand(new AddStereoMeshCommand(&document, element));
    }
    if (object.isStereoMesh())
        batch->addCommand(new ComputeMeshVolumeCommand(object.toStereoMesh(), result.mesh, result.volume.volume,
                                                       result.volume.vertexMap));
    if (batch->childCount() > 0)
        document.pushCommand(batch);
    else
        delete batch;
    const QString unit = document.unitOfMeasurement();
    services().showInfoMessageBox(tr("The volume is %1")
                                      .arg(QString::fromStdString(VeskCore::measureText(
                                          result.volume.volume, VeskCore::Measure::Volume, unit.toStdString()))),
                                  this);
    QDialog::accept();
}
