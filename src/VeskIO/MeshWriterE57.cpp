#include "VeskIO/MeshWriter.h"
namespace VeskIO {
bool MeshWriter::writeToE57(const std::string&, const std::string&) { return false; }
}
