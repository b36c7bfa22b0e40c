#pragma once

#include "core/containers/HashTable.h"
#include "core/text/String.h"
#include "engine/gui/GUIScreenModal.h"

#include <cstdint>

namespace Kestrum {

class GUIManager;

// The how-to-play slides ("OptionsHowToPlay"): one movie whose root shows slide n at the frame label "slide00" ...
// "slide10". The screen starts at the first slide, which it holds on its label every frame until the player moves
// on; a step back from the first slide or on from the last one closes the screen.
class GUIScreen_OptionsHowToPlay : public GUIScreenModal {
public:
    static constexpr const char* ScreenName = "OptionsHowToPlay";
    static constexpr std::int32_t FirstSlide = 0;
    static constexpr std::int32_t LastSlide = 10;

    GUIScreen_OptionsHowToPlay();
    ~GUIScreen_OptionsHowToPlay() override;

    // The base frame; while the first slide shows, its label is played again.
    void Advance(float seconds) override;

    // One slide back, or the screen's removal queued on the first slide (the movie stays where it is).
    void PreviousSlide();
    // One slide on, or the screen's removal queued past the last slide.
    void NextSlide();

    std::int32_t GetCurrentSlide() const { return m_currentSlide; }
    // The frame label of the slide; empty for an index outside the slides.
    String GetSlideLabel(std::int32_t slide) const;

private:
    void PlaySlide(std::int32_t slide);
    void QueueRemoval();

    HashTable<std::uint32_t, String, MemoryBudgets::UI> m_slides;
    std::int32_t m_currentSlide = FirstSlide;
    std::int32_t m_firstSlide = FirstSlide;
    std::int32_t m_lastSlide = LastSlide;
};

// The open how-to-play screen; null when there is none.
GUIScreen_OptionsHowToPlay* FindOptionsHowToPlayScreen(GUIManager& gui);
// The developer flow: the slides for any device.
void ShowOptionsHowToPlayForAnyDevice();

} // namespace Kestrum
