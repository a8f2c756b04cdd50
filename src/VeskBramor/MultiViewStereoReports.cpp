// The device report and the stereo settings report of the depth-map phase.
#include "VeskBramor/MultiViewStereo.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include "DozuViD/PointCloud.h"
#include "MobCuda/MobCuda.h"
#include "Platform/Device/DeviceRuntime.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/AABB.h"
#include "VeskCore/Settings/Settings.h"

namespace VeskBramor {

// Reports each usable device of the "DeviceList" setting and then returns what notAborted() says.
// An empty list, missing settings or a list without a usable device logs nothing and is no failure
// here.
bool MultiViewStereo::reportCudaDevices()
{
    waitWhilePaused();
    const std::string list = mSettings ? mSettings->getString("Cuda", "DeviceList") : std::string();
    const int count = MobCuda::deviceCount();
    VeskCore::Logger& log = VeskCore::Logger::instance();
    std::istringstream words(list);
    std::string word;
    bool first = true;
    while (words >> word) {
        int d = -1;
        try {
            // std::stoi throws both for a word without a leading number and for a value too large
            // for int. Either one skips just that word, and the rest of the list is still read.
            d = std::stoi(word, nullptr, 10);
        } catch (const std::exception&) {
            continue; // not a device number
        }
        // Valid numbers run from 0 to count - 1. With two devices, the list "0 2 1" reports
        // devices 0 and 1 and skips 2.
        if (d < 0 || d >= count)
            continue;
        Platform::Device::DeviceProperties p;
        if (Platform::Device::getDeviceProperties(&p, d) != Platform::Device::Success)
            continue;
        // The heading waits for the first device whose properties could be read, so it never
        // stands above an empty list.
        if (first) {
            log.beginLine();
            log << "Selected CUDA Device(s): ";
            log.endLine(true);
            first = false;
        }
        log.beginLine();
        log << "    " << p.name;
        log.endLine(true);
        log.beginLine();
        // The shift by 20 divides the byte count by 1048576 and drops the remainder: 8589934592
        // bytes are shown as 8192.
        log << "    ClockRate: " << p.clockRate << " Khz - " << "Memory: "
            << static_cast<unsigned long long>(p.totalGlobalMem >> 20) << " Mb - " << "Cuda Capabilities: " << p.major
            << "." << p.minor;
        log.endLine(true);
    }
    return notAborted();
}

bool MultiViewStereo::reportSettings()
{
    waitWhilePaused();
    if (mSettings && mSettings->getBool("Stereo", "VerboseOutput")) {
        const VeskCore::Settings& s = *mSettings;
        const char* st = "Stereo";
        VeskCore::Logger& log = VeskCore::Logger::instance();
        enum Kind { Int, Double, Text };
        struct Row {
            const char* key;
            Kind kind;
        };
        // The kind of a row picks the getter and the value that is logged. A new setting needs
        // only a row here, with the kind that matches how it is stored; Text prints the setting as
        // a string.
        static const Row rows[] = {
            {"WindowSize", Int},           {"NCCThreshold", Double},
            {"MinWindowVariance", Double}, {"UseRectification", Text},
            {"RectificationDegeneracyTolerance", Double},
            {"WindowAdditionalScales", Int}, {"WindowHeightShifts", Int},
            {"EpipolarLineStep", Double},  {"NumberOfNearestCameras", Int},
            {"MaxResolution", Int},        {"NearZuZRadius", Double},
            {"NumberOfBins", Int},         {"MRFDataTermWeight", Double},
            {"MRFUnknownSmoothTerm", Double}, {"MRFUnknownDataTerm", Double},
            {"MRFNumLabels", Int},         {"MRFIterations", Int},
            {"VisibilityOutlierRejection", Text}, {"ManualNCCThreshold", Text},
        };
        log.beginLine();
        log << "--- Stereo Settings --- ";
        log.endLine(true);
        for (const Row& row : rows) {
            // Read before the line begins: a missing key logs its own line.
            const int i = row.kind == Int ? s.getInt(st, row.key) : 0;
            const double d = row.kind == Double ? s.getDouble(st, row.key) : 0.0;
            const std::string t = row.kind == Text ? s.getString(st, row.key) : std::string();
            log.beginLine();
            log << row.key << ": ";
            if (row.kind == Int)
                log << i;
            else if (row.kind == Double)
                log << d;
            else
                log << t;
            log.endLine(true);
        }
        log.beginLine();
        log << "--- Stereo Settings --- ";
        log.endLine(true);
        log.beginLine();
        log << "Bounding Volume: ";
        log.endLine(true);
        // Without a sparse cloud the heading "Bounding Volume: " is still logged, but no ranges
        // follow it.
        if (mSparseCloud.get()) {
            const VeskCore::AABB& box = mSparseCloud->getBoundingBox();
            // The corners are dynamically sized Eigen matrices, so a box that was never filled may
            // have no coefficients. Indexing past the end is not allowed there; a missing
            // coordinate is printed as 0 instead, as Z would be for a corner with two entries.
            auto at = [](const Eigen::MatrixXd& v, int i) { return v.size() > i ? v(i) : 0.0; };
            log.beginLine();
            log << "X = [ " << at(box.min, 0) << ", " << at(box.max, 0) << " ] Y = [ " << at(box.min, 1) << ", "
                << at(box.max, 1) << " ] Z = [ " << at(box.min, 2) << ", " << at(box.max, 2) << " ] ";
            log.endLine(true);
        }
    }
    return notAborted();
}

} // namespace VeskBramor
