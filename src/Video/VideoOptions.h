#pragma once
// The options of one recording, as the recording dialog fills them. Only the
// frame size, bitsPerPixel, fps, bitRate and quality reach the writer.
#include <string>

struct VideoOptions {
    // 0 save to a file, 1 save and upload, 2 upload only.
    int action = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int fps = 0;
    int bitRate = 0;
    // 0 to 1.
    float quality = 0.0f;
    // 0 for a name ending in "wmv", 1 for "avi", 2 otherwise.
    int container = 2;
    // Whether the view's camera style was in interaction mode 1.
    bool interactionModeFlag = false;
    // For the upload; tags separated by commas.
    std::string title;
    std::string description;
    std::string tags;
};
