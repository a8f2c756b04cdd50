// The cameras of a saved project in vesk-orient's cameras.txt form (name,
// oriented flag, rotation world to camera, centre, focal lengths, principal
// point, distortion), for score_cameras: the batch job scored as the
// orientation tool is.
//
//   project_cameras PROJECT.cvn CAMERAS.txt
#include <cstdio>
#include <fstream>
#include <iomanip>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceSerializer.h"

// Loads the project, then writes one line per camera in the order the serializer holds them. The
// exit code is 2 for wrong usage and 1 when the project cannot be read or the list cannot be
// written.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: project_cameras PROJECT.cvn CAMERAS.txt\n");
        return 2;
    }
    VeskCore::InitTerm::executeInitializers();
    WorkspaceAsyncLoader loader(QString::fromLocal8Bit(argv[1]), false);
    // Handed to load by name and deleted after it; deleting a null pointer does nothing, so it
    // need not have been set.
    std::ifstream* stream = nullptr;
    if (!loader.load(stream) || !loader.serializer()) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    delete stream;
    std::ofstream list(argv[2]);
    list << "# name oriented r11 r12 r13 r21 r22 r23 r31 r32 r33 cx cy cz fx fy px py k1 k2 p1 p2 k3\n"
         << std::setprecision(12);
    int oriented = 0, total = 0;
    for (const auto& element : loader.serializer()->cameras()) {
        const VeskCore::Pointer0<DozuViD::Camera>& c = element->getCamera();
        if (!c)
            continue;
        ++total;
        // A pose without a calibration counts as not oriented, because K and the distortion below
        // are read through the calibration pointer.
        const bool o = c->isOriented() && c->getCalibration();
        // A camera that is not oriented still gets its line, ending after the 0, so the list names
        // it.
        list << c->getName() << ' ' << (o ? 1 : 0);
        if (o) {
            ++oriented;
            const Eigen::MatrixXd& R = c->getRotation();
            const Eigen::VectorXd& x = c->getCenter();
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    list << ' ' << R(i, j);
            list << ' ' << x(0) << ' ' << x(1) << ' ' << x(2);
            const Eigen::MatrixXd& K = c->getCalibration()->getK();
            list << ' ' << K(0, 0) << ' ' << K(1, 1) << ' ' << K(0, 2) << ' ' << K(1, 2);
            const Eigen::VectorXd& d = c->getCalibration()->getDistortion();
            // The line has a fixed number of columns: a calibration with two coefficients k1, k2
            // is written as k1 k2 0 0 0.
            for (int i = 0; i < 5; ++i)
                list << ' ' << (i < d.size() ? d(i) : 0.0);
        }
        list << '\n';
    }
    std::printf("%d of %d cameras oriented: %s\n", oriented, total, argv[2]);
    return list ? 0 : 1;
}
