#pragma once
// Whether a file can be played as the finish chime: a RIFF "WAVE" file with
// a PCM format chunk and a data chunk that lies within the file. Chunk
// sizes are checked against the bytes that remain before anything is read.
#include <cstddef>
#include <cstdint>
#include <string>

class QString;

struct WavFileCheck {
    bool valid = false;
    // Why the file was refused; empty when it is valid.
    std::string reason;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::uint32_t dataBytes = 0;

    static WavFileCheck inspect(const std::uint8_t* data, std::size_t size);
    // The whole file, refused above 64 MB.
    static WavFileCheck inspectFile(const QString& path);
};
