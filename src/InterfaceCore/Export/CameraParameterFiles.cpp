/*
 * Turns a list of cameras into tables, matrices, meshes and images inside one folder. The
 * constructor drops entries without a camera, so later loops dereference the rest unchecked. The
 * static builders compute the text of one camera and touch no disk; the text writers loop over the
 * cameras, hand that text to writeOne and collect written paths and failure lines in the caller's
 * ExportSummary. Helpers above the class members put zeros or an identity where a calibration,
 * rotation or vector is absent or of another size, which keeps the columns complete. The writers
 * change no member, so their order is free, but the coordinate system name must be set before the
 * externals are written.
 */
#include "InterfaceCore/Export/CameraParameterFiles.h"

#include <cmath>
#include <utility>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/MultiMatch/UndistortImage.h"
#include "InterfaceCore/Export/ExportSummary.h"
#include "InterfaceCore/Export/ExportText.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "Workspace/SafeFileName.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// "%f " per value.
std::string fixedTerms(std::initializer_list<double> values)
{
    // Each value is followed by a blank, the last one too, so callers can append a line break or
    // further terms directly.
    std::string out;
    for (double v : values)
        out += ExportText::fixed(v) + ' ';
    return out;
}

// Blanks stand only between the values: 1 and 2 give "1.000000 2.000000", without the trailing
// blank of fixedTerms.
std::string joinFixed(std::initializer_list<double> values)
{
    std::string out;
    for (double v : values) {
        if (!out.empty())
            out += ' ';
        out += ExportText::fixed(v);
    }
    return out;
}

// Why the last file written on this thread failed.
std::string failureReason()
{
    // An empty reason is replaced, so a failure line does not end after its colon. Callers clear
    // the stored reason before the attempt, or a reason left by an earlier file could be reported
    // for this one.
    const std::string& why = VeskCore::AtomicOutputFile::lastFailureReason();
    return why.empty() ? std::string("the writer failed") : why;
}

// Records the outcome in the summary either way; callers need the returned flag only to know
// whether anything was written at all.
bool writeOne(const std::string& path, const std::string& text, ExportSummary& summary)
{
    std::string error;
    if (ExportText::writeFile(path, text, error)) {
        summary.wrote(path);
        return true;
    }
    summary.fail("Could not write " + path + ": " + error);
    return false;
}

// Coefficient i, or 0 when there is no calibration or its vector is shorter, so a lens model with
// two coefficients still fills all five columns. Only the upper end is checked: i must not be
// negative.
double distortionAt(const DozuViD::Camera& camera, int i)
{
    const VeskCore::Pointer0<DozuViD::CameraCalibration> calibration = camera.getCalibration();
    if (!calibration || calibration->getDistortion().size() <= i)
        return 0.0;
    return calibration->getDistortion()(i);
}

Eigen::Vector2d focalsOf(const DozuViD::Camera& camera)
{
    const VeskCore::Pointer0<DozuViD::CameraCalibration> calibration = camera.getCalibration();
    return calibration ? calibration->getFocals() : Eigen::Vector2d::Zero();
}

// The size is tested before the conversion because Eigen requires a dynamic matrix to match the
// fixed 3x3 type; an empty matrix, for instance, becomes the identity.
Eigen::Matrix3d rotationOf(const DozuViD::Camera& camera)
{
    const Eigen::MatrixXd& R = camera.getRotation();
    return R.rows() == 3 && R.cols() == 3 ? Eigen::Matrix3d(R) : Eigen::Matrix3d::Identity();
}

Eigen::Vector3d vector3Of(const Eigen::VectorXd& v)
{
    return v.size() == 3 ? Eigen::Vector3d(v) : Eigen::Vector3d::Zero();
}

Eigen::Matrix3d kOf(const DozuViD::Camera& camera)
{
    const Eigen::MatrixXd K = camera.getK();
    return K.rows() == 3 && K.cols() == 3 ? Eigen::Matrix3d(K) : Eigen::Matrix3d::Identity();
}

// Everything but 0 and 1 reads as Z, so the range has to be checked before the name is printed.
const char* axisName(unsigned axis) { return axis == 0 ? "X" : axis == 1 ? "Y" : "Z"; }

} // namespace

CameraParameterFiles::CameraParameterFiles(QVector<WorkspaceCameraPtr> cameras)
{
    // The parameter is the constructor's own copy: iterating it as non-const detaches shared
    // QVector data, so moving the pointers out leaves the caller's list intact. The order of the
    // kept cameras is unchanged.
    for (WorkspaceCameraPtr& camera : cameras)
        if (camera && camera->getCamera())
            mCameras.append(std::move(camera));
}

// Finds e0 from two matrix entries, e1 from a length and one entry, then e2 after undoing the
// first turn. M must be a rotation. Two angle triples describe the same rotation, and the one with
// e0 in [0, pi] is chosen: 30 degrees about X with order X, Y, Z returns (30, 0, 0), but -30
// degrees returns 150 for e0 and half turns for the other two.
Eigen::Vector3d CameraParameterFiles::eulerAngles(const Eigen::Matrix3d& M, unsigned a0, unsigned a1, unsigned a2)
{
    // odd is 0 when the second axis follows the first cyclically. X, Y, Z gives i, j, k = 0, 1, 2;
    // X, Z, Y gives odd = 1 and 0, 2, 1. The same formulas then serve both directions.
    const int odd = (a0 + 1) % 3 == a1 ? 0 : 1;
    const int i = int(a0), j = int(a0 + 1 + odd) % 3, k = int(a0 + 2 - odd) % 3;
    Eigen::Vector3d e;
    // For odd == 0 the result is negated at the end, so here a positive e[0] is the one outside
    // the wanted range; for odd == 1 it is a negative one. Shifting by pi keeps the rotation only
    // if e[1] takes its other solution too, as both branches below do.
    auto adjustHolds = [&] { return (odd == 1 && e[0] < 0) || (odd == 0 && e[0] > 0); };
    auto adjust = [&] { e[0] += e[0] > 0 ? -kPi : kPi; };
    if (a0 == a2) {
        e[0] = std::atan2(M(j, i), M(k, i));
        const double s2 = std::sqrt(M(j, i) * M(j, i) + M(k, i) * M(k, i));
        if (adjustHolds()) {
            adjust();
            e[1] = -std::atan2(s2, M(i, i));
        } else {
            e[1] = std::atan2(s2, M(i, i));
        }
        // Sine and cosine come from the adjusted e[0], so e[2] belongs to the chosen solution;
        // taking them before the adjustment would mix the two triples.
        const double s1 = std::sin(e[0]), c1 = std::cos(e[0]);
        e[2] = std::atan2(c1 * M(j, k) - s1 * M(k, k), c1 * M(j, j) - s1 * M(k, j));
    } else {
        // When the second turn is a quarter turn, both arguments are zero and e[0] carries no
        // information. With positive zeros it becomes 0, and e[2] below takes up the whole
        // remaining turn.
        e[0] = std::atan2(M(j, k), M(k, k));
        const double c2 = std::sqrt(M(i, i) * M(i, i) + M(i, j) * M(i, j));
        if (adjustHolds()) {
            adjust();
            e[1] = std::atan2(-M(i, k), -c2);
        } else {
            e[1] = std::atan2(-M(i, k), c2);
        }
        const double s1 = std::sin(e[0]), c1 = std::cos(e[0]);
        e[2] = std::atan2(s1 * M(k, i) - c1 * M(j, i), c1 * M(j, j) - s1 * M(k, j));
    }
    // The formulas yield the angles with opposite sign for cyclic orders. For 30 degrees about X,
    // M(1, 2) is -0.5, so e[0] was -30 degrees until this point.
    if (odd == 0)
        e = -e;
    return e;
}

// The columns follow the header: distortion entry 4 is k3 and is written before entries 2 and 3,
// which are p1 and p2. The projection matrix file keeps the stored order 0 to 4 instead.
std::string CameraParameterFiles::internalsLine(const DozuViD::Camera& camera)
{
    const Eigen::Matrix3d K = kOf(camera);
    return quoted(camera.getName()) + ' ' +
           joinFixed({K(0, 0), K(1, 1), K(0, 2), K(1, 2), K(0, 1), distortionAt(camera, 0), distortionAt(camera, 1),
                      distortionAt(camera, 4), distortionAt(camera, 2), distortionAt(camera, 3)}) +
           '\n';
}

// Writes the camera centre, not the translation, then the angles in degrees. For R = identity the
// attitude is a half turn about X, and the order X, Y, Z prints it as 0, 180, -180: half turns
// about Y and Z together make the same rotation.
std::string CameraParameterFiles::externalsLine(const DozuViD::Camera& camera, unsigned a0, unsigned a1, unsigned a2)
{
    // The attitude of the y-up, -z-looking camera frame: A = R^T diag(1, -1, -1).
    Eigen::Matrix3d A = rotationOf(camera).transpose() * Eigen::Vector3d(1, -1, -1).asDiagonal();
    // Signed zeros would turn atan2(0, 0) into pi on the orders with equal first and third axes.
    A.array() += 0.0;
    const Eigen::Vector3d e = eulerAngles(A, a0, a1, a2) * (180.0 / kPi);
    const Eigen::Vector3d O = vector3Of(camera.getCenter());
    return quoted(camera.getName()) + ' ' + joinFixed({O.x(), O.y(), O.z(), e[0], e[1], e[2]}) + '\n';
}

std::string CameraParameterFiles::projectionMatrixText(const DozuViD::Camera& camera)
{
    // A matrix of another size is replaced by zeros, so the file has its three rows of four
    // numbers in any case and the loops stay in range.
    Eigen::MatrixXd P = camera.getProjectionMatrix();
    if (P.rows() != 3 || P.cols() != 4)
        P = Eigen::MatrixXd::Zero(3, 4);
    // The matrix exactly, as the modelview matrix below.
    std::string text;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            text += ExportText::exact(P(r, c)) + ' ';
        text += '\n';
    }
    text += fixedTerms({distortionAt(camera, 0), distortionAt(camera, 1), distortionAt(camera, 2),
                        distortionAt(camera, 3), distortionAt(camera, 4)}) +
            '\n';
    return text;
}

std::string CameraParameterFiles::openGLText(const DozuViD::Camera& camera)
{
    // The vertical field of view comes from the half height over the focal length: H = 2000 and
    // f.y() = 1000 give 90 degrees. The aspect ratio includes non-square pixels; with equal
    // focals, 3000 x 2000 gives 1.5.
    const Eigen::Vector2d f = focalsOf(camera);
    const double W = camera.getWidth(), H = camera.getHeight();
    const double fovy = 2.0 * std::atan(0.5 * H / f.y()) * 180.0 / kPi;
    const double aspect = (f.y() * W) / (f.x() * H);
    Eigen::Matrix4d V = Eigen::Matrix4d::Identity();
    V.topLeftCorner<3, 3>() = rotationOf(camera);
    V.topRightCorner<3, 1>() = vector3Of(camera.getTranslation());
    // Negating the second and third rows turns the y-down, z-forward camera frame into OpenGL's,
    // with y up and the view along -z. The whole rows are negated, translation included, so the
    // camera centre stays where it was.
    V = Eigen::Vector4d(1, -1, -1, 1).asDiagonal() * V;
    std::string text = "fovy " + ExportText::fixed(fovy) + " aspect " + ExportText::fixed(aspect) + " \n";
    text += "Modelview Matrix \n";
    // Exact: six decimals of a rotation beside a translation of millions of
    // metres move the camera centre by metres.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            text += ExportText::exact(V(r, c)) + ' ';
    return text + '\n';
}

// Only the camera name passes through safeFileNameComponent; folder and ending are used as given.
std::string CameraParameterFiles::cameraFile(const std::string& folder, const DozuViD::Camera& camera,
                                             const char* ending)
{
    return folder + '/' + safeFileNameComponent(camera.getName()) + ending;
}

// Adds a failure line when it returns false, so each writer asks once, before it builds anything.
bool CameraParameterFiles::haveCameras(ExportSummary& summary) const
{
    if (!mCameras.isEmpty())
        return true;
    summary.fail("No Cameras to export");
    return false;
}

bool CameraParameterFiles::writeInternalsAndExternals(const std::string& folder, unsigned first, unsigned second,
                                                      unsigned third, ExportSummary& summary) const
{
    // The axes are checked first, since eulerAngles uses them as matrix indices.
    if (first > 2 || second > 2 || third > 2) {
        summary.fail("Wrong Rotation Axis");
        return false;
    }
    if (!haveCameras(summary))
        return false;
    std::string internals = "### Internals Camera Parameters\n### ImageName fx fy cx cy skew k1 k2 k3 p1 p2\n";
    std::string externals = std::string("### Externals Camera Parameters\n### ImageName x y z a1 a2 a3\n### ") +
                            "First Axis of Rotation " + axisName(first) + ", Second Axis of Rotation " +
                            axisName(second) + ", Third Axis of Rotation " + axisName(third) + "\n";
    if (!mSystemName.empty())
        externals += "### Coordinate system: " + mSystemName + "\n";
    for (const WorkspaceCameraPtr& camera : mCameras) {
        internals += internalsLine(*camera->getCamera());
        externals += externalsLine(*camera->getCamera(), first, second, third);
    }
    // Both files are attempted before the results are combined; joining the calls with || would
    // skip the externals once the internals succeed. True therefore means at least one was
    // written, and the summary tells about the other.
    const bool a = writeOne(folder + "/internals.txt", internals, summary);
    const bool b = writeOne(folder + "/externals.txt", externals, summary);
    return a || b;
}

bool CameraParameterFiles::writeInternalsXml(const std::string& folder, ExportSummary& summary) const
{
    // Cameras without calibration are left out. This writer does not ask haveCameras, so
    // writeToXml is called even with an empty list.
    std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> calibrations;
    for (const WorkspaceCameraPtr& camera : mCameras)
        if (const VeskCore::Pointer0<DozuViD::CameraCalibration> calibration = camera->getCamera()->getCalibration())
            calibrations.push_back(calibration);
    const std::string path = folder + "/internals.xml";
    VeskCore::AtomicOutputFile::clearLastFailure();
    if (!DozuViD::writeToXml(calibrations, path)) {
        summary.fail("Could not write " + path + ": " + failureReason());
        return false;
    }
    summary.wrote(path);
    return true;
}

// The call stands to the right of |=, which does not short-circuit, so one success or failure does
// not stop the remaining cameras.
bool CameraParameterFiles::writeProjectionMatrices(const std::string& folder, ExportSummary& summary) const
{
    if (!haveCameras(summary))
        return false;
    bool any = false;
    for (const WorkspaceCameraPtr& camera : mCameras)
        any |= writeOne(cameraFile(folder, *camera->getCamera(), ".ppm"), projectionMatrixText(*camera->getCamera()),
                        summary);
    return any;
}

bool CameraParameterFiles::writeOpenGLMatrices(const std::string& folder, ExportSummary& summary) const
{
    if (!haveCameras(summary))
        return false;
    bool any = false;
    for (const WorkspaceCameraPtr& camera : mCameras)
        any |= writeOne(cameraFile(folder, *camera->getCamera(), ".opengl"), openGLText(*camera->getCamera()), summary);
    return any;
}

bool CameraParameterFiles::writeImagePlanesAndRigs(const std::string& folder, ExportSummary& summary) const
{
    if (!haveCameras(summary))
        return false;
    // The plane distance follows the extent of the camera set: centres at x = 0 and x = 100 have
    // the mean 50 and the largest distance 50, so s is 5. For a single camera s is 0.
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const WorkspaceCameraPtr& camera : mCameras)
        mean += vector3Of(camera->getCamera()->getCenter());
    mean /= double(mCameras.size());
    double d = 0.0;
    for (const WorkspaceCameraPtr& camera : mCameras)
        d = std::max(d, (vector3Of(camera->getCamera()->getCenter()) - mean).norm());
    const double s = 0.1 * d;

    bool any = false;
    for (const WorkspaceCameraPtr& entry : mCameras) {
        const DozuViD::Camera& camera = *entry->getCamera();
        const std::string name = safeFileNameComponent(camera.getName());
        const Eigen::Matrix3d R = rotationOf(camera);
        const Eigen::Matrix3d Kinv = kOf(camera).inverse();
        const Eigen::Vector3d O = vector3Of(camera.getCenter());
        const double W = camera.getWidth(), H = camera.getHeight();
        // Texture coordinates run from the bottom up while image rows run down, so pixel corner
        // (0, 0) is paired with (0, 1). The order of these four lines must match the order of the
        // corners below.
        std::string obj = "mtllib " + name + ".mtl\nvt 0 1\nvt 1 1\nvt 1 0\nvt 0 0\n";
        for (const Eigen::Vector3d& corner : {Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(W, 0, 1),
                                              Eigen::Vector3d(W, H, 1), Eigen::Vector3d(0, H, 1)}) {
            // The inverse of K turns a pixel into a viewing ray, the transposed rotation brings it
            // into world axes, and s sets its depth along the viewing direction.
            const Eigen::Vector3d X = O + s * R.transpose() * Kinv * corner;
            obj += "v " + fixedTerms({X.x(), X.y(), X.z()}) + '\n';
        }
        obj += "usemtl material0\nf 1/1 2/2 3/3\nf 3/3 4/4 1/1\n";
        any |= writeOne(folder + '/' + name + ".obj", obj, summary);
        // The texture name has no added ending: it is the name under which writeUndistortedImages
        // saves the photograph, so the two match when both write to the same folder.
        const std::string mtl = "newmtl material0\nKa 1.000000 1.000000 1.000000\nKd 1.000000 1.000000 1.000000\n"
                                "Ks 0.000000 0.000000 0.000000\nTr 1.000000\nillum 1\nNs 0.000000\nmap_Kd " +
                                name + "\n";
        any |= writeOne(folder + '/' + name + ".mtl", mtl, summary);
    }
    for (const WorkspaceCameraPtr& entry : mCameras) {
        const DozuViD::Camera& camera = *entry->getCamera();
        const Eigen::Matrix3d R = rotationOf(camera);
        // The axis is the second row of R, the camera's y axis in world coordinates. Multiplying R
        // by this quarter turn equals turning the camera frame by 90 degrees about its own y axis.
        // The axis is normalized because AngleAxisd expects unit length.
        const Eigen::Matrix3d Q =
            Eigen::AngleAxisd(kPi * 0.5, Eigen::Vector3d(R(1, 0), R(1, 1), R(1, 2)).normalized()).toRotationMatrix();
        const Eigen::Vector3d e = eulerAngles(R * Q, 0, 1, 2) * (360.0 / (2.0 * kPi));
        const Eigen::Vector3d O = vector3Of(camera.getCenter());
        const std::string text = "Rotation = " + fixedTerms({180.0 - e[0], -e[1], -e[2]}) + "\nPosition = " +
                                 fixedTerms({O.x(), O.y(), O.z()}) + "\n";
        any |= writeOne(cameraFile(folder, camera, "_maya.txt"), text, summary);
    }
    return any;
}

bool CameraParameterFiles::writeUndistortedImages(const std::string& folder, const VeskCore::Settings* settings,
                                                  ExportSummary& summary) const
{
    if (!haveCameras(summary))
        return false;
    bool any = false;
    for (const WorkspaceCameraPtr& entry : mCameras) {
        DozuViD::Camera& camera = *entry->getCamera();
        const VeskCore::Pointer0<DozuViD::UndistortImage> image = camera.createUndistortedImage(settings, 0, 5, false, 2);
        // A null image is skipped without a failure line, so false may come with no new reason in
        // the summary.
        if (!image)
            continue;
        const std::string path = cameraFile(folder, camera, "");
        VeskCore::AtomicOutputFile::clearLastFailure();
        if (image->saveRgb(path)) {
            summary.wrote(path);
            any = true;
        } else {
            summary.fail("Could not write the undistorted image " + path + ": " + failureReason());
        }
    }
    return any;
}
