#pragma once
// Exchanges the photographs of cameras: each camera takes a new image path
// and size, projection matrix (K rescaled for a new resolution), thumbnail
// and name, as one step; undo gives every camera back what it had. The new
// images are prepared beforehand, off the GUI thread.
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <QImage>
#include <QString>
#include <QVector>

#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceCamera.h"

class WorkspaceDocument;

class ChangeCameraImagesCommand : public UndoCommand {
public:
    struct Image {
        std::string path;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        Eigen::MatrixXd projection; // 3 x 4
        QImage thumbnail;
        std::int64_t dataSize = 0;
        QString name;
    };

    // One image per camera, in the cameras' order.
    ChangeCameraImagesCommand(WorkspaceDocument* document, QVector<WorkspaceCameraPtr> cameras,
                              std::vector<Image> images);
    ~ChangeCameraImagesCommand() override;

    void redo() override;
    void undo() override;

    // What the camera has now.
    static Image imageOf(const WorkspaceCamera& camera);

private:
    void apply(const std::vector<Image>& images, bool reverse);

    WorkspaceDocument* mDocument;
    QVector<WorkspaceCameraPtr> mCameras;
    std::vector<Image> mNew;
    std::vector<Image> mOld;
};
