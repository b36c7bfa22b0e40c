#include "platform/sound/WaveData.h"

#include <cmath>
#include <cstring>

namespace Kestrum::Audio {

namespace {

constexpr std::uint16_t PcmFormat = 1;
constexpr std::size_t RiffHeaderSize = 12;
constexpr std::size_t ChunkHeaderSize = 8;
constexpr std::size_t FormatChunkMinimumSize = 16;

std::uint16_t ReadUInt16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ReadUInt32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

struct WaveFormat {
    std::uint16_t encoding = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

bool ReadFormat(const std::uint8_t* chunk, const std::uint32_t size, WaveFormat& format)
{
    if (size < FormatChunkMinimumSize)
        return false;
    format.encoding = ReadUInt16(chunk);
    format.channels = ReadUInt16(chunk + 2);
    format.sampleRate = ReadUInt32(chunk + 4);
    format.blockAlign = ReadUInt16(chunk + 12);
    format.bitsPerSample = ReadUInt16(chunk + 14);
    return true;
}

bool IsSupported(const WaveFormat& format)
{
    return format.encoding == PcmFormat && (format.channels == 1 || format.channels == 2) && format.sampleRate > 0 &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
           format.blockAlign == format.channels * format.bitsPerSample / 8;
}

void ConvertSamples(const WaveFormat& format, const std::uint8_t* data, const std::uint32_t size, WaveData& wave)
{
    const std::uint32_t frames = size / format.blockAlign;
    const std::uint32_t count = frames * format.channels;
    wave.samples.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (format.bitsPerSample == 8)
            wave.samples[i] = (static_cast<float>(data[i]) - 128.0f) / 128.0f;
        else
            wave.samples[i] = static_cast<float>(static_cast<std::int16_t>(ReadUInt16(data + i * 2))) / 32768.0f;
    }
}

} // namespace

std::int32_t WaveData::GetLengthMilliseconds() const
{
    if (sampleRate == 0)
        return 0;
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(GetFrameCount()) * 1000u / sampleRate);
}

Result DecodeWave(const std::uint8_t* const bytes, const std::size_t size, WaveData& wave)
{
    if (!bytes || size < RiffHeaderSize || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return Result::WaveFormat;

    WaveFormat format;
    bool hasFormat = false;
    const std::uint8_t* data = nullptr;
    std::uint32_t dataSize = 0;
    std::size_t offset = RiffHeaderSize;
    while (offset + ChunkHeaderSize <= size) {
        const std::uint8_t* const chunk = bytes + offset;
        const std::uint32_t chunkSize = ReadUInt32(chunk + 4);
        if (chunkSize > size - offset - ChunkHeaderSize)
            return Result::WaveFormat;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!ReadFormat(chunk + ChunkHeaderSize, chunkSize, format))
                return Result::WaveFormat;
            hasFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + ChunkHeaderSize;
            dataSize = chunkSize;
        }
        offset += ChunkHeaderSize + chunkSize + (chunkSize & 1u);
    }
    if (!hasFormat || !data || !IsSupported(format))
        return Result::WaveFormat;

    wave.channels = format.channels;
    wave.sampleRate = format.sampleRate;
    ConvertSamples(format, data, dataSize, wave);
    return Result::Ok;
}

std::vector<std::uint8_t> EncodeWave(const std::uint32_t channels, const std::uint32_t sampleRate,
                                     const std::uint32_t bitsPerSample, const std::vector<float>& samples)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + samples.size() * 2 + 1);
    if ((channels != 1 && channels != 2) || sampleRate == 0 || (bitsPerSample != 8 && bitsPerSample != 16))
        return bytes;
    const std::uint32_t bytesPerSample = bitsPerSample / 8;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size()) * bytesPerSample;
    const auto put16 = [&bytes](const std::uint32_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    const auto put32 = [&put16](const std::uint32_t value) {
        put16(value & 0xFFFFu);
        put16(value >> 16);
    };
    const auto putTag = [&bytes](const char* tag) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(tag[i]));
    };
    putTag("RIFF");
    put32(36 + dataSize + (dataSize & 1u));
    putTag("WAVE");
    putTag("fmt ");
    put32(16);
    put16(PcmFormat);
    put16(channels);
    put32(sampleRate);
    put32(sampleRate * channels * bytesPerSample);
    put16(channels * bytesPerSample);
    put16(bitsPerSample);
    putTag("data");
    put32(dataSize);
    for (const float sample : samples) {
        const float clamped = sample < -1.0f ? -1.0f : (sample > 1.0f ? 1.0f : sample);
        if (bitsPerSample == 8)
            bytes.push_back(static_cast<std::uint8_t>(std::lround(clamped * 127.0f) + 128));
        else
            put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32767.0f))));
    }
    if (dataSize & 1u)
        bytes.push_back(0);
    return bytes;
}

} // namespace Kestrum::Audio
