#include "engine/gui/GUIScreen.h"

#include "engine/gui/GUIManager.h"

namespace Kestrum {

void GUIScreen::Initialize()
{
    if (!m_owner) {
        return;
    }
    String path("UI\\");
    path.Append(m_name);
    path.Append(".swf");
    m_movieDef = m_owner->GetMovieDef(FilePath::CreateContentFilePath(path));
    if (!m_movieDef) {
        return;
    }
    m_movie = m_movieDef->CreateInstance();
    m_movie->SetUserData(this);
    ApplyLayout();
    InitializeMovie();
}

bool GUIScreen::InitializeMovie()
{
    if (m_movie)
        m_movie->Invoke(InitializeFunction, nullptr, nullptr, 0);
    return true;
}

bool GUIScreen::ShutdownMovie()
{
    if (m_movie)
        m_movie->Invoke("_root.thescreen.shutdown", nullptr, nullptr, 0);
    return true;
}

void GUIScreen::RegisterCallback(const String& /*bindingName*/, std::int32_t /*eventId*/)
{
}

void GUIScreen::Shutdown()
{
    if (m_movie)
        ShutdownMovie();
    m_movie.reset();
    m_movieDef.reset();
}

void GUIScreen::Advance(float seconds)
{
    if (!m_movie) {
        return;
    }
    if (m_owner) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (m_owner->GetMousePosition(x, y)) {
            Movie::InputEvent move;
            move.type = Movie::InputEvent::Type::MouseMove;
            move.x = static_cast<float>(x);
            move.y = static_cast<float>(y);
            m_movie->HandleEvent(move);
        }
    }
    m_movie->Advance(seconds);
}

void GUIScreen::Render(float /*seconds*/)
{
    if (m_movie && m_owner && m_owner->GetRenderer()) {
        m_movie->Display(*m_owner->GetRenderer());
    }
}

void GUIScreen::ApplyLayout()
{
    if (!m_movie || !m_owner) {
        return;
    }
    const GUIManager::Viewport viewport = m_owner->GetViewport();
    const std::int32_t width = viewport.right - viewport.left;
    const std::int32_t height = viewport.bottom - viewport.top;
    m_movie->SetViewport(width, height, viewport.left, viewport.top, width, height);
    m_movie->SetViewScaleMode(Movie::ScaleMode::NoBorder);
    m_movie->SetViewAlignment(Movie::Alignment::Center);
}

std::uint32_t GUIScreen::ToMovieKeyCode(ButtonCode code)
{
    if (code >= KeyA && code <= KeyZ) {
        return 65u + static_cast<std::uint32_t>(code - KeyA);
    }
    if (code >= Key0 && code <= Key0 + 9) {
        return 48u + static_cast<std::uint32_t>(code - Key0);
    }
    switch (code) {
    case KeySpace: return Movie::KeyCode::Space;
    case KeyEnter: return Movie::KeyCode::Enter;
    case KeyEscape: return Movie::KeyCode::Escape;
    case KeyBackspace: return Movie::KeyCode::Backspace;
    case KeyTab: return Movie::KeyCode::Tab;
    case KeyUp: return Movie::KeyCode::Up;
    case KeyDown: return Movie::KeyCode::Down;
    case KeyLeft: return Movie::KeyCode::Left;
    case KeyRight: return Movie::KeyCode::Right;
    case LeftShift:
    case RightShift: return Movie::KeyCode::Shift;
    case LeftControl:
    case RightControl: return Movie::KeyCode::Control;
    default: return 0;
    }
}

void GUIScreen::OnButtonEvent(InputDevice* /*device*/, ButtonCode code, ButtonEventType type)
{
    if (!m_movie || type == ButtonRepeat) {
        return;
    }
    Movie::InputEvent event;
    if (code == MouseLeftButton) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (!m_owner || !m_owner->GetMousePosition(x, y)) {
            return;
        }
        event.type = type == ButtonPressed ? Movie::InputEvent::Type::MouseDown : Movie::InputEvent::Type::MouseUp;
        event.x = static_cast<float>(x);
        event.y = static_cast<float>(y);
        m_movie->HandleEvent(event);
        return;
    }
    event.keyCode = ToMovieKeyCode(code);
    if (event.keyCode == 0) {
        return;
    }
    event.type = type == ButtonPressed ? Movie::InputEvent::Type::KeyDown : Movie::InputEvent::Type::KeyUp;
    m_movie->HandleEvent(event);
}

} // namespace Kestrum
