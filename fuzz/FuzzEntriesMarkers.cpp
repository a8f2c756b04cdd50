// The coded-target detector on any grey picture; the marker dictionary file.
#include "FuzzEntries.h"

#include "FuzzInput.h"

#include "MarkerDetector/MarkerDetector.h"
#include "MarkerDetector/MarkersDictionary.h"
#include "MobCuda/MobImage.h"
#include "photoconsistency/MobImageBinary.h"

#include <algorithm>
#include <vector>

namespace VeskFuzz {

// Turns raw fuzz bytes into a grey picture for the marker detector, or into an image file for the
// marker dictionary, and traps when a result breaks a rule. The four codes listed here build the
// detector's dictionary and also bound the indices it may report, so both uses follow one list.
// Each entry returns true only when its input led to something: a marker found, or a dictionary
// that is not empty.
const std::vector<std::uint16_t>& markerDetectionCodes()
{
    static const std::vector<std::uint16_t> codes = {0x4b1d, 0x2c6a, 0x9e03, 0x57a8};
    return codes;
}

bool markerDetection(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return false;
    // Built on the first input that gets this far and kept for later ones, so the dictionary is
    // not rebuilt for each picture.
    static const MarkerDetector detector([] {
        std::vector<Marker> markers;
        for (std::uint16_t code : markerDetectionCodes()) {
            Marker::Cells cells{};
            // Bit i fills cell i, lowest bit first: 0x4b1d ends in binary 1101, so cells 0 to 3
            // become 255, 0, 255, 255.
            for (int i = 0; i < Marker::side * Marker::side; ++i)
                cells[static_cast<std::size_t>(i)] = (code >> i) & 1 ? 255 : 0;
            markers.emplace_back(cells);
        }
        return MarkersDictionary(std::move(markers));
    }());
    // Width and height from the first two bytes, then the pixels row by row;
    // the pixels the bytes do not reach are white.
    const int width = data[0] + 1, height = data[1] + 1;
    // Each side is 1 to 256, so there is at least one pixel and at most 65536.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    // The smaller length bounds the copy on both sides. Bytes 3 and 1 give 4 by 2 pixels; with
    // five bytes after them, three pixels stay white, and with twenty, twelve are ignored.
    std::copy(data + 2, data + 2 + std::min(size - 2, pixels.size()), pixels.begin());
    const MarkerImageView view{pixels.data(), width, height, width};
    std::vector<DetectedMarker> found;
    const MarkerDetectionSummary summary = detector.detect(view, found);
    for (const DetectedMarker& m : found)
        if (m.index < 0 || m.index >= static_cast<int>(markerDetectionCodes().size()))
            __builtin_trap();
    return summary.termination == MarkerDetectionSummary::Termination::Success && !found.empty();
}

bool markersDictionary(const std::uint8_t* data, std::size_t size)
{
    const MobImage<unsigned char> image = readMobImageBinary(inputFile(data, size, ".mib"));
    if (!image.mData)
        return false;
    const MarkersDictionary dictionary(image, 64);
    const int distance = dictionary.minimumDistance();
    if (distance < 0 || distance > 16 || dictionary.size() > 64)
        __builtin_trap();
    // Every marker is found as itself, unless another is as near.
    for (std::size_t i = 0; i < dictionary.size(); ++i) {
        const MarkersDictionary::Match match = dictionary.match(dictionary.markers()[i].code(), 0);
        // The index is not compared with i, because two equal markers share a code and either may
        // answer. No match at all is accepted too.
        if (match.index >= 0 && (match.distance != 0 || std::size_t(match.index) >= dictionary.size()))
            __builtin_trap();
    }
    return dictionary.size() > 0;
}

} // namespace VeskFuzz
