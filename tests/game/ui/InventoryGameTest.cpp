#include "engine/gui/GUIManager.h"
#include "engine/input/ButtonNames.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "game/progress/PlayerProfile.h"
#include "game/progress/SaveGameSlot.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIHoldingScreens.h"
#include "game/ui/GUIScreen_Confirmation.h"
#include "game/ui/GUIScreen_Inventory.h"
#include "platform/flash/MovieView.h"
#include "platform/input/InputInjection.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

double s_inventoryTestClock = 0.0;
double ReadInventoryTestClock()
{
    return s_inventoryTestClock;
}

// The van of the sample game with its one local player, whose inventory opens through the player's own request (what
// the van's terminal and "Player::ShowInventoryScreen" do). The movie is driven through its own script.
class InventoryGameTest : public SampleGameTest {
protected:
    InventoryGameTest()
        : SampleGameTest("game-inventory")
    {
    }

    void TearDown() override
    {
        GetBlockingLoadAnimation().SetClock(m_savedClock);
        SampleGameTest::TearDown();
    }

    Player& LocalPlayer() const
    {
        Player* const player = Player::GetPlayer(0);
        EXPECT_NE(player, nullptr);
        return *player;
    }

    GUIScreen_Inventory* Open()
    {
        LocalPlayer().ShowInventoryScreen();
        GUIScreen_Inventory* screen = nullptr;
        EXPECT_TRUE(RunFramesUntil(30, [&] {
            screen = FindOpenInventoryScreen();
            return screen && screen->IsPopulated();
        }));
        return screen;
    }

    FlashValue Get(const GUIScreen_Inventory& screen, const std::string& path) const
    {
        return screen.GetFlash().GetVariable(String(path.c_str()));
    }
    bool Call(const GUIScreen_Inventory& screen, const char* method, const FlashValue* args = nullptr,
              std::uint32_t count = 0) const
    {
        return screen.GetMovie()->Invoke(method, nullptr, args, count);
    }

    // Moves the movie's selection to the entry of that name, on its tab, as the arrow keys would.
    void SelectEntry(const GUIScreen_Inventory& screen, std::int32_t tab, const char* name) const
    {
        while (static_cast<std::int32_t>(Get(screen, "oScreen.tab").GetNumber()) != tab) {
            const FlashValue step = FlashValue::MakeNumber(1.0);
            ASSERT_TRUE(Call(screen, "oScreen.switchTab", &step, 1));
        }
        FlashValue list;
        ASSERT_TRUE(screen.GetMovie()->Invoke("oScreen.tabEntries", &list, nullptr, 0));
        for (std::uint32_t index = 0; index < list.GetArraySize(); ++index) {
            FlashValue entry;
            FlashValue entryName;
            list.GetElement(index, &entry);
            entry.GetMember("name", &entryName);
            if (entryName.IsString() && entryName.GetString() == name) {
                const FlashValue at = FlashValue::MakeNumber(static_cast<double>(index));
                Call(screen, "oScreen.select", &at, 1);
                ASSERT_EQ(Get(screen, "oScreen.selected").GetNumber(), static_cast<double>(index));
                return;
            }
        }
        FAIL() << "no entry " << name << " on tab " << tab;
    }

    // The value of the named entry sent to the movie ("name", "owned", "cost" ...).
    FlashValue EntryValue(const GUIScreen_Inventory& screen, const char* name, const char* member) const
    {
        const FlashValue entries = Get(screen, "oScreen.entries");
        for (std::uint32_t index = 0; index < entries.GetArraySize(); ++index) {
            FlashValue entry;
            FlashValue entryName;
            entries.GetElement(index, &entry);
            entry.GetMember("name", &entryName);
            if (entryName.IsString() && entryName.GetString() == name) {
                FlashValue value;
                entry.GetMember(member, &value);
                return value;
            }
        }
        return FlashValue();
    }

    BlockingLoadAnimation::Clock m_savedClock = GetBlockingLoadAnimation().GetClock();
};

// The first opening's tutorial (equips ignored while it shows), then in the store: a purchase goes through its
// confirmation and buys the confirmed entry even when the movie answers with another, sends the new nut count; an entry
// the nuts do not cover never reaches a confirmation; the bought gear is equipped, a found item's new mark is cleared,
// and closing saves the profile before the screen goes.
TEST_F(InventoryGameTest, BuyEquipClearNewAndCloseWithTheSaveInTheVan)
{
    Player& player = LocalPlayer();
    PlayerProfile& profile = player.GetProfile();
    profile.SetNuts(250);
    profile.SetShowTutorialInInventory(true);
    profile.AddPickedUpItem(HString("luckyhat"));
    profile.AddUnlockedItem(HString("platedvest"));
    ASSERT_TRUE(profile.IsItemNew(HString("luckyhat")));

    GUIScreen_Inventory* const screen = Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetMovie(), nullptr);
    EXPECT_EQ(Get(*screen, "oScreen.nuts").GetNumber(), 250.0);

    // The tutorial: a welcome and seven steps; the eighth continue ends it for good.
    ASSERT_TRUE(screen->IsTutorialRunning());
    EXPECT_TRUE(screen->IsTutorialPopupVisible());
    EXPECT_FALSE(Get(*screen, "goSelectionManager.enabled").GetBool());
    SelectEntry(*screen, 3, "platedvest");
    Call(*screen, "oScreen.activate");
    EXPECT_FALSE(player.IsRPGItemEquipped(HString("platedvest")));
    EXPECT_FALSE(screen->HasChanges());
    for (int step = 1; step <= 8; ++step) {
        EXPECT_TRUE(screen->IsTutorialRunning()) << step;
        OnInventorySelect(nullptr);
    }
    EXPECT_FALSE(screen->IsTutorialRunning());
    EXPECT_FALSE(screen->IsTutorialPopupVisible());
    EXPECT_FALSE(profile.GetShowTutorialInInventory());
    EXPECT_TRUE(Get(*screen, "goSelectionManager.enabled").GetBool());
    EXPECT_FALSE(Get(*screen, "tutorial._visible").GetBool());
    EXPECT_EQ(screen->GetSoundPlayCount(GUIScreen_Inventory::TutorialStepSound), 8u);

    // Runner's boots (200 nuts) asked for; the movie answers with the slide pads, which are not what was confirmed.
    SelectEntry(*screen, 2, "runnersboots");
    Call(*screen, "oScreen.activate");
    GUIScreen_Confirmation* question = nullptr;
    ASSERT_TRUE(RunFramesUntil(30, [&] {
        question = dynamic_cast<GUIScreen_Confirmation*>(GUIManager::GetInstance()->FindScreen(String("Confirmation")));
        return question != nullptr;
    }));
    FlashValue pads;
    ASSERT_TRUE(screen->GetMovie()->Invoke("oScreen.tabEntries", &pads, nullptr, 0));
    for (std::uint32_t index = 0; index < pads.GetArraySize(); ++index) {
        FlashValue entry;
        FlashValue name;
        pads.GetElement(index, &entry);
        entry.GetMember("name", &name);
        if (name.IsString() && name.GetString() == "slidepads")
            Get(*screen, "oScreen").SetMember("pending", entry);
    }
    // The question takes its answer once it holds the focus.
    ASSERT_TRUE(RunFramesUntil(30, [&] {
        question->OnConfirm(0, nullptr);
        return question->HasAnswered();
    }));
    ASSERT_TRUE(RunFramesUntil(30, [&] { return profile.IsItemUnlocked(HString("runnersboots")); }));
    EXPECT_FALSE(profile.IsItemUnlocked(HString("slidepads")));
    EXPECT_EQ(profile.GetNuts(), 50u);
    EXPECT_EQ(Get(*screen, "oScreen.nuts").GetNumber(), 50.0);
    EXPECT_EQ(screen->GetSoundPlayCount(GUIScreen_Inventory::PurchaseSucceededSound), 1u);
    EXPECT_TRUE(screen->HasChanges());

    // The slide pads cost 350: refused before any question.
    SelectEntry(*screen, 3, "slidepads");
    Call(*screen, "oScreen.activate");
    RunFrames(2);
    EXPECT_FALSE(IsScreenOpen("Confirmation"));
    EXPECT_TRUE(Get(*screen, "popup_no_nuts._visible").GetBool());
    EXPECT_FALSE(profile.IsItemUnlocked(HString("slidepads")));
    EXPECT_EQ(profile.GetNuts(), 50u);
    EXPECT_EQ(screen->GetSoundPlayCount(GUIScreen_Inventory::PurchaseFailedSound), 1u);
    FlashValue closePopup;
    screen->GetMovie()->CreateObject(&closePopup);
    closePopup.SetMember("type", FlashValue::MakeString("closeNotEnoughNuts"));
    Call(*screen, "oScreen.dispatchEvent", &closePopup, 1);
    EXPECT_FALSE(Get(*screen, "popup_no_nuts._visible").GetBool());

    // The bought boots are worn; the found hat loses its new mark when it is selected.
    SelectEntry(*screen, 2, "runnersboots");
    Call(*screen, "oScreen.activate");
    EXPECT_TRUE(player.IsRPGItemEquipped(HString("runnersboots")));
    SelectEntry(*screen, 4, "hoverpack");
    SelectEntry(*screen, 4, "luckyhat");
    EXPECT_FALSE(profile.IsItemNew(HString("luckyhat")));

    // Closing with changes saves first and keeps the screen; the close completes once the save is done and its
    // animation has shown its time.
    ASSERT_TRUE(m_application->IsSaveSlotReady(0));
    s_inventoryTestClock = 0.0;
    GetBlockingLoadAnimation().SetClock(&ReadInventoryTestClock);
    testing::internal::CaptureStderr();
    FlashValue close;
    screen->GetMovie()->CreateObject(&close);
    close.SetMember("type", FlashValue::MakeString("close"));
    Call(*screen, "oScreen.dispatchEvent", &close, 1);
    EXPECT_TRUE(IsInventoryClosePending());
    RunFrames(2);
    EXPECT_TRUE(IsScreenOpen("Inventory"));
    const bool closed = RunFramesUntil(
        600, [] { return !IsScreenOpen("Inventory"); }, [] { s_inventoryTestClock += 1000.0 / 30.0; });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closed) << log;
    EXPECT_FALSE(IsInventoryClosePending());
    EXPECT_NE(log.find("Inventory: saving the profile of local user 0 before closing"), std::string::npos) << log;
    // The slot was filled from the player and written: it holds the nuts left and nothing is waiting to be saved.
    const SaveGameSlot* const slot = m_application->GetSaveGameSlot(0);
    ASSERT_NE(slot, nullptr);
    std::uint32_t savedNuts = 0;
    EXPECT_TRUE(slot->GetUInt32(String("NumNuts"), savedNuts));
    EXPECT_EQ(savedNuts, 50u);
    EXPECT_FALSE(slot->HasPendingChanges());
    EXPECT_EQ(log.find("Inventory: saving the profile", log.find("Inventory: closed")), std::string::npos) << log;
}

// What the packed movie holds after the first frame: every listed entry's values as sent, in the movie's own script,
// and the comparison of the wearer's gear shown and hidden.
TEST_F(InventoryGameTest, ThePackedMovieHoldsTheEntriesAndShowsTheComparison)
{
    Player& player = LocalPlayer();
    player.GetProfile().SetShowTutorialInInventory(false);
    player.GetProfile().AddUnlockedItem(HString("runnersboots"));
    player.GetProfile().AddUnlockedItem(HString("platedvest"));
    player.EquipRPGItem(HString("runnersboots"));
    player.EquipRPGItem(HString("platedvest"));
    GUIScreen_Inventory* const screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->IsTutorialRunning());

    EXPECT_EQ(EntryValue(*screen, "runnersboots", "tab").GetNumber(), 2.0);
    EXPECT_TRUE(EntryValue(*screen, "runnersboots", "isItem").GetBool());
    EXPECT_TRUE(EntryValue(*screen, "runnersboots", "equipped").GetBool());
    EXPECT_TRUE(EntryValue(*screen, "runnersboots", "owned").GetBool());
    EXPECT_EQ(EntryValue(*screen, "runnersboots", "cost").GetNumber(), 200.0);
    EXPECT_EQ(EntryValue(*screen, "hoverpack", "tab").GetNumber(), 4.0);
    EXPECT_TRUE(EntryValue(*screen, "hoverpack", "forSale").GetBool());
    // The lucky hat drops only and was never found, but it is "Buyable": its own title, not for sale.
    EXPECT_TRUE(EntryValue(*screen, "luckyhat", "undiscovered").GetBool());
    EXPECT_FALSE(EntryValue(*screen, "luckyhat", "forSale").GetBool());
    EXPECT_NE(EntryValue(*screen, "luckyhat", "title").GetString(), "???");
    EXPECT_FALSE(EntryValue(*screen, "luckyhat", "title").GetString().empty());
    // A player weapon of the settings is listed as a weapon.
    const FlashValue entries = Get(*screen, "oScreen.entries");
    bool weaponListed = false;
    for (std::uint32_t index = 0; index < entries.GetArraySize(); ++index) {
        FlashValue entry;
        FlashValue isItem;
        entries.GetElement(index, &entry);
        entry.GetMember("isItem", &isItem);
        weaponListed = weaponListed || (isItem.IsBool() && !isItem.GetBool());
    }
    EXPECT_TRUE(weaponListed);

    SelectEntry(*screen, 3, "slidepads");
    EXPECT_FALSE(Get(*screen, "comparison._visible").GetBool());
    // The left trigger's key held shows the comparison of the selection with what is worn; let go, it goes.
    const PlatformInput::ScopedInputInjection injection;
    std::uint8_t triggerKey = 0;
    const ButtonCode triggerCode = GetKeyCodeFromName(String("LeftBracket"));
    for (std::uint32_t key = 1; key < 256 && triggerKey == 0; ++key) {
        if (GetButtonCodeFromScanCode(key) == triggerCode)
            triggerKey = static_cast<std::uint8_t>(key);
    }
    ASSERT_NE(triggerKey, 0);
    PlatformInput::InjectKey(triggerKey, true);
    ASSERT_TRUE(RunFramesUntil(30, [&] { return screen->IsComparisonShown(); }));
    EXPECT_TRUE(Get(*screen, "comparison._visible").GetBool());
    std::string compared;
    Get(*screen, "comparison.title").GetText(&compared);
    EXPECT_EQ(compared, EntryValue(*screen, "platedvest", "title").GetString());
    std::string shown;
    Get(*screen, "data.title").GetText(&shown);
    EXPECT_EQ(shown, EntryValue(*screen, "slidepads", "title").GetString());
    PlatformInput::InjectKey(triggerKey, false);
    ASSERT_TRUE(RunFramesUntil(30, [&] { return !screen->IsComparisonShown(); }));
    EXPECT_FALSE(Get(*screen, "comparison._visible").GetBool());
    EXPECT_TRUE(screen->GetMovie()->GetScriptErrors().empty());

    // Nothing changed: the close takes the screen away at once.
    CloseInventoryScreen();
    EXPECT_FALSE(IsInventoryClosePending());
    RunFrames(2);
    EXPECT_FALSE(IsScreenOpen("Inventory"));
}

// A close with changes waits for its save on either path and never saves twice: without a slot that takes saves the
// profile goes the direct way and the close completes once that is done; a second close while the first one waits
// removes the screen at once.
TEST_F(InventoryGameTest, AClosingWithChangesCompletesOnceOnEitherSavePath)
{
    Player& player = LocalPlayer();
    player.GetProfile().SetShowTutorialInInventory(false);
    player.GetProfile().AddUnlockedItem(HString("platedvest"));
    player.GetProfile().AddUnlockedItem(HString("runnersboots"));
    SaveGameSlot* const slot = m_application->GetSaveGameSlot(0);
    ASSERT_NE(slot, nullptr);
    const auto countOf = [](const std::string& log, const std::string& text) {
        int count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    };

    struct Case {
        const char* what;
        bool slotTakesSaves;
        bool closeTwice;
        const char* item;
        std::int32_t tab;
    };
    const Case cases[] = {
        {"direct save", false, false, "platedvest", 3},
        {"closed twice", true, true, "runnersboots", 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        slot->SetSaveEnabled(test.slotTakesSaves);
        ASSERT_EQ(m_application->IsSaveSlotReady(0), test.slotTakesSaves);
        GUIScreen_Inventory* const screen = Open();
        ASSERT_NE(screen, nullptr);
        SelectEntry(*screen, test.tab, test.item);
        Call(*screen, "oScreen.activate");
        ASSERT_TRUE(player.IsRPGItemEquipped(HString(test.item)));
        ASSERT_TRUE(screen->HasChanges());

        testing::internal::CaptureStderr();
        CloseInventoryScreen();
        EXPECT_TRUE(IsInventoryClosePending());
        EXPECT_TRUE(screen->IsWaitingForSave());
        if (test.closeTwice)
            CloseInventoryScreen();
        const bool closed = RunFramesUntil(120, [] { return !IsScreenOpen("Inventory"); });
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(closed) << log;
        EXPECT_FALSE(IsInventoryClosePending());
        EXPECT_EQ(countOf(log, "Inventory: saving the profile"), 1) << log;
        EXPECT_EQ(countOf(log, "Inventory: closed"), 1) << log;
    }
    slot->SetSaveEnabled(true);
}

// A mission that starts while the store asks whether to buy: the question goes unanswered (nothing is bought) and the
// store closes, saving what the player equipped first.
TEST_F(InventoryGameTest, AMissionStartClosesTheQuestionAndTheStoreWithItsSave)
{
    PlayerProfile& profile = LocalPlayer().GetProfile();
    profile.SetShowTutorialInInventory(false);
    profile.SetNuts(250);
    profile.AddUnlockedItem(HString("platedvest"));
    GUIScreen_Inventory* const screen = Open();
    ASSERT_NE(screen, nullptr);
    SelectEntry(*screen, 3, "platedvest");
    Call(*screen, "oScreen.activate");
    ASSERT_TRUE(screen->HasChanges());
    SelectEntry(*screen, 2, "runnersboots");
    Call(*screen, "oScreen.activate");
    ASSERT_TRUE(RunFramesUntil(30, [] { return IsScreenOpen("Confirmation"); }));
    // The question's push has joined the screens.
    RunFrames(2);

    s_inventoryTestClock = 0.0;
    GetBlockingLoadAnimation().SetClock(&ReadInventoryTestClock);
    testing::internal::CaptureStderr();
    m_application->StartMission(GetVanMissionKey());
    const bool closed = RunFramesUntil(
        600, [] { return !IsScreenOpen("Inventory") && !IsScreenOpen("Confirmation"); },
        [] { s_inventoryTestClock += 1000.0 / 30.0; });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closed) << log;
    EXPECT_NE(log.find("Inventory: saving the profile of local user 0 before closing"), std::string::npos) << log;
    EXPECT_NE(log.find("Inventory: closed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Inventory: bought"), std::string::npos) << log;
    EXPECT_FALSE(IsInventoryClosePending());
    // The van's player is a new one now; the save holds what the store left.
    const SaveGameSlot* const slot = m_application->GetSaveGameSlot(0);
    ASSERT_NE(slot, nullptr);
    std::uint32_t savedNuts = 0;
    EXPECT_TRUE(slot->GetUInt32(String("NumNuts"), savedNuts));
    EXPECT_EQ(savedNuts, 250u) << "nothing was bought";
    EXPECT_FALSE(slot->HasPendingChanges());
}

// A held scroll: once at once, again after the delay, then at the interval until the movie ends it; a direction longer
// than any the movie uses is refused.
TEST_F(InventoryGameTest, AHeldScrollRepeatsUntilItEnds)
{
    LocalPlayer().GetProfile().SetShowTutorialInInventory(false);
    GUIScreen_Inventory* const screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_GT(screen->GetScrollDelay(), screen->GetScrollInterval());
    const auto scrolls = [&] { return Get(*screen, "oScreen.scrolls").GetNumber(); };
    const auto dispatch = [&](const char* type, const std::string& name) {
        FlashValue event;
        screen->GetMovie()->CreateObject(&event);
        event.SetMember("type", FlashValue::MakeString(type));
        if (!name.empty())
            event.SetMember("name", FlashValue::MakeString(name));
        Call(*screen, "oScreen.dispatchEvent", &event, 1);
    };

    dispatch("scrollEvent", std::string(200, 'x'));
    EXPECT_TRUE(screen->GetScrollDirection().IsEmpty());
    EXPECT_EQ(scrolls(), 0.0);

    dispatch("scrollEvent", "scrollDown");
    EXPECT_STREQ(screen->GetScrollDirection().CStr(), "scrollDown");
    EXPECT_EQ(scrolls(), 1.0);
    EXPECT_FALSE(screen->IsScrollRepeating());
    ASSERT_TRUE(RunFramesUntil(100000, [&] { return scrolls() >= 3.0; }));
    EXPECT_TRUE(screen->IsScrollRepeating());

    dispatch("scrollEndEvent", "");
    EXPECT_TRUE(screen->GetScrollDirection().IsEmpty());
    EXPECT_FALSE(screen->IsScrollRepeating());
    const double ended = scrolls();
    RunFrames(3);
    EXPECT_EQ(scrolls(), ended);

    // Shift+Down held scrolls at once and goes on; its release, which the movie does not hear, ends the scroll.
    const PlatformInput::ScopedInputInjection injection;
    const auto keyNumber = [](const char* name) {
        const ButtonCode code = GetKeyCodeFromName(String(name));
        for (std::uint32_t key = 1; key < 256; ++key)
            if (GetButtonCodeFromScanCode(key) == code)
                return static_cast<std::uint8_t>(key);
        return std::uint8_t{0};
    };
    const std::uint8_t shift = keyNumber("LeftShift");
    const std::uint8_t down = keyNumber("Down");
    ASSERT_NE(shift, 0);
    ASSERT_NE(down, 0);
    PlatformInput::InjectKey(shift, true);
    RunFrames(1);
    PlatformInput::InjectKey(down, true);
    ASSERT_TRUE(RunFramesUntil(30, [&] { return scrolls() > ended; }));
    EXPECT_STREQ(screen->GetScrollDirection().CStr(), "scrollDown");
    ASSERT_TRUE(RunFramesUntil(100000, [&] { return scrolls() >= ended + 3.0; }));
    PlatformInput::InjectKey(down, false);
    ASSERT_TRUE(RunFramesUntil(30, [&] { return screen->GetScrollDirection().IsEmpty(); }));
    PlatformInput::InjectKey(shift, false);
    const double released = scrolls();
    RunFrames(10);
    EXPECT_EQ(scrolls(), released);
}

} // namespace
} // namespace Kestrum::Test
