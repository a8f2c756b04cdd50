// The faults of the test build of vesk-batch (vesk-batch-faults), read from
// its environment before main() runs; the shipped host reads none.
//   VESK_OUTPUT_FAULT="<target suffix>:<bytes>|commit[:kill]"  a write to a
//       matching target fails with ENOSPC once it holds that many bytes
//       (or at commit), or the process is killed there
//   VESK_SWITCH_FAULT="<k>[:kill]"  the switch's step k fails with an I/O
//       error, or the process is killed before it
//   VESK_SWITCH_HOLD="<k>:<folder>"  before the switch's step k the process
//       writes <folder>/held-<pid> and waits until the FIFO <folder>/release
//       is opened for writing
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "FileSetSwitch.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace {

using VeskCore::AtomicOutputFile;

[[noreturn]] void killProcess()
{
    std::raise(SIGKILL);
    std::_Exit(137);
}

// Takes a trailing ":kill" off value.
bool takeKill(std::string& value)
{
    const std::string kill = ":kill";
    if (value.size() <= kill.size() || value.compare(value.size() - kill.size(), kill.size(), kill) != 0)
        return false;
    value.resize(value.size() - kill.size());
    return true;
}

void installOutputFault(const char* text)
{
    std::string value(text);
    AtomicOutputFile::Fault fault;
    fault.kill = takeKill(value);
    const std::size_t colon = value.rfind(':');
    if (colon == std::string::npos)
        return;
    fault.targetSuffix = value.substr(0, colon);
    const std::string when = value.substr(colon + 1);
    if (when == "commit")
        fault.atCommit = true;
    else
        fault.afterBytes = std::strtoull(when.c_str(), nullptr, 10);
    // Held for the whole run.
    new AtomicOutputFile::ScopedFault(fault);
}

std::size_t gSwitchStep = 0;
bool gSwitchKill = false;

std::size_t gHoldStep = 0;
std::string gHoldFolder;

// Says it is held, then waits for the release.
void hold()
{
    const std::string held = gHoldFolder + "/held-" + std::to_string(::getpid());
    const int mark = ::open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (mark >= 0)
        ::close(mark);
    const int release = ::open((gHoldFolder + "/release").c_str(), O_RDONLY | O_CLOEXEC);
    if (release >= 0)
        ::close(release);
}

bool switchFault(std::size_t step)
{
    if (step == gHoldStep)
        hold();
    if (step != gSwitchStep)
        return false;
    if (gSwitchKill)
        killProcess();
    return true;
}

void installSwitchFault(const char* text)
{
    std::string value(text);
    gSwitchKill = takeKill(value);
    gSwitchStep = std::strtoul(value.c_str(), nullptr, 10);
    if (gSwitchStep > 0)
        FileSetSwitch::setStepFault(&switchFault);
}

void installSwitchHold(const char* text)
{
    const std::string value(text);
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos)
        return;
    gHoldStep = std::strtoul(value.substr(0, colon).c_str(), nullptr, 10);
    gHoldFolder = value.substr(colon + 1);
    if (gHoldStep > 0)
        FileSetSwitch::setStepFault(&switchFault);
}

[[maybe_unused]] const bool gInstalled = [] {
    if (const char* text = std::getenv("VESK_OUTPUT_FAULT"); text && *text)
        installOutputFault(text);
    if (const char* text = std::getenv("VESK_SWITCH_FAULT"); text && *text)
        installSwitchFault(text);
    if (const char* text = std::getenv("VESK_SWITCH_HOLD"); text && *text)
        installSwitchHold(text);
    return true;
}();

} // namespace
