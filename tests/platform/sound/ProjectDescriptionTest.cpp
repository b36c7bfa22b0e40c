/*
 * Feeds small project texts to ParseProjectDescription and checks either the filled
 * ProjectDescription or the refusal. Two tests parse complete texts and compare names, defaults,
 * ranges and resolved indexes. The other two run tables of bad input: one where the error must
 * begin with the offending line, one where the fault shows only when parts of the project are
 * compared. The cases go through Parse with their own project and error string, so nothing carries
 * over from one case to the next.
 */
#include "platform/sound/ProjectDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Audio {
namespace {

// Hands the parser a pointer and a byte count rather than a terminated string. A text given as a
// plain character array becomes a temporary std::string, which lives until the call has returned.
Result Parse(const std::string& text, ProjectDescription& project, std::string& error)
{
    return ParseProjectDescription(text.data(), text.size(), project, error);
}

// Covers the basic sections together with the values the parser fills in when a key is left out:
// the parent of a category, the category of an event and the initial value of a parameter.
TEST(ProjectDescriptionTest, ReadsEventsCategoriesAndMusic)
{
    // The text mixes forms on purpose: a semicolon comment ended by CR LF, a # comment between
    // keys, and spaces around some equals signs and commas. Normalising it would drop those cases
    // from the test. The doubled backslashes are C++ escapes, so the parser sees a single one in
    // each wave path.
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
    // ASSERT is used here and on the sizes below because the lines after it index into the
    // vectors; EXPECT would carry on and read past their ends.
    ASSERT_EQ(Parse(text, project, error), Result::Ok) << error;
    EXPECT_EQ(project.name, "Corvane");
    // Two category sections are written but three entries are expected: the parser puts master at
    // index 0 itself, and the written ones follow in file order as sfx at 1 and ui at 2.
    ASSERT_EQ(project.categories.size(), 3u);
    EXPECT_EQ(project.categories[0].name, "master");
    // The sfx section has no Parent key, so it hangs under master.
    EXPECT_EQ(project.categories[1].parent, "master");
    EXPECT_FLOAT_EQ(project.categories[1].volume, 0.5f);
    EXPECT_EQ(project.categories[2].parent, "sfx");

    ASSERT_EQ(project.events.size(), 2u);
    const EventDescription& click = project.events[0];
    EXPECT_EQ(click.name, "UI/Click");
    // The group is the part of the name before the last slash, while the name keeps the full path.
    // UI/Click gives UI, and Robots/Big/Hum further down gives Robots/Big, not Robots.
    EXPECT_EQ(click.group, "UI");
    EXPECT_EQ(click.category, "ui");
    // A repeated Wave key adds to the list instead of replacing the earlier value, and file order
    // is kept.
    ASSERT_EQ(click.waves.size(), 2u);
    EXPECT_EQ(click.waves[0], "Audio\\click.wav");
    EXPECT_TRUE(click.is2D);
    EXPECT_FLOAT_EQ(click.volume, 0.8f);
    ASSERT_EQ(click.parameters.size(), 1u);
    EXPECT_EQ(click.parameters[0].name, "Pitch");
    EXPECT_FLOAT_EQ(click.parameters[0].maximum, 2.0f);
    // Parameter fields are name, minimum, maximum and an optional initial value, so "Pitch, 0, 2,
    // 1.5" starts at 1.5 within 0 to 2.
    EXPECT_FLOAT_EQ(click.parameters[0].initial, 1.5f);

    const EventDescription& hum = project.events[1];
    EXPECT_EQ(hum.group, "Robots/Big");
    // Without a Category key the event falls back to master, as a category without a parent does.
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
    // Intensity has no fourth field. Its initial value is expected to be 0, which is also its
    // minimum.
    EXPECT_FLOAT_EQ(project.musicParameters[0].initial, 0.0f);
}

// Covers the keys that refer to a parameter by name. The parser must turn each name into an index
// into the parameters of the same event, or of the music section for segments, and may do so only
// after reading the declarations that follow.
TEST(ProjectDescriptionTest, ReadsCurvesLayersSustainFadesStealingAndSegments)
{
    const std::string text = "[Project]\nName=P\n"
                             "[Event Travel]\n"
                             "Wave=travel.wav\n"
                             "Sustain=0.5, 1.5, Duration\n"
                             "Layer=engine.wav, Speed, 0.5, 1\n"
                             "Layer=wind.wav\n"
                             "Curve=Speed, Pitch, 0:0.5, 1:2\n"
                             "Curve=Speed, Volume, 0:1, 0.5:0.25, 1:1\n"
                             "FadeOut=0.75\n"
                             "Steal=quietest\n"
                             "Parameter=Duration,0,10\n" // declared after its use
                             "Parameter=Speed,0,1\n"
                             "[Music]\n"
                             "Cue=Title\n"
                             "Segment=Title,calm.wav,Intensity,0,0.5\n"
                             "Segment=Title,loud.wav,Intensity,0.5,1\n"
                             "Cue=Level,level.wav\n"
                             "Parameter=Intensity,0,1\n";
    ProjectDescription project;
    std::string error;
    ASSERT_EQ(Parse(text, project, error), Result::Ok) << error;
    const EventDescription& travel = project.events[0];
    EXPECT_TRUE(travel.hasSustain);
    EXPECT_FLOAT_EQ(travel.sustainStart, 0.5f);
    EXPECT_FLOAT_EQ(travel.sustainEnd, 1.5f);
    // Indexes follow the order of the Parameter lines, not the order of use: Duration is declared
    // first and gets 0, Speed second and gets 1. Swapping those two lines in the text changes the
    // indexes expected here and below.
    EXPECT_EQ(travel.sustainParameterIndex, 0);
    ASSERT_EQ(travel.layers.size(), 2u);
    EXPECT_EQ(travel.layers[0].wave, "engine.wav");
    EXPECT_EQ(travel.layers[0].condition.parameterIndex, 1);
    EXPECT_FLOAT_EQ(travel.layers[0].condition.from, 0.5f);
    // A layer given as a wave alone has no condition, which is marked by NoParameter instead of an
    // index.
    EXPECT_EQ(travel.layers[1].condition.parameterIndex, NoParameter);
    ASSERT_EQ(travel.curves.size(), 2u);
    EXPECT_EQ(travel.curves[0].target, CurveTarget::Pitch);
    EXPECT_EQ(travel.curves[1].parameterIndex, 1);
    ASSERT_EQ(travel.curves[1].points.size(), 3u);
    // Points are written as x:y, so the middle point 0.5:0.25 has y 0.25.
    EXPECT_FLOAT_EQ(travel.curves[1].points[1].y, 0.25f);
    EXPECT_FLOAT_EQ(travel.fadeOut, 0.75f);
    EXPECT_EQ(travel.steal, StealMode::Quietest);

    ASSERT_EQ(project.cues.size(), 2u);
    // "Cue=Title" names a cue without a wave, and the two Segment lines then fill it in order.
    // "Cue=Level,level.wav" is the short form that creates the cue and one unconditional segment
    // in a single line.
    ASSERT_EQ(project.cues[0].segments.size(), 2u);
    EXPECT_EQ(project.cues[0].segments[1].wave, "loud.wav");
    // Index 0 refers to the music section's own Intensity, although the event Travel also has a
    // parameter at index 0.
    EXPECT_EQ(project.cues[0].segments[1].condition.parameterIndex, 0);
    EXPECT_FLOAT_EQ(project.cues[0].segments[1].condition.to, 1.0f);
    ASSERT_EQ(project.cues[1].segments.size(), 1u);
    EXPECT_EQ(project.cues[1].segments[0].condition.parameterIndex, NoParameter);
}

// One bad text and where it must be reported. The struct shares its name with another in the sound
// tests; the unnamed namespaces keep them apart, which holds only while the two are compiled as
// separate units.
struct MalformedCase {
    const char* name;
    const char* body; // follows a valid [Project] section
    // Counted from 1 over the whole text. The loop puts two lines in front of the body, so the
    // first body line is 3 and the second is 4.
    std::uint32_t line;
};

// Most faults are reported on the line that holds them. "cue without segments" differs: nothing on
// that line is malformed, and the lack shows only once the text ends, yet the line of the cue
// itself is expected.
TEST(ProjectDescriptionTest, RefusesMalformedLinesNamingTheLine)
{
    // Bodies should break one rule each, since the parser could otherwise stop at an earlier line
    // than the one given. Some curve and layer cases name a parameter P that is not declared; they
    // still expect their own line, and a missing name is tested separately below.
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
        {"cue without segments", "[Music]\nCue=Title\n", 4},
        {"cue twice", "[Music]\nCue=T,a.wav\nCue=T,b.wav\n", 5},
        {"number with trailing text", "[Event A]\nMaxDistance=10m\n", 4},
        {"curve without points", "[Event A]\nCurve=P,Volume\n", 4},
        {"curve of an unknown target", "[Event A]\nCurve=P,Colour,0:1\n", 4},
        {"curve point without colon", "[Event A]\nCurve=P,Volume,0\n", 4},
        {"curve points out of order", "[Event A]\nCurve=P,Volume,1:1,0:1\n", 4},
        {"negative volume factor", "[Event A]\nCurve=P,Volume,0:-1\n", 4},
        {"zero pitch factor", "[Event A]\nCurve=P,Pitch,0:0\n", 4},
        {"layer with half a condition", "[Event A]\nLayer=b.wav,P,0\n", 4},
        {"layer range reversed", "[Event A]\nLayer=b.wav,P,1,0\n", 4},
        {"sustain reversed", "[Event A]\nSustain=0.2,0.1\n", 4},
        {"sustain twice", "[Event A]\nSustain=0,0.1\nSustain=0,0.1\n", 5},
        {"negative fade-out", "[Event A]\nFadeOut=-1\n", 4},
        {"unknown steal mode", "[Event A]\nSteal=Newest\n", 4},
        {"segment of an unknown cue", "[Music]\nSegment=T,a.wav\n", 4},
        {"segment without wave", "[Music]\nCue=T\nSegment=T\n", 5},
    };
    for (const MalformedCase& test : cases) {
        SCOPED_TRACE(test.name);
        ProjectDescription project;
        std::string error;
        EXPECT_EQ(Parse(std::string("[Project]\nName=P\n") + test.body, project, error), Result::ProjectFormat);
        EXPECT_EQ(error.rfind("line " + std::to_string(test.line) + ":", 0), 0u) << error;
    }
}

// These lines are mostly well formed by themselves and fail against the rest of the project.
// MinDistance=5 and MaxDistance=2, for instance, are each valid numbers but contradict each other.
// No line number is demanded here, just a non-empty explanation.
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
        "[Project]\nName=P\n[Event A]\nWave=a\nCurve=P,Volume,0:1\n",  // curve over an unknown parameter
        "[Project]\nName=P\n[Event A]\nWave=a\nLayer=b,P,0,1\n",       // layer on an unknown parameter
        "[Project]\nName=P\n[Event A]\nWave=a\nSustain=0,1,P\n",       // sustain on an unknown parameter
        "[Project]\nName=P\n[Event A]\nWave=a\nSustain=0,1\nLoop=1\n", // both loops and sustains
        "[Project]\nName=P\n[Music]\nCue=T\n",                        // a cue without segments
        "[Project]\nName=P\n[Music]\nCue=T,a\nSegment=T,b,I,0,1\n",   // segment on an unknown parameter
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
