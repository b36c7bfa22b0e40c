#pragma once

#include "core/containers/ScopedPtr.h"
#include "engine/gui/GUIScreenModal.h"

#include <cstdint>

namespace Kestrum {

class GUIManager;
class SimpleFileReadJob;

// The credits ("Credits"): the English credits text, "Loc\English\credits.html" in the configuration folder, is
// read by a worker job started in the screen's first frame. The frame after the job has finished, the text goes
// into the movie's "creditsText" as HTML and the movie's "StartScrolling" runs. A file that cannot be read gives
// an empty text, which scrolls all the same; at most MaximumTextBytes of the file are taken.
class GUIScreen_Credits : public GUIScreenModal {
public:
    static constexpr const char* ScreenName = "Credits";
    static constexpr const char* CreditsFile = "Loc\\English\\credits.html";
    static constexpr const char* TextMember = "creditsText";
    static constexpr const char* StartScrollingMethod = "StartScrolling";
    static constexpr std::uint32_t MaximumTextBytes = 1024 * 1024;

    GUIScreen_Credits();
    // Waits for a read still running.
    ~GUIScreen_Credits() override;

    void Advance(float seconds) override;

    bool IsReadStarted() const { return m_readStarted; }
    bool IsTextShown() const { return m_textShown; }
    bool IsScrollingStarted() const { return m_scrollingStarted; }
    // The read job; null before the first frame.
    const SimpleFileReadJob* GetReadJob() const { return m_readJob.Get(); }

private:
    void StartRead();
    void ShowText();

    ScopedPtr<SimpleFileReadJob> m_readJob;
    bool m_readStarted = false;
    bool m_textShown = false;
    bool m_scrollingStarted = false;
};

// The open credits screen; null when there is none.
GUIScreen_Credits* FindCreditsScreen(GUIManager& gui);
// The developer flow: the credits for any device.
void ShowCreditsForAnyDevice();

} // namespace Kestrum
