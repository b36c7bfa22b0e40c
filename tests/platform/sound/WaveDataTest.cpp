/*
 * Checks the wave decoder mainly against files made by EncodeWave: a round trip per sample size
 * and channel count, then the same files altered byte by byte. The alterations rely on the
 * encoder's fixed layout, with a 44-byte header and the samples at the very end, so changing what
 * EncodeWave writes means revisiting the offsets here.
 */
#include "platform/sound/WaveData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Kestrum::Audio {
namespace {

struct DecodeCase {
    const char* name;
    std::uint32_t channels;
    std::uint32_t bits;
    // Twice the quantisation step: 8-bit samples lie 1/128 apart and get 1/64, 16-bit samples lie
    // 1/32768 apart and get 1/16384.
    float tolerance;
};

TEST(WaveDataTest, DecodesWhatWasEncodedForEachSampleSizeAndChannelCount)
{
    const DecodeCase cases[] = {
        {"8-bit mono", 1, 8, 1.0f / 64.0f},
        {"8-bit stereo", 2, 8, 1.0f / 64.0f},
        {"16-bit mono", 1, 16, 1.0f / 16384.0f},
        {"16-bit stereo", 2, 16, 1.0f / 16384.0f},
    };
    // Eight interleaved values divide evenly by both channel counts, giving 8 mono frames or 4
    // stereo frames. They stay inside -1 to 1, so clipping plays no part.
    const std::vector<float> samples = {0.0f, 0.5f, -0.5f, 0.25f, 0.99f, -0.99f, 0.125f, -0.75f};
    for (const DecodeCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<std::uint8_t> bytes = EncodeWave(test.channels, 22050, test.bits, samples);
        WaveData wave;
        ASSERT_EQ(DecodeWave(bytes.data(), bytes.size(), wave), Result::Ok);
        EXPECT_EQ(wave.channels, test.channels);
        EXPECT_EQ(wave.sampleRate, 22050u);
        EXPECT_EQ(wave.GetFrameCount(), samples.size() / test.channels);
        ASSERT_EQ(wave.samples.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_NEAR(wave.samples[i], samples[i], test.tolerance) << "sample " << i;
    }
}

TEST(WaveDataTest, EightBitSamplesAreUnsignedAroundTheMiddle)
{
    std::vector<std::uint8_t> bytes = EncodeWave(1, 8000, 8, {0.0f, 0.0f});
    // The two samples are the last two bytes of the file. A byte b decodes to (b - 128) / 128, so
    // 0 gives -1 and 128 gives 0.
    bytes[bytes.size() - 2] = 0;   // lowest
    bytes[bytes.size() - 1] = 128; // silence
    WaveData wave;
    ASSERT_EQ(DecodeWave(bytes.data(), bytes.size(), wave), Result::Ok);
    EXPECT_FLOAT_EQ(wave.samples[0], -1.0f);
    EXPECT_FLOAT_EQ(wave.samples[1], 0.0f);
}

TEST(WaveDataTest, SkipsUnknownChunksAndReportsTheLength)
{
    std::vector<std::uint8_t> bytes = EncodeWave(1, 1000, 16, std::vector<float>(500, 0.1f));
    // A "LIST" chunk of odd size (padded) between the header and "fmt ".
    const std::uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 12 is just behind "WAVE". The chunk states 3 bytes but takes up 4, so a reader that
    // forgot the padding would land one byte early and miss "fmt ". The RIFF size at offset 4 is
    // not adjusted, and decoding must succeed all the same.
    bytes.insert(bytes.begin() + 12, std::begin(list), std::end(list));
    WaveData wave;
    ASSERT_EQ(DecodeWave(bytes.data(), bytes.size(), wave), Result::Ok);
    EXPECT_EQ(wave.GetFrameCount(), 500u);
    // 500 frames at 1000 Hz last 500 ms.
    EXPECT_EQ(wave.GetLengthMilliseconds(), 500);
}

// A case overwrites bytes, cuts the file short, or could do both; an empty patch with a cut tests
// truncation alone.
struct MalformedCase {
    const char* name;
    std::size_t offset; // where the bytes are overwritten
    std::vector<std::uint8_t> patch;
    std::size_t truncateTo; // 0: keep the size
};

TEST(WaveDataTest, RefusesMalformedHeaders)
{
    // Layout of the encoded file: 0 "RIFF", 8 "WAVE", 12 "fmt ", 16 size, 20 encoding, 22 channels,
    // 24 rate, 32 block align, 34 bits, 36 "data", 40 data size, 44 samples.
    const MalformedCase cases[] = {
        {"not RIFF", 0, {'R', 'I', 'F', 'X'}, 0},
        {"not WAVE", 8, {'A', 'V', 'I', ' '}, 0},
        {"compressed encoding", 20, {2, 0}, 0},
        {"no channels", 22, {0, 0}, 0},
        {"three channels", 22, {3, 0}, 0},
        {"zero rate", 24, {0, 0, 0, 0}, 0},
        {"block size mismatch", 32, {4, 0}, 0},
        {"24-bit samples", 34, {24, 0}, 0},
        {"short fmt chunk", 16, {8, 0, 0, 0}, 0},
        {"no fmt chunk", 12, {'j', 'u', 'n', 'k'}, 0},
        {"no data chunk", 36, {'j', 'u', 'n', 'k'}, 0},
        {"data past the end", 40, {0xFF, 0xFF, 0, 0}, 0},
        {"header only", 0, {}, 11},
        {"cut inside fmt", 0, {}, 30},
    };
    for (const MalformedCase& test : cases) {
        SCOPED_TRACE(test.name);
        // The good file has 76 bytes: 44 of header and 16 samples of 2 bytes. Against it a block
        // size of 4 contradicts the 2 bytes of a mono 16-bit frame, and a data size of 65535 runs
        // past the 32 bytes present.
        std::vector<std::uint8_t> bytes = EncodeWave(1, 8000, 16, std::vector<float>(16, 0.5f));
        if (!test.patch.empty())
            std::memcpy(bytes.data() + test.offset, test.patch.data(), test.patch.size());
        if (test.truncateTo)
            bytes.resize(test.truncateTo);
        WaveData wave;
        // A channel count that decoding would not produce. Finding it unchanged shows that a
        // refused file leaves the caller's object as it was.
        wave.channels = 7;
        EXPECT_EQ(DecodeWave(bytes.data(), bytes.size(), wave), Result::WaveFormat);
        EXPECT_EQ(wave.channels, 7u);
        EXPECT_TRUE(wave.samples.empty());
    }
    WaveData wave;
    EXPECT_EQ(DecodeWave(nullptr, 0, wave), Result::WaveFormat);
}

} // namespace
} // namespace Kestrum::Audio
