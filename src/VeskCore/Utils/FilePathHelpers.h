#pragma once
// Path texts: absolute-path test, the temporary folder and absolute forms.
// Paths are UTF-8 texts; paths written on Windows (drive letters, UNC
// names, backslashes) are recognised as such.
#include <string>

namespace VeskCore {

// False for an empty path and for one that begins neither with a separator
// ('/' or '\') nor with a drive ("C:").
bool isAbsolutePath(const std::string& path);

// The user's temporary folder with a trailing separator, whatever its
// length; empty when it cannot be determined.
std::string getTempFolder();

// The absolute form of a path, resolved against the current working folder,
// with "." and ".." folded; a drive or UNC path is returned as it is. Empty
// when the path is empty or cannot be resolved.
std::string getAbsolutePath(const std::string& path);
inline std::string absolutePath(const std::string& path) { return getAbsolutePath(path); }

} // namespace VeskCore
