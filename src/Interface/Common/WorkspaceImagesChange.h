#pragma once
// Replacing the photos of the oriented cameras by other files of the same
// shots (renamed, moved, re-exported, resized). The user locates the first
// file; folder, extension and renaming rule are learnt from it (and from
// every file located by hand after it), the others are found alone. Then
// the new images (projection matrix with K rescaled for a new resolution,
// thumbnail, name) are prepared on the thread pool and applied on the GUI
// thread as one undo step. Cancelling changes nothing.
#include <string>
#include <vector>

#include <Eigen/Core>
#include <QString>
#include <QVector>

#include "Commands/ChangeCameraImagesCommand.h"
#include "Workspace/WorkspaceCamera.h"

class InterfaceServices;
class UserPrompts;
namespace VeskCore {
class ProgressBar;
}

class WorkspaceImagesChange {
public:
    // What a camera had, taken on the GUI thread.
    struct Camera {
        QString path;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        Eigen::MatrixXd K, R, t;
        Eigen::VectorXd distortion;
        float rotation = 0.0f;
    };
    struct Located {
        QString path;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    static Camera snapshot(const WorkspaceCamera& camera);
    // Finds the new file of every photo, asking the user (through the
    // prompts) for those not found; false when the user gave up.
    static bool locate(const std::vector<Camera>& cameras, UserPrompts& prompts, const QString& filter,
                       std::vector<Located>& located);
    // The pixel size of an image file; false when it cannot be read.
    static bool readSize(const QString& path, std::int32_t& width, std::int32_t& height);
    static bool resolutionChanged(const std::vector<Camera>& cameras, const std::vector<Located>& located);
    // The new images, with progress; any thread.
    static std::vector<ChangeCameraImagesCommand::Image> build(const std::vector<Camera>& cameras,
                                                               const std::vector<Located>& located,
                                                               const std::string& tempFolder,
                                                               VeskCore::ProgressBar& progress);
    // The projection matrix for the new size: fx and cx times the width
    // ratio, fy and cy times the height ratio.
    static Eigen::MatrixXd projection(const Camera& camera, const Located& located);

    // The whole operation, from the Tools menu.
    static void run(const InterfaceServices& services);
};
