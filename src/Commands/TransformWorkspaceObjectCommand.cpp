#include "Commands/TransformWorkspaceObjectCommand.h"

#include <Eigen/LU>
#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "Commands/CommandServices.h"
#include "Commands/CommandView.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationServices.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

TransformWorkspaceObjectCommand::TransformWorkspaceObjectCommand(const WorkspaceObject& object,
                                                                 const Eigen::Matrix4d& matrix)
    : mObject(object), mMatrix(matrix), mInverseMatrix(matrix.partialPivLu().inverse())
{
    setText(QCoreApplication::translate("QCoreApplication", "Transform %1").arg(mObject.displayName()));
}

void TransformWorkspaceObjectCommand::apply(const Eigen::Matrix4d& M)
{
    VeskCore::ProgressBar* progress = ApplicationServices::progressBar();
    const std::string text =
        QCoreApplication::translate("QCoreApplication", "Applying transformation...").toUtf8().toStdString();
    progress->start(text.c_str(), false, false);
    progress->resetTicks(0, text.c_str());

    if (mObject.isStereoPointCloud()) {
        const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud =
            mObject.toStereoPointCloud()->getStereoPointCloud();
        if (cloud) {
            waitForFuture(QtConcurrent::run([&cloud, &M] { cloud->transform(M); }));
            CommandServices::view().updateRenderObject(mObject);
        }
    }

    WorkspaceDocument* document = CommandServices::workspaceDocument();
    if (document)
        for (const WorkspaceControlPointPtr& point : document->controlPoints())
            if (point->toWorkspaceObject().isSameElement(mObject))
                point->transform(M);
    CommandServices::view().updateControlPoints();
    progress->finish();
    if (document)
        document->setChanged(true);
}
