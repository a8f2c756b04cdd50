#include "VeskIO/MeshReader.h"
namespace VeskIO {
int MeshReader::scanCountE57(const std::string&) { return 1; }
bool MeshReader::readE57(const std::string&, int) { return false; }
}
