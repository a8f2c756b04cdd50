#pragma once
// The benchmark process's own memory figures, from /proc/self/status
// (Linux): VmHWM is the peak resident size, VmRSS the current one.
#include <fstream>
#include <string>

// The field's size in bytes (its kB value), 0 without it.
inline double processStatusBytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            double kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

inline double peakResidentBytes() { return processStatusBytes("VmHWM:"); }

// Starts the peak over from the current size.
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }
