#include "Interface/Tools/VolumePlaneProjectionDialog.h"

#include <memory>

#include <QCheckBox>
#include <QGridLayout>
#include <QtConcurrent>

#include "Commands/AddStereoMeshCommand.h"
#include "Commands/ComputeMeshVolumeCommand.h"
#include "Interface/Common/CoordinatesWidget.h"
#include "InterfaceCore/Measurements/PlaneVolume.h"
#include "Rendering/OgreScene.h"
#include "Rendering/ProjectionVolumeRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WaitForFuture.h"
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
    mRender = dynamic_cast<RenderDocument*>(&services.context().viewport());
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
    VeskCore::ProgressBar& progress = services().context().progress();
    const QByteArray text = tr("Projecting points...").toUtf8();
    progress.start(text.constData(), false, false);
    progress.resetTicks(0, text.constData());
    auto outline = std::make_shared<PlaneVolume::Outline>();
    waitForFuture(QtConcurrent::run([&points, plane, outline] { *outline = PlaneVolume::outline(points, plane); }));
    progress.finish();
    // The dialog may have been hidden while the job ran.
    if (!mPreview)
        return;
    mPreview->setTopPolygon(outline->top);
    mPreview->setBasePolygon(outline->base);
    mPreview->setPosition(outline->centre);
    mPreview->setScale(outline->scale);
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

    VeskCore::ProgressBar& progress = services().context().progress();
    const QByteArray text = tr("Computing...").toUtf8();
    progress.start(text.constData(), false, false);
    progress.resetTicks(0, "");
    auto result = std::make_shared<PlaneVolume::Result>();
    waitForFuture(QtConcurrent::run([input, result] { *result = PlaneVolume::compute(input); }));

    WorkspaceDocument& document = services().workspaceDocument();
    if (result->succeeded()) {
        const VeskBramor::StereoMesh::IndexVector triangles = Eigen::Map<const Eigen::Matrix<std::int32_t, -1, 1>>(
            result->triangles.data(), static_cast<Eigen::Index>(result->triangles.size()))
                                                                   .cast<std::uint32_t>();
        const std::string name = tr("%1 volume").arg(object.displayName()).toStdString();
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
            new VeskBramor::StereoMesh(result->vertices, triangles, {}, nullptr, false, false, false, true));
        mesh->setName(name);
        if (saveMesh) {
            WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(
                VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(*mesh))));
            element->setName(name);
            document.pushCommand(new AddStereoMeshCommand(&document, element));
        }
        if (object.isStereoMesh())
            document.pushCommand(
                new ComputeMeshVolumeCommand(object.toStereoMesh(), mesh, result->volume, result->vertexMap));
    }
    progress.finish();
    if (result->succeeded()) {
        const QString unit = document.unitOfMeasurement();
        services().showInfoMessageBox(tr("The volume is %1 %2")
                                          .arg(QString::number(result->volume, 'g', 6),
                                               unit.isEmpty() ? QString() : QString("%1^3").arg(unit)),
                                      this);
    } else {
        services().showErrorMessageBox(tr("Failed to compute the volume. Check the log for more details."), this);
    }
    QDialog::accept();
}
