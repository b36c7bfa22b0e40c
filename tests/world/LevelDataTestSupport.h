#pragma once

#include "tools/quen/LevelDataWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Kestrum::Test {

// The level data of a description text; a description that cannot be read fails the test.
inline std::vector<std::uint8_t> WriteDescription(const std::string& description)
{
    QuenTool::LevelDescription level;
    std::string error;
    EXPECT_TRUE(QuenTool::ParseLevelDescription(description, level, error)) << error;
    return QuenTool::WriteLevelData(level);
}

// A square mesh of positions only, half the given width around the z axis in the plane at z: two triangles.
inline QuenTool::Mesh MakeQuad(const char* name, float half, float z)
{
    QuenTool::Mesh mesh;
    mesh.name = name;
    mesh.bounds = {-half, -half, z, half, half, z};
    QuenTool::VertexElement position;
    position.type = 2; // three floats
    position.usage = 0;
    mesh.elements.push_back(position);
    const float corners[] = {-half, -half, z, half, -half, z, half, half, z, -half, half, z};
    mesh.vertices.resize(sizeof(corners));
    std::memcpy(mesh.vertices.data(), corners, sizeof(corners));
    QuenTool::PrimitiveGroup group;
    group.primitiveType = 5; // triangle list
    group.indices = {0, 1, 2, 0, 2, 3};
    mesh.groups.push_back(group);
    return mesh;
}

} // namespace Kestrum::Test
