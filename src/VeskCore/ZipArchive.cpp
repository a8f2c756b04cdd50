#include "VeskCore/ZipArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <zip.h>

#include "VeskCore/Logger.h"

namespace VeskCore {

namespace {

// Deflate cannot expand data by more than about 1032:1.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::size_t kMaxNameLength = 259;

// miniz's rule for member names, kept so archives stay readable on every
// platform.
bool validMemberName(const std::string& name)
{
    return !name.empty() && name[0] != '/' && name.find('\\') == std::string::npos &&
           name.find(':') == std::string::npos;
}

} // namespace

ZipArchive::ZipArchive(const void* data, std::size_t size) : mArchive(nullptr), mCount(0)
{
    if (!data || size == 0)
        return;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source) {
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
    if (mArchive)
        zip_discard(mArchive);
}

unsigned char* ZipArchive::extractFile(int index, std::string& name, std::size_t& size)
{
    name.clear();
    size = 0;
    if (!mArchive || index < 0 || index >= mCount)
        return nullptr;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(mArchive, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE))
        return nullptr;
    if (st.size > kMaxMemberSize)
        return nullptr;
    if ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > st.comp_size * kMaxDeflateRatio + 4096)
        return nullptr;

    zip_file_t* file = zip_fopen_index(mArchive, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        return nullptr;
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[st.size > 0 ? st.size : 1]);
    zip_uint64_t got = 0;
    bool ok = true;
    while (got < st.size) {
        const zip_int64_t n = zip_fread(file, bytes.get() + got, st.size - got);
        if (n <= 0) {
            ok = false;
            break;
        }
        got += static_cast<zip_uint64_t>(n);
    }
    // The data must end where the directory says it does.
    unsigned char extra;
    if (ok && zip_fread(file, &extra, 1) != 0)
        ok = false;
    if (zip_fclose(file) != 0)
        ok = false;
    if (!ok)
        return nullptr;

    name.assign(st.name, std::min(std::strlen(st.name), kMaxNameLength));
    size = static_cast<std::size_t>(st.size);
    return bytes.release();
}

std::string ZipArchive::safeMemberPath(const std::string& folder, const std::string& memberName)
{
    if (memberName.empty() || memberName.find('\\') != std::string::npos ||
        memberName.find(':') != std::string::npos || memberName.find('\0') != std::string::npos)
        return std::string();
    const std::filesystem::path member(memberName);
    if (member.is_absolute() || member.has_root_path())
        return std::string();
    std::filesystem::path result(folder);
    bool any = false;
    for (const std::filesystem::path& part : member) {
        const std::string text = part.string();
        if (text.empty() || text == ".")
            continue;
        if (text == "..")
            return std::string();
        result /= part;
        any = true;
    }
    return any ? result.string() : std::string();
}

bool addFileIfExists(std::vector<std::string>& list, const std::string& path)
{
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
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    int errorCode = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE, &errorCode);
    if (!archive)
        return false;
    // Length 0: the whole file, whatever its size.
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, 0);
    if (!source) {
        zip_discard(archive);
        return false;
    }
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
