#pragma once
// Loading a mask for each oriented photo from a folder: for the photo
// "IMG.jpg" the files IMG.jpg + suffix, then IMG + suffix, for the suffixes
// ".bim", "_mask.png", "_masked.png", "_mask.jpg", "_masked.jpg",
// "_mask.tif", "_masked.tif", "_mask.tiff", "_masked.tiff" and "" in this
// order; a mask fits when its size is the photo's (and, for the photo's own
// name, when the image has no alpha channel); the last fitting one wins.
// The masks are read and undistorted on the thread pool and applied on the
// GUI thread as one undo step, which marks the project modified.
#include <vector>

#include <QString>
#include <QVector>

#include "Commands/ChangeMasksCommand.h"
#include "Workspace/WorkspaceCamera.h"

class InterfaceServices;
namespace VeskCore {
class ProgressBar;
}

class MasksChange {
public:
    // What the job needs of a camera, taken on the GUI thread.
    struct Photo {
        QString path;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        Eigen::MatrixXd K;
        Eigen::VectorXd distortion;
    };
    struct Result {
        std::vector<int> found; // index of each photo that has a mask
        std::vector<ChangeMasksCommand::Masks> masks;
    };

    static const QStringList& suffixes();
    static Photo photoOf(const WorkspaceCamera& camera);
    // The mask in the file (".bim" by its suffix, else an image) when it
    // has the photo's size; the photo's own file (ownName) only when it has
    // no alpha channel.
    static bool readMask(const QString& file, bool ownName, const Photo& photo, VeskCore::BitArray2d& mask);
    // The mask with its undistorted form (none without the photo's K).
    static ChangeMasksCommand::Masks masksOf(const VeskCore::BitArray2d& mask, const Photo& photo);
    // A mask read from an image: a bit wherever the last channel (alpha,
    // else blue, else grey) is above 128.
    static VeskCore::BitArray2d maskFromImage(const QImage& image);
    // The masks of the photos found in the folder, with progress; any thread.
    static Result load(const QString& folder, const std::vector<Photo>& photos, VeskCore::ProgressBar& progress);

    // The whole operation, from the Tools menu.
    static void run(const InterfaceServices& services);
};
