#pragma once
// Temporary files a killed writer left behind. A writer names its
// temporaries with its process id and holds a lock (flock) on each while it
// writes it; a file is abandoned when that process no longer runs and
// nobody holds its lock. Both are asked: a process id is reused, and a
// process of another pid namespace (a container sharing the folder) is not
// seen, but its lock is.
#include <cstddef>
#include <string>

namespace VeskCore {

// Whether a process with this id runs (as this process sees the system).
bool processRuns(long pid);

// Removes path when it is a regular file of this user, the process that
// made it (pid; 0 when the name carries none: then only a file untouched
// for a minute) no longer runs and nobody holds a lock on it. True when
// it was removed.
bool removeIfAbandoned(const std::string& path, long pid);

// The process id in a temporary's name: the digits at from, up to the
// next '-' (0 when there are none).
long processIdAt(const std::string& name, std::size_t from);

} // namespace VeskCore
