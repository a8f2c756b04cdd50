// A scanner plug-in of the tests, built as the DotProduct plug-in next to
// the test program: its count is 7, and its read fills a 2 x 1 grid for the
// scan index (or fails, with a log line, for a file that holds "bad").
#include "VeskIO/ScannerPlugin.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

extern "C" {

__attribute__((visibility("default"))) int readDotProductNumberOfScans(const char* path)
{
    (void)path;
    return 7;
}

__attribute__((visibility("default"))) bool readDotProduct(const char* path, unsigned int scanIndex,
                                                           Eigen::MatrixXd* vertices,
                                                           VeskIO::PluginByteMatrix* colors,
                                                           Eigen::VectorXf* intensities, Eigen::MatrixXf* normals,
                                                           Eigen::MatrixXd* scanPose)
{
    std::ifstream in(path);
    std::string word;
    in >> word;
    std::fprintf(stderr, "[FakeDotProduct] readDotProduct %u\n", scanIndex);
    if (word == "bad")
        return false;
    vertices->resize(3, 2);
    *vertices << scanIndex, scanIndex + 1, 0, 0, 0, 0;
    colors->setConstant(3, 2, 9);
    intensities->setConstant(2, 0.5f);
    normals->resize(0, 0);
    *scanPose = Eigen::MatrixXd::Identity(4, 4);
    return true;
}
}
