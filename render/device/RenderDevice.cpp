/*
 * Holds the parts of the render device that need no graphics interface: colour packing,
 * translation of blend and primitive codes, the pointer to the current device, and the start-up
 * window settings. The constructor layers its settings: defaults from the class, then the
 * application ini file, then the command line, and finally a lower limit on the size. Constructing
 * a device does not make it current; a derived class calls MakeCurrent once its initialisation has
 * succeeded, and the destructor withdraws the pointer.
 */
#include "render/device/RenderDevice.h"

#include "core/files/GamePaths.h"
#include "core/settings/IniFile.h"
#include "core/text/FromString.h"
#include "engine/Engine.h"
#include "engine/EngineHolder.h"
#include "engine/EnginePC.h"
#include "platform/gfx/GfxTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Kestrum {

namespace {

// Accepts the words true and false or the digits 1 and 0. For other text it returns false and
// leaves value as it was, so a caller may ignore the result and keep its earlier setting.
bool ParseBool(const String& text, bool& value)
{
    if (text == "true" || text == "1") {
        value = true;
        return true;
    }
    if (text == "false" || text == "0") {
        value = false;
        return true;
    }
    return false;
}

bool ParseInt(const String& text, std::int32_t& value)
{
    int parsed = 0;
    char tail = 0;
    // The extra %c catches trailing characters: "800" converts one item and passes, "800px"
    // converts two and fails, and text without a leading number converts none. The value is
    // written only on success.
    if (std::sscanf(text.CStr(), "%d%c", &parsed, &tail) != 1)
        return false;
    value = parsed;
    return true;
}

bool ParseFloat(const String& text, float& value)
{
    float parsed = 0.0f;
    char tail = 0;
    if (std::sscanf(text.CStr(), "%g%c", &parsed, &tail) != 1)
        return false;
    value = parsed;
    return true;
}

} // namespace

Vector4D ColorFromARGB(const std::uint32_t argb)
{
    // The alpha byte is the highest in the packed form but goes last, into w. For example,
    // 0x80FF0000 gives x = 1, y = 0, z = 0 and w = 128/255, about 0.502.
    return Vector4D(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>((argb >> 24) & 0xFF) / 255.0f);
}

std::uint32_t ColorToARGB(const Vector4D& color)
{
    const auto channel = [](const float value) {
        // Clamping first keeps each channel within its 8 bits, so it cannot spill into its
        // neighbour. Adding 0.5 makes the truncating cast round to nearest: 0.5 becomes 127.5 +
        // 0.5 = 128, and 1.0 becomes 255.
        return static_cast<std::uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return (channel(color.w) << 24) | (channel(color.x) << 16) | (channel(color.y) << 8) | channel(color.z);
}

std::uint32_t ToD3DBlend(const std::uint32_t blend)
{
    if (blend == 0)
        return Gfx::Blend::Zero;
    // Codes 2 to 9 lie one below the device's values, so 2 becomes 3 and 9 becomes 10. Code 1 and
    // codes above 9 fall through to One.
    if (blend >= 2 && blend <= 9)
        return blend + 1;
    return Gfx::Blend::One;
}

std::uint32_t ToD3DPrimitiveType(const std::uint32_t type)
{
    switch (type) {
    case 1: return Gfx::Primitive::PointList;
    case 2: return Gfx::Primitive::LineList;
    case 3: return Gfx::Primitive::LineStrip;
    case 4: return Gfx::Primitive::TriangleFan;
    case 6: return Gfx::Primitive::TriangleStrip;
    // Code 5 has no case of its own and arrives here together with unknown codes.
    default: return Gfx::Primitive::TriangleList;
    }
}

namespace {
RenderDevice* g_currentRenderDevice = nullptr;
}

RenderDevice* RenderDevice::GetCurrent()
{
    return g_currentRenderDevice;
}

void RenderDevice::MakeCurrent()
{
    g_currentRenderDevice = this;
}

RenderDevice::~RenderDevice()
{
    // A device that became current later must stay current when an older one is destroyed, so the
    // pointer is cleared only if it still refers to this object.
    if (g_currentRenderDevice == this)
        g_currentRenderDevice = nullptr;
}

RenderDevice::RenderDevice()
{
    const GamePaths* const paths = GamePaths::GetInstance();
    IniFile application;
    if (paths && application.Load(paths->GetApplicationIniFilePath(), false, true)) {
        if (const IniSection* const section = application.GetSection(String("Application"))) {
            section->GetValue(String("ViewportWidth"), m_settings.width);
            section->GetValue(String("ViewportHeight"), m_settings.height);
            section->GetValue(String("ViewportX"), m_settings.windowX);
            section->GetValue(String("ViewportY"), m_settings.windowY);
            section->GetValue(String("VSync"), m_settings.vsync);
            section->GetValue(String("FixedAspectRatio"), m_settings.fixedAspectRatio);
            section->GetValue(String("FixedAspectRatioValue"), m_settings.fixedAspectRatioValue);
            section->GetValue(String("FullscreenOnMaximize"), m_settings.fullscreenOnMaximize);
            section->GetValue(String("Fullscreen"), m_settings.fullscreen);
            section->GetValue(String("EnableNvidiaPerfHUD"), m_settings.enableNvidiaPerfHUD);
        }
    }
    if (const EnginePC* const engine = EnginePC::GetInstance()) {
        String value;
        // All arguments share the one value string, so each is parsed only after get reports that
        // it was found; otherwise the text of an earlier argument could be applied to the wrong
        // setting.
        const auto get = [&](const char* key) { return engine->GetCommandLineArgument(String(key), value); };
        if (get("ViewportWidth"))
            ParseInt(value, m_settings.width);
        if (get("ViewportHeight"))
            ParseInt(value, m_settings.height);
        if (get("ViewportX"))
            ParseInt(value, m_settings.windowX);
        if (get("ViewportY"))
            ParseInt(value, m_settings.windowY);
        if (get("VSync"))
            ParseBool(value, m_settings.vsync);
        if (get("FixedAspectRatio"))
            ParseBool(value, m_settings.fixedAspectRatio);
        if (get("FixedAspectRatioValue"))
            ParseFloat(value, m_settings.fixedAspectRatioValue);
        if (get("Fullscreen"))
            ParseBool(value, m_settings.fullscreen);
        if (get("FullscreenOnMaximize"))
            ParseBool(value, m_settings.fullscreenOnMaximize);
        if (get("EnableNvidiaPerfHUD"))
            ParseBool(value, m_settings.enableNvidiaPerfHUD);
    }
    // Applied after both sources, so neither can leave a zero or negative size; a width of -5
    // becomes 1.
    m_settings.width = std::max(m_settings.width, 1);
    m_settings.height = std::max(m_settings.height, 1);
}

} // namespace Kestrum
