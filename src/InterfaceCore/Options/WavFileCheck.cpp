/*
 * Decides whether a WAV file can be played by walking its RIFF chunks in memory. inspectFile()
 * loads the file and passes its bytes to inspect(), which reads the format chunk first and accepts
 * at the first data chunk that fits. Each rejection goes through refused(), which returns a fresh
 * result, so half-read format values never reach the caller.
 */
#include "InterfaceCore/Options/WavFileCheck.h"

#include <QFile>
#include <QString>

#include <cstring>

namespace {

std::uint32_t le32(const std::uint8_t* p)
{
    // Each byte is widened before its shift, so the result depends neither on the byte order of
    // the machine nor on the alignment of p.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

WavFileCheck refused(std::string reason)
{
    WavFileCheck check;
    check.reason = std::move(reason);
    return check;
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

} // namespace

WavFileCheck WavFileCheck::inspect(const std::uint8_t* data, std::size_t size)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return refused("not a RIFF WAVE file");
    WavFileCheck check;
    bool haveFormat = false;
    std::size_t at = 12;
    // The walk keeps at <= size, so this unsigned subtraction cannot wrap.
    while (size - at >= 8) {
        const std::uint8_t* chunk = data + at;
        const std::uint32_t chunkSize = le32(chunk + 4);
        const std::size_t remaining = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the chunk body, so a shorter chunk would be
            // read past its end.
            if (chunkSize < 16 || chunkSize > remaining)
                return refused("the format chunk is truncated");
            const std::uint8_t* f = chunk + 8;
            std::uint16_t format = le16(f);
            if (format == kFormatExtensible) {
                // The sub-format GUID starts with the plain format code.
                if (chunkSize < 40)
                    return refused("the extensible format chunk is truncated");
                format = le16(f + 24);
            }
            if (format != kFormatPcm)
                return refused("the samples are not PCM");
            check.channels = le16(f + 2);
            const std::uint32_t rate = le32(f + 4);
            const std::uint16_t blockAlign = le16(f + 12);
            check.bitsPerSample = le16(f + 14);
            // The upper limit also keeps the later conversion of the rate to int in range.
            if (check.channels < 1 || rate < 1 || rate > 1000000)
                return refused("the format chunk gives no channels or an impossible sample rate");
            check.sampleRate = int(rate);
            // One block holds one sample of each channel: 2 channels of 16 bits need a blockAlign
            // of 2 * 2 = 4.
            if (check.bitsPerSample < 8 || check.bitsPerSample > 32 || check.bitsPerSample % 8 != 0 ||
                blockAlign != check.channels * (check.bitsPerSample / 8))
                return refused("the sample size is not 8, 16, 24 or 32 bits");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return refused("the data chunk comes before the format chunk");
            if (chunkSize > remaining)
                return refused("the data chunk runs past the end of the file");
            check.dataBytes = chunkSize;
            check.valid = true;
            // Chunks after the data chunk are not looked at.
            return check;
        } else if (chunkSize > remaining) {
            return refused("a chunk runs past the end of the file");
        }
        // Chunks are padded to an even size.
        const std::size_t step = 8 + std::size_t(chunkSize) + (chunkSize & 1u);
        // A chunk of 5 bytes takes 8 + 5 + 1 = 14. If the file ends without that last padding
        // byte, the walk stops here instead of moving past the end.
        if (step > size - at)
            break;
        at += step;
    }
    return refused(haveFormat ? "there is no data chunk" : "there is no format chunk");
}

WavFileCheck WavFileCheck::inspectFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused("the file cannot be read");
    // A chime is a short sound: larger files are refused before reading.
    constexpr qint64 kMaxChimeBytes = qint64(64) << 20;
    if (file.size() > kMaxChimeBytes)
        return refused("the file is larger than 64 MB");
    const QByteArray bytes = file.readAll();
    // A read that fails midway returns fewer bytes than the file holds.
    if (bytes.size() != file.size())
        return refused("the file cannot be read");
    return inspect(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}
