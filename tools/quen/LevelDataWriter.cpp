#include "tools/quen/LevelDataWriter.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace Kestrum::QuenTool {

namespace {

class ByteWriter {
public:
    void UInt8(std::uint8_t value) { m_bytes.push_back(value); }
    void UInt16(std::uint16_t value)
    {
        UInt8(static_cast<std::uint8_t>(value));
        UInt8(static_cast<std::uint8_t>(value >> 8));
    }
    void UInt32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            UInt8(static_cast<std::uint8_t>(value >> shift));
    }
    void Int32(std::int32_t value) { UInt32(static_cast<std::uint32_t>(value)); }
    void Float(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        UInt32(bits);
    }
    void Floats(const float* values, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            Float(values[i]);
    }
    template <std::size_t N>
    void Floats(const std::array<float, N>& values) { Floats(values.data(), N); }
    // Byte count with the terminating zero, then the bytes and the zero.
    void Text(const std::string& text)
    {
        Int32(static_cast<std::int32_t>(text.size() + 1));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        UInt8(0);
    }
    void Bytes(const std::vector<std::uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    std::vector<std::uint8_t>& Result() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

void WriteMaterials(ByteWriter& out, const std::vector<Material>& materials)
{
    out.UInt32(2000);
    out.Int32(static_cast<std::int32_t>(materials.size()));
    for (const Material& material : materials) {
        out.UInt32(3001);
        out.Text(material.name);
        out.Text(material.effect);
        out.Int32(static_cast<std::int32_t>(material.defines.size()));
        for (const auto& define : material.defines) {
            out.Text(define.first);
            out.Text(define.second);
        }
        out.Text(material.technique);
        out.Int32(static_cast<std::int32_t>(material.parameters.size()));
        out.UInt32(2006);
        for (const MaterialParameter& parameter : material.parameters) {
            out.UInt32(3008);
            out.Text(parameter.name);
            out.Int32(parameter.type);
            if (parameter.type == 0) {
                out.Text(parameter.texture);
                continue;
            }
            std::size_t count = 0;
            switch (parameter.type) {
            case 1: count = 1; break;
            case 2: count = 2; break;
            case 3: count = 3; break;
            case 4: count = 4; break;
            case 16: count = 16; break;
            default: break;
            }
            for (std::size_t i = 0; i < count; ++i)
                out.Float(i < parameter.values.size() ? parameter.values[i] : 0.0f);
        }
    }
}

void WriteMeshes(ByteWriter& out, const std::vector<Mesh>& meshes)
{
    out.UInt32(2001);
    out.Int32(static_cast<std::int32_t>(meshes.size()));
    for (const Mesh& mesh : meshes) {
        out.UInt32(3002);
        out.Text(mesh.name);
        out.Floats(mesh.transform);
        out.Text(mesh.settings);
        out.UInt8(mesh.hidden ? 1 : 0);
        out.Floats(mesh.bounds);
        out.UInt32(3006);
        out.Int32(static_cast<std::int32_t>(mesh.elements.size()));
        out.UInt32(2007);
        for (const VertexElement& element : mesh.elements) {
            out.UInt32(3009);
            out.UInt16(element.stream);
            out.UInt16(element.offset);
            out.UInt8(element.type);
            out.UInt8(element.method);
            out.UInt8(element.usage);
            out.UInt8(element.usageIndex);
        }
        out.Int32(static_cast<std::int32_t>(mesh.vertices.size()));
        out.Bytes(mesh.vertices);
        out.Int32(static_cast<std::int32_t>(mesh.groups.size()));
        out.UInt32(2005);
        for (const PrimitiveGroup& group : mesh.groups) {
            out.UInt32(3007);
            out.UInt32(group.materialIndex);
            out.Int32(group.primitiveType);
            out.Int32(static_cast<std::int32_t>(group.indices.size()));
            out.Int32(group.extra[0]);
            out.Int32(group.extra[1]);
            for (const std::uint16_t index : group.indices)
                out.UInt16(index);
        }
    }
}

std::vector<float> KnotsOf(const Curve& curve)
{
    if (!curve.knots.empty())
        return curve.knots;
    // Clamped and uniform: order zeros, rising inner knots, order ones.
    const std::size_t count = curve.points.size() + curve.order;
    const std::size_t inner = count > 2 * curve.order ? count - 2 * curve.order : 0;
    std::vector<float> knots;
    for (std::size_t i = 0; i < curve.order && knots.size() < count; ++i)
        knots.push_back(0.0f);
    for (std::size_t i = 1; i <= inner; ++i)
        knots.push_back(static_cast<float>(i) / static_cast<float>(inner + 1));
    while (knots.size() < count)
        knots.push_back(1.0f);
    return knots;
}

void WriteLight(ByteWriter& out, const Light& light)
{
    out.UInt32(3005);
    out.Text(light.name);
    out.Int32(light.type);
    out.Int32(light.flags);
    out.Floats(light.colour);
    out.Text(light.texture);
    const bool extended = light.type >= 4;
    switch (light.type) {
    case 1:
    case 4:
        if (extended)
            out.Floats(light.shadowColour);
        out.Floats(light.direction);
        break;
    case 2:
    case 5:
        out.Floats(light.position);
        out.Floats(light.attenuation);
        if (extended)
            out.Floats(light.ranges.data(), 2);
        out.Floats(light.ranges.data() + 2, 2);
        break;
    case 3:
    case 6:
        if (extended)
            out.Floats(light.shadowColour);
        out.Floats(light.cone);
        out.Floats(light.direction);
        out.Floats(light.position);
        out.Floats(light.attenuation);
        if (extended)
            out.Floats(light.ranges.data(), 2);
        out.Floats(light.ranges.data() + 2, 2);
        break;
    default:
        break;
    }
}

} // namespace

std::vector<std::uint8_t> WriteLevelData(const LevelDescription& level)
{
    ByteWriter out;
    out.Float(1.05f);
    out.Int32(level.mode);
    out.Int32(static_cast<std::int32_t>(level.placements.size()));
    for (const Placement& placement : level.placements) {
        out.Int32(placement.kind);
        out.Text(placement.name);
        out.Text(placement.file);
        out.Floats(placement.transform);
        out.Text(placement.settings);
    }
    if (level.mode == 1) {
        out.Int32(2);
        WriteMaterials(out, level.materials);
        WriteMeshes(out, level.meshes);
        out.UInt32(2002);
        out.Int32(static_cast<std::int32_t>(level.bones.size()));
        for (const Bone& bone : level.bones) {
            out.UInt32(3003);
            out.Text(bone.name);
            out.Floats(bone.transform);
        }
        return std::move(out.Result());
    }
    out.Floats(level.ambient);
    WriteMaterials(out, level.materials);
    WriteMeshes(out, level.meshes);
    out.UInt32(2003);
    out.Int32(static_cast<std::int32_t>(level.curves.size()));
    for (const Curve& curve : level.curves) {
        out.UInt32(3004);
        out.Text(curve.settings);
        out.Text(curve.name);
        out.UInt32(curve.order);
        out.UInt8(curve.flag ? 1 : 0);
        out.Int32(static_cast<std::int32_t>(curve.points.size()));
        for (const auto& point : curve.points)
            out.Floats(point);
        const std::vector<float> knots = KnotsOf(curve);
        out.Int32(static_cast<std::int32_t>(knots.size()));
        out.Floats(knots.data(), knots.size());
    }
    out.UInt32(2004);
    out.Int32(static_cast<std::int32_t>(level.lights.size()));
    for (const Light& light : level.lights)
        WriteLight(out, light);
    return std::move(out.Result());
}

bool WriteLevelDataFile(const std::string& descriptionPath, const std::string& outputPath, std::string& error)
{
    std::ifstream input(descriptionPath, std::ios::binary);
    if (!input) {
        error = "cannot open " + descriptionPath;
        return false;
    }
    std::stringstream text;
    text << input.rdbuf();
    LevelDescription level;
    if (!ParseLevelDescription(text.str(), level, error)) {
        error = descriptionPath + ": " + error;
        return false;
    }
    const std::vector<std::uint8_t> bytes = WriteLevelData(level);
    std::ofstream output(outputPath, std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!output) {
        error = "cannot write " + outputPath;
        return false;
    }
    return true;
}

} // namespace Kestrum::QuenTool
