#include "Commands/TransformWorkspaceObjectCommand.h"

#include "Commands/CommandSupport.h"

#include <Eigen/LU>
#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "VeskCore/ProgressBar.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

TransformWorkspaceObjectCommand::TransformWorkspaceObjectCommand(const WorkspaceObject& object,
                                                                 const Eigen::Matrix4d& matrix)
    : mObject(object), mMatrix(matrix), mInverseMatrix(matrix.partialPivLu().inverse())
{
    setText(QCoreApplication::translate("QCoreApplication", "Transform %1").arg(mObject.displayName()));
}

void TransformWorkspaceObjectCommand::apply(const Eigen::Matrix4d& M)
{
    VeskCore::ProgressBar* progress = &CommandSupport::contextOf(*this).progress();
    const std::string text =
        QCoreApplication::translate("QCoreApplication", "Applying transformation...").toUtf8().toStdString();
    progress->start(text.c_str(), false, false);
    progress->resetTicks(0, text.c_str());

    bool transformed = false;
    if (mObject.isStereoPointCloud()) {
        const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud =
            mObject.toStereoPointCloud()->getStereoPointCloud();
        if (cloud) {
            waitForFuture(QtConcurrent::run([&cloud, &M] { cloud->transform(M); }));
            transformed = true;
        }
    } else if (mObject.isStereoMesh()) {
        const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = mObject.toStereoMesh()->getStereoMesh();
        if (mesh) {
            waitForFuture(QtConcurrent::run([&mesh, &M] { mesh->transform(M); }));
            transformed = true;
        }
    }

    // The moved control points and the element are announced as changed;
    // the view redraws them from the document's signals.
    WorkspaceDocument* document = this->document();
    QVector<WorkspaceControlPointPtr> moved;
    if (document)
        for (const WorkspaceControlPointPtr& point : document->controlPoints())
            if (point->toWorkspaceObject().isSameElement(mObject)) {
                point->transform(M);
                moved.append(point);
            }
    progress->finish();
    if (!document)
        return;
    if (transformed)
        document->changeElement(mObject);
    for (const WorkspaceControlPointPtr& point : moved)
        document->changeElement(WorkspaceObject(point));
    if (!transformed && moved.isEmpty())
        document->setChanged(true);
}
