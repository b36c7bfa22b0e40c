#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::QuenTool {

// Sixteen floats row by row; the translation is the 4th, 8th and 12th value.
using Matrix = std::array<float, 16>;
constexpr Matrix IdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Placement {
    std::int32_t kind = 0;
    std::string name;
    std::string file;
    Matrix transform = IdentityMatrix;
    std::string settings;
};

struct MaterialParameter {
    std::string name;
    std::int32_t type = 1;
    std::string texture;        // type 0
    std::vector<float> values;  // types 1, 2, 3, 4 and 16
};

struct Material {
    std::string name;
    std::string effect;
    std::vector<std::pair<std::string, std::string>> defines;
    std::string technique;
    std::vector<MaterialParameter> parameters;
};

struct VertexElement {
    std::uint16_t stream = 0;
    std::uint16_t offset = 0;
    std::uint8_t type = 0;
    std::uint8_t method = 0;
    std::uint8_t usage = 0;
    std::uint8_t usageIndex = 0;
};

struct PrimitiveGroup {
    std::uint32_t materialIndex = 0;
    std::int32_t primitiveType = 5;
    std::int32_t extra[2] = {0, 0}; // first vertex and vertex count
    std::vector<std::uint16_t> indices;
};

struct Mesh {
    std::string name;
    Matrix transform = IdentityMatrix;
    std::string settings;
    bool hidden = false;
    std::array<float, 6> bounds{};
    std::vector<VertexElement> elements;
    std::vector<std::uint8_t> vertices;
    std::vector<PrimitiveGroup> groups;
};

struct Curve {
    std::string settings;
    std::string name;
    std::uint32_t order = 2;
    bool flag = false;
    std::vector<std::array<float, 4>> points;
    std::vector<float> knots; // empty: a clamped uniform knot vector is made
};

struct Light {
    std::string name;
    std::int32_t type = 2;
    std::int32_t flags = 0;
    std::array<float, 3> colour{1, 1, 1};
    std::string texture;
    std::array<float, 4> shadowColour{0, 0, 0, 1};
    std::array<float, 3> direction{0, 0, -1};
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> attenuation{0, 0, 1};
    std::array<float, 4> ranges{1, 1, 1, 1};
    std::array<float, 2> cone{0.75049156f, 0.78539819f};
};

struct Bone {
    std::string name;
    Matrix transform = IdentityMatrix;
};

// One level data file: mode 0 (level) uses ambient, curves and lights; mode 1 (skinned model) bones.
struct LevelDescription {
    std::int32_t mode = 0;
    std::array<float, 3> ambient{0, 0, 0};
    std::vector<Placement> placements;
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<Curve> curves;
    std::vector<Light> lights;
    std::vector<Bone> bones;
};

// Reads the text form: "[Level]", "[Placement]", "[Material]", "[Parameter]", "[Mesh]", "[Group]",
// "[Curve]", "[Light]" and "[Bone]" sections of "Key = Value" lines ("#" starts a comment). Each section
// adds one record; a "[Parameter]" belongs to the material before it, a "[Group]" to the mesh before it. False with a message naming the line on any error.
bool ParseLevelDescription(const std::string& text, LevelDescription& level, std::string& error);

} // namespace Kestrum::QuenTool
