#include "platform/sound/ProjectDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Audio {
namespace {

Result Parse(const std::string& text, ProjectDescription& project, std::string& error)
{
    return ParseProjectDescription(text.data(), text.size(), project, error);
}

TEST(ProjectDescriptionTest, ReadsEventsCategoriesAndMusic)
{
    const std::string text = "; sample\r\n"
                             "[Project]\n"
                             "Name = Corvane\n"
                             "[Category sfx]\n"
                             "Volume=0.5\n"
                             "[Category ui]\n"
                             "Parent=sfx\n"
                             "[Event UI/Click]\n"
                             "Category=ui\n"
                             "Wave=Audio\\click.wav\n"
                             "Wave=Audio\\click2.wav\n"
                             "Mode=2D\n"
                             "Volume=0.8\n"
                             "Parameter=Pitch, 0, 2, 1.5\n"
                             "[Event Robots/Big/Hum]\n"
                             "Wave=hum.wav\n"
                             "MinDistance=10\n"
                             "MaxDistance=100\n"
                             "RollOff=linear\n"
                             "Loop=1\n"
                             "MaxPlaybacks=2\n"
                             "# music\n"
                             "[Music]\n"
                             "Category=sfx\n"
                             "Cue=Title,music.wav\n"
                             "Parameter=Intensity,0,1\n";
    ProjectDescription project;
    std::string error;
    ASSERT_EQ(Parse(text, project, error), Result::Ok) << error;
    EXPECT_EQ(project.name, "Corvane");
    ASSERT_EQ(project.categories.size(), 3u);
    EXPECT_EQ(project.categories[0].name, "master");
    EXPECT_EQ(project.categories[1].parent, "master");
    EXPECT_FLOAT_EQ(project.categories[1].volume, 0.5f);
    EXPECT_EQ(project.categories[2].parent, "sfx");

    ASSERT_EQ(project.events.size(), 2u);
    const EventDescription& click = project.events[0];
    EXPECT_EQ(click.name, "UI/Click");
    EXPECT_EQ(click.group, "UI");
    EXPECT_EQ(click.category, "ui");
    ASSERT_EQ(click.waves.size(), 2u);
    EXPECT_EQ(click.waves[0], "Audio\\click.wav");
    EXPECT_TRUE(click.is2D);
    EXPECT_FLOAT_EQ(click.volume, 0.8f);
    ASSERT_EQ(click.parameters.size(), 1u);
    EXPECT_EQ(click.parameters[0].name, "Pitch");
    EXPECT_FLOAT_EQ(click.parameters[0].maximum, 2.0f);
    EXPECT_FLOAT_EQ(click.parameters[0].initial, 1.5f);

    const EventDescription& hum = project.events[1];
    EXPECT_EQ(hum.group, "Robots/Big");
    EXPECT_EQ(hum.category, "master");
    EXPECT_FALSE(hum.is2D);
    EXPECT_EQ(hum.rollOff, RollOff::Linear);
    EXPECT_TRUE(hum.loop);
    EXPECT_EQ(hum.maxPlaybacks, 2u);
    EXPECT_FLOAT_EQ(hum.minDistance, 10.0f);

    EXPECT_TRUE(project.hasMusic);
    EXPECT_EQ(project.musicCategory, "sfx");
    ASSERT_EQ(project.cues.size(), 1u);
    ASSERT_EQ(project.cues[0].segments.size(), 1u);
    EXPECT_EQ(project.cues[0].segments[0].wave, "music.wav");
    ASSERT_EQ(project.musicParameters.size(), 1u);
    EXPECT_FLOAT_EQ(project.musicParameters[0].initial, 0.0f);
}

struct MalformedCase {
    const char* name;
    const char* body; // follows a valid [Project] section
    std::uint32_t line;
};

TEST(ProjectDescriptionTest, RefusesMalformedLinesNamingTheLine)
{
    const MalformedCase cases[] = {
        {"unclosed section", "[Event A\n", 3},
        {"unknown section", "[Bank A]\n", 3},
        {"event without name", "[Event]\n", 3},
        {"line without equals", "[Event A]\nWave\n", 4},
        {"empty key", "[Event A]\n=x\n", 4},
        {"unknown key", "[Event A]\nColour=red\n", 4},
        {"bad volume", "[Event A]\nVolume=loud\n", 4},
        {"volume above one", "[Event A]\nVolume=1.5\n", 4},
        {"bad mode", "[Event A]\nMode=4D\n", 4},
        {"bad roll-off", "[Event A]\nRollOff=Cubic\n", 4},
        {"bad loop", "[Event A]\nLoop=yes\n", 4},
        {"zero max playbacks", "[Event A]\nMaxPlaybacks=0\n", 4},
        {"negative distance", "[Event A]\nMinDistance=-1\n", 4},
        {"parameter short", "[Event A]\nParameter=P,0\n", 4},
        {"parameter range reversed", "[Event A]\nParameter=P,1,0\n", 4},
        {"parameter initial outside", "[Event A]\nParameter=P,0,1,2\n", 4},
        {"parameter twice", "[Event A]\nParameter=P,0,1\nParameter=P,0,1\n", 5},
        {"event twice", "[Event A]\nWave=a.wav\n[Event A]\n", 5},
        {"event name empty part", "[Event A/]\n", 3},
        {"master redefined", "[Category master]\n", 3},
        {"category twice", "[Category a]\n[Category a]\n", 4},
        {"category own parent", "[Category a]\nParent=a\n", 4},
        {"music twice", "[Music]\n[Music]\n", 4},
        {"cue without wave", "[Music]\nCue=Title\n", 4},
        {"cue twice", "[Music]\nCue=T,a.wav\nCue=T,b.wav\n", 5},
        {"number with trailing text", "[Event A]\nMaxDistance=10m\n", 4},
    };
    for (const MalformedCase& test : cases) {
        SCOPED_TRACE(test.name);
        ProjectDescription project;
        std::string error;
        EXPECT_EQ(Parse(std::string("[Project]\nName=P\n") + test.body, project, error), Result::ProjectFormat);
        EXPECT_EQ(error.rfind("line " + std::to_string(test.line) + ":", 0), 0u) << error;
    }
}

TEST(ProjectDescriptionTest, RefusesInconsistentProjects)
{
    const char* const texts[] = {
        "[Event A]\nWave=a.wav\n",                                   // no project name
        "Name=P\n",                                                  // key before any section
        "[Project]\nName=P\n[Event A]\n",                            // event without a wave
        "[Project]\nName=P\n[Event A]\nWave=a\nCategory=none\n",      // unknown category
        "[Project]\nName=P\n[Event A]\nWave=a\nMinDistance=5\nMaxDistance=2\n",
        "[Project]\nName=P\n[Category a]\nParent=none\n",             // unknown parent
        "[Project]\nName=P\n[Music]\nCategory=none\n",                // unknown music category
    };
    for (const char* const text : texts) {
        SCOPED_TRACE(text);
        ProjectDescription project;
        std::string error;
        EXPECT_EQ(Parse(text, project, error), Result::ProjectFormat);
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace Kestrum::Audio
