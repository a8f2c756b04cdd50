// vesk-model-reader: the model reader's process (VeskIO/ModelReader.h).
#include "VeskIO/ModelReader.h"

int main(int argc, char** argv) { return VeskIO::ModelReader::run(argc, argv); }
