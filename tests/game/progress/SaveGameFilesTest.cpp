/*
 * Runs the save slot and the leaderboard data through whole saves and loads against files kept in
 * memory. The fixture installs a content factory, so the save objects a test creates write to and
 * read from one shared shelf, which the test can inspect, replace or reload from as the next run
 * would. Requests complete inside the call unless the shelf holds them, which lets one test look
 * at a slot in the middle of a job. A player double stands at the other end: the slot hands it a
 * loaded profile, or takes the weapons and items to save from it.
 */
#include "core/save/ImplPlatformContent.h"
#include "game/progress/SaveGameLeaderboardData.h"
#include "game/progress/SaveGameSlot.h"
#include "game/settings/RPGItemManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Files by name in memory. A load or save completes at once unless the files are held: then it waits for Finish.
struct SaveFileShelf {
    // Indexing with a name that is absent adds an empty file, so a lookup in a test can change the
    // number of files.
    std::map<std::string, Bytes> files;
    // Holds back only the completion. The bytes have already moved when a request is held, so a
    // held save is on the shelf before its callback runs.
    bool hold = false;
    // Counts calls to WaitForRequest by all contents on this shelf, including calls that found
    // nothing to wait for.
    int waits = 0;
};

// Each content has its own data buffer and held request, but refers to the common shelf. That is
// how one slot reads what another wrote under the same file name. The shelf is not owned and must
// outlive the contents.
class ShelfPlatformContent final : public ImplPlatformContent {
public:
    ShelfPlatformContent(const PlatformContentRecord& record, SaveFileShelf& shelf)
        : ImplPlatformContent(record)
        , m_shelf(shelf)
    {
    }

    void Save(const Completion& completion, std::uint32_t) override
    {
        // A full copy replaces any file of that name, so later changes to the slot's buffer do not
        // reach the shelf until the next save.
        m_shelf.files[GetFileName().CStr()] = Bytes(GetData().GetData(), GetData().GetData() + GetData().GetSize());
        Finish(completion, SaveGameResult::Success);
    }
    void Load(const Completion& completion) override
    {
        // Cleared before the lookup, so a load that finds no file leaves the buffer empty instead
        // of keeping the bytes of an earlier load or save.
        GetData().Clear();
        const auto found = m_shelf.files.find(GetFileName().CStr());
        if (found == m_shelf.files.end()) {
            Finish(completion, SaveGameResult::NoSave);
            return;
        }
        GetData().Write(found->second.data(), static_cast<std::uint32_t>(found->second.size()));
        Finish(completion, SaveGameResult::Success);
    }
    void WaitForRequest() override
    {
        ++m_shelf.waits;
        CompleteHeld();
    }
    void CompleteHeld()
    {
        // A wait with no held request ends here, so waiting on an idle content has no effect
        // beyond the count.
        if (!m_held.IsBound())
            return;
        // The completion is copied and the member reset before the call. A callback that starts
        // another held request would store it in m_held, and a reset after the call would wipe it
        // out; a callback that waits again would run the same completion twice.
        const Completion completion = m_held;
        m_held.Reset();
        Complete(completion, static_cast<std::int32_t>(m_heldResult));
    }

private:
    // The common end of Save and Load, reached when the bytes are in place. The result is either
    // reported now or parked with its completion.
    void Finish(const Completion& completion, const SaveGameResult result)
    {
        if (m_shelf.hold) {
            // There is room for one held request; a second one would replace the first, whose
            // completion would then never run. A test that holds must let one request finish
            // before starting the next on the same content.
            m_held = completion;
            m_heldResult = result;
            return;
        }
        Complete(completion, static_cast<std::int32_t>(result));
    }

    SaveFileShelf& m_shelf;
    Completion m_held;
    SaveGameResult m_heldResult = SaveGameResult::Success;
};

// A player as the slot sees it, with the calls it received.
class SlotPlayerDouble final : public SaveSlotPlayer {
public:
    PlayerProfile& GetProfile() override { return profile; }
    bool IsProfileLoaded() const override { return loaded; }
    void SetProfileLoaded() override { loaded = true; }
    void GetWeaponNames(Names& names) const override { names = weapons; }
    void GetSettingsWeaponNames(Names& names) const override { names = settingsWeapons; }
    void SetWeaponLoadout(const Names& names) override
    {
        // The list is replaced, not extended, so loadout shows the latest call alone.
        loadout = names;
        ++loadoutCalls;
    }
    const RPGItemInterface* GetEquippedItem(const std::int32_t slot) const override
    {
        // Slot numbers outside 0 to RPGItemSlotCount - 1 read as an empty slot instead of reaching
        // past the array.
        return slot >= 0 && slot < RPGItemSlotCount ? equipped[slot] : nullptr;
    }
    // Only the name is noted; equipped stays as the test set it. What a load equips is therefore
    // not fed back into the next fill.
    void EquipRPGItem(const HString name) override { equippedNames.push_back(name.CStr()); }

    PlayerProfile profile;
    // Decides the direction of LoadOrSaveProfile. While false, the call reads the slot into the
    // player and sets the flag; the next call with the same player finds it true and fills the
    // slot from the player.
    bool loaded = false;
    Names weapons;
    Names settingsWeapons;
    Names loadout;
    int loadoutCalls = 0;
    // Borrowed pointers to items owned by the test, which must live as long as the player is used.
    // Null means nothing is equipped.
    const RPGItemInterface* equipped[RPGItemSlotCount] = {};
    std::vector<std::string> equippedNames;
};

// Keeps the order of the arguments, which matters because a weapon's position becomes the number
// in its key: the first name is saved as WeaponName0.
PlayerProfile::Names MakeNames(std::initializer_list<const char*> names)
{
    PlayerProfile::Names result;
    for (const char* name : names)
        result.PushBack(HString(name));
    return result;
}

// Turns names into standard strings, which gtest can compare as a whole and print when they
// differ.
std::vector<std::string> ToStrings(const PlayerProfile::Names& names)
{
    std::vector<std::string> result;
    for (const HString name : names)
        result.push_back(name.CStr());
    return result;
}

// Copies keys and raw bytes, so the result stays comparable after the slot changes. The map sorts
// by key, which makes two snapshots equal whatever the order of the store. Printed texts are left
// out.
std::map<std::string, Bytes> Snapshot(const SaveGame& save)
{
    std::map<std::string, Bytes> result;
    for (const SaveGame::Store::Node& entry : save.GetStore())
        result[entry.key.CStr()] = Bytes(entry.value.GetBytes(), entry.value.GetBytes() + entry.value.GetByteCount());
    return result;
}

class SaveGameFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory keeps a pointer to this fixture, and gtest makes a new fixture for each
        // test. TearDown has to put an empty factory in place, or the pointer would outlive the
        // object.
        SetPlatformContentFactory(PlatformContentFactory::FromMember<&SaveGameFilesTest::MakeContent>(this));
    }
    void TearDown() override { SetPlatformContentFactory(PlatformContentFactory()); }

    ImplPlatformContent* MakeContent(const PlatformContentRecord& record)
    {
        // The new content is handed to the caller of the factory; the fixture keeps no pointer to
        // it.
        return new ShelfPlatformContent(record, shelf);
    }

    // The file name is the key on the shelf, so two slots built from the default record share one
    // file.
    static PlatformContentRecord Record(const char* fileName = "Profile.sav")
    {
        PlatformContentRecord record;
        record.user = 0;
        record.fileName = String(fileName);
        return record;
    }

    static void Ignore(SaveGame&, SaveGameResult, std::int32_t, std::int32_t, std::int64_t) {}
    static SaveGameCallback NoCallback() { return SaveGameCallback::FromFunction(&Ignore); }

    // The slot's data written to the shelf and read back, as the next run would find it.
    void SaveAndReload(GameSaveFile& save)
    {
        // Needs a shelf that is not held: each request then completes before its call returns, and
        // the three steps can follow each other without a wait.
        save.Save(NoCallback());
        // Emptied between the two requests, so the values read afterwards can only have come from
        // the file.
        save.ClearData();
        save.Load(NoCallback());
    }

    SaveFileShelf shelf;
};

// Each value keeps its raw bytes and its printed form; reading takes bytes of the type's size, the text when there
// are no bytes, and fails on bytes of another size. Texts survive the file, which keeps only bytes.
TEST_F(SaveGameFilesTest, TypedValuesReadTheirRawBytesOrTheirTextAndNothingElse)
{
    SaveGameSlot slot(Record(), SaveGameSlot::DataVersion, 0);
    // Above 2,147,483,647, so the value would come back wrong if it passed through a signed 32-bit
    // number on the way.
    slot.SetUInt32(String("u32"), 4000000000u);
    slot.SetUInt16(String("u16"), 65535);
    slot.SetInt32(String("i32"), -7);
    slot.SetBoolValue(String("flag"), true);
    slot.SetText(String("text"), String("Rusty Launcher"));
    slot.SetText(String("empty"), String());
    slot.SetName(String("name"), HString("launcher"));
    SaveValue stored;
    ASSERT_TRUE(slot.GetValue(String("u16"), stored));
    // The raw form is two bytes while the printed form has five characters. Both are checked
    // before the reload, because the printed form is lost there.
    EXPECT_EQ(stored.GetByteCount(), 2u);
    EXPECT_STREQ(stored.GetText().CStr(), "65535");
    ASSERT_TRUE(slot.GetValue(String("i32"), stored));
    EXPECT_STREQ(stored.GetText().CStr(), "-7");

    SaveAndReload(slot);
    std::uint32_t u32 = 0;
    std::uint16_t u16 = 0;
    std::int32_t i32 = 0;
    bool flag = false;
    String text("unchanged");
    HString name;
    EXPECT_TRUE(slot.GetUInt32(String("u32"), u32) && u32 == 4000000000u);
    EXPECT_TRUE(slot.GetUInt16(String("u16"), u16) && u16 == 65535);
    EXPECT_TRUE(slot.GetInt32(String("i32"), i32) && i32 == -7);
    EXPECT_TRUE(slot.GetBoolValue(String("flag"), flag) && flag);
    EXPECT_TRUE(slot.GetText(String("text"), text));
    EXPECT_STREQ(text.CStr(), "Rusty Launcher");
    // The variable still holds "Rusty Launcher" here. The read has to succeed and replace it,
    // which separates a stored empty text from an absent key.
    EXPECT_TRUE(slot.GetText(String("empty"), text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(slot.GetName(String("name"), name) && name == HString("launcher"));

    // Texts only (no raw bytes), and raw bytes of a wrong size.
    const std::uint8_t three[3] = {1, 2, 3};
    // Each flag says whether the getter accepts the value, and the number beside it is what it
    // then returns. For example, 70000 fits both 32-bit types but exceeds 65,535, so the 16-bit
    // read fails; 4294967296 is one above the largest unsigned 32-bit number and fails everywhere.
    // FromUInt32(9) holds four bytes, so the 16-bit and bool reads refuse it, although its text
    // "9" would suit a 16-bit number.
    const struct {
        SaveValue value;
        bool u32Reads;
        std::uint32_t u32;
        bool u16Reads;
        bool i32Reads;
        std::int32_t i32;
        bool boolReads;
        bool boolValue;
    } cases[] = {
        {SaveValue::FromText(String("42")), true, 42, true, true, 42, false, false},
        {SaveValue::FromText(String("70000")), true, 70000, false, true, 70000, false, false},
        {SaveValue::FromText(String("-5")), false, 0, false, true, -5, false, false},
        {SaveValue::FromText(String("-2147483648")), false, 0, false, true, -2147483647 - 1, false, false},
        {SaveValue::FromText(String("4294967296")), false, 0, false, false, 0, false, false},
        {SaveValue::FromText(String("12abc")), false, 0, false, false, 0, false, false},
        {SaveValue::FromText(String("")), false, 0, false, false, 0, false, false},
        {SaveValue::FromText(String("1")), true, 1, true, true, 1, true, true},
        {SaveValue::FromText(String("0")), true, 0, true, true, 0, true, false},
        {SaveValue::FromText(String("true")), false, 0, false, false, 0, true, true},
        {SaveValue::FromText(String("false")), false, 0, false, false, 0, true, false},
        {SaveValue::FromText(String("yes")), false, 0, false, false, 0, false, false},
        {SaveValue::FromBytes(three, 3, String("3")), false, 0, false, false, 0, false, false},
        {SaveValue::FromBool(true), false, 0, false, false, 0, true, true},
        {SaveValue::FromUInt32(9), true, 9, false, true, 9, false, false},
    };
    for (const auto& test : cases) {
        const std::string label = test.value.GetText().CStr();
        slot.SetValue(String("key"), test.value);
        // A number that no case expects. If it is still there after a refused read, the getter
        // left the caller's variable alone.
        std::uint32_t readU32 = 77;
        std::uint16_t readU16 = 77;
        std::int32_t readI32 = 77;
        bool readBool = false;
        EXPECT_EQ(slot.GetUInt32(String("key"), readU32), test.u32Reads) << label;
        EXPECT_EQ(readU32, test.u32Reads ? test.u32 : 77u) << label;
        EXPECT_EQ(slot.GetUInt16(String("key"), readU16), test.u16Reads) << label;
        EXPECT_EQ(slot.GetInt32(String("key"), readI32), test.i32Reads) << label;
        EXPECT_EQ(readI32, test.i32Reads ? test.i32 : 77) << label;
        EXPECT_EQ(slot.GetBoolValue(String("key"), readBool), test.boolReads) << label;
        // A bool has no spare value to mark it as untouched, so its content is compared only after
        // a successful read.
        if (test.boolReads) {
            EXPECT_EQ(readBool, test.boolValue) << label;
        }
    }
    EXPECT_FALSE(slot.GetUInt32(String("absent"), u32));
    EXPECT_FALSE(slot.GetText(String("absent"), text));
}

// A blob above 65,536 bytes is refused and nothing is written.
TEST_F(SaveGameFilesTest, ASlotAboveTheFileLimitIsRefusedAndTheOldFileStays)
{
    SaveGameSlot slot(Record(), SaveGameSlot::DataVersion, 0);
    // A save that fits comes first, so there is an old file for the refused save to leave in
    // place.
    slot.SetText(String("small"), String("kept"));
    slot.Save(NoCallback());
    const Bytes before = shelf.files["Profile.sav"];
    ASSERT_FALSE(before.empty());
    // At one byte a character this text would fit. It passes the limit because a stored character
    // takes four: 16,500 x 4 = 66,000 bytes.
    slot.SetText(String("large"), String(std::string(16500, 'x').c_str()));
    // Starts at the opposite of the expected outcome, so the test fails if the callback is not
    // called.
    SaveGameResult result = SaveGameResult::Success;
    struct Catch {
        // Points at the local above, which is enough because the callback runs before Save
        // returns.
        SaveGameResult* into;
        void Record(SaveGame&, SaveGameResult outcome, std::int32_t, std::int32_t, std::int64_t) { *into = outcome; }
    } catcher{&result};
    slot.Save(SaveGameCallback::FromMember<&Catch::Record>(&catcher));
    EXPECT_EQ(result, SaveGameResult::SizeRefused);
    EXPECT_EQ(shelf.files["Profile.sav"], before);
}

// The second SetEntry has a lower rank number and a higher score, and both must replace the first
// pair: 12 and 3400 become 3 and 9100. A name that was never set gives zeros, which look the same
// as a stored zero.
TEST_F(SaveGameFilesTest, LeaderboardEntriesOverwriteAndUnknownNamesReadZero)
{
    SaveGameLeaderboardData data(Record("LeaderboardData.sav"), SaveGameLeaderboardData::DataVersion);
    EXPECT_TRUE(data.SetEntry(String("Adventure01"), 12, 3400));
    EXPECT_TRUE(data.SetEntry(String("Adventure01"), 3, 9100));
    // A negative time is accepted as well; the next call overwrites it.
    EXPECT_TRUE(data.SetUpdateTime(String("Adventure01"), -20));
    EXPECT_TRUE(data.SetUpdateTime(String("Adventure01"), 1700000000));
    SaveAndReload(data);
    const SaveGameLeaderboardData::Entry entry = data.GetEntry(String("Adventure01"));
    EXPECT_EQ(entry.rank, 3u);
    EXPECT_EQ(entry.score, 9100u);
    EXPECT_EQ(data.GetUpdateTime(String("Adventure01")), 1700000000);
    const SaveGameLeaderboardData::Entry unknown = data.GetEntry(String("Survival"));
    EXPECT_EQ(unknown.rank, 0u);
    EXPECT_EQ(unknown.score, 0u);
    EXPECT_EQ(data.GetUpdateTime(String("Survival")), 0);
    // The keys are part of the file: with another suffix, entries in existing files would no
    // longer be found.
    EXPECT_TRUE(data.HasKey(String("Adventure01_rank")));
    EXPECT_TRUE(data.HasKey(String("Adventure01_updateTime")));
}

// A fresh user: nothing stored, so the settings' weapons are the loadout and the profile keeps its defaults; the
// next fill writes the weapons and loadout items, and the next run reads them back.
TEST_F(SaveGameFilesTest, AFreshSlotTakesTheSettingsWeaponsAndTheNextFillWritesAFullSlot)
{
    RPGItem helmet;
    helmet.name = HString("pothelmet");
    helmet.slot = GetRPGItemSlotFromName(String("Head"));
    // Checked first, because the later test for Loadout_Head means nothing if the helmet is not an
    // item that a loadout saves.
    ASSERT_TRUE(helmet.IsLoadoutItem());
    RPGItem fists;
    fists.name = HString("brassfists");
    fists.slot = GetRPGItemSlotFromName(String("Melee"));

    SaveGameSlot slot(Record(), SaveGameSlot::DataVersion, 0);
    // Without a player there is nothing to read into or fill from, so the call reports failure.
    EXPECT_FALSE(slot.LoadOrSaveProfile(nullptr));
    slot.Load(NoCallback());
    SlotPlayerDouble player;
    player.settingsWeapons = MakeNames({"pistol", "shotgun"});
    ASSERT_TRUE(slot.LoadOrSaveProfile(&player));
    EXPECT_TRUE(player.loaded);
    EXPECT_EQ(ToStrings(player.loadout), (std::vector<std::string>{"pistol", "shotgun"}));
    EXPECT_TRUE(player.profile.GetLoadoutWeapons().IsEmpty()) << "the settings' weapons are no saved loadout";
    EXPECT_TRUE(player.equippedNames.empty());

    // Differs from the settings' list, so the saved weapons can be told from the fallback after
    // the reload.
    player.weapons = MakeNames({"launcher", "pistol"});
    player.equipped[helmet.slot] = &helmet;
    player.equipped[fists.slot] = &fists;
    ASSERT_TRUE(slot.LoadOrSaveProfile(&player)) << "a loaded profile fills the data";
    HString name;
    EXPECT_TRUE(slot.GetName(String("WeaponName0"), name) && name == HString("launcher"));
    EXPECT_TRUE(slot.GetName(String("WeaponName1"), name) && name == HString("pistol"));
    // The saved list has no count. It ends at the first missing number, so no WeaponName2 means
    // two weapons.
    EXPECT_FALSE(slot.HasKey(String("WeaponName2")));
    String item;
    EXPECT_TRUE(slot.GetText(String("Loadout_Head"), item));
    EXPECT_STREQ(item.CStr(), "pothelmet");
    EXPECT_FALSE(slot.HasKey(String("Loadout_Melee"))) << "the melee slot is no part of a saved loadout";

    SaveAndReload(slot);
    // A new player with its loaded flag false makes the same call read again. Its settings offer
    // only the pistol, which must give way to the saved list.
    SlotPlayerDouble nextRun;
    nextRun.settingsWeapons = MakeNames({"pistol"});
    ASSERT_TRUE(slot.LoadOrSaveProfile(&nextRun));
    EXPECT_EQ(ToStrings(nextRun.loadout), (std::vector<std::string>{"launcher", "pistol"}));
    // This time the names are in the profile as well, since they came from the slot and not from
    // the settings.
    EXPECT_EQ(ToStrings(nextRun.profile.GetLoadoutWeapons()), (std::vector<std::string>{"launcher", "pistol"}));
    EXPECT_EQ(nextRun.equippedNames, (std::vector<std::string>{"pothelmet"}));
}

// Malformed slots load without a crash and leave the data as it was read.
TEST_F(SaveGameFilesTest, MalformedSlotDataLoadsWithoutACrashAndStaysAsItWas)
{
    const std::uint8_t three[3] = {'a', 'b', 'c'};
    // The right size for one 32-bit character, but 0xFFFFFFFF lies far above 0x10FFFF, the last
    // Unicode code point. The three bytes above fail earlier, on their size.
    const std::uint8_t notCharacter[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        const char* label;
        // A plain function pointer, which takes only lambdas without captures. The two byte arrays
        // are therefore passed as arguments.
        void (*fill)(SaveGameSlot& slot, const std::uint8_t* three, const std::uint8_t* bad);
        std::vector<std::string> loadout;
    } cases[] = {
        {"huge list counts",
         [](SaveGameSlot& slot, const std::uint8_t*, const std::uint8_t*) {
             // The counts promise entries that are not there. A reader that reserved memory or
             // looped by the count alone would go for 4,294,967,295 items.
             slot.SetUInt32(String("UnlockedItemCount"), 0xFFFFFFFFu);
             slot.SetUInt32(String("UnlockedWeaponCount"), 0x7FFFFFFFu);
             slot.SetUInt32(String("NewItemCount"), 1000000u);
         },
         {"pistol"}},
        {"missing list entries",
         [](SaveGameSlot& slot, const std::uint8_t*, const std::uint8_t*) {
             // Of the three promised items only number 2 exists. The weapon list has a gap at its
             // start: without WeaponName0 the launcher at 1 is not reached, so the settings'
             // pistol is expected.
             slot.SetUInt32(String("UnlockedItemCount"), 3);
             slot.SetName(String("UnlockedItem_2"), HString("pothelmet"));
             slot.SetName(String("WeaponName1"), HString("launcher"));
         },
         {"pistol"}},
        {"bad progress texts",
         [](SaveGameSlot& slot, const std::uint8_t*, const std::uint8_t*) {
             // One valid number, then a letter, an empty field, a negative number and one too
             // large for 32 bits. The next key has the prefix but no name after it.
             slot.SetText(String("__ADVENTURE_Adventure01"), String("12,x,,-4,99999999999999"));
             slot.SetText(String("__ADVENTURE_"), String(""));
             slot.SetText(String("LastLocalLevelKeyName"), String("(unbalanced"));
         },
         {"pistol"}},
        {"raw bytes of the wrong size",
         [](SaveGameSlot& slot, const std::uint8_t* three, const std::uint8_t* bad) {
             slot.SetValue(String("CareerExperience"), SaveValue::FromBytes(three, 3, String()));
             slot.SetValue(String("WeaponName0"), SaveValue::FromBytes(three, 3, String()));
             slot.SetValue(String("Loadout_Head"), SaveValue::FromBytes(bad, 4, String()));
         },
         {"pistol"}},
        {"a weapon list far too long",
         [](SaveGameSlot& slot, const std::uint8_t*, const std::uint8_t*) {
             // More entries than a slot accepts. The first MaxSavedWeapons are expected in the
             // loadout, repeated names included, and the rest are ignored.
             for (std::uint32_t index = 0; index < 100; ++index) {
                 String key;
                 key.Printf("WeaponName%u", index);
                 slot.SetName(key, HString("launcher"));
             }
         },
         std::vector<std::string>(SaveGameSlot::MaxSavedWeapons, "launcher")},
    };
    for (const auto& test : cases) {
        SaveGameSlot slot(Record(), SaveGameSlot::DataVersion, 0);
        test.fill(slot, three, notCharacter);
        SaveAndReload(slot);
        // Taken after the reload and before a player is involved, so a difference later on comes
        // from reading the profile.
        const auto before = Snapshot(slot);
        const Bytes file = shelf.files["Profile.sav"];
        SlotPlayerDouble player;
        player.settingsWeapons = MakeNames({"pistol"});
        slot.LoadOrSaveProfile(&player);
        EXPECT_TRUE(player.loaded) << test.label;
        EXPECT_EQ(Snapshot(slot), before) << test.label;
        EXPECT_EQ(shelf.files["Profile.sav"], file) << test.label;
        // The slot decides whether damaged data still counts as a profile. The loadout is compared
        // only if it does.
        if (!slot.HasUnreadableProfile()) {
            EXPECT_EQ(ToStrings(player.loadout), test.loadout) << test.label;
        }
        // No case stores more than one Loadout_ key, so at most one item can be equipped.
        EXPECT_LE(player.equippedNames.size(), 1u) << test.label;
        // A profile that did not read is never filled over; one that did is filled as usual.
        slot.LoadOrSaveProfile(&player);
        // The loaded flag is set even for a profile that did not read, so the second call would
        // take the path that fills. Only the slot's own mark keeps the old data from being
        // overwritten.
        if (slot.HasUnreadableProfile()) {
            EXPECT_EQ(Snapshot(slot), before) << test.label;
        }
        shelf.files.clear();
    }
}

// The rating's reads never wait for a running save: while a job runs they answer what they answered before it;
// the profile's load and fill do wait, so they never touch data a job uses.
TEST_F(SaveGameFilesTest, SavedLevelReadsNeverWaitForARunningJob)
{
    SaveGameSlot slot(Record(), SaveGameSlot::DataVersion, 0);
    slot.SetUInt32(String("CareerExperience"), 0);
    // Asked while the slot is idle, to get the answer that must be repeated during the job.
    const std::uint32_t before = slot.GetSavedPlayerLevel();
    // Set only now, so the save below stays open until something waits for it.
    shelf.hold = true;
    slot.Save(NoCallback());
    ASSERT_TRUE(slot.IsBusy());
    const int waitsBefore = shelf.waits;
    // The largest experience, written in the middle of the job, would show if the level were
    // worked out anew. The count was taken before this line, so it also proves that the setter
    // does not wait.
    slot.SetUInt32(String("CareerExperience"), 0xFFFFFFFFu);
    EXPECT_EQ(slot.GetSavedPlayerLevel(), before);
    EXPECT_EQ(shelf.waits, waitsBefore);
    SlotPlayerDouble player;
    slot.LoadProfile(player);
    // One wait completes the held save, which is why the slot is no longer busy afterwards.
    EXPECT_EQ(shelf.waits, waitsBefore + 1);
    EXPECT_FALSE(slot.IsBusy());
}

// The bytes of a file that did not read are copied beside it once; other bytes get the next name.
TEST_F(SaveGameFilesTest, UnreadableBytesAreCopiedAsideOnceAndTheVersionIsReadFromThem)
{
    {
        // Writes a file of version 1 under the default name. The block ends this slot before the
        // next one opens the same file.
        SaveGameSlot oldSlot(Record(), 1, 0);
        oldSlot.SetUInt32(String("CareerExperience"), 500);
        oldSlot.Save(NoCallback());
    }
    const Bytes oldFile = shelf.files["Profile.sav"];
    SaveGameSlot slot(Record(), SaveGameSlot::DataVersion, 0);
    slot.Load(NoCallback());
    EXPECT_TRUE(slot.GetStore().IsEmpty()) << "another version loads nothing";
    std::uint32_t version = 0;
    // The store is empty, but the loaded bytes are still there; the version and the copy below are
    // both taken from them.
    EXPECT_TRUE(slot.ReadLoadedVersion(version));
    EXPECT_EQ(version, 1u);

    String copy;
    ASSERT_TRUE(slot.KeepCopyOfLoadedBytes(copy));
    EXPECT_STREQ(copy.CStr(), "Profile.unreadable.sav");
    EXPECT_EQ(shelf.files["Profile.unreadable.sav"], oldFile);
    // The same bytes again: the existing copy is found and its name returned, so the shelf still
    // has just the save and one copy.
    ASSERT_TRUE(slot.KeepCopyOfLoadedBytes(copy));
    EXPECT_STREQ(copy.CStr(), "Profile.unreadable.sav");
    EXPECT_EQ(shelf.files.size(), 2u);

    Bytes damaged = oldFile;
    // Flipping bits with a value other than zero always changes the byte, while the size stays the
    // same. Only a comparison of the contents can tell this file from the first copy.
    damaged[damaged.size() / 2] ^= 0x5A;
    shelf.files["Profile.sav"] = damaged;
    // The slot still has the old bytes until it loads again; without this call the copy would be
    // the first one.
    slot.Load(NoCallback());
    ASSERT_TRUE(slot.KeepCopyOfLoadedBytes(copy));
    EXPECT_STREQ(copy.CStr(), "Profile.unreadable2.sav");
    EXPECT_EQ(shelf.files["Profile.unreadable2.sav"], damaged);
    EXPECT_EQ(shelf.files["Profile.unreadable.sav"], oldFile);

    SaveGameSlot empty(Record("Missing.sav"), SaveGameSlot::DataVersion, 0);
    empty.Load(NoCallback());
    EXPECT_FALSE(empty.KeepCopyOfLoadedBytes(copy)) << "no bytes, no copy";
}

} // namespace
} // namespace Kestrum
