/*
 * Reads EXIF tags, maker note entries and the embedded thumbnail of an image file through libexif.
 * open comes first: it feeds the file to a loader and keeps the parsed result in mData, which the
 * queries then search. While mData is null they answer with false or an empty string. A tag can be
 * had as libexif's formatted text or as numbers decoded from the entry's raw bytes. The object
 * holds one reference to mData, released by the next open that gets a loader or by the destructor.
 */
#include "VeskCore/ExifReader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <libexif/exif-data.h>
#include <libexif/exif-format.h>
#include <libexif/exif-loader.h>
#include <libexif/exif-mnote-data.h>
#include <libexif/exif-utils.h>

namespace VeskCore {

namespace {

constexpr std::size_t kBlockSize = 65536;
// Includes the terminating zero, so longer text is cut at 1023 characters.
constexpr std::size_t kValueSize = 1024;

// Feeds the file to the loader: in blocks until it needs no more data, or,
// for a Fuji RAW file, as one whole-file buffer (its EXIF block is found
// through an offset table the block reader cannot follow).
ExifLoader* loadFile(const std::string& path)
{
    ExifLoader* loader = exif_loader_new();
    if (!loader)
        return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // The caller gets an empty loader for a file that cannot be opened; null means that no loader
    // could be created. Either way a non-null result is the caller's to release.
    if (!file)
        return loader;

    unsigned char head[8] = {};
    // A file shorter than eight bytes fails the length test and goes the block way. The rewind
    // below lets both ways start again at the first byte.
    const bool fuji = std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, "FUJIFILM", 8) == 0;
    std::rewind(file);

    if (fuji) {
        exif_loader_unref(loader);
        loader = exif_loader_new();
        if (loader && std::fseek(file, 0, SEEK_END) == 0) {
            const long size = std::ftell(file);
            std::rewind(file);
            // The loader takes its length as an unsigned int, hence the upper limit. The lower one
            // also catches the -1 that ftell returns on failure.
            if (size > 0 && static_cast<unsigned long>(size) <= 0xFFFFFFFFul) {
                std::vector<unsigned char> all(static_cast<std::size_t>(size) + 1);
                const std::size_t got = std::fread(all.data(), 1, static_cast<std::size_t>(size), file);
                exif_loader_write(loader, all.data(), static_cast<unsigned int>(got));
            }
        }
    } else {
        std::vector<unsigned char> block(kBlockSize);
        for (;;) {
            const std::size_t got = std::fread(block.data(), 1, block.size(), file);
            if (got == 0)
                break;
            // Zero means that the loader wants no more, so the rest of a large photograph is
            // usually left unread.
            if (!exif_loader_write(loader, block.data(), static_cast<unsigned int>(got)))
                break;
        }
    }
    std::fclose(file);
    return loader;
}

} // namespace

ExifReader::ExifReader() : mData(nullptr) {}

ExifReader::~ExifReader()
{
    if (mData)
        exif_data_unref(mData);
}

bool ExifReader::open(const std::string& path)
{
    ExifLoader* loader = loadFile(path);
    if (!loader)
        return false;
    // From here on the earlier file's data is gone, even if the new file yields none. Only a
    // missing loader, handled above, leaves it in place.
    if (mData) {
        exif_data_unref(mData);
        mData = nullptr;
    }
    // The data carries its own reference, so the loader can be released straight away.
    mData = exif_loader_get_data(loader);
    exif_loader_unref(loader);
    return mData != nullptr;
}

bool ExifReader::hasTag(unsigned short tag) const
{
    // The lookup tries the main image's directory before the thumbnail's, so a tag present in both
    // is answered from the main image.
    return mData && exif_data_get_entry(mData, static_cast<ExifTag>(tag)) != nullptr;
}

std::string ExifReader::getTagValue(unsigned short tag) const
{
    if (!mData)
        return std::string();
    ExifEntry* entry = exif_data_get_entry(mData, static_cast<ExifTag>(tag));
    if (!entry)
        return std::string();
    char value[kValueSize] = {};
    // The text is meant for reading and may carry a unit or a fraction; getTagNumber suits
    // calculation better.
    exif_entry_get_value(entry, value, sizeof value);
    value[kValueSize - 1] = '\0';
    return std::string(value);
}

namespace {

// Component i of a numeric entry; false when it is not numeric or its
// denominator is zero.
bool exifComponent(const ExifEntry& entry, ExifByteOrder order, unsigned long i, double& value)
{
    const unsigned int size = exif_format_get_size(entry.format);
    // Keeps the reads below inside the entry: a rational takes 8 bytes, so component 2 starts at
    // byte 16 and needs a size of at least 24. A format unknown to libexif has size 0.
    if (size == 0 || i >= entry.components || entry.size < (i + 1) * size)
        return false;
    const unsigned char* at = entry.data + i * size;
    switch (entry.format) {
    case EXIF_FORMAT_BYTE: value = at[0]; return true;
    case EXIF_FORMAT_SBYTE: value = static_cast<signed char>(at[0]); return true;
    case EXIF_FORMAT_SHORT: value = exif_get_short(at, order); return true;
    case EXIF_FORMAT_SSHORT: value = exif_get_sshort(at, order); return true;
    case EXIF_FORMAT_LONG: value = exif_get_long(at, order); return true;
    case EXIF_FORMAT_SLONG: value = exif_get_slong(at, order); return true;
    case EXIF_FORMAT_RATIONAL: {
        const ExifRational r = exif_get_rational(at, order);
        if (r.denominator == 0)
            return false;
        // The cast comes before the division: 1/125 gives 0.008, where integers would give 0.
        value = static_cast<double>(r.numerator) / r.denominator;
        return true;
    }
    case EXIF_FORMAT_SRATIONAL: {
        const ExifSRational r = exif_get_srational(at, order);
        if (r.denominator == 0)
            return false;
        value = static_cast<double>(r.numerator) / r.denominator;
        return true;
    }
    // Text and undefined bytes end here, and so do the float and double formats.
    default: return false;
    }
}

} // namespace

bool ExifReader::getTagNumber(unsigned short tag, double& value) const
{
    if (!mData)
        return false;
    ExifEntry* entry = exif_data_get_entry(mData, static_cast<ExifTag>(tag));
    if (!entry || !entry->data || entry->components == 0)
        return false;
    // Only the first component is given, and value keeps its old content on failure.
    return exifComponent(*entry, exif_data_get_byte_order(mData), 0, value);
}

bool ExifReader::getTagNumbers(unsigned short tag, std::vector<double>& values) const
{
    if (!mData)
        return false;
    ExifEntry* entry = exif_data_get_entry(mData, static_cast<ExifTag>(tag));
    if (!entry || !entry->data || entry->components == 0)
        return false;
    // Filled apart from the output, so one bad component rejects the whole entry: 48/1, 30/1, 0/0
    // returns false and leaves values as it was.
    std::vector<double> read(entry->components);
    for (unsigned long i = 0; i < entry->components; ++i)
        if (!exifComponent(*entry, exif_data_get_byte_order(mData), i, read[i]))
            return false;
    values = std::move(read);
    return true;
}

int ExifReader::findMakerNote(const std::string& name) const
{
    if (!mData)
        return -1;
    ExifMnoteData* note = exif_data_get_mnote_data(mData);
    if (!note)
        return -1;
    const unsigned int count = exif_mnote_data_count(note);
    for (unsigned int i = 0; i < count; ++i) {
        // The name can be null for a maker note tag libexif does not know. The match is exact, and
        // the first one wins.
        const char* entryName = exif_mnote_data_get_name(note, i);
        if (entryName && name == entryName)
            return static_cast<int>(i);
    }
    return -1;
}

bool ExifReader::hasMakerNoteTag(const std::string& name) const
{
    return findMakerNote(name) >= 0;
}

std::string ExifReader::getMakerNoteValue(const std::string& name) const
{
    const int index = findMakerNote(name);
    if (index < 0)
        return std::string();
    char value[kValueSize] = {};
    // An index of 0 or more implies that mData and its maker note exist, as findMakerNote gives -1
    // otherwise.
    exif_mnote_data_get_value(exif_data_get_mnote_data(mData), static_cast<unsigned int>(index), value, sizeof value);
    value[kValueSize - 1] = '\0';
    return std::string(value);
}

bool ExifReader::getThumbnail(const unsigned char*& data, unsigned int& size) const
{
    if (!mData || !mData->data || mData->size == 0)
        return false;
    // Points into mData without a copy: the caller must not free it, and it ends with the next
    // successful open or with this object.
    data = mData->data;
    size = mData->size;
    return true;
}

} // namespace VeskCore
