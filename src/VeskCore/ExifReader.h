#pragma once
// The EXIF block of one image file, queried by tag number, by maker-note
// entry name, and for its embedded thumbnail. Values are rendered as text
// by libexif.
#include <string>
#include <vector>

struct _ExifData;

namespace VeskCore {

class ExifReader {
public:
    ExifReader();
    ~ExifReader();
    ExifReader(const ExifReader&) = delete;
    ExifReader& operator=(const ExifReader&) = delete;

    // Loads the EXIF block of the file (UTF-8 path); false when the file
    // cannot be read or holds none. The previous block is released either way.
    bool open(const std::string& path);

    // Directories are searched in the order IFD 0, IFD 1, EXIF, GPS,
    // Interoperability; the first entry with the tag wins.
    bool hasTag(unsigned short tag) const;
    // At most 1023 characters; empty when the tag is absent.
    std::string getTagValue(unsigned short tag) const;
    // The first component of a numeric entry (byte, short, long or rational,
    // signed or not) as stored, whatever libexif's text for it; false, and
    // value untouched, when the tag is absent, not numeric or has a zero
    // denominator.
    bool getTagNumber(unsigned short tag, double& value) const;
    // Every component of a numeric entry (a GPS position's degrees, minutes
    // and seconds) as stored; false, and values untouched, as above or when
    // a component has a zero denominator.
    bool getTagNumbers(unsigned short tag, std::vector<double>& values) const;

    // Maker-note entries by exact (case-sensitive) name.
    bool hasMakerNoteTag(const std::string& name) const;
    std::string getMakerNoteValue(const std::string& name) const;

    // The thumbnail bytes, owned by the reader and valid until the next open
    // or its destruction; false (outputs untouched) when there is none.
    bool getThumbnail(const unsigned char*& data, unsigned int& size) const;

private:
    int findMakerNote(const std::string& name) const;

    _ExifData* mData;
};

} // namespace VeskCore
