#pragma once

#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

// A set of render tags: one bit per registered tag name, at most 32 names in the process.
class RenderTagMask {
public:
    static constexpr std::uint32_t MaxTags = 32;

    RenderTagMask() = default;
    explicit RenderTagMask(std::uint32_t bits) : m_bits(bits) {}
    // The mask of one tag; empty when the name is not registered.
    static RenderTagMask FromName(HString name);
    // The mask of three or four tags; names not registered add nothing.
    static RenderTagMask MakeFrom3(HString a, HString b, HString c);
    static RenderTagMask MakeFrom4(HString a, HString b, HString c, HString d);
    // No tag in common.
    static bool IsDisjoint(RenderTagMask a, RenderTagMask b) { return !a.Intersects(b); }

    // Sets the bit of a registered name; other names are ignored.
    void Add(HString name);
    bool Contains(HString name) const;
    bool Intersects(RenderTagMask other) const { return (m_bits & other.m_bits) != 0; }
    std::uint32_t GetBits() const { return m_bits; }
    bool IsEmpty() const { return m_bits == 0; }
    bool operator==(const RenderTagMask& other) const = default;
    RenderTagMask operator|(RenderTagMask other) const { return RenderTagMask(m_bits | other.m_bits); }
    RenderTagMask& operator|=(RenderTagMask other)
    {
        m_bits |= other.m_bits;
        return *this;
    }

private:
    std::uint32_t m_bits = 0;
};

// Adds the name with the next free bit when it is absent and fewer than 32 are registered.
void RegisterRenderTag(HString name);
// The engine's tags, in bit order when nothing was registered before.
void RegisterRenderTags();
// The bit index of a registered name, or -1.
std::int32_t FindRenderTagBit(HString name);

// Four counters that the scene queries fill and the passes sum.
struct RenderStats {
    std::int32_t counters[4] = {};

    void Clear()
    {
        for (std::int32_t& counter : counters)
            counter = 0;
    }
    void Add(const RenderStats& other)
    {
        for (std::uint32_t i = 0; i < 4; ++i)
            counters[i] += other.counters[i];
    }
    bool operator==(const RenderStats& other) const = default;
};

} // namespace Kestrum
