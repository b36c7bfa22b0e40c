/*
 * Lets a test run a HUD over its movie while the test itself supplies the game's answers.
 * FakeHUDGameState turns plain public fields into replies; a test sets a field, then calls Update,
 * Refresh or another HUD method to see the effect. The fixture owns both the fake and the HUD, can
 * rebuild the HUD on request, and reads clips back by dotted path from the movie root.
 */
#pragma once

#include "game/hud/HUD.h"
#include "game/hud/HUDMovie.h"
#include "game/ui/GUIEvents.h"
#include "tests/game/ui/DialogTestSupport.h"

#include <map>
#include <memory>
#include <string>

namespace Kestrum::Test {

// The game as the HUD asks it: set by the test.
class FakeHUDGameState final : public HUDGameState {
public:
    bool HasGameMode() const override { return gameMode; }
    bool GetNextScoreToBeat(std::int64_t score, HUDBestScore& out) const override
    {
        // The map runs in ascending order, so the first score above the given one is the nearest
        // to beat. A tie counts as passed: with friends at 150 and 300, a score of 150 gives 300,
        // and a score of 300 gives false with out untouched.
        for (const auto& [nuts, name] : friends) {
            if (nuts > score) {
                out.name = String(name.c_str());
                out.score = nuts;
                out.isFriend = true;
                return true;
            }
        }
        return false;
    }
    std::int32_t GetTeamTotal() const override { return teamTotal; }
    std::uint32_t GetStarPlayerCount() const override { return 1; }
    std::uint32_t GetStarCount(std::uint32_t, std::uint32_t total) const override
    {
        std::uint32_t stars = 0;
        // Reaching a threshold is enough: 100 earns one star and 320 earns three.
        for (std::uint32_t threshold : starThresholds)
            stars += total >= threshold ? 1u : 0u;
        return stars;
    }
    std::uint32_t GetStarRequirement(std::uint32_t, std::uint32_t star) const override
    {
        // Stars count from 1. The test for 1 comes first because star is unsigned and 0 - 1 would
        // wrap to a huge index.
        return star >= 1 && star <= 5 ? starThresholds[star - 1] : 0u;
    }
    bool IsInVan() const override { return inVan; }
    bool IsTutorialMission() const override { return tutorial; }
    bool GetFirstLocalUserName(String& name) const override
    {
        name = String(localName.c_str());
        // An empty name plays the part of having no local user.
        return !localName.empty();
    }
    bool IsLocalPlayerSlot(std::uint32_t slot) const override { return slot < 4 && local[slot]; }
    bool IsWidescreen() const override { return widescreen; }

    bool gameMode = true;
    // Ascending scores with their names.
    std::map<std::int64_t, std::string> friends;
    std::int32_t teamTotal = 0;
    std::uint32_t starThresholds[5] = {100, 200, 300, 400, 500};
    bool inVan = false;
    bool tutorial = false;
    std::string localName = "Local";
    bool local[4] = {true, false, false, false};
    bool widescreen = true;
};

// The HUD over the packed "HUD" movie, with the GUI manager of the dialog tests and a fake game.
class HUDMovieFixture : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The screen must be registered before MakeHUD, because the HUD's constructor pushes it by
        // this name.
        m_gui->RegisterScreen(String("HUD"), &CreatePlainGUIScreen);
        HUD::ResetComboWarmUp(true);
        MakeHUD();
    }
    void TearDown() override
    {
        // The HUD must go before the base fixture, whose GUI manager holds its screen.
        m_hud.reset();
        DialogFixture::TearDown();
    }
    void MakeHUD()
    {
        // Assigning alone would build the new HUD while the old one still lived; resetting first
        // keeps two from sharing the "HUD" screen name.
        m_hud.reset();
        m_hud = std::make_unique<HUD>();
        ASSERT_NE(m_hud->GetScreen(), nullptr);
        m_hud->SetGameState(&m_game);
        Frame();
    }

    FlashValue Clip(const char* path) const { return HUDMovie::Path(m_hud->GetRoot(), path); }
    int FrameOf(const char* path) const { return static_cast<int>(HUDMovie::GetNumber(Clip(path), "_currentframe")); }
    double AlphaOf(const char* path) const { return HUDMovie::GetNumber(Clip(path), "_alpha"); }
    bool Shown(const char* path) const { return HUDMovie::IsVisible(Clip(path)); }
    std::string TextOf(const char* path) const
    {
        std::string text;
        Clip(path).GetText(&text);
        return text;
    }

    // Declared before m_hud and so destroyed after it, because the HUD is given its address.
    FakeHUDGameState m_game;
    std::unique_ptr<HUD> m_hud;
};

} // namespace Kestrum::Test
