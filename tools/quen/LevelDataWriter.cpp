/*
 * Serialises a level description into one sequential little-endian stream and saves it. The stream
 * holds no offsets: a reader finds each field only by having read those before it, so field order,
 * counts and tags are the format itself. ByteWriter supplies the primitives and the two list
 * shapes, and the Write functions append their records to the one instance WriteLevelData creates.
 * The level's mode selects between two sets of sections after the shared start. WriteLevelDataFile
 * wraps this with reading, parsing and output.
 */
#include "tools/quen/LevelDataWriter.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace Kestrum::QuenTool {

namespace {

// Grows a byte vector at its end only. Multi-byte numbers are split by shifts, so the output
// doesn't depend on the host's byte order.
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
        // Copies the bit pattern rather than converting the number: 1.0f is 0x3F800000 and is
        // written as 00 00 80 3F.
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
        // The count includes the zero, so "ab" is stored as 3 and three bytes, and an empty text
        // as 1 and a single zero byte.
        Int32(static_cast<std::int32_t>(text.size() + 1));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        UInt8(0);
    }
    void Bytes(const std::vector<std::uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    template <class T>
    void Count(const std::vector<T>& items) { Int32(static_cast<std::int32_t>(items.size())); }
    // A list of the file's sections: its tag, the count, then each item after its own tag.
    template <class T, class WriteItem>
    void List(std::uint32_t listTag, std::uint32_t itemTag, const std::vector<T>& items, WriteItem writeItem)
    {
        // Two materials under tags 2000 and 3001 come out as 2000, 2, 3001, item, 3001, item. An
        // empty list still writes its tag and a count of 0.
        UInt32(listTag);
        Count(items);
        Items(itemTag, items, writeItem);
    }
    // A list inside a record: the count comes before the list's tag.
    template <class T, class WriteItem>
    void InnerList(std::uint32_t listTag, std::uint32_t itemTag, const std::vector<T>& items, WriteItem writeItem)
    {
        Count(items);
        UInt32(listTag);
        Items(itemTag, items, writeItem);
    }
    // Gives the buffer itself, so that WriteLevelData can move it out instead of copying it; the
    // writer is finished after that.
    std::vector<std::uint8_t>& Result() { return m_bytes; }

private:
    template <class T, class WriteItem>
    void Items(std::uint32_t itemTag, const std::vector<T>& items, WriteItem writeItem)
    {
        for (const T& item : items) {
            UInt32(itemTag);
            writeItem(item);
        }
    }

    std::vector<std::uint8_t> m_bytes;
};

// The type decides the payload: a texture name for type 0, otherwise a fixed number of floats. No
// count is written, so exactly that many floats must follow. Missing values become zero and
// surplus ones are dropped: type 3 with values 0.5 and 1 writes 0.5, 1, 0. A type outside the
// switch gets a name and type but no payload.
void WriteParameter(ByteWriter& out, const MaterialParameter& parameter)
{
    out.Text(parameter.name);
    out.Int32(parameter.type);
    if (parameter.type == 0) {
        out.Text(parameter.texture);
        return;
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

void WriteMaterials(ByteWriter& out, const std::vector<Material>& materials)
{
    out.List(2000, 3001, materials, [&](const Material& material) {
        out.Text(material.name);
        out.Text(material.effect);
        // Defines use a bare count followed by pairs of texts, without the tags the other lists
        // carry.
        out.Count(material.defines);
        for (const auto& define : material.defines) {
            out.Text(define.first);
            out.Text(define.second);
        }
        out.Text(material.technique);
        out.InnerList(2006, 3008, material.parameters, [&](const MaterialParameter& parameter) { WriteParameter(out, parameter); });
    });
}

void WriteMeshes(ByteWriter& out, const std::vector<Mesh>& meshes)
{
    out.List(2001, 3002, meshes, [&](const Mesh& mesh) {
        out.Text(mesh.name);
        out.Floats(mesh.transform);
        out.Text(mesh.settings);
        out.UInt8(mesh.hidden ? 1 : 0);
        out.Floats(mesh.bounds);
        // A tag by itself, between the bounds and the element list, which then brings its own
        // count and tag.
        out.UInt32(3006);
        // Each element takes eight bytes after its tag: two 16-bit fields and four single bytes.
        out.InnerList(2007, 3009, mesh.elements, [&](const VertexElement& element) {
            out.UInt16(element.stream);
            out.UInt16(element.offset);
            out.UInt8(element.type);
            out.UInt8(element.method);
            out.UInt8(element.usage);
            out.UInt8(element.usageIndex);
        });
        // The vertices are held as raw bytes, so this count is in bytes, not in vertices.
        out.Count(mesh.vertices);
        out.Bytes(mesh.vertices);
        out.InnerList(2005, 3007, mesh.groups, [&](const PrimitiveGroup& group) {
            out.UInt32(group.materialIndex);
            out.Int32(group.primitiveType);
            // The index count comes before the two extra words, while the 16-bit indices
            // themselves come after them.
            out.Count(group.indices);
            out.Int32(group.extra[0]);
            out.Int32(group.extra[1]);
            for (const std::uint16_t index : group.indices)
                out.UInt16(index);
        });
    });
}

// Returns the curve's own knots unchanged if it has some, otherwise builds one knot per point plus
// order more. Five points of order 3 need eight knots, two of them inner: 0, 0, 0, 1/3, 2/3, 1, 1,
// 1.
std::vector<float> KnotsOf(const Curve& curve)
{
    if (!curve.knots.empty())
        return curve.knots;
    // Clamped and uniform: order zeros, rising inner knots, order ones.
    const std::size_t count = curve.points.size() + curve.order;
    // The comparison guards the unsigned subtraction. Two points of order 3 need five knots, fewer
    // than the six end knots, so there are no inner ones and the result is 0, 0, 0, 1, 1.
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

// Writes fields common to all lights, then a tail chosen by type. Types 4, 5 and 6 share the
// layouts of 1, 2 and 3 with extra fields inserted: shadowColour for 4 and 6, and the first two
// ranges for 5 and 6. Those ranges go ahead of the last two, so types 5 and 6 store all four in
// index order. Other types end after the texture.
void WriteLight(ByteWriter& out, const Light& light)
{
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

// Placements come before the branch and carry no tags, only a count. Mode 1 then writes materials,
// meshes and bones and returns. Any other mode writes the ambient values, materials, meshes,
// curves and lights, and leaves the bones out.
std::vector<std::uint8_t> WriteLevelData(const LevelDescription& level)
{
    ByteWriter out;
    out.Float(1.05f);
    out.Int32(level.mode);
    out.Count(level.placements);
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
        out.List(2002, 3003, level.bones, [&](const Bone& bone) {
            out.Text(bone.name);
            out.Floats(bone.transform);
        });
        // Result returns a reference, which a plain return would copy; the move hands over the
        // buffer.
        return std::move(out.Result());
    }
    out.Floats(level.ambient);
    WriteMaterials(out, level.materials);
    WriteMeshes(out, level.meshes);
    out.List(2003, 3004, level.curves, [&](const Curve& curve) {
        out.Text(curve.settings);
        out.Text(curve.name);
        out.UInt32(curve.order);
        out.UInt8(curve.flag ? 1 : 0);
        out.Count(curve.points);
        for (const auto& point : curve.points)
            out.Floats(point);
        const std::vector<float> knots = KnotsOf(curve);
        // The knots are counted after KnotsOf has run, so the stored number also covers generated
        // knots and not just those in the description.
        out.Count(knots);
        out.Floats(knots.data(), knots.size());
    });
    out.List(2004, 3005, level.lights, [&](const Light& light) { WriteLight(out, light); });
    return std::move(out.Result());
}

// The output is opened, and so truncated, only after the description has been read and parsed; an
// error there leaves an existing file alone.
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
    // A failed open is caught here too, because the stream then stays in its failed state and the
    // write does nothing.
    if (!output) {
        error = "cannot write " + outputPath;
        return false;
    }
    return true;
}

} // namespace Kestrum::QuenTool
