#pragma once
// The readable model formats as the file dialogs list them, and which of
// them need a scanner vendor's reader library.
#include <string>

class ModelFormats {
public:
    // "All supported formats ( *.ply *.las ... )"; with detailed, followed by
    // one "Description ( *.ext )" entry per format, ";;" between entries.
    static std::string fileFilter(bool detailed);
    // The description of an extension (lower case, no dot); empty when none.
    static std::string description(const std::string& extension);
    // Formats read through a vendor's plug-in (fls, flw, zfs, rdbx).
    static bool isPluginFormat(const std::string& path);
};
