#pragma once
// The 8-bit path that the engines and the libraries they drive open for a
// path the interface holds: UTF-8, absolute, links kept as named. An existing
// folder ends with one "/"; a file not written yet is its folder's path, "/"
// and its own name. An empty path stays empty. No state, any thread.
#include <string>

class QString;

std::string toEnginePath(const QString& path);
