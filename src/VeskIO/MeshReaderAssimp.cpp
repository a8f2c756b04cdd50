// COLLADA (".collada", ".dae", ".xml"), STL and FBX: read through Assimp
// by the model reader beside the program (vesk-model-reader, a process of
// its own under a memory and a time limit; internal/AssimpModel.h), since a
// fault of the library's would take this process down. A crash there, a
// limit reached or a malformed reply is a refused file here.
#include "VeskIO/MeshReader.h"
#include "VeskIO/ScannerPlugin.h"
#include "VeskIO/ModelReply.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Platform/ChildProcess.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Utils/ExactWeld.h"

namespace VeskIO {

namespace {

constexpr const char* kModelReader = "vesk-model-reader";

// The reader's memory: room for Assimp's copies of a text file's numbers
// (1 GiB and 64 times the file), at most the machine's memory.
std::uint64_t readerMemory(std::uint64_t fileSize)
{
    const std::uint64_t machine =
        std::uint64_t(std::max(0L, ::sysconf(_SC_PHYS_PAGES))) * std::uint64_t(std::max(0L, ::sysconf(_SC_PAGESIZE)));
    const std::uint64_t wanted = (std::uint64_t(1) << 30) + 64 * std::min(fileSize, std::uint64_t(1) << 50);
    return machine > 0 ? std::min(wanted, machine) : wanted;
}

// The reader's time: two minutes and a second per megabyte of the file.
std::uint64_t readerSeconds(std::uint64_t fileSize) { return 120 + fileSize / 1000000; }

// Why the reader gave no mesh, in words, for a process that did not end
// with a reply.
std::string readerStop(const Platform::ChildProcess::Outcome& outcome, std::uint64_t memory, std::uint64_t seconds)
{
    using End = Platform::ChildProcess::End;
    switch (outcome.end) {
    case End::NotStarted:
        return "the model reader did not start (" + outcome.problem + ")";
    case End::TimedOut:
        return "the model reader took longer than " + std::to_string(seconds) + " s";
    case End::OutputTooLong:
        return "the model reader's reply is larger than its memory limit of " + std::to_string((memory + (1u << 20) - 1) >> 20) + " MB";
    case End::Signalled:
        if (outcome.status == SIGXCPU)
            return "the model reader used more than " + std::to_string(seconds) + " s of processor time";
        return "the model reader stopped on signal " + std::to_string(outcome.status) + " (" +
               Platform::ChildProcess::signalDescription(outcome.status) + ")";
    case End::Exited:
        break;
    }
    return "the model reader ended with status " + std::to_string(outcome.status);
}

} // namespace

bool MeshReader::readWithAssimp(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const auto refuse = [this, &path](const std::string& why) {
        VeskCore::logLine("[MeshReaderAssimp] ", path, ": ", why, ".");
        return fail(why);
    };
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return refuse("the file cannot be read (" + error.message() + ")");
    const std::string folder = programFolder();
    const std::string program = folder + kModelReader;
    if (folder.empty() || ::access(program.c_str(), X_OK) != 0)
        return refuse("the model reader " + program + " is missing");
    const std::uint64_t memory = readerMemory(size), seconds = readerSeconds(size);
    const Platform::ChildProcess::Outcome outcome = Platform::ChildProcess::run(
        program, {std::to_string(memory), std::to_string(seconds), path}, std::chrono::seconds(seconds), memory);
    if (outcome.end != Platform::ChildProcess::End::Exited || outcome.status != 0)
        return refuse(readerStop(outcome, memory, seconds) + " reading " + name);
    std::string reason, malformed;
    if (ModelReply::read(outcome.output, *this, reason, malformed))
        return true;
    return refuse(malformed.empty() ? reason : "the model reader's reply is malformed (" + malformed + ") reading " + name);
}

void MeshReader::weldEqualPositions()
{
    const Eigen::Index n = vertices.cols();
    const std::vector<std::uint32_t> first = VeskCore::ExactWeld::firstAtEachPosition(vertices.data(), std::size_t(n));
    // The kept vertices in file order, and each vertex's new index.
    std::vector<std::uint32_t> index(first.size());
    Eigen::Index kept = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        index[i] = first[i] == i ? static_cast<std::uint32_t>(kept++) : index[first[i]];
    if (kept == n)
        return;
    Eigen::MatrixXd keptVertices(3, kept);
    const bool withNormals = normals.cols() == n, withColors = colors.cols() == n, withTexCoords = texCoords.cols() == n;
    Eigen::MatrixXf keptNormals = Eigen::MatrixXf::Zero(3, withNormals ? kept : 0);
    ByteMatrix keptColors(3, withColors ? kept : 0);
    Eigen::MatrixXf keptTexCoords(2, withTexCoords ? kept : 0);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index to = index[std::size_t(i)];
        // A welded vertex's normal: the mean direction of its corners'.
        if (withNormals && normals.col(i).allFinite())
            keptNormals.col(to) += normals.col(i);
        if (first[std::size_t(i)] != std::uint32_t(i))
            continue;
        keptVertices.col(to) = vertices.col(i);
        if (withColors)
            keptColors.col(to) = colors.col(i);
        if (withTexCoords)
            keptTexCoords.col(to) = texCoords.col(i);
    }
    for (Eigen::Index v = 0; v < keptNormals.cols(); ++v) {
        const float length = keptNormals.col(v).norm();
        if (length > 0)
            keptNormals.col(v) /= length;
    }
    for (Eigen::Index k = 0; k < faces.rows(); ++k)
        faces(k, 0) = index[std::size_t(faces(k, 0))];
    vertices = std::move(keptVertices);
    if (withNormals)
        normals = std::move(keptNormals);
    if (withColors)
        colors = std::move(keptColors);
    if (withTexCoords)
        texCoords = std::move(keptTexCoords);
}

} // namespace VeskIO
