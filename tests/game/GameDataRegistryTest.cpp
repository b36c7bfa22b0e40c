/*
 * Checks how GameDataRegistry filters and announces named ini blocks. The parameterized cases
 * parse a text and ask ValidateNamedIni directly whether it is refused. The hook tests go through
 * a NamedIniRegistry instead, where Register drops a refused block and passes the sections of a
 * stored one to the visitors. Visitors are plain functions, so they report through the shared
 * g_visits, which has to be emptied before each count.
 */
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/app/GameDataRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

struct BlockCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the suite and hold
    // only letters, digits and underscores.
    const char* name;
    const char* text;
    // The expected return of ValidateNamedIni, where true means the block is turned away, not that
    // it is valid.
    bool refused;
};

class PhysicsActorBlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(PhysicsActorBlockTest, OnlyBlocksOfPhysicsActorPropertiesAreRefused)
{
    const BlockCase& testCase = GetParam();
    IniFile file;
    ASSERT_TRUE(file.ParseText(String(testCase.text), String(), false));
    EXPECT_EQ(GameDataRegistry::ValidateNamedIni(NamedIniKey(), file), testCase.refused);
}

// A block is refused when it has no named section and no key outside the physics set: "mass=1"
// alone is refused, but adding "color=red" keeps the whole block. With no keys at all nothing
// speaks against refusal, so the comment-only text is refused too.
INSTANTIATE_TEST_SUITE_P(
    Blocks, PhysicsActorBlockTest,
    testing::Values(
        BlockCase{"PhysicsKeysInTheImplicitSection", "mass=1\nfriction=0.5\n", true},
        BlockCase{"KeysInAnyLetterCase", "MASS=1\nFriction=0.5\nLastPose=0 0 0\nNX_BF_Disable_Gravity=1\n", true},
        BlockCase{"EveryPhysicsKey",
                  "physicstype=1\ninteractivity=1\nmass=1\ndensity=1\nfriction=1\nstaticfriction=1\nrestitution=1\n"
                  "nx_bf_disable_gravity=1\nputtosleep=1\ninitialvelocityx=1\ninitialvelocityy=1\n"
                  "initialvelocityz=1\ninitialspinx=1\ninitialspiny=1\ninitialspinz=1\nmasscenterx=1\n"
                  "masscentery=1\nmasscenterz=1\nlastpose=1\n",
                  true},
        BlockCase{"OneOtherKey", "mass=1\ncolor=red\n", false},
        BlockCase{"ANameThatOnlyStartsLikeOne", "massive=1\n", false},
        BlockCase{"ANamedSection", "[Robot]\nmass=1\n", false},
        BlockCase{"ASecondSection", "mass=1\n[Robot]\nhealth=3\n", false},
        BlockCase{"NoSectionAtAll", "# only a comment\n", true}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

std::vector<std::string> g_visits;

void VisitFirst(const IniSection& section) { g_visits.push_back("first " + std::string(section.GetName().CStr())); }
void VisitSecond(const IniSection& section) { g_visits.push_back("second " + std::string(section.GetName().CStr())); }

class GameDataRegistryHooksTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_visits.clear();
        GameDataRegistry::InstallHooks(registry);
        GameDataRegistry::AddSectionVisitor(&VisitFirst);
        GameDataRegistry::AddSectionVisitor(&VisitSecond);
        // Added a second time on purpose: the tests expect this repeat to cause no extra visit.
        GameDataRegistry::AddSectionVisitor(&VisitFirst);
    }
    // Visitors are registered through static calls, not on the fixture's registry, so they would
    // outlast it and reach the next test.
    void TearDown() override { GameDataRegistry::RemoveAllSectionVisitors(); }

    static NamedIniKey Key(const char* name)
    {
        NamedIniKey key;
        key.name = HString(name);
        return key;
    }

    NamedIniRegistry registry;
};

TEST_F(GameDataRegistryHooksTest, TheRegistryDropsPhysicsBlocksAndVisitsTheOthers)
{
    EXPECT_EQ(registry.Register(Key("crate"), String("Mass=2\nFriction=1\n")), NamedIniRegistry::NotStored);
    EXPECT_FALSE(registry.Contains(Key("crate")));
    EXPECT_TRUE(g_visits.empty());

    EXPECT_EQ(registry.Register(Key("robot"), String("[Robot]\nmass=1\n")), NamedIniRegistry::Registered);
    EXPECT_TRUE(registry.Contains(Key("robot")));
    // Each visitor is kept once and runs in the order added.
    EXPECT_EQ(g_visits, (std::vector<std::string>{"first Robot", "second Robot"}));
}

TEST_F(GameDataRegistryHooksTest, EverySectionRunsEveryVisitor)
{
    IniFile file;
    ASSERT_TRUE(file.ParseText(String("[A]\nx=1\n[B]\ny=2\n"), String(), false));
    EXPECT_TRUE(GameDataRegistry::NotifyNamedIni(NamedIniKey(), file));
    // Two sections times two visitors; the counts below leave open whether sections or visitors
    // form the outer loop.
    EXPECT_EQ(g_visits.size(), 4u);
    EXPECT_EQ(std::count(g_visits.begin(), g_visits.end(), "first A"), 1);
    EXPECT_EQ(std::count(g_visits.begin(), g_visits.end(), "second B"), 1);

    GameDataRegistry::RemoveSectionVisitor(&VisitFirst);
    g_visits.clear();
    GameDataRegistry::NotifyNamedIni(NamedIniKey(), file);
    EXPECT_EQ(g_visits.size(), 2u);
}

TEST_F(GameDataRegistryHooksTest, RemovedHooksKeepEveryBlock)
{
    // The visitors from SetUp stay added, so the empty g_visits shows that Register reaches them
    // only through the hooks.
    GameDataRegistry::RemoveHooks(registry);
    EXPECT_EQ(registry.Register(Key("crate"), String("mass=2\n")), NamedIniRegistry::Registered);
    EXPECT_TRUE(g_visits.empty());
}

} // namespace
} // namespace Kestrum::Test
