/*
 * Lets tests drive an EventSystem without a disk or a sound device. MemoryFiles stands for the
 * disk and is read through the callbacks from MemoryFileCallbacks; the wave makers produce
 * contents to put there; Recording pulls the mixed output and measures it. A test fills the map
 * before the system opens a file, and leaves that entry alone while a handle is open, because the
 * handle points into the map. The map is shared by the whole program, so files stay from one test
 * to the next unless cleared.
 */
#pragma once

#include "platform/sound/EventSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Kestrum::Audio::LayerTest {

// Files the event system reads, by the name it asks for.
inline std::map<std::string, std::vector<std::uint8_t>>& MemoryFiles()
{
    // A static inside an inline function is one object however many sources include this header,
    // so the tests and the callbacks see the same map.
    static std::map<std::string, std::vector<std::uint8_t>> files;
    return files;
}

// Refers to the bytes in the map without owning them. Adding other files does not move them, but
// erasing or replacing this entry while the file is open would pull the data from under the
// handle. The position stays at or below the size.
struct OpenMemoryFile {
    const std::vector<std::uint8_t>* bytes = nullptr;
    std::uint32_t position = 0;
};

inline Result OpenFile(const char* name, std::uint32_t* size, void** handle)
{
    // The name must match a key exactly, including case and slashes. When it is not found, size
    // and handle are left unwritten.
    const auto found = MemoryFiles().find(name);
    if (found == MemoryFiles().end())
        return Result::FileNotFound;
    *size = static_cast<std::uint32_t>(found->second.size());
    *handle = new OpenMemoryFile{&found->second, 0};
    return Result::Ok;
}

// Frees what OpenFile allocated, so each handle is closed once and not used afterwards.
inline Result CloseFile(void* handle)
{
    delete static_cast<OpenMemoryFile*>(handle);
    return Result::Ok;
}

inline Result ReadFile(void* handle, void* buffer, std::uint32_t count, std::uint32_t* bytesRead)
{
    OpenMemoryFile& file = *static_cast<OpenMemoryFile*>(handle);
    // This unsigned subtraction cannot wrap, because reads and seeks keep the position within the
    // size.
    const std::uint32_t available = static_cast<std::uint32_t>(file.bytes->size()) - file.position;
    *bytesRead = std::min(count, available);
    std::memcpy(buffer, file.bytes->data() + file.position, *bytesRead);
    file.position += *bytesRead;
    // A short read still delivers its bytes along with FileEof. Reading 60 bytes twice from a
    // 100-byte file gives 60 with Ok, then 40 with FileEof; asking for exactly what is left gives
    // Ok.
    return *bytesRead < count ? Result::FileEof : Result::Ok;
}

inline Result SeekFile(void* handle, std::uint32_t position)
{
    OpenMemoryFile& file = *static_cast<OpenMemoryFile*>(handle);
    // Seeking to the very end is allowed, and the next read of one or more bytes then returns 0
    // bytes and FileEof. A refused seek keeps the old position.
    if (position > file.bytes->size())
        return Result::FileCouldNotSeek;
    file.position = position;
    return Result::Ok;
}

inline FileCallbacks MemoryFileCallbacks()
{
    FileCallbacks callbacks;
    callbacks.open = &OpenFile;
    callbacks.close = &CloseFile;
    callbacks.read = &ReadFile;
    callbacks.seek = &SeekFile;
    return callbacks;
}

// Mono 16-bit samples at the given rate, each stretch at its own constant level.
struct LevelStretch {
    float seconds;
    float level;
};

// Each stretch is rounded to whole samples by itself and appended: 0.1 s at 8000 Hz becomes 800
// samples. Levels change abruptly at the joins.
inline std::vector<std::uint8_t> MakeLevelWave(const std::uint32_t rate, const std::vector<LevelStretch>& stretches)
{
    std::vector<float> samples;
    for (const LevelStretch& stretch : stretches)
        samples.insert(samples.end(), static_cast<std::size_t>(std::lround(stretch.seconds * rate)), stretch.level);
    return EncodeWave(1, rate, 16, samples);
}

inline std::vector<std::uint8_t> MakeSineWave(const std::uint32_t rate, const float frequency, const float seconds,
                                             const float level)
{
    // The wave starts at phase zero, so its first sample is 0 and a positive frequency rises from
    // there.
    std::vector<float> samples(static_cast<std::size_t>(std::lround(seconds * rate)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = level * std::sin(6.283185307f * frequency * static_cast<float>(i) / static_cast<float>(rate));
    return EncodeWave(1, rate, 16, samples);
}

// What the system mixed, left channel: the output a device would have played.
class Recording {
public:
    explicit Recording(EventSystem& system)
        : m_system(system)
    {
    }

    // Mixes the time in blocks of a device's size; answers the first sample of the stretch.
    std::size_t Record(const float seconds)
    {
        // Recordings are appended, so the times given to At, Level and RisingZeroCrossings count
        // from the first Record call, not from the latest one. The index returned here tells where
        // the new stretch begins.
        const std::size_t first = m_left.size();
        std::uint32_t remaining = static_cast<std::uint32_t>(std::lround(seconds * EventSystem::OutputRate));
        std::vector<float> block;
        while (remaining > 0) {
            // 2500 frames, for example, are mixed as 1024, 1024 and 452.
            const std::uint32_t frames = std::min<std::uint32_t>(remaining, BlockFrames);
            // Two floats per frame, left then right. Clearing the block each time means the mixer
            // starts from silence and not from the previous block.
            block.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
            m_system.Mix(block.data(), frames);
            for (std::uint32_t i = 0; i < frames; ++i)
                m_left.push_back(block[i * 2]);
            remaining -= frames;
        }
        return first;
    }

    float At(const float seconds) const
    {
        // Going past the recorded end throws std::out_of_range instead of reading stray memory.
        return m_left.at(static_cast<std::size_t>(std::lround(seconds * EventSystem::OutputRate)));
    }

    // The mean absolute level from one time to another.
    float Level(const float from, const float to) const
    {
        const std::size_t begin = static_cast<std::size_t>(std::lround(from * EventSystem::OutputRate));
        // The end is clamped to what was recorded, and an empty range answers 0, so a level of 0
        // can also mean that the time was not recorded yet.
        const std::size_t end = std::min(m_left.size(), static_cast<std::size_t>(std::lround(to * EventSystem::OutputRate)));
        double sum = 0.0;
        for (std::size_t i = begin; i < end; ++i)
            sum += std::fabs(m_left[i]);
        return end > begin ? static_cast<float>(sum / static_cast<double>(end - begin)) : 0.0f;
    }

    // Sign changes from negative to not negative from one time to another.
    std::uint32_t RisingZeroCrossings(const float from, const float to) const
    {
        const std::size_t begin = static_cast<std::size_t>(std::lround(from * EventSystem::OutputRate));
        const std::size_t end = std::min(m_left.size(), static_cast<std::size_t>(std::lround(to * EventSystem::OutputRate)));
        std::uint32_t crossings = 0;
        // Starts one sample late because each step looks back at its predecessor. The samples
        // -0.2, 0, 0.3 count once, at the step to 0; the step from 0 to 0.3 does not count again.
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (m_left[i - 1] < 0.0f && m_left[i] >= 0.0f)
                ++crossings;
        }
        return crossings;
    }

    float Seconds() const { return static_cast<float>(m_left.size()) / EventSystem::OutputRate; }
    const std::vector<float>& Samples() const { return m_left; }

private:
    static constexpr std::uint32_t BlockFrames = 1024;

    EventSystem& m_system;
    std::vector<float> m_left;
};

} // namespace Kestrum::Audio::LayerTest
