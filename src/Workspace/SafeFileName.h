#pragma once
// A name taken from a project or a camera reduced to one file-name
// component that stays inside the folder it is joined to.
#include <string>

// Separators, drive colons and control characters become '_'; "", "." and
// ".." become "_"; long names are cut to 120 bytes. A name that had to
// change gets "_" and 8 hexadecimal digits of a hash of the original, so two
// different names never meet in one file.
std::string safeFileNameComponent(const std::string& name);
