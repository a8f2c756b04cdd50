#pragma once
// Folders for one user's own files. make() creates a folder with mode 700,
// or accepts the one already there only when it is a real folder (not a
// link) owned by this user, and then takes group and others' access away.
// makePath() creates the missing folders of a path with the default mode.
// Both return an empty text on success, else the reason, naming the folder
// at fault and the system's word for it.
#include <string>

namespace Platform {

class PrivateFolder {
public:
    static std::string make(const std::string& path);
    static std::string makePath(const std::string& path);
    // Whether path is a folder (not a link) owned by this user that no
    // other user may write into.
    static bool isOwnAndClosed(const std::string& path);
};

} // namespace Platform
