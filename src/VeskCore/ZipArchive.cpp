/*
 * Reads members of a zip archive held in memory and packs files from disk into an archive, both
 * through libzip. The two extraction methods go through openMember, which checks the index, the
 * directory entry and the declared size before it hands over an open member that the caller must
 * close. Both then hold the bytes that arrive against the declared size and set the name only on
 * success. Packing is separate from the class: zipFiles hands over one file at a time, and each
 * call opens, extends and closes the archive.
 */
#include "VeskCore/ZipArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <zip.h>

#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

namespace VeskCore {

namespace {

// Deflate cannot expand data by more than about 1032:1.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::size_t kMaxNameLength = 259;
// extractFile's first buffer; it doubles as data arrives.
constexpr std::uint64_t kInitialBuffer = 1u << 20;
constexpr std::size_t kStreamChunk = 1u << 20;

// miniz's rule for member names, kept so archives stay readable on every
// platform.
bool validMemberName(const std::string& name)
{
    // A path that ends in '/' yields an empty name in zipFiles and is refused by the first test.
    return !name.empty() && name[0] != '/' && name.find('\\') == std::string::npos &&
           name.find(':') == std::string::npos;
}

} // namespace

ZipArchive::ZipArchive(const void* data, std::size_t size) : mArchive(nullptr), mCount(0), mSize(size)
{
    if (!data || size == 0)
        return;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the data. It does not copy it either, so the caller's buffer
    // must outlive this object.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source) {
        // On success the archive takes over the source; on failure it still belongs to this code
        // and must be freed.
        mArchive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!mArchive)
            zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!mArchive)
        return;
    const zip_int64_t n = zip_get_num_entries(mArchive, 0);
    mCount = n < 0 ? 0 : (n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n));
}

ZipArchive::~ZipArchive()
{
    // Closes the archive without writing anything back.
    if (mArchive)
        zip_discard(mArchive);
}

std::string ZipArchive::getFileName(int index) const
{
    if (!mArchive || index < 0 || index >= mCount)
        return std::string();
    const char* name = zip_get_name(mArchive, static_cast<zip_uint64_t>(index), 0);
    return name ? std::string(name) : std::string();
}

bool ZipArchive::openMember(int index, std::string& name, std::uint64_t& size, zip_file** file) const
{
    *file = nullptr;
    if (!mArchive || index < 0 || index >= mCount)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    // A field may be read only when its valid bit is set, and the limit below needs both sizes and
    // the method.
    if (zip_stat_index(mArchive, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_COMP_METHOD))
        return false;
    // The member's data lies inside the archive, whatever the directory
    // claims; what it can expand to depends on the method.
    const std::uint64_t held = std::min<std::uint64_t>(st.comp_size, mSize);
    // For 100 held bytes the limit is 100 when stored and 100 * 1032 + 4096 = 107296 when
    // deflated.
    std::uint64_t limit = 0;
    if (st.comp_method == ZIP_CM_STORE)
        limit = held;
    else if (st.comp_method == ZIP_CM_DEFLATE)
        limit = held * kMaxDeflateRatio + 4096;
    else {
        logLine("Zip member ", index, ": unsupported compression method ", st.comp_method, ".");
        return false;
    }
    if (st.size > limit) {
        logLine("Zip member ", index, ": declared size ", st.size, " exceeds what its ", held,
                " bytes of data can hold.");
        return false;
    }
    *file = zip_fopen_index(mArchive, static_cast<zip_uint64_t>(index), 0);
    if (!*file)
        return false;
    name.assign(st.name, std::min(std::strlen(st.name), kMaxNameLength));
    size = st.size;
    return true;
}

// The caller owns the returned array and releases it with delete[]. Null means failure, and name
// and size are then empty and 0.
unsigned char* ZipArchive::extractFile(int index, std::string& name, std::size_t& size)
{
    name.clear();
    size = 0;
    std::string memberName;
    std::uint64_t declared = 0;
    zip_file_t* file = nullptr;
    if (!openMember(index, memberName, declared, &file))
        return nullptr;
    if (declared > kMaxMemberSize) {
        zip_fclose(file);
        return nullptr;
    }
    // The buffer grows with the bytes that actually arrive, up to the
    // declared size.
    std::uint64_t capacity = std::min<std::uint64_t>(declared, kInitialBuffer);
    // At least one byte is allocated, so an empty member returns a non-null pointer with size 0.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[capacity > 0 ? capacity : 1]);
    std::uint64_t got = 0;
    bool ok = true;
    while (got < declared) {
        if (got == capacity) {
            // A member of 3 MiB goes through buffers of 1, 2 and 3 MiB. A false declared size
            // therefore costs no more memory than the arriving data justifies.
            const std::uint64_t grown = std::min<std::uint64_t>(declared, 2 * capacity);
            std::unique_ptr<unsigned char[]> larger(new unsigned char[grown]);
            std::memcpy(larger.get(), bytes.get(), got);
            bytes = std::move(larger);
            capacity = grown;
        }
        const zip_int64_t n = zip_fread(file, bytes.get() + got, capacity - got);
        // The request is never for 0 bytes, as a full buffer has just been enlarged; a result of 0
        // thus means the data ended too early.
        if (n <= 0) {
            ok = false;
            break;
        }
        got += static_cast<zip_uint64_t>(n);
    }
    // The data must end where the directory says it does.
    unsigned char extra;
    // A nonzero result is either a surplus byte or a read error, and both reject the member.
    if (ok && zip_fread(file, &extra, 1) != 0)
        ok = false;
    if (zip_fclose(file) != 0)
        ok = false;
    if (!ok)
        return nullptr;
    name = memberName;
    size = static_cast<std::size_t>(declared);
    return bytes.release();
}

bool ZipArchive::extractToFile(int index, const std::string& path, std::string& name)
{
    name.clear();
    std::string memberName;
    std::uint64_t declared = 0;
    zip_file_t* file = nullptr;
    if (!openMember(index, memberName, declared, &file))
        return false;
    // The member replaces the file whole, or the file stays as it was.
    AtomicOutputFile out(path);
    if (!out.isOpen()) {
        zip_fclose(file);
        logLine("Cannot create ", path, ": ", out.reason(), ".");
        return false;
    }
    std::vector<unsigned char> chunk(kStreamChunk);
    std::uint64_t got = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<zip_uint64_t>(n);
        // The total is tested before writing, so no chunk that passes the declared size reaches
        // the output.
        if (got > declared || !out.write(chunk.data(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    // The close comes first in the condition so that it happens in every case. A member that ended
    // too early shows up in the second test.
    if (zip_fclose(file) != 0 || got != declared)
        ok = false;
    if (!ok || !out.commit()) {
        // The reason is added only when the output itself failed; a damaged member has none to
        // give.
        logLine("Cannot extract zip member ", index, " to ", path, out.failed() ? ": " + out.reason() : std::string(), ".");
        return false;
    }
    name = memberName;
    return true;
}

std::string ZipArchive::safeMemberPath(const std::string& folder, const std::string& memberName)
{
    // Backslash and colon are path syntax on Windows but plain characters elsewhere, so refusing
    // them here gives the same answer on each platform.
    if (memberName.empty() || memberName.find('\\') != std::string::npos ||
        memberName.find(':') != std::string::npos || memberName.find('\0') != std::string::npos)
        return std::string();
    const std::filesystem::path member(memberName);
    if (member.is_absolute() || member.has_root_path())
        return std::string();
    std::filesystem::path result(folder);
    bool any = false;
    // With folder "out", "a/./b.txt" becomes out/a/b.txt. Any ".." refuses the name, even in
    // "a/../b", which would stay inside the folder.
    for (const std::filesystem::path& part : member) {
        const std::string text = part.string();
        if (text.empty() || text == ".")
            continue;
        if (text == "..")
            return std::string();
        result /= part;
        any = true;
    }
    // A name such as "." adds no part; without the flag the folder itself would be returned.
    return any ? result.string() : std::string();
}

bool addFileIfExists(std::vector<std::string>& list, const std::string& path)
{
    // This mode neither creates nor truncates the file but needs write permission, so a file that
    // can only be read is not listed.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    std::fclose(file);
    list.push_back(path);
    return true;
}

namespace {

bool addMember(const std::string& path, const std::string& memberName, const std::string& zipPath)
{
    if (!validMemberName(memberName))
        return false;
    std::error_code ec;
    // The overload with an error code reports a missing path as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    int errorCode = 0;
    // Opens an existing archive or begins a new one, which is how successive calls gather their
    // members in one file.
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE, &errorCode);
    if (!archive)
        return false;
    // Length 0: the whole file, whatever its size.
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, 0);
    if (!source) {
        zip_discard(archive);
        return false;
    }
    // A member of the same name is replaced: after "a/x.txt" and "b/x.txt" the archive holds x.txt
    // from b alone. Once added, the source belongs to the archive, so later failures only discard
    // the archive.
    const zip_int64_t index =
        zip_file_add(archive, memberName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0) {
        zip_discard(archive);
        return false;
    }
    // libzip reads the source and writes the archive here. A failed close leaves the archive open,
    // so it still has to be discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

} // namespace

bool zipFiles(const std::vector<std::string>& list, const std::string& zipPath)
{
    if (list.empty()) {
        logLine("Cannot save ", zipPath, " to disk. Zip file would be empty.");
        return false;
    }
    // A file that fails does not stop the rest, so false can still leave an archive with the other
    // members.
    bool all = true;
    for (const std::string& path : list) {
        const std::size_t slash = path.rfind('/');
        const std::string memberName = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!addMember(path, memberName, zipPath)) {
            logLine("Cannot add ", path, " to ", zipPath, ".");
            all = false;
        }
    }
    return all;
}

} // namespace VeskCore
