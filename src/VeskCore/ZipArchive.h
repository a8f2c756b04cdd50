#pragma once
// Zip archives: a reader over an archive held in memory, and the packing of
// existing files into a zip file on disk with the strongest compression.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct zip;
struct zip_file;

namespace VeskCore {

class ZipArchive {
public:
    // Largest member extractFile hands out.
    static constexpr std::uint64_t kMaxMemberSize = 0x7FFFFFFFu;

    // Reads the archive in place: the block must stay valid and unchanged
    // while members are extracted. Memory that is no archive gives 0 members.
    ZipArchive(const void* data, std::size_t size);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    int getNumFiles() const { return mCount; }
    int getFileCount() const { return mCount; }
    // Member number index's name as stored; empty when out of range.
    std::string getFileName(int index) const;

    // Member number index (central-directory order) in a new buffer that the
    // caller releases with delete[]; name is the member name as stored. Null,
    // with an empty name and size 0, when the index is out of range, the
    // member is larger than kMaxMemberSize or than the bytes the archive
    // holds can expand to (stored 1:1, deflate 1032:1; other methods are
    // refused), or it cannot be decompressed. The buffer grows with the data
    // that arrives, never to a declared size first.
    unsigned char* extractFile(int index, std::string& name, std::size_t& size);
    // The same member streamed to the file at path, for members of any size;
    // false (and no file) under the same conditions, or when the file cannot
    // be written.
    bool extractToFile(int index, const std::string& path, std::string& name);

    // Where a member belongs inside folder; empty when its name would leave
    // the folder (absolute, "..", drive letters, backslashes).
    static std::string safeMemberPath(const std::string& folder, const std::string& memberName);

private:
    bool openMember(int index, std::string& name, std::uint64_t& size, zip_file** file) const;

    zip* mArchive;
    int mCount;
    std::uint64_t mSize;
};

// Appends path to list when the file exists and opens for reading and
// writing.
bool addFileIfExists(std::vector<std::string>& list, const std::string& path);

// Adds every listed file to the zip file at zipPath (created when missing,
// appended to otherwise), each under the text after its last "/", with
// deflate level 9. A member of the same name is replaced. False for an
// empty list or when any file could not be added; each failure is logged.
bool zipFiles(const std::vector<std::string>& list, const std::string& zipPath);

// A list of files to be packed into one zip file.
class ZipWriter {
public:
    bool addFile(const std::string& path) { return addFileIfExists(mFiles, path); }
    bool save(const std::string& zipPath) const { return zipFiles(mFiles, zipPath); }
    const std::vector<std::string>& getFiles() const { return mFiles; }

private:
    std::vector<std::string> mFiles;
};

} // namespace VeskCore
