/*
 * Runs a callback over a list of files one by one and gathers the results in one summary. The
 * flags are read only between files, so a callback already running finishes its file first. Two
 * helpers split file names for the utilities built on this loop.
 */
#include "InterfaceCore/ImageUtilities/FileUtilityJob.h"

#include <filesystem>

#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/Threads.h"

namespace {

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

} // namespace

UtilityJobSummary runFileUtility(const std::vector<std::string>& files, VeskCore::ProgressBar* progress,
                                 const FileUtilityFlags& flags,
                                 const std::function<void(const std::string& path, UtilityJobSummary&)>& perFile)
{
    UtilityJobSummary summary;
    for (const std::string& path : files) {
        if (flags.abort) {
            summary.aborted = true;
            break;
        }
        VeskCore::Threads::waitWhile(&flags.pause, 1000);
        // Abort may have been set during the pause, so it is tested again before the next file
        // starts.
        if (flags.abort) {
            summary.aborted = true;
            break;
        }
        // With an error code exists() reports trouble without throwing; such a path counts as
        // missing.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            VeskCore::logLine("Warning: " + path + " does not exist!");
            summary.failures.push_back(path + ": the file does not exist");
        } else {
            perFile(path, summary);
            // Counts files passed to perFile, even when it recorded a failure.
            ++summary.filesHandled;
        }
        if (progress)
            progress->updateGlobal(fileName(path).c_str());
    }
    return summary;
}

std::string baseNameOf(const std::string& path)
{
    const std::string name = fileName(path);
    // "a.b.jpg" gives "a"; without a dot the whole name is kept.
    return name.substr(0, name.find('.'));
}

std::string suffixOf(const std::string& path)
{
    const std::string name = fileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}
