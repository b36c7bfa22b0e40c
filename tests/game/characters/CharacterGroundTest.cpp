/*
 * Feeds the character a ground state by hand and compares the direction it hands back with one
 * worked out from the slope. SetGroundProbe replaces a physics scene here, so it must come before
 * AlignDirectionToGround, which reads the stored state.
 */
#include "game/characters/Character.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kestrum::Test {

// A direction along the ground: turned up or down a slope by its angle, scaled in the air, kept on flat ground.
TEST(CharacterGroundTest, DirectionsFollowTheGroundUnderTheCharacter)
{
    // Sine and cosine of 30 degrees. Their squares sum to 0.25 + 0.75 = 1, so the tilted normals
    // below have unit length.
    const float s = 0.5f;
    const float c = std::sqrt(3.0f) * 0.5f;
    struct Case {
        const char* what;
        bool onGround;
        Vector3D normal;
        Vector3D direction;
        float airScale;
        Vector3D expected;
    };
    // A turned direction keeps its length: (-2, 0, 0) on the slope becomes about (-1.732, 0, -1),
    // still 2 long. The flat case passes an air scale of 0.5 and expects it to have no effect on
    // the ground.
    const Case cases[] = {
        {"flat ground", true, Vector3D(0.0f, 0.0f, 1.0f), Vector3D(1.0f, 0.0f, 0.0f), 0.5f, Vector3D(1.0f, 0.0f, 0.0f)},
        {"rising to +x", true, Vector3D(-s, 0.0f, c), Vector3D(1.0f, 0.0f, 0.0f), 1.0f, Vector3D(c, 0.0f, s)},
        {"rising to +x, walking left", true, Vector3D(-s, 0.0f, c), Vector3D(-2.0f, 0.0f, 0.0f), 1.0f,
         Vector3D(-2.0f * c, 0.0f, -2.0f * s)},
        {"rising to -x", true, Vector3D(s, 0.0f, c), Vector3D(1.0f, 0.0f, 0.0f), 1.0f, Vector3D(c, 0.0f, -s)},
        {"in the air", false, Vector3D(), Vector3D(4.0f, 0.0f, 2.0f), 0.5f, Vector3D(2.0f, 0.0f, 1.0f)},
    };
    for (const Case& test : cases) {
        Character character;
        character.SetGroundProbe(test.onGround, test.normal);
        ASSERT_EQ(character.IsOnGround(), test.onGround) << test.what;
        Vector3D out;
        character.AlignDirectionToGround(out, test.direction, test.airScale);
        EXPECT_NEAR(out.x, test.expected.x, 1e-5f) << test.what;
        EXPECT_NEAR(out.y, test.expected.y, 1e-5f) << test.what;
        EXPECT_NEAR(out.z, test.expected.z, 1e-5f) << test.what;
    }
}

} // namespace Kestrum::Test
