#pragma once
// The shipped marker dictionary (the resource MarkersDictionary4x4.mib),
// copied once into the instance's temporary folder and read from there: what
// Print Markers prints and Detect Markers finds.
#include <QString>

class ApplicationContext;
class MarkersDictionary;

namespace MarkersDictionaryResource {

// The copy's path; empty when it cannot be made.
QString file(const ApplicationContext& context);
// The first count markers; false when the file cannot be read.
bool load(const ApplicationContext& context, unsigned count, MarkersDictionary& dictionary);
// How many markers may be printed (Application/MaxMarkerDictionarySize, 24
// by default): the markers a photo may show.
int printableCount(const ApplicationContext& context);

} // namespace MarkersDictionaryResource
