#pragma once

#include "platform/sound/AudioMemory.h"
#include "platform/sound/AudioTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kestrum::Audio {

// Decoded PCM samples, interleaved by channel, in [-1, 1].
struct WaveData {
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::vector<float, PoolAllocator<float>> samples;

    std::uint32_t GetFrameCount() const { return channels ? static_cast<std::uint32_t>(samples.size() / channels) : 0; }
    // The length in milliseconds.
    std::int32_t GetLengthMilliseconds() const;
};

// Decodes a RIFF WAVE file of uncompressed PCM, 8-bit (unsigned) or 16-bit (signed), mono or stereo.
// Chunks other than "fmt " and "data" are skipped. Refused (WaveFormat, wave untouched): a header that
// is not RIFF/WAVE, a missing or short "fmt " chunk, another encoding, sample size or channel count, a
// zero sample rate, a block size that does not match, no "data" chunk, or a chunk that runs past the end.
Result DecodeWave(const std::uint8_t* bytes, std::size_t size, WaveData& wave);

// The RIFF WAVE file of the interleaved samples (clamped to [-1, 1]) as 8- or 16-bit PCM; empty for
// another sample size, a channel count other than 1 or 2, or a zero rate.
std::vector<std::uint8_t> EncodeWave(std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bitsPerSample,
                                     const std::vector<float>& samples);

} // namespace Kestrum::Audio
