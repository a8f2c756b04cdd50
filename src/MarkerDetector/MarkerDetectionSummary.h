#pragma once
// What one detection in one photo did.
#include <string>

struct MarkerDetectionSummary {
    enum class Termination {
        Success,      // the photo was searched (markers may be none)
        InvalidInput, // no pixels or no dictionary; nothing was searched
    };
    Termination termination = Termination::InvalidInput;
    std::string message; // why the input was refused, empty on success

    long regions = 0;        // dark regions of a marker's size, over all thresholds
    long quads = 0;          // of them, outlines close to a quadrilateral
    long unreadable = 0;     // quads whose cells gave no clear black and white
    long unknownCodes = 0;   // quads read clearly whose code matched no marker
    long duplicates = 0;     // further finds of a marker already found
    int markers = 0;         // markers returned
    double seconds = 0.0;
};
