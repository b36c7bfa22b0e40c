/*
 * Turns the text of a level description into a LevelDescription, one line at a time.
 * ParseLevelDescription trims each line, appends an empty record when it meets a section header,
 * and hands every "Key = Value" line to Apply. Apply finds the record to change as the last
 * element of the vector for the current section, so a header has to come before its keys and a
 * parent before its children. The small parsers above them accept a value if the whole text fits
 * the expected form, and the first refusal ends the parse with a message that carries the line
 * number.
 */
#include "tools/quen/LevelDescription.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace Kestrum::QuenTool {

namespace {

std::string Trim(const std::string& text)
{
    // Strips blanks at both ends and leaves inner ones alone. The "\r" in the set lets files with
    // Windows line endings parse the same, since std::getline removes just the "\n".
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return std::string();
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// "\n" in a value stands for a line break, so settings texts fit on one line.
std::string Unescape(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a backslash directly followed by "n" is replaced: the four characters a\nb become
        // "a", a line break and "b". Any other backslash, one at the very end included, is copied
        // as it is. The size test keeps the look-ahead inside the text.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            result += '\n';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Splits at whitespace and converts token by token, replacing what the vector held. Empty text
// succeeds with no values, so callers that need some must check the count themselves. On failure
// the vector keeps the values read before the bad token.
bool ParseFloats(const std::string& text, std::vector<float>& values)
{
    values.clear();
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    std::string token;
    while (stream >> token) {
        char* end = nullptr;
        const float value = std::strtof(token.c_str(), &end);
        // The first test catches a token with no number at its start, the second one with
        // something left over, such as "1.5x", where strtof stops at the "x".
        if (end == token.c_str() || *end != '\0')
            return false;
        values.push_back(value);
    }
    return true;
}

// Demands exactly N values and copies them once all have parsed, so a refused line leaves the
// target array unchanged. For a colour with N = 3, "1 0" and "1 0 0 1" are both refused.
template <std::size_t N>
bool ParseArray(const std::string& text, std::array<float, N>& out)
{
    std::vector<float> values;
    if (!ParseFloats(text, values) || values.size() != N)
        return false;
    for (std::size_t i = 0; i < N; ++i)
        out[i] = values[i];
    return true;
}

// Accepts one decimal integer that fills the whole text; the target is written on success alone.
bool ParseInt(const std::string& text, std::int32_t& value)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a stale ERANGE from an earlier call
    // would make a good number fail.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // Parsing in the wider type lets the range be tested before the cast: 3000000000 fits long
    // long but exceeds INT32_MAX and is refused. The empty test is needed because strtoll leaves
    // end at the terminator there, which would otherwise pass as 0.
    if (text.empty() || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

bool ParseInts(const std::string& text, std::vector<std::int32_t>& values)
{
    values.clear();
    std::istringstream stream(text);
    std::string token;
    while (stream >> token) {
        std::int32_t value = 0;
        if (!ParseInt(token, value))
            return false;
        values.push_back(value);
    }
    return true;
}

// Guards the narrowing casts to 8 and 16 bits: without it 65536 would be stored as 0 in a
// uint16_t.
bool FitsIn(const std::int32_t value, const std::int32_t maximum) { return value >= 0 && value <= maximum; }

// A matrix from "Transform" (16 values) or "Position" (3 values, a translation).
bool ParseTransform(const std::string& key, const std::string& value, Matrix& matrix)
{
    if (key == "Transform")
        return ParseArray(value, matrix);
    std::array<float, 3> position{};
    if (!ParseArray(value, position))
        return false;
    // Starting from the identity drops whatever an earlier Transform line set, so the later of the
    // two keys wins. With row by row storage, "5 6 7" lands in elements 3, 7 and 11, the last
    // column of the first three rows.
    matrix = IdentityMatrix;
    matrix[3] = position[0];
    matrix[7] = position[1];
    matrix[11] = position[2];
    return true;
}

// Stores one value in the newest record of the section. An unknown key and a value that doesn't
// parse both return false, so the caller reports them with the same message. Repeating a key
// overwrites a plain field, while Define, Element, Vertex, Indices and Point add to their lists.
bool Apply(LevelDescription& level, const std::string& section, const std::string& key, const std::string& value)
{
    // Holds integers that need a check or a conversion before they go into a bool or unsigned
    // field.
    std::int32_t number = 0;
    if (section == "Level") {
        if (key == "Mode")
            return ParseInt(value, level.mode);
        if (key == "Ambient")
            return ParseArray(value, level.ambient);
        return false;
    }
    if (section == "Placement") {
        // back() is valid because the section name becomes "Placement" in the same step that
        // appends a placement; the other branches rely on the same rule for their vectors.
        Placement& p = level.placements.back();
        if (key == "Kind")
            return ParseInt(value, p.kind);
        // The comma operator does the assignment and then yields true: a text value can't fail,
        // and an empty one is stored as such.
        if (key == "Name")
            return p.name = value, true;
        if (key == "File")
            return p.file = value, true;
        if (key == "Settings")
            return p.settings = Unescape(value), true;
        if (key == "Transform" || key == "Position")
            return ParseTransform(key, value, p.transform);
        return false;
    }
    if (section == "Material") {
        Material& m = level.materials.back();
        if (key == "Name")
            return m.name = value, true;
        if (key == "Effect")
            return m.effect = value, true;
        if (key == "Technique")
            return m.technique = value, true;
        if (key == "Define") {
            // Splits at the first space, so "SIZE 4 4" gives the name "SIZE" and the value "4 4".
            // With no space, find returns npos, substr takes the whole text as the name and the
            // value stays empty.
            const std::size_t space = value.find(' ');
            m.defines.emplace_back(value.substr(0, space), space == std::string::npos ? "" : Trim(value.substr(space)));
            return true;
        }
        return false;
    }
    if (section == "Parameter") {
        MaterialParameter& p = level.materials.back().parameters.back();
        if (key == "Name")
            return p.name = value, true;
        if (key == "Type")
            return ParseInt(value, p.type);
        if (key == "Texture")
            return p.texture = value, true;
        // The count isn't compared with the parameter's type here, since Type may come on a later
        // line.
        if (key == "Value")
            return ParseFloats(value, p.values);
        return false;
    }
    if (section == "Mesh") {
        Mesh& m = level.meshes.back();
        if (key == "Name")
            return m.name = value, true;
        if (key == "Settings")
            return m.settings = Unescape(value), true;
        if (key == "Transform" || key == "Position")
            return ParseTransform(key, value, m.transform);
        // The trailing true keeps "Hidden = 0" from being taken for a failure, as the assignment
        // itself would yield false. Any non-zero integer hides the mesh.
        if (key == "Hidden")
            return ParseInt(value, number) && (m.hidden = number != 0, true);
        if (key == "Bounds")
            return ParseArray(value, m.bounds);
        if (key == "Element") {
            // stream offset type method usage usage-index
            std::vector<std::int32_t> fields;
            // All six fields are required, and stream and offset must fit 16 bits. The count is
            // tested before any field is indexed. For example, "0 12 2 0 3 0" passes, while five
            // numbers or an offset of 70000 are refused.
            if (!ParseInts(value, fields) || fields.size() != 6 || !FitsIn(fields[0], 0xFFFF) ||
                !FitsIn(fields[1], 0xFFFF))
                return false;
            for (std::size_t i = 2; i < 6; ++i) {
                if (!FitsIn(fields[i], 0xFF))
                    return false;
            }
            m.elements.push_back(VertexElement{static_cast<std::uint16_t>(fields[0]), static_cast<std::uint16_t>(fields[1]),
                                               static_cast<std::uint8_t>(fields[2]), static_cast<std::uint8_t>(fields[3]),
                                               static_cast<std::uint8_t>(fields[4]), static_cast<std::uint8_t>(fields[5])});
            return true;
        }
        if (key == "Vertex") {
            // Floats appended to the vertex data, little-endian.
            std::vector<float> values;
            if (!ParseFloats(value, values) || values.empty())
                return false;
            // Shifting the bit pattern, rather than copying the float's memory, fixes the byte
            // order on every host: 1.0 is 0x3F800000 and is appended as 00 00 80 3F. Several
            // Vertex lines simply follow each other in the buffer.
            for (const float v : values) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &v, sizeof(bits));
                for (int shift = 0; shift < 32; shift += 8)
                    m.vertices.push_back(static_cast<std::uint8_t>(bits >> shift));
            }
            return true;
        }
        return false;
    }
    if (section == "Group") {
        PrimitiveGroup& g = level.meshes.back().groups.back();
        // The sign is tested before the cast, because -1 would turn into 4294967295. Whether a
        // material with that index exists isn't checked here, so a group may refer to a material
        // defined further down.
        if (key == "Material")
            return ParseInt(value, number) && number >= 0 && (g.materialIndex = static_cast<std::uint32_t>(number), true);
        if (key == "Type")
            return ParseInt(value, g.primitiveType);
        // The range of vertices the indices use.
        if (key == "MinVertex")
            return ParseInt(value, g.extra[0]) && g.extra[0] >= 0;
        if (key == "VertexCount")
            return ParseInt(value, g.extra[1]) && g.extra[1] >= 0;
        if (key == "Indices") {
            std::vector<std::int32_t> indices;
            if (!ParseInts(value, indices))
                return false;
            // Indices are 16-bit, so 65535 is the largest accepted. Further Indices lines extend
            // the list, which lets a long one be split.
            for (const std::int32_t index : indices) {
                if (!FitsIn(index, 0xFFFF))
                    return false;
                g.indices.push_back(static_cast<std::uint16_t>(index));
            }
            return true;
        }
        return false;
    }
    if (section == "Curve") {
        Curve& c = level.curves.back();
        if (key == "Name")
            return c.name = value, true;
        if (key == "Settings")
            return c.settings = Unescape(value), true;
        // An order of 0 is refused, and the test precedes the conversion to unsigned.
        if (key == "Order")
            return ParseInt(value, number) && number > 0 && (c.order = static_cast<std::uint32_t>(number), true);
        if (key == "Looping")
            return ParseInt(value, number) && (c.flag = number != 0, true);
        if (key == "Point") {
            // The fourth component starts at 1, so "2 3 4" is stored as 2, 3, 4, 1, while a fourth
            // number on the line replaces it.
            std::array<float, 4> point{0, 0, 0, 1};
            std::vector<float> values;
            if (!ParseFloats(value, values) || values.size() < 3 || values.size() > 4)
                return false;
            for (std::size_t i = 0; i < values.size(); ++i)
                point[i] = values[i];
            c.points.push_back(point);
            return true;
        }
        if (key == "Knots")
            return ParseFloats(value, c.knots);
        return false;
    }
    if (section == "Light") {
        Light& l = level.lights.back();
        if (key == "Name")
            return l.name = value, true;
        if (key == "Type")
            return ParseInt(value, l.type);
        if (key == "Flags")
            return ParseInt(value, l.flags);
        if (key == "Colour")
            return ParseArray(value, l.colour);
        if (key == "Texture")
            return l.texture = value, true;
        if (key == "ShadowColour")
            return ParseArray(value, l.shadowColour);
        if (key == "Direction")
            return ParseArray(value, l.direction);
        if (key == "Position")
            return ParseArray(value, l.position);
        if (key == "Attenuation")
            return ParseArray(value, l.attenuation);
        if (key == "Ranges")
            return ParseArray(value, l.ranges);
        if (key == "Cone")
            return ParseArray(value, l.cone);
        return false;
    }
    if (section == "Bone") {
        Bone& b = level.bones.back();
        if (key == "Name")
            return b.name = value, true;
        if (key == "Transform" || key == "Position")
            return ParseTransform(key, value, b.transform);
        return false;
    }
    return false;
}

} // namespace

// Parses the whole text and stops at the first error. When it returns false, level holds the
// records read up to then and should not be used.
bool ParseLevelDescription(const std::string& text, LevelDescription& level, std::string& error)
{
    // Resets everything first, so records from an earlier parse into the same object can't mix
    // with the new ones.
    level = LevelDescription();
    std::istringstream lines(text);
    std::string line;
    std::string section;
    int lineNumber = 0;
    const auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        line = Trim(line);
        // A "#" counts as a comment mark just at the start of a trimmed line; further along it is
        // part of the value.
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("unclosed section header");
            // Takes the text between the brackets without trimming it, so "[ Mesh ]" is an unknown
            // section.
            section = line.substr(1, line.size() - 2);
            if (section == "Placement")
                level.placements.emplace_back();
            else if (section == "Material")
                level.materials.emplace_back();
            else if (section == "Parameter") {
                // Without this check back() would be called on an empty vector. The new parameter
                // joins the latest material, even if other sections stand between them.
                if (level.materials.empty())
                    return fail("a parameter needs a material before it");
                level.materials.back().parameters.emplace_back();
            } else if (section == "Mesh")
                level.meshes.emplace_back();
            else if (section == "Group") {
                if (level.meshes.empty())
                    return fail("a group needs a mesh before it");
                level.meshes.back().groups.emplace_back();
            } else if (section == "Curve")
                level.curves.emplace_back();
            else if (section == "Light")
                level.lights.emplace_back();
            else if (section == "Bone")
                level.bones.emplace_back();
            else if (section != "Level")
                return fail("unknown section [" + section + "]");
            continue;
        }
        // The first "=" separates key and value, so a value may contain more: "Settings = a=b"
        // gives "a=b". A key before any section header has no record to go to and is refused.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || section.empty())
            return fail("expected Key = Value inside a section");
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (!Apply(level, section, key, value))
            return fail("bad value for " + key + " in [" + section + "]");
    }
    // Tested after the loop, on the value that the last Mode line left; a text without one keeps
    // the default 0 and passes.
    if (level.mode != 0 && level.mode != 1)
        return fail("Mode must be 0 or 1");
    return true;
}

} // namespace Kestrum::QuenTool
