// Orients a folder of photographs: keypoints, matching, orientation and the
// sparse cloud, with progress on the terminal. Writes the sparse cloud as
// PLY, the oriented cameras with their calibrations as text and the refined
// calibrations as a calibration XML list into the output folder.
//   vesk-orient PHOTO_FOLDER OUTPUT_FOLDER [--global] [--calibration FILE] [--threads N]
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/CamerasLoader.h"
#include "DozuViD/PhotoCalibration.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ScaledReprojectionThresholds.h"
#include "TextProgress.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"
#include "VeskCore/Threads/Threads.h"

namespace fs = std::filesystem;
using DozuViD::Camera;
using DozuViD::CameraCalibration;
using VeskCore::Pointer0;

namespace {

const char* const kUsage =
    "usage: vesk-orient PHOTO_FOLDER OUTPUT_FOLDER [--global] [--calibration FILE] [--threads N]\n"
    "                   [--set KEY=VALUE]...\n"
    "  --global           global orientation (rotation averaging) when there are enough photographs\n"
    "  --calibration FILE calibration XML list: photos of a listed size use that calibration, held fixed\n"
    "  --threads N        worker threads of every stage (default: the CPUs this process may use)\n"
    "  --set KEY=VALUE    an orientation setting (group Miravel), e.g. --set MaxResolution=2000\n";

// Zero threads and an empty calibration path both mean that the option was not given. The --set
// pairs keep their command-line order.
struct Options {
    fs::path photos;
    fs::path output;
    bool global = false;
    fs::path calibration;
    int threads = 0;
    std::vector<std::pair<std::string, std::string>> settings;
};

// Fills o from the arguments, with options and folders in any order; on false, main prints the
// usage and exits with 2. An option lacking its value, such as a closing --threads, fails its i +
// 1 test and is reported as an unknown option.
bool parse(int argc, char** argv, Options& o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--global") {
            o.global = true;
        } else if (a == "--calibration" && i + 1 < argc) {
            o.calibration = argv[++i];
        } else if (a == "--threads" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // Trailing text is refused ("8x" stops at the x). An empty value parses as 0 and an
            // overflowing one is clamped to the limits of long, so the range test refuses both.
            if (!end || *end || n < 1 || n > 4096) {
                std::fprintf(stderr, "vesk-orient: --threads takes a count from 1 to 4096\n");
                return false;
            }
            o.threads = static_cast<int>(n);
        } else if (a == "--set" && i + 1 < argc) {
            const std::string kv = argv[++i];
            // The split is at the first '=', so A=b=c gives key A with value b=c, and A= gives an
            // empty value. Position 0 would mean an empty key.
            const std::size_t eq = kv.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "vesk-orient: --set takes KEY=VALUE\n");
                return false;
            }
            o.settings.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "vesk-orient: unknown option '%s'\n", a.c_str());
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        return false;
    o.photos = positional[0];
    o.output = positional[1];
    return true;
}

// A name as cameras.txt writes it: as it is when it holds no blank, quote
// or backslash (and does not start a comment), else in double quotes with
// '"' and '\' escaped by a backslash and line breaks written as \n, \r.
std::string listedName(const std::string& name)
{
    // The explicit length 9 takes in the literal's terminating zero after its eight characters, so
    // a name holding a zero byte is quoted too. An empty name is not plain and comes out as "",
    // which keeps its column in the row.
    const bool plain = !name.empty() && name[0] != '#' &&
                       name.find_first_of(std::string(" \t\r\n\v\f\"\\", 9)) == std::string::npos;
    if (plain)
        return name;
    std::string quoted = "\"";
    for (const char c : name) {
        // This only adds the backslash; the character itself follows through the last else below.
        // So a"b becomes "a\"b", while a line break is replaced by two characters.
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '\n')
            quoted += "\\n";
        else if (c == '\r')
            quoted += "\\r";
        else
            quoted += c;
    }
    return quoted + '"';
}

// Sends a line to the terminal and to the logger, so that it also reaches orientation.log while
// the listener in main is attached. The flush shows it at once even when stdout is a pipe.
void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    VeskCore::logLine(line);
}

} // namespace

// Runs the whole job in sequence. Exit code 2 means that it stopped before orienting, on the
// command line, the input or the output folder; 1 that the orientation or a result file failed; 3
// that all was written but some photographs have no camera; 0 that every photograph was oriented.
int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    // Keeps '.' as the decimal point in the C library's number formatting and parsing.
    std::setlocale(LC_ALL, "C");
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const fs::path& photos = options.photos;
    const fs::path& output = options.output;
    std::error_code error;
    // With the error_code overload a missing or unreadable path gives false instead of throwing.
    if (!fs::is_directory(photos, error)) {
        std::fprintf(stderr, "vesk-orient: '%s' is not a folder\n", photos.string().c_str());
        return 2;
    }
    std::vector<Pointer0<CameraCalibration>> given;
    if (!options.calibration.empty() && !DozuViD::readFromXml(given, options.calibration.string())) {
        std::fprintf(stderr, "vesk-orient: '%s' is not a calibration list\n", options.calibration.string().c_str());
        return 2;
    }
    // Every stage's threads: the option, else the CPUs this process may use.
    const int threads = options.threads > 0 ? options.threads : VeskCore::Threads::availableCpus();
    VeskCore::Threads::setNumThreads(threads);

    // Sorted by name: the folder's listing order is unspecified.
    std::vector<Pointer0<Camera>> cameras;
    DozuViD::CamerasLoader().loadImages(photos.string(), cameras, false);
    // The order is by character, so IMG_10.jpg comes before IMG_2.jpg. It fixes the order of the
    // cameras handed to the engine and of the rows in cameras.txt.
    std::sort(cameras.begin(), cameras.end(),
              [](const Pointer0<Camera>& a, const Pointer0<Camera>& b) { return a->getName() < b->getName(); });
    if (cameras.size() < 2) {
        std::fprintf(stderr, "vesk-orient: '%s' holds fewer than two readable photographs\n", photos.string().c_str());
        return 2;
    }
    // This creates the output folder along with tmp, and a folder that already exists is no error.
    // It comes after the input checks, so a refused input leaves no new folder behind.
    fs::create_directories(output / "tmp", error);
    if (error) {
        std::fprintf(stderr, "vesk-orient: cannot create '%s': %s\n", output.string().c_str(), error.message().c_str());
        return 2;
    }

    // The engine's log goes to a file in the output folder, the progress to
    // the terminal.
    // Each file replaces its previous one whole once it is written.
    VeskCore::AtomicOutputFile logFile((output / "orientation.log").string());
    if (!logFile.isOpen()) {
        std::fprintf(stderr, "vesk-orient: %s\n", logFile.error().c_str());
        return 2;
    }
    // The listener writes into logFile's stream and the logger is given its address, so both
    // objects must outlive the registration, which ends at removeListener below.
    VeskCore::LogListenerOStream log(&logFile.stream());
    VeskCore::Logger::instance().addListener(&log, 100);

    // One calibration per camera model: a given one held fixed, else one
    // from the EXIF focal length (or a guess) that the orientation refines.
    std::vector<Pointer0<CameraCalibration>> used;
    // Needs the listener attached above, since these lines go through say and belong in the log as
    // well. The calibrations collected in used are the ones written and printed at the end.
    for (const std::string& line : DozuViD::assignPhotoCalibrations(cameras, given, used))
        say(line);

    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", (output / "tmp").string() + "/");
    settings.setValue("Miravel", "GlobalReconstruction", options.global);
    // Stored after the program's own values, in the order given on the command line.
    for (const auto& kv : options.settings)
        settings.setValue("Miravel", kv.first, kv.second);
    // Read only after the --set pairs are in, so a minimum given there counts in the message
    // below.
    const int globalMinimum = DozuViD::MiravelDefaults::getInt(&settings, "GlobalReconstructionMinCameras");
    // This text is only for the terminal line; the engine gets its choice through the settings.
    // With --global, a minimum of 20 and 12 photographs, it explains why the run is incremental.
    std::string method = "incremental";
    if (options.global) {
        if (static_cast<int>(cameras.size()) >= globalMinimum)
            method = "global";
        else
            method = "incremental: the global orientation needs at least " + std::to_string(globalMinimum) +
                     " photographs";
    }
    TextProgress progress;
    std::printf("orienting %zu photographs of %u x %u pixels on %d threads (%s)\n", cameras.size(),
                cameras.front()->getWidth(), cameras.front()->getHeight(), threads, method.c_str());
    bool ok = false;
    Pointer0<DozuViD::PointCloud> cloud;
    VeskCore::RunSummary summary;
    {
        // The thresholds of the batch runner and the program's orientation.
        const DozuViD::ScaledReprojectionThresholds thresholds(cameras, settings);
        DozuViD::Miravel engine(cameras, &settings, &progress);
        ok = engine.runPipeline();
        cloud = engine.getPointCloud();
        summary = engine.summary();
    }
    // A failure to delete the temporary folder is ignored and does not change the exit code.
    fs::remove_all(output / "tmp", error);

    std::size_t oriented = 0;
    std::vector<std::string> missing;
    VeskCore::AtomicOutputFile listFile((output / "cameras.txt").string());
    std::ostream& list = listFile.stream();
    list << "# name oriented r11 r12 r13 r21 r22 r23 r31 r32 r33 cx cy cz fx fy px py k1 k2 p1 p2 k3\n"
         << "# R world to camera, c the centre; fx fy px py in pixels, k1 k2 p1 p2 k3 the distortion\n"
         << std::setprecision(12);
    for (const Pointer0<Camera>& c : cameras) {
        // After a failed run no pose is used, even if a camera holds one: each row is then just
        // the name and 0, and each photograph counts as missing.
        const bool o = ok && c->isOriented();
        list << listedName(c->getName()) << ' ' << (o ? 1 : 0);
        if (o) {
            ++oriented;
            const Eigen::MatrixXd& R = c->getRotation();
            const Eigen::VectorXd& x = c->getCenter();
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    list << ' ' << R(i, j);
            list << ' ' << x(0) << ' ' << x(1) << ' ' << x(2);
            const Pointer0<CameraCalibration> k = c->getCalibration();
            const Eigen::MatrixXd& K = k->getK();
            list << ' ' << K(0, 0) << ' ' << K(1, 1) << ' ' << K(0, 2) << ' ' << K(1, 2);
            const Eigen::VectorXd& d = k->getDistortion();
            // The row always has five distortion columns; a shorter vector is filled up with
            // zeros, so two coefficients give k1 k2 0 0 0.
            for (int i = 0; i < 5; ++i)
                list << ' ' << (i < d.size() ? d(i) : 0.0);
        } else {
            missing.push_back(c->getName());
        }
        list << '\n';
    }
    // The list takes its final name only here. A failure is reported and remembered for the exit
    // code, and the remaining files are still attempted.
    const bool listWritten = listFile.commit();
    if (!listWritten)
        say("Could not write " + listFile.target() + ": " + listFile.reason());
    const fs::path calibrations = output / "calibrations.xml";
    // Cleared first so that the reason printed below cannot be left over from an earlier file.
    VeskCore::AtomicOutputFile::clearLastFailure();
    const bool calibrationsWritten = DozuViD::writeToXml(used, calibrations.string());
    if (!calibrationsWritten)
        say("Could not write " + calibrations.string() + ": " + VeskCore::AtomicOutputFile::lastFailureReason());
    const fs::path ply = output / "sparse.ply";
    VeskCore::AtomicOutputFile::clearLastFailure();
    // The export is tried only after a successful run that has a cloud. In the other cases written
    // stays false without a write message, and the exit code becomes 1.
    const bool written = ok && cloud && cloud->exportPly(ply.string());
    if (ok && cloud && !written)
        say("Could not write " + ply.string() + ": " + VeskCore::AtomicOutputFile::lastFailureReason());

    // How the orientation ended, with what it held of the calibrations.
    say(summary.line());
    if (listWritten)
        std::printf("oriented %zu of %zu photographs: %s\n", oriented, cameras.size(),
                    (output / "cameras.txt").string().c_str());
    if (!missing.empty()) {
        std::string names;
        for (const std::string& n : missing)
            names += " " + n;
        say("WARNING: " + std::to_string(missing.size()) + " of " + std::to_string(cameras.size()) +
            " photographs were not oriented:" + names);
    }
    // Calibrations that no camera is attached to are left out of this printout, though used was
    // written to the XML whole.
    for (const Pointer0<CameraCalibration>& k : used)
        if (!k->getAttachedCameras().empty()) {
            const Eigen::VectorXd& d = k->getDistortion();
            std::printf("calibration %s: focal %.2f %.2f px, principal point %.2f %.2f px, distortion %.4g %.4g %.4g "
                        "%.4g %.4g\n",
                        k->getCameraModel().empty() ? "(given)" : k->getCameraModel().c_str(), k->getFocals()(0),
                        k->getFocals()(1), k->getPrincipalPoint()(0), k->getPrincipalPoint()(1), d(0), d(1), d(2),
                        d(3), d(4));
        }
    if (calibrationsWritten)
        std::printf("calibrations: %s\n", calibrations.string().c_str());
    if (written)
        std::printf("sparse cloud: %zu points: %s\n", cloud->size(), ply.string().c_str());
    // Detached before the commit, so no line arrives while the file is being finished, and before
    // log goes out of scope, so the logger keeps no dangling pointer.
    VeskCore::Logger::instance().removeListener(&log);
    // Committed ahead of the final message, which names the log only if it was really written. A
    // lost log is reported but does not alter the exit code.
    const bool logWritten = logFile.commit();
    if (!logWritten)
        std::fprintf(stderr, "vesk-orient: %s\n", logFile.error().c_str());
    // Fewer than two oriented cameras count as failure even when the engine reports success: of 10
    // photographs, 1 oriented gives 1, while 8 oriented with all files written gives 3. A failed
    // write alone gets no further message here.
    if (!ok || !listWritten || !calibrationsWritten || !written || oriented < 2) {
        if (!ok || oriented < 2)
            std::fprintf(stderr, "vesk-orient: the orientation failed: %s%s%s\n", summary.line().c_str(),
                         logWritten ? "; see " : "", logWritten ? logFile.target().c_str() : "");
        return 1;
    }
    // Written, but not every photograph has its camera.
    return missing.empty() ? 0 : 3;
}
