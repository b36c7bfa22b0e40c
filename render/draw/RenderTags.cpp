/*
 * Gives tag names bit numbers in one process-wide table and builds 32-bit masks from them. Masks
 * look names up through FindRenderTagBit, under the table's mutex, at the time of the call and
 * keep only the bits. A name must therefore be registered before a mask that uses it is built.
 */
#include "render/draw/RenderTags.h"

#include "core/containers/HashTable.h"
#include "core/threads/Mutex.h"

namespace Kestrum {
namespace {

struct TagTable {
    Mutex mutex;
    HashTable<HString, std::int32_t> bits;
};

TagTable& GetTagTable()
{
    static TagTable table;
    return table;
}

} // namespace

std::int32_t FindRenderTagBit(const HString name)
{
    TagTable& table = GetTagTable();
    Lock lock(table.mutex);
    std::int32_t bit = -1;
    return table.bits.GetValue(name, bit) ? bit : -1;
}

void RegisterRenderTag(const HString name)
{
    TagTable& table = GetTagTable();
    Lock lock(table.mutex);
    // The test and the insert share one lock, so two threads cannot take the same bit. A 33rd name
    // is dropped silently.
    if (table.bits.Contains(name) || table.bits.GetSize() >= RenderTagMask::MaxTags)
        return;
    // No name is ever removed, so the size is the next free bit: 0 for the first name, 31 for the
    // last.
    table.bits.Insert(name, static_cast<std::int32_t>(table.bits.GetSize()));
}

void RegisterRenderTags()
{
    static const char* const names[] = {"BatchRenderer", "Camera",       "DirectionalLight", "GBuffer",   "Opaque",
                                        "Particles",     "PointLight",   "PostProcess",      "RsmSource", "ShadowCaster",
                                        "ShadowSource",  "SpotLight",    "Sprite",           "Transparent"};
    for (const char* const name : names)
        RegisterRenderTag(HString(name));
}

RenderTagMask RenderTagMask::FromName(const HString name)
{
    RenderTagMask mask;
    mask.Add(name);
    return mask;
}

RenderTagMask RenderTagMask::MakeFrom3(const HString a, const HString b, const HString c)
{
    RenderTagMask mask;
    mask.Add(a);
    mask.Add(b);
    mask.Add(c);
    return mask;
}

RenderTagMask RenderTagMask::MakeFrom4(const HString a, const HString b, const HString c, const HString d)
{
    RenderTagMask mask = MakeFrom3(a, b, c);
    mask.Add(d);
    return mask;
}

void RenderTagMask::Add(const HString name)
{
    const std::int32_t bit = FindRenderTagBit(name);
    if (bit >= 0)
        m_bits |= 1u << bit;
}

bool RenderTagMask::Contains(const HString name) const
{
    const std::int32_t bit = FindRenderTagBit(name);
    return bit >= 0 && (m_bits & (1u << bit)) != 0;
}

} // namespace Kestrum
