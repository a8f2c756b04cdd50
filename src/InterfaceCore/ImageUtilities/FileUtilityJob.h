#pragma once
// The run of a file utility over its list: between files it stops on
// abort and waits while paused; a missing file is logged and skipped; the
// global bar advances with each file's name.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "InterfaceCore/ImageUtilities/UtilityJobSummary.h"

namespace VeskCore {
class ProgressBar;
}

struct FileUtilityFlags {
    std::atomic<bool> abort{false};
    std::atomic<bool> pause{false};
};

// perFile handles one existing file and adds to the summary.
UtilityJobSummary runFileUtility(const std::vector<std::string>& files, VeskCore::ProgressBar* progress,
                                 const FileUtilityFlags& flags,
                                 const std::function<void(const std::string& path, UtilityJobSummary&)>& perFile);

// The file name up to its first dot, and the text after its last dot.
std::string baseNameOf(const std::string& path);
std::string suffixOf(const std::string& path);
