/*
 * Checks what becomes of a playing instance when its sound record is started again, copied,
 * assigned, stopped or destroyed, and how references to sound events are read from and written to
 * text. The fixture tests prepare a record from Test.fev, start it and let time pass with PlayFor
 * or Record before they look at the instance count or the recorded samples. An owned start ties
 * the instance to the record, which stops it when it goes; a fire-and-forget start leaves the
 * sound to play out. The reference tests use no fixture and work on text alone.
 */
#include "core/settings/IniFile.h"
#include "engine/sound/SoundEvent.h"
#include "tests/engine/sound/SoundTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace Kestrum::SoundTest {
namespace {

class SoundEventTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can take the
        // project as loaded.
        ASSERT_TRUE(LoadSound("Test.fev"));
    }

    // Binds a record to an event without starting it, so returning it by value loses no instance.
    // The check is an EXPECT because the ASSERT macros need a function that returns void; after a
    // failure the caller still gets a record, and its own ASSERT on Start is what ends the test.
    SoundEvent Prepare(const char* event)
    {
        SoundEvent sound;
        EXPECT_TRUE(m_sound->PrepareSoundEvent(ContentId(ProjectPath("Test.fev"), HString(event)), sound));
        return sound;
    }

    // Counts the instances of the whole event system, not those of one record, so a test that
    // expects 0 also proves that no other sound is left over.
    std::uint32_t InstanceCount() const { return m_sound->GetEventSystem()->GetInstanceCount(); }
};

TEST_F(SoundEventTest, FireAndForgetStartsLeaveEveryInstancePlaying)
{
    SoundEvent click = Prepare("UI/Click");
    ASSERT_TRUE(click.Start(Vector3D(), Vector3D(), false));
    ASSERT_TRUE(click.Start(Vector3D(), Vector3D(), false));
    EXPECT_FALSE(click.IsStopOnRelease());
    // Far shorter than the click, which lasts between 0.05 and 0.15 seconds, so both instances
    // must still be there.
    PlayFor(0.01f);
    EXPECT_EQ(Playing().size(), 2u);
}

TEST_F(SoundEventTest, AnOwnedStartStopsThePreviousInstance)
{
    SoundEvent click = Prepare("UI/Click");
    ASSERT_TRUE(click.Start(Vector3D(), Vector3D(), true));
    // The old address is kept for comparison alone; after the second start the instance behind it
    // must not be used.
    Audio::Event* const first = click.GetInstance();
    ASSERT_TRUE(click.Start(Vector3D(), Vector3D(), true));
    EXPECT_NE(click.GetInstance(), first);
    // The replaced instance is out of the playing list at once, before any time has passed.
    EXPECT_EQ(Playing().size(), 1u);
    PlayFor(0.01f);
    EXPECT_EQ(InstanceCount(), 1u);
}

TEST_F(SoundEventTest, AnEventWithoutAnEndIsAlwaysOwned)
{
    {
        SoundEvent hum = Prepare("World/Hum");
        ASSERT_TRUE(hum.Start(Vector3D(), Vector3D(), false));
        // The start asked for fire-and-forget, but an endless sound that nobody owned could not be
        // stopped again, so the record takes ownership regardless of the argument.
        EXPECT_TRUE(hum.IsStopOnRelease());
        ASSERT_TRUE(hum.Start(Vector3D(), Vector3D(), false));
        PlayFor(0.01f);
        EXPECT_EQ(InstanceCount(), 1u); // the first was stopped by the second start
    }
    PlayFor(0.01f);
    EXPECT_EQ(InstanceCount(), 0u); // and the last by the destructor
}

TEST_F(SoundEventTest, AFireAndForgetInstancePlaysOnAfterItsSoundEventGoes)
{
    {
        SoundEvent click = Prepare("UI/Click");
        // The record is destroyed at the end of this block, before the click has had any time to
        // play.
        ASSERT_TRUE(click.Start(Vector3D(), Vector3D(), false));
    }
    PlayFor(0.01f);
    EXPECT_EQ(Playing().size(), 1u);
}

TEST_F(SoundEventTest, TheInstanceIsForgottenWhenItEnds)
{
    SoundEvent click = Prepare("UI/Click");
    ASSERT_TRUE(click.Start(Vector3D(), Vector3D(), true));
    EXPECT_TRUE(click.IsActive());
    // The click is still running after 0.05 seconds and over by 0.15, and no Stop is called: the
    // record has to lose its instance through the end of the sound itself.
    PlayFor(0.05f);
    EXPECT_TRUE(click.IsActive());
    PlayFor(0.1f);
    EXPECT_FALSE(click.IsActive());
    EXPECT_EQ(InstanceCount(), 0u);
}

TEST_F(SoundEventTest, ParametersAreFoundOnceAndThenByTheCachedIndex)
{
    SoundEvent linear = Prepare("World/Linear");
    EXPECT_FALSE(linear.SetParameter(HString("Load"), 0.5f)); // no instance
    ASSERT_TRUE(linear.Start(Vector3D(), Vector3D(), true));
    // Starting looks nothing up. The index stays unset until the first parameter is set.
    EXPECT_EQ(linear.GetCachedParameterIndex(), SoundEvent::NoParameterIndex);
    ASSERT_TRUE(linear.SetParameter(HString("Load"), 0.5f));
    EXPECT_EQ(linear.GetCachedParameterName(), HString("Load"));
    // Indices count from 0, so Load is the second of the event's two parameters, the same place it
    // has in the playing record read below.
    EXPECT_EQ(linear.GetCachedParameterIndex(), 1u);
    ASSERT_TRUE(linear.SetParameter(HString("Load"), 0.75f));
    // The event has no such parameter. Had the miss overwritten the cached name or index, the next
    // use of Load could reach the wrong parameter.
    EXPECT_FALSE(linear.SetParameter(HString("Pitch"), 1.0f));
    EXPECT_EQ(linear.GetCachedParameterName(), HString("Load")); // a failed lookup keeps the cache
    EXPECT_TRUE(linear.KeyOffParameter(HString("Speed")));

    const std::vector<Audio::PlayingEventRecord> playing = Playing();
    // Both size checks are fatal because the lines after them index into the vectors.
    ASSERT_EQ(playing.size(), 1u);
    ASSERT_EQ(playing[0].parameters.size(), 2u);
    EXPECT_FLOAT_EQ(playing[0].parameters[1].second, 0.75f);
}

TEST_F(SoundEventTest, SwitchingAPlaying3DInstanceTo2DPutsItOnTheListener)
{
    m_sound->SetSoundCeiling(10.0f);
    SoundEvent linear = Prepare("World/Linear");
    ASSERT_TRUE(linear.Start(Vector3D(40.0f, 0.0f, 0.0f), Vector3D(), true));
    linear.Set3DAttributes(Vector3D(30.0f, 25.0f, 0.0f), Vector3D());
    // The height of 25 is cut to the ceiling of 10, while x takes the new value of 30 unchanged.
    // Playing() returns a snapshot, so it is called again after each change.
    EXPECT_FLOAT_EQ(Playing()[0].position.y, 10.0f); // under the ceiling
    EXPECT_FLOAT_EQ(Playing()[0].position.x, 30.0f);
    EXPECT_FALSE(Playing()[0].is2D);

    linear.Set2D(true);
    EXPECT_TRUE(Playing()[0].is2D);
    // The position moves as soon as the mode changes, from x = 30 to 0, without waiting for an
    // update.
    EXPECT_FLOAT_EQ(Playing()[0].position.x, 0.0f);
    linear.Set3DAttributes(Vector3D(5.0f, 0.0f, 0.0f), Vector3D()); // ignored for 2D
    EXPECT_FLOAT_EQ(Playing()[0].position.x, 0.0f);
    linear.Set2D(false);
    EXPECT_FALSE(Playing()[0].is2D);
}

TEST_F(SoundEventTest, ACopyHasNoInstanceOfItsOwn)
{
    SoundEvent original = Prepare("World/Hum");
    ASSERT_TRUE(original.Start(Vector3D(), Vector3D(), true));
    // The copy takes over the event but not the instance. If both records held the same owned
    // instance, destroying one would stop the sound of the other.
    SoundEvent copy(original);
    EXPECT_FALSE(copy.IsActive());
    EXPECT_TRUE(copy.HasEvent());
    EXPECT_EQ(copy.GetEventName(), original.GetEventName());
    ASSERT_TRUE(copy.Start(Vector3D(), Vector3D(), true));
    PlayFor(0.01f);
    EXPECT_TRUE(original.IsActive());
    // Starting the copy leaves the original's instance alone, although both records are owned and
    // bound to the same event.
    EXPECT_EQ(InstanceCount(), 2u);
}

// Assigning over a record lets go of its instance as destroying it would: an owned sound stops, a
// fire-and-forget one plays on without a callback into the record; the assigned record holds none.
TEST_F(SoundEventTest, AssignmentLetsGoOfTheHeldInstanceFirst)
{
    SoundEvent hum = Prepare("World/Hum");
    ASSERT_TRUE(hum.Start(Vector3D(), Vector3D(), false)); // endless: owned even so
    // This record is never started, so the assignment has an event to hand over but no instance.
    const SoundEvent click = Prepare("UI/Click");
    hum = click;
    EXPECT_FALSE(hum.IsActive());
    // The ownership that the endless hum forced on the record must go with its instance, or it
    // would carry over to the click.
    EXPECT_FALSE(hum.IsStopOnRelease());
    EXPECT_EQ(hum.GetEventName(), click.GetEventName());
    PlayFor(0.5f);
    EXPECT_EQ(InstanceCount(), 0u);

    // The second half builds a record in a plain buffer, so that its memory can still be looked at
    // after the record is gone. The buffer needs the alignment of the type for placement new.
    alignas(SoundEvent) unsigned char storage[sizeof(SoundEvent)];
    SoundEvent* const record = new (storage) SoundEvent(click);
    ASSERT_TRUE(record->Start(Vector3D(), Vector3D(), false));
    *record = Prepare("World/Hum");
    EXPECT_FALSE(record->IsActive());
    // An object made with placement new is not destroyed by leaving the scope, so the destructor
    // is called by hand.
    record->~SoundEvent();
    // Fills the dead record's memory with a known byte. When the click ends, a callback that still
    // pointed here would change some of it.
    std::memset(storage, 0xAB, sizeof(storage));
    PlayFor(0.01f);
    EXPECT_EQ(Playing().size(), 1u); // the click plays on
    // Together with the 0.01 seconds before, this passes the end of the click, the moment at which
    // a leftover callback would run.
    PlayFor(0.2f);
    EXPECT_EQ(InstanceCount(), 0u);
    EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage), [](unsigned char byte) { return byte == 0xAB; }));
}

TEST_F(SoundEventTest, PausingAndStoppingReachTheInstance)
{
    SoundEvent hum = Prepare("World/Hum");
    ASSERT_TRUE(hum.Start(Vector3D(), Vector3D(), true));
    hum.SetPaused(true);
    EXPECT_TRUE(Playing()[0].paused);
    hum.SetPaused(false);
    EXPECT_FALSE(Playing()[0].paused);
    hum.Stop(false);
    EXPECT_FALSE(hum.IsActive());
    // The hum is gone at once even though the stop was not an immediate one; compare World/Fade,
    // which goes on sounding after the same call.
    EXPECT_TRUE(Playing().empty());
    hum.Reset();
    EXPECT_FALSE(hum.HasEvent());
    // Reset drops the event as well as the instance, so the record cannot be started until it is
    // prepared again.
    EXPECT_FALSE(hum.Start(Vector3D(), Vector3D(), true));
}

// A record that lets go of a playing instance as it is destroyed leaves the sound playing, and the end of
// that sound writes nothing into the memory the record took.
TEST_F(SoundEventTest, ARecordDestroyedWhileItsSoundPlaysLeavesNoCallbackIntoItsMemory)
{
    // The same buffer check as for assignment, but here the instance is let go by the destructor
    // alone.
    alignas(SoundEvent) unsigned char storage[sizeof(SoundEvent)];
    SoundEvent* const record = new (storage) SoundEvent(Prepare("UI/Click"));
    ASSERT_TRUE(record->Start(Vector3D(), Vector3D(), false));
    record->~SoundEvent();
    std::memset(storage, 0xAB, sizeof(storage));
    PlayFor(0.01f);
    EXPECT_EQ(Playing().size(), 1u);
    PlayFor(0.2f);
    EXPECT_EQ(InstanceCount(), 0u);
    EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage), [](unsigned char byte) { return byte == 0xAB; }));
}

// An owned record stops its instance as it goes, over the event's fade-out time.
TEST_F(SoundEventTest, DestroyingAnOwnedRecordFadesItsSoundOut)
{
    {
        SoundEvent fade = Prepare("World/Fade");
        ASSERT_TRUE(fade.Start(Vector3D(), Vector3D(), true));
        // Lets the sound play before the block ends, so that the fade begins from a steady level
        // of 0.25.
        Record(0.05f);
    }
    const std::vector<float> fading = Record(0.6f);
    EXPECT_NEAR(fading[0], 0.25f, 1e-3f);
    // The fade is linear over 24000 samples: at sample 12000 half of it is over and 0.25 * 0.5 =
    // 0.125 remains.
    EXPECT_NEAR(fading[12000], 0.125f, 1e-3f);
    EXPECT_EQ(fading[24000], 0.0f);
    EXPECT_EQ(InstanceCount(), 0u);
}

TEST_F(SoundEventTest, PausingARecordWithoutAnInstanceDoesNothing)
{
    // A default record has neither event nor instance, while the idle record below has an event
    // but no instance. Pausing must be harmless in both states.
    SoundEvent none;
    none.SetPaused(true);
    EXPECT_FALSE(none.IsActive());

    SoundEvent other = Prepare("World/Hum");
    ASSERT_TRUE(other.Start(Vector3D(), Vector3D(), true));
    // Bound to the same event as the playing record, so a pause that went through the event rather
    // than the record's own instance would show up on the other sound.
    SoundEvent idle = Prepare("World/Hum");
    idle.SetPaused(true);
    ASSERT_EQ(Playing().size(), 1u);
    EXPECT_FALSE(Playing()[0].paused);
    // Nothing was remembered for a later instance either.
    ASSERT_TRUE(idle.Start(Vector3D(), Vector3D(), true));
    ASSERT_EQ(Playing().size(), 2u);
    EXPECT_FALSE(Playing()[0].paused);
    EXPECT_FALSE(Playing()[1].paused);
}

TEST_F(SoundEventTest, KeyingOffTheSustainParameterLetsTheLoopPlayOutToItsEnd)
{
    SoundEvent travel = Prepare("World/Travel");
    ASSERT_TRUE(travel.Start(Vector3D(), Vector3D(), false));
    EXPECT_TRUE(travel.IsStopOnRelease()); // held without end: owned
    const std::vector<float> held = Record(1.0f);
    // The level tells where the instance is on its way: 0.2 early on, 0.4 in the repeating section
    // and 0.6 in the part that follows once the parameter is keyed off.
    EXPECT_NEAR(held[2400], 0.2f, 1e-3f);
    EXPECT_NEAR(held.back(), 0.4f, 1e-3f); // still in the repeating section
    EXPECT_TRUE(travel.IsActive());

    // This event has no such parameter, so the call fails and the loop stays held.
    EXPECT_FALSE(travel.KeyOffParameter(HString("speed")));
    ASSERT_TRUE(travel.KeyOffParameter(HString("duration")));
    const std::vector<float> released = Record(0.6f);
    // Counts the samples at the level of the last part, which must play at its full length of
    // 14400 samples and not be cut short by the release. The 2 samples of tolerance allow for
    // rounding at its edges.
    const std::size_t loud = static_cast<std::size_t>(
        std::count_if(released.begin(), released.end(), [](const float s) { return std::fabs(s - 0.6f) < 1e-3f; }));
    EXPECT_NEAR(static_cast<double>(loud), 14400.0, 2.0);
    EXPECT_EQ(released.back(), 0.0f);
    EXPECT_FALSE(travel.IsActive()); // the instance ended and told the sound event
    EXPECT_EQ(InstanceCount(), 0u);
}

TEST_F(SoundEventTest, StopFadesOutOverTheEventsTimeUnlessImmediate)
{
    SoundEvent fade = Prepare("World/Fade");
    ASSERT_TRUE(fade.Start(Vector3D(), Vector3D(), true));
    EXPECT_NEAR(Record(0.1f).back(), 0.25f, 1e-4f); // volume curve at 0: half
    // Raises the volume from 0.25 to 0.5 on the running instance, so the fade further down starts
    // from the louder level.
    ASSERT_TRUE(fade.SetParameter(HString("Load"), 1.0f));
    const std::vector<float> louder = Record(0.1f);
    EXPECT_NEAR(louder.front(), 0.5f, 1e-4f); // from the next sample on

    fade.Stop(false);
    EXPECT_FALSE(fade.IsActive()); // released to fade on its own
    const std::vector<float> fading = Record(0.6f);
    EXPECT_NEAR(fading[0], 0.5f, 1e-3f);
    EXPECT_NEAR(fading[12000], 0.25f, 1e-3f);
    // Three quarters of the 24000 samples are over here, which leaves 0.5 * (1 - 18000 / 24000) =
    // 0.125.
    EXPECT_NEAR(fading[18000], 0.125f, 1e-3f);
    // The points above could also be met by a fade with jumps, so no sample may be louder than the
    // one before it. The check is fatal to stop at the first break instead of reporting thousands.
    for (std::size_t i = 1; i < 24000; ++i)
        ASSERT_LE(fading[i], fading[i - 1]) << i;
    EXPECT_EQ(fading[24000], 0.0f);
    EXPECT_EQ(InstanceCount(), 0u);

    // Stopping keeps the event bound, so the same record can be started again without another
    // Prepare.
    ASSERT_TRUE(fade.Start(Vector3D(), Vector3D(), true));
    Record(0.05f);
    // An immediate stop skips the fade: the first sample recorded after it is already silent.
    fade.Stop(true);
    EXPECT_EQ(Record(0.05f).front(), 0.0f);
}

TEST_F(SoundEventTest, TheSoundManagers3DSettingsReachTheMix)
{
    // The game's distance factor of 100 (centimetres): sound travels 34,000 units a second. A siren
    // closing in at 3,400 units a second is heard at 34,000 / 30,600 of its pitch.
    m_sound->Set3DSettings(1.0f, 100.0f, 1.0f);
    SoundEvent hum = Prepare("World/Hum");
    // The siren stands at z = -100 and moves towards positive z, which brings it closer to the
    // listener and raises the pitch.
    ASSERT_TRUE(hum.Start(Vector3D(0.0f, 0.0f, -100.0f), Vector3D(0.0f, 0.0f, 3400.0f), true));
    hum.Set3DAttributes(Vector3D(0.0f, 0.0f, -100.0f), Vector3D(0.0f, 0.0f, 3400.0f));
    std::vector<Audio::PlayingEventRecord> playing = Playing();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_NEAR(playing[0].pitch, 34000.0f / 30600.0f, 1e-4f);
    // With a first argument of 0 the speed no longer changes the pitch. The new setting reaches
    // the instance that is already playing, with no new start and no new attributes.
    m_sound->Set3DSettings(0.0f, 100.0f, 1.0f);
    playing = Playing();
    EXPECT_NEAR(playing[0].pitch, 1.0f, 1e-6f);
}

TEST(SoundEventRefTest, ReadsReferencesFromIniSections)
{
    // Ini values escape their backslashes.
    IniFile file;
    // The backslash is escaped twice: four in the C++ literal are two in the ini text and one in
    // the value that is read, giving Sound\Test.fev. The second entry lacks its project on
    // purpose.
    ASSERT_TRUE(file.ParseText(String("[Robot]\n"
                                      "SpinUp=(SoundProject=Sound\\\\Test.fev, SoundName=World/Travel, SoundBone=Rotor)\n"
                                      "Broken=(SoundName=World/Travel)\n"),
                               String("robot.ini"), false));
    const IniSection* const section = file.GetSection(String("Robot"));
    ASSERT_NE(section, nullptr);
    SoundEventRef reference;
    ASSERT_TRUE(GetValue(*section, String("SpinUp"), reference));
    EXPECT_EQ(reference.project, FilePath::CreateAlternateContentFilePath(String("Sound\\Test.fev")));
    EXPECT_EQ(reference.eventName, HString("World/Travel"));
    EXPECT_EQ(reference.boneName, HString("Rotor"));

    // The two failures differ. A missing key leaves the reference as it was, while a key whose
    // value cannot be used clears it, so a caller can keep a default only in the first case.
    EXPECT_FALSE(GetValue(*section, String("Missing"), reference));
    EXPECT_TRUE(reference.IsValid()); // untouched
    EXPECT_FALSE(GetValue(*section, String("Broken"), reference));
    EXPECT_FALSE(reference.IsValid()); // reset
}

TEST(SoundEventRefTest, ReadsReferencesFromText)
{
    struct Case {
        const char* text;
        bool valid;
        const char* event;
        const char* bone;
    };
    // Project and event name are both required, the bone is optional and the order of the fields
    // is free.
    const Case cases[] = {
        {"(SoundProject=Sound\\Test.fev, SoundName=UI/Click)", true, "UI/Click", ""},
        {"(SoundName=UI/Click, SoundBone=Head, SoundProject=Sound\\Test.fev)", true, "UI/Click", "Head"},
        {"(SoundProject=Sound\\Test.fev)", false, "", ""},
        {"(SoundName=UI/Click)", false, "", ""},
        // The closing parenthesis may be missing; an unclosed nested value is no table.
        {"(SoundProject=Sound\\Test.fev, SoundName=UI/Click", true, "UI/Click", ""},
        {"(SoundProject=Sound\\Test.fev, SoundName=(UI/Click", false, "", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        SoundEventRef reference;
        // Seeds the reference with an old name, so the cases that expect an empty one prove that
        // failed parsing clears it.
        reference.eventName = HString("Stale");
        EXPECT_EQ(FromString(String(test.text), reference), test.valid);
        EXPECT_EQ(reference.IsValid(), test.valid);
        EXPECT_EQ(reference.eventName, HString(test.event));
        EXPECT_EQ(reference.boneName, HString(test.bone));
        if (test.valid) {
            // The texts spell the path with capitals and the expected one has none, so this also
            // checks that case makes no difference to a project path.
            EXPECT_EQ(reference.project, FilePath::CreateAlternateContentFilePath(String("sound\\test.fev")));
        } else {
            EXPECT_FALSE(reference.project.IsValid());
        }
    }
}

TEST(SoundEventRefTest, WritesReadableTextWithoutTheBoneAndMakesContentIds)
{
    SoundEventRef reference;
    ASSERT_TRUE(FromString(String("(SoundProject=Sound\\Test.fev, SoundName=UI/Click, SoundBone=Head)"), reference));
    const String text = ToString(reference);
    // The bone is left out and the path comes out in lower case, so the text is not a full copy:
    // reading it back gives the same project and event but an empty bone.
    EXPECT_STREQ(text.CStr(), "(SoundProject=sound\\test.fev, SoundName=UI/Click)");
    SoundEventRef back;
    ASSERT_TRUE(FromString(text, back));
    EXPECT_EQ(back.project, reference.project);
    EXPECT_EQ(back.eventName, reference.eventName);
    EXPECT_TRUE(back.boneName.IsEmpty());

    ContentId id;
    ASSERT_TRUE(MakeContentId(reference, id));
    EXPECT_EQ(id.GetFilePath(), reference.project);
    EXPECT_EQ(id.GetName(), HString("UI/Click"));
    // Without an event name no id can be made. The call must report that and leave the output id
    // as it was, here still invalid.
    reference.eventName = HString();
    ContentId untouched;
    EXPECT_FALSE(MakeContentId(reference, untouched));
    EXPECT_FALSE(untouched.IsValid());
}

} // namespace
} // namespace Kestrum::SoundTest
