/*
 * Runs one instance of a movie: it builds a tree of display objects from the movie's definition,
 * steps their frames, draws them as quads and turns input into calls of script handlers.
 * Construction builds the tree, then runs the library scripts, the movie's own script and the
 * first frames' actions, in that order. Afterwards Advance, Display and HandleEvent all work on
 * the tree under m_root. Script run from these calls can add, move or remove objects, so frame
 * stepping walks a list of shared pointers and tests the removed flag before it uses an object.
 * Focus, hover and press are weak references and do not keep a removed object alive.
 */
#include "platform/flash/MovieView.h"

#include "platform/flash/FontCache.h"
#include "platform/flash/HtmlText.h"
#include "platform/flash/ScriptContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum::Movie {

namespace {

// After a long stall one Advance catches up by at most this many frames, so a slow frame cannot
// cause ever longer ones.
constexpr int MaxFramesPerAdvance = 4;
// Space in the field's own units kept free at the left, right and top: a field 100 wide has 96 for
// its text.
constexpr float TextGutter = 2.0f;
// Errors past this count are still logged but no longer stored, so a script that fails on every
// frame cannot grow the list without end.
constexpr std::size_t MaxScriptErrorsKept = 64;

// Code points, and where each starts in the text when offsets is given.
std::vector<std::uint32_t> DecodeUtf8(const std::string& text, std::vector<std::uint32_t>* offsets = nullptr)
{
    // The lead byte tells the length and gives the top bits; each continuation byte adds six. The
    // bytes C3 A9 give 3, then (3 << 6) | 0x29 = 0xE9. The offsets vector stays parallel to the
    // result, one entry per code point.
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        if (offsets) {
            offsets->push_back(static_cast<std::uint32_t>(i));
        }
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = c;
        std::size_t extra = 0;
        // The tests must run from the longest form down, since each one checks just a lower bound.
        if (c >= 0xF0) {
            cp = c & 0x07u;
            extra = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0Fu;
            extra = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1Fu;
            extra = 1;
        } else if (c >= 0x80) {
            // A continuation byte with no lead before it becomes one replacement character.
            cp = 0xFFFD;
        }
        ++i;
        for (std::size_t k = 0; k < extra; ++k, ++i) {
            // A sequence that is cut short becomes one replacement character. The break leaves i
            // on the byte that did not fit, so C3 41 decodes to U+FFFD and then 'A'.
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) {
                cp = 0xFFFD;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
        }
        out.push_back(cp);
    }
    return out;
}


// Corners go top left, top right, bottom right, bottom left. Each is transformed by itself, so
// rotation and skew carry over to the quad.
Quad MakeQuad(const Matrix2D& m, float left, float top, float right, float bottom)
{
    Quad quad;
    m.Transform(left, top, quad.x[0], quad.y[0]);
    m.Transform(right, top, quad.x[1], quad.y[1]);
    m.Transform(right, bottom, quad.x[2], quad.y[2]);
    m.Transform(left, bottom, quad.x[3], quad.y[3]);
    return quad;
}

// The colour channels are not multiplied by alpha: alpha 128 drawn at 0.5 gives about 0.25 in the
// fourth channel and leaves the other three alone.
void SetColor(Quad& quad, Rgba color, float alpha)
{
    quad.color[0] = static_cast<float>(color.r) / 255.0f;
    quad.color[1] = static_cast<float>(color.g) / 255.0f;
    quad.color[2] = static_cast<float>(color.b) / 255.0f;
    quad.color[3] = static_cast<float>(color.a) / 255.0f * alpha;
}

} // namespace

MovieView::MovieView(std::shared_ptr<const MovieDefinition> definition, LoaderStates states)
    : m_definition(std::move(definition)), m_states(std::move(states))
{
    // Instantiate creates a script object for each display object, so the context has to exist
    // before the tree is built.
    m_script = std::make_shared<ScriptContext>(this);
    // Until SetViewport is called the viewport is the stage's own size.
    m_viewWidth = static_cast<int>(m_definition->stageWidth);
    m_viewHeight = static_cast<int>(m_definition->stageHeight);
    m_bufferWidth = m_viewWidth;
    m_bufferHeight = m_viewHeight;
    m_root = Instantiate(m_definition->root, nullptr, nullptr);
    // The scripts below may refer to the root by either name, so both are set before the first one
    // runs.
    m_script->SetGlobalObject("_root", *m_root);
    m_script->SetGlobalObject("_level0", *m_root);
    // Libraries run in list order and before the movie's script, which can then use what they
    // define.
    for (const LibraryScript& library : m_definition->libraries) {
        const std::string what = "the script of library '" + library.fileName + "'";
        m_script->RunGlobal(library.script, library.fileName.c_str(), what);
    }
    if (!m_definition->script.empty()) {
        m_script->RunGlobal(m_definition->script, m_definition->fileName.c_str());
    }
    // Frame actions come last, so they can call functions that the scripts above have set up.
    EnterFirstFrames(m_root);
}

MovieView::~MovieView()
{
    // Script objects point at the tree; the heap goes first.
    m_script.reset();
}

// The object keeps a plain pointer to its definition. For the movie's own tree m_definition keeps
// that alive and owned is null; for clips made by script the object itself holds it through owned.
// Children pass null, as their definitions lie inside their parent's.
std::shared_ptr<DisplayObject> MovieView::Instantiate(const DisplayDefinition& definition,
                                                      std::shared_ptr<const DisplayDefinition> owned,
                                                      DisplayObject* parent)
{
    auto object = std::make_shared<DisplayObject>();
    static_cast<DisplayProperties&>(*object) = definition;
    object->ownedDefinition = std::move(owned);
    object->definition = &definition;
    object->serial = m_nextSerial++;
    // An index that is negative or past the end leaves the image without a bitmap, and DrawObject
    // then draws nothing for it.
    if (definition.kind == DisplayKind::Image && definition.bitmapIndex >= 0 &&
        static_cast<std::size_t>(definition.bitmapIndex) < m_definition->bitmaps.size()) {
        object->bitmap = m_definition->bitmaps[static_cast<std::size_t>(definition.bitmapIndex)];
        // The bitmap's size is used when neither dimension is set. If one of them is positive,
        // both stay as the definition gives them.
        if (object->width <= 0.0f && object->height <= 0.0f) {
            object->width = static_cast<float>(object->bitmap->width);
            object->height = static_cast<float>(object->bitmap->height);
        }
    }
    if (parent) {
        // Something already at that depth gives way, as on a timeline.
        if (DisplayObject* occupant = parent->FindChildAtDepth(definition.depth)) {
            RemoveObject(*occupant);
        }
        parent->InsertChild(object);
    }
    // This comes after the insertion and before the children, so a child's parent already has its
    // script object when the child gets one.
    m_script->CreateDisplayScriptObject(*object);
    if (definition.kind == DisplayKind::Text) {
        ApplyText(*object, definition.text, definition.html);
    }
    for (const DisplayDefinition& child : definition.children) {
        Instantiate(child, nullptr, object.get());
    }
    return object;
}

// The list is taken before any action runs. Objects that an action adds are not in it;
// DuplicateFromScript enters the first frames of its copies itself.
void MovieView::EnterFirstFrames(const std::shared_ptr<DisplayObject>& from)
{
    std::vector<std::shared_ptr<DisplayObject>> objects;
    CollectObjects(from, objects);
    for (const auto& object : objects) {
        if (!object->removed && object->HoldsChildren()) {
            RunFrameAction(*object);
        }
    }
}

// Sets the shown text, the coloured spans and the HTML source together. For HTML, htmlText keeps
// the text as it was passed in, neither translated nor parsed.
void MovieView::ApplyText(DisplayObject& object, const std::string& text, bool asHtml)
{
    object.html = asHtml;
    object.htmlText = asHtml ? text : std::string();
    // Spans are byte ranges in the old text and would colour the wrong characters of the new one.
    object.textRuns.clear();
    std::string translated;
    if (!asHtml) {
        object.text = m_states.translator && m_states.translator->Translate(object.name, text, &translated)
                          ? std::move(translated)
                          : text;
        return;
    }
    // The translator sees the HTML first, so that what it puts in (a localised text, key names) keeps the
    // spans around it; a key that is only the shown text is translated without them.
    if (m_states.translator && m_states.translator->Translate(object.name, text, &translated)) {
        HtmlText parsed = ParseHtmlText(translated);
        object.text = std::move(parsed.text);
        object.textRuns = std::move(parsed.runs);
        return;
    }
    HtmlText parsed = ParseHtmlText(text);
    // Second try, with the tags stripped. The translation has no markup, so textRuns stays empty
    // and the text is drawn in the field's own colour.
    if (m_states.translator && m_states.translator->Translate(object.name, parsed.text, &translated)) {
        object.text = std::move(translated);
        return;
    }
    object.text = std::move(parsed.text);
    object.textRuns = std::move(parsed.runs);
}

void MovieView::ApplyTextFromScript(DisplayObject& object, const std::string& text, bool asHtml)
{
    ApplyText(object, text, asHtml);
}

void MovieView::RenameFromScript(DisplayObject& object, const std::string& newName)
{
    // The root has no parent under which it could be renamed, so just its own name changes.
    if (object.parent) {
        m_script->RenameDisplayScriptObject(object, newName);
    } else {
        object.name = newName;
    }
}

// Takes an object and everything below it out of the tree, deepest first. Each recursive call
// erases the child from the list, which is what ends the loop. Others may still hold the object
// afterwards, so they must test removed.
void MovieView::RemoveObject(DisplayObject& object)
{
    while (!object.children.empty()) {
        RemoveObject(*object.children.back());
    }
    m_script->DetachDisplayScriptObject(object);
    object.removed = true;
    if (DisplayObject* parent = object.parent) {
        auto& siblings = parent->children;
        const auto at = std::find_if(siblings.begin(), siblings.end(),
                                     [&](const std::shared_ptr<DisplayObject>& c) { return c.get() == &object; });
        // Cleared before the erase, because the object may no longer exist after it.
        object.parent = nullptr;
        if (at != siblings.end()) {
            siblings.erase(at); // may free the object
        }
    }
}

void MovieView::RemoveFromScript(DisplayObject& object)
{
    // The view needs its root for as long as it lives, so a script's request to remove it is
    // ignored.
    if (&object != m_root.get()) {
        RemoveObject(object);
    }
}

// Frames count from 1. A frame outside 1 to frameCount returns false and changes nothing. Going to
// the current frame just sets playing and does not run its action again.
bool MovieView::GotoFrame(DisplayObject& clip, std::uint32_t frame, bool play)
{
    if (frame < 1 || frame > clip.frameCount) {
        return false;
    }
    const bool changed = frame != clip.currentFrame;
    clip.currentFrame = frame;
    // Set before the action runs, so that a stop or play inside the action has the last word.
    clip.playing = play;
    if (changed) {
        RunFrameAction(clip);
    }
    return true;
}

bool MovieView::GotoFrameFromScript(DisplayObject& clip, std::uint32_t frame, bool play)
{
    return GotoFrame(clip, frame, play);
}

// Runs the actions the definition holds for the clip's current frame, in their stored order. A
// clip without a definition or a script object runs none.
void MovieView::RunFrameAction(DisplayObject& clip)
{
    if (!clip.definition) {
        return;
    }
    for (const auto& [frame, source] : clip.definition->actions) {
        if (frame == clip.currentFrame && clip.scriptObject) {
            m_script->RunAction(source, clip);
        }
    }
}

// Lists parents before their children. The shared pointers keep the objects alive while a caller
// runs script that removes some of them.
void MovieView::CollectObjects(const std::shared_ptr<DisplayObject>& from,
                               std::vector<std::shared_ptr<DisplayObject>>& out)
{
    out.push_back(from);
    for (const auto& child : from->children) {
        CollectObjects(child, out);
    }
}

std::size_t MovieView::GetDisplayObjectCount() const
{
    std::vector<std::shared_ptr<DisplayObject>> objects;
    // The cast is needed because CollectObjects is not const; it does not change the tree. The
    // root is counted too.
    const_cast<MovieView*>(this)->CollectObjects(m_root, objects);
    return objects.size();
}

// Works in two passes over one list: first the playing clips move on and run their actions, then
// the onEnterFrame handlers are called. Handlers thus see the clips already on their new frames,
// and an object created during the step gets its first onEnterFrame in the next one.
void MovieView::StepFrame()
{
    std::vector<std::shared_ptr<DisplayObject>> objects;
    CollectObjects(m_root, objects);
    for (const auto& object : objects) {
        if (!object->removed && object->HoldsChildren() && object->playing && object->frameCount > 1) {
            // Wraps from the last frame to the first: with 3 frames, 2 goes to 2 % 3 + 1 = 3, and
            // 3 goes to 3 % 3 + 1 = 1.
            object->currentFrame = object->currentFrame % object->frameCount + 1;
            RunFrameAction(*object);
        }
    }
    for (const auto& object : objects) {
        // Tested again here, since an action or an earlier handler may have removed the object.
        if (!object->removed) {
            m_script->CallHandler(*object, "onEnterFrame");
        }
    }
    ++m_frameCounter;
}

// Adds the time to an accumulator, runs the frames that have become due and returns the seconds
// left until the next one.
float MovieView::Advance(float seconds)
{
    // Written as a negated comparison so that NaN fails it too. Negative, NaN and infinite times
    // count as 0 and cannot spoil the accumulator.
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) {
        seconds = 0.0f;
    }
    const double frameTime = 1.0 / static_cast<double>(m_definition->frameRate);
    m_playTime += seconds;
    m_timeAccumulator += seconds;
    int steps = 0;
    // A little tolerance so that advancing by exactly one frame's time runs one frame.
    while (m_timeAccumulator + 1e-7 >= frameTime && steps < MaxFramesPerAdvance) {
        StepFrame();
        // The tolerance can let a frame run slightly early, which would leave a tiny negative
        // rest.
        m_timeAccumulator = std::max(0.0, m_timeAccumulator - frameTime);
        ++steps;
    }
    // Reached when the frame cap ended the loop: whole frames still due are dropped and the part
    // of a frame is kept. At 4 frames a second, advancing by 1.6 runs 4 frames, leaves 0.6, keeps
    // 0.1 and returns 0.15.
    if (m_timeAccumulator >= frameTime) {
        m_timeAccumulator = std::fmod(m_timeAccumulator, frameTime);
    }
    return static_cast<float>(frameTime - m_timeAccumulator);
}

void MovieView::SetViewport(int bufferWidth, int bufferHeight, int x, int y, int width, int height)
{
    m_bufferWidth = bufferWidth;
    m_bufferHeight = bufferHeight;
    m_viewX = x;
    m_viewY = y;
    // Negative sizes become 0. With ShowAll or ExactFit a zero size scales the stage to nothing;
    // the view matrix then has no inverse and FindMouseTarget finds no target.
    m_viewWidth = std::max(0, width);
    m_viewHeight = std::max(0, height);
}

void MovieView::SetViewScaleMode(ScaleMode mode)
{
    m_scaleMode = mode;
}

void MovieView::SetViewAlignment(Alignment alignment)
{
    m_alignment = alignment;
}

// Maps stage units to client pixels; Display and FindMouseTarget both use it, so drawing and hit
// testing agree. For an 800 x 600 stage in a 1600 x 900 viewport the fits are 2 and 1.5. ShowAll
// takes 1.5 and centres with 200 free pixels at each side. NoBorder takes 2 and cuts 150 pixels
// off at the top and the bottom.
Matrix2D MovieView::GetViewMatrix() const
{
    const float stageWidth = m_definition->stageWidth;
    const float stageHeight = m_definition->stageHeight;
    const float fitX = static_cast<float>(m_viewWidth) / stageWidth;
    const float fitY = static_cast<float>(m_viewHeight) / stageHeight;
    float sx = 1.0f;
    float sy = 1.0f;
    switch (m_scaleMode) {
    case ScaleMode::NoScale: break;
    case ScaleMode::ShowAll: sx = sy = std::min(fitX, fitY); break;
    case ScaleMode::ExactFit: sx = fitX; sy = fitY; break;
    case ScaleMode::NoBorder: sx = sy = std::max(fitX, fitY); break;
    }
    Matrix2D m;
    m.a = sx;
    m.d = sy;
    m.tx = static_cast<float>(m_viewX);
    m.ty = static_cast<float>(m_viewY);
    if (m_alignment == Alignment::Center) {
        m.tx += (static_cast<float>(m_viewWidth) - stageWidth * sx) * 0.5f;
        m.ty += (static_cast<float>(m_viewHeight) - stageHeight * sy) * 0.5f;
    }
    return m;
}

void MovieView::SetBackgroundAlpha(float alpha)
{
    // A value outside 0 to 1, or NaN, is ignored and the previous alpha stays.
    if (alpha >= 0.0f && alpha <= 1.0f) {
        m_backgroundAlpha = alpha;
    }
}

void MovieView::Display(Renderer& renderer)
{
    renderer.BeginDisplay(m_viewX, m_viewY, m_viewWidth, m_viewHeight);
    const Matrix2D view = GetViewMatrix();
    if (m_definition->background.a > 0 && m_backgroundAlpha > 0.0f) {
        // The background covers the stage, not the viewport, so the free borders that ShowAll
        // leaves get no quad here.
        Quad quad = MakeQuad(view, 0.0f, 0.0f, m_definition->stageWidth, m_definition->stageHeight);
        SetColor(quad, m_definition->background, m_backgroundAlpha);
        renderer.DrawQuad(quad);
    }
    DrawObject(renderer, *m_root, view, 1.0f);
    renderer.EndDisplay();
}

// Draws the object first and then its children in list order, so later children lie on top. Matrix
// and alpha build up on the way down.
void MovieView::DrawObject(Renderer& renderer, const DisplayObject& object, const Matrix2D& parentMatrix,
                           float parentAlpha)
{
    if (!object.visible) {
        return;
    }
    const Matrix2D matrix = parentMatrix * object.GetLocalMatrix();
    // Alpha is a percentage and multiplies with the parents': 50 inside a clip of 50 is drawn at
    // 0.25. At zero the whole subtree is skipped.
    const float alpha = parentAlpha * std::clamp(object.alpha / 100.0f, 0.0f, 1.0f);
    if (alpha <= 0.0f) {
        return;
    }
    switch (object.kind) {
    case DisplayKind::Shape:
        if (object.width > 0.0f && object.height > 0.0f) {
            Quad quad = MakeQuad(matrix, 0.0f, 0.0f, object.width, object.height);
            SetColor(quad, object.color, alpha);
            renderer.DrawQuad(quad);
        }
        break;
    case DisplayKind::Image:
        if (object.bitmap) {
            Quad quad = MakeQuad(matrix, 0.0f, 0.0f, object.width, object.height);
            SetColor(quad, object.color, alpha);
            quad.bitmap = object.bitmap.get();
            renderer.DrawQuad(quad);
        }
        break;
    case DisplayKind::Text: DrawText(renderer, object, matrix, alpha); break;
    default: break;
    }
    for (const auto& child : object.children) {
        DrawObject(renderer, *child, matrix, alpha);
    }
}

// Works in two phases: the text is first laid out into lines of glyphs, then each line is aligned
// and drawn. Alignment needs the line's full width, so nothing can be drawn during layout. Without
// a loaded font the field draws nothing.
void MovieView::DrawText(Renderer& renderer, const DisplayObject& object, const Matrix2D& matrix, float alpha)
{
    FontCache* font = m_states.font.get();
    if (!font || !font->IsLoaded() || object.text.empty()) {
        return;
    }
    // Glyphs are rasterised at the size they appear on screen and placed in the field's own units.
    const float scale = std::sqrt(std::fabs(matrix.a * matrix.d - matrix.b * matrix.c));
    // At least 1, because the next line divides by it.
    const auto pixelSize = static_cast<std::uint32_t>(std::clamp(std::lround(object.fontSize * scale), 1l, 512l));
    // Turns glyph pixels back into field units. Font size 12 at scale 2 is rasterised at 24, so
    // unit is 0.5: a glyph 20 pixels wide takes 10 units, which the matrix enlarges to 20 pixels
    // again.
    const float unit = object.fontSize / static_cast<float>(pixelSize);
    const float ascender = font->GetAscender(pixelSize) * unit;
    const float lineHeight = font->GetLineHeight(pixelSize) * unit;
    const float available = object.width - 2.0f * TextGutter;
    const bool wrap = object.wordWrap && object.width > 0.0f;

    // The x is measured from the start of the line, before alignment. The glyph pointers are used
    // after further GetGlyph calls, so they must stay valid until the text is drawn.
    struct Placed {
        const Glyph* glyph;
        float x;
        Rgba color;
    };
    // Lines and lineWidths grow together and start with one entry each, so back() is valid from
    // the first character on.
    std::vector<std::vector<Placed>> lines(1);
    std::vector<float> lineWidths(1, 0.0f);
    float pen = 0.0f;
    std::size_t lastSpace = 0; // index + 1 of the last space in the current line
    // Pen position in front of the last space, so that a space at a wrapped line's end does not
    // count when the line is centred or set right.
    float widthAtSpace = 0.0f;
    std::vector<std::uint32_t> offsets;
    // Offsets are gathered just for text with spans. Without spans the run checks below stop at
    // their first condition and never index the empty vector.
    const std::vector<std::uint32_t> codePoints = DecodeUtf8(object.text, object.textRuns.empty() ? nullptr : &offsets);
    std::size_t run = 0;
    for (std::size_t index = 0; index < codePoints.size(); ++index) {
        const std::uint32_t cp = codePoints[index];
        // The runs are in order: the one that may hold this character is the first not ended before it.
        while (run < object.textRuns.size() && object.textRuns[run].end <= offsets[index]) {
            ++run;
        }
        Rgba color = object.color;
        if (run < object.textRuns.size() && object.textRuns[run].begin <= offsets[index]) {
            const Rgba& spanColor = object.textRuns[run].color;
            // A span sets the colour alone; the transparency stays the field's.
            color = Rgba{spanColor.r, spanColor.g, spanColor.b, object.color.a};
        }
        if (cp == '\n' || cp == '\r') {
            // A field that is neither multiline nor wrapped drops line breaks and stays on one
            // line.
            if (!object.multiline && !wrap) {
                continue;
            }
            lineWidths.back() = pen;
            lines.emplace_back();
            lineWidths.push_back(0.0f);
            pen = 0.0f;
            lastSpace = 0;
            continue;
        }
        const Glyph* glyph = font->GetGlyph(pixelSize, cp);
        // A character the font lacks is shown as '?'. If that is missing as well, it is left out
        // and takes no space.
        if (!glyph) {
            glyph = font->GetGlyph(pixelSize, '?');
            if (!glyph) {
                continue;
            }
        }
        const float advance = glyph->advance * unit;
        // With 10 units per character and 45 available, "ab cd" breaks at 'd', which would reach
        // 50: 'c' moves from 30 to 0 on the new line, 'd' follows at 10, and the first line's
        // width is 20. A word with no space before it on its line is not split and runs past the
        // edge.
        if (wrap && pen + advance > available && lastSpace > 0) {
            // Break after the last space; the rest of the line moves down.
            std::vector<Placed> rest(lines.back().begin() + static_cast<std::ptrdiff_t>(lastSpace), lines.back().end());
            lines.back().resize(lastSpace);
            lineWidths.back() = widthAtSpace;
            const float shift = rest.empty() ? 0.0f : rest.front().x;
            for (Placed& p : rest) {
                p.x -= shift;
            }
            pen -= shift;
            lines.push_back(std::move(rest));
            lineWidths.push_back(0.0f);
            lastSpace = 0;
        }
        lines.back().push_back(Placed{glyph, pen, color});
        pen += advance;
        if (cp == ' ') {
            lastSpace = lines.back().size();
            widthAtSpace = pen - advance;
        }
    }
    // The last line has no break after it that would have stored its width.
    lineWidths.back() = pen;

    for (std::size_t l = 0; l < lines.size(); ++l) {
        float offset = TextGutter;
        if (object.width > 0.0f && object.align != TextAlign::Left) {
            // With 96 available and a line of 56 the room is 40: centred text moves right by 20,
            // right-aligned text by 40. For a line that is too wide the room is negative and the
            // text starts further left.
            const float room = available - lineWidths[l];
            offset += object.align == TextAlign::Center ? room * 0.5f : room;
        }
        const float baseline = TextGutter + ascender + lineHeight * static_cast<float>(l);
        for (const Placed& placed : lines[l]) {
            const Glyph& g = *placed.glyph;
            // Glyphs without pixels, such as a space, have already moved the pen during layout and
            // need no quad.
            if (g.bitmap.width == 0 || g.bitmap.height == 0) {
                continue;
            }
            const float left = offset + placed.x + g.left * unit;
            // The glyph's top is counted upwards from the baseline while y grows downwards, hence
            // the subtraction.
            const float top = baseline - g.top * unit;
            Quad quad = MakeQuad(matrix, left, top, left + static_cast<float>(g.bitmap.width) * unit,
                                 top + static_cast<float>(g.bitmap.height) * unit);
            SetColor(quad, placed.color, alpha);
            quad.bitmap = &g.bitmap;
            renderer.DrawQuad(quad);
        }
    }
}

// Reads the object's script value from the top of the script stack. If the push does not complete,
// the caller gets a default Value.
Value MovieView::ValueOf(const DisplayObject& object)
{
    Value value;
    m_script->Protected([&] {
        m_script->PushDisplayObject(object);
        value = m_script->Read(-1);
    });
    return value;
}

// The result is reset first, so a path that is not found leaves a default Value and returns false.
bool MovieView::GetVariable(Value* out, const char* path) const
{
    *out = Value();
    bool found = false;
    m_script->Protected(
        [&] {
            if (m_script->PushPath(path, false, nullptr)) {
                *out = m_script->Read(-1);
                found = true;
            }
        },
        path);
    return found;
}

bool MovieView::SetVariable(const char* path, const Value& value)
{
    bool done = false;
    m_script->Protected(
        [&] {
            // PushPath hands back the last name of the path here, and PutMember stores the value
            // under that name.
            std::string member;
            if (m_script->PushPath(path, true, &member)) {
                m_script->Push(value);
                done = true;
                m_script->PutMember(member);
            }
        },
        path);
    return done;
}

// The result may be null when the caller does not want it. Returns false when the path cannot be
// resolved or CallMember reports failure.
bool MovieView::Invoke(const char* path, Value* result, const Value* args, std::uint32_t count)
{
    if (result) {
        *result = Value();
    }
    bool called = false;
    m_script->Protected(
        [&] {
            std::string member;
            if (!m_script->PushPath(path, true, &member)) {
                return;
            }
            called = m_script->CallMember(member, args, count, result);
        },
        path);
    return called;
}

void MovieView::CreateObject(Value* out)
{
    m_script->Protected([&] { *out = m_script->NewObject(false); });
}

void MovieView::CreateArray(Value* out)
{
    m_script->Protected([&] { *out = m_script->NewObject(true); });
}

void MovieView::CreateString(Value* out, const char* text)
{
    *out = Value::MakeString(text ? text : "");
}

// The script function carries just an id and userData; the handler stays in m_functions, which
// holds a reference to it, and CallFunctionHandler finds it there by the id.
void MovieView::CreateFunction(Value* out, std::shared_ptr<FunctionHandler> handler, void* userData)
{
    const std::uint64_t id = m_nextFunction++;
    m_functions[id] = std::move(handler);
    m_script->Protected([&] {
        m_script->PushNativeFunction(id, userData);
        *out = m_script->Read(-1);
    });
}

void MovieView::CallFunctionHandler(std::uint64_t id, const Value& thisValue, const std::vector<Value>& args,
                                    void* userData, Value* result)
{
    const auto found = m_functions.find(id);
    if (found == m_functions.end() || !found->second) {
        return;
    }
    // An own reference keeps the handler alive during the call, and the iterator is not used
    // again, as the handler may call CreateFunction and so change the map.
    const std::shared_ptr<FunctionHandler> handler = found->second;
    FunctionHandler::Params params;
    params.result = result;
    params.movie = this;
    params.thisValue = thisValue;
    // Points into the caller's vector, so a handler may use the arguments just during the call.
    params.args = args.data();
    params.argCount = static_cast<std::uint32_t>(args.size());
    params.userData = userData;
    handler->Call(params);
}

// The copy is built from the source's definition with its present placement. Children that script
// added, the current frame and changed text are not carried over. The root cannot be duplicated,
// since it has no parent to hold the copy.
bool MovieView::DuplicateFromScript(DisplayObject& source, const std::string& newName, std::int32_t depth,
                                    const Value& init, Value* out)
{
    if (!source.parent || !source.definition || newName.empty()) {
        return false;
    }
    auto owned = std::make_shared<DisplayDefinition>(*source.definition);
    owned->name = newName;
    owned->depth = depth;
    owned->x = source.x;
    owned->y = source.y;
    owned->xScale = source.xScale;
    owned->yScale = source.yScale;
    owned->rotation = source.rotation;
    owned->alpha = source.alpha;
    owned->visible = source.visible;
    // Taken before owned is moved from; the move changes the owner but not the address, so the
    // reference stays valid.
    const DisplayDefinition& definition = *owned;
    // Instantiate removes whatever is at the new depth, which can be the source itself, so source
    // must not be used after that call.
    DisplayObject* parent = source.parent;
    const std::shared_ptr<DisplayObject> copy = Instantiate(definition, std::move(owned), parent);
    // The members are copied before the first frames are entered, so the copy's actions can
    // already read them.
    if (!init.IsUndefined()) {
        m_script->CopyMembers(init, *copy);
    }
    EnterFirstFrames(copy);
    // The copy's own actions may have removed it; the call then fails and leaves out untouched.
    if (copy->removed) {
        return false;
    }
    *out = ValueOf(*copy);
    return true;
}

// Builds a clip from a default definition with just a name and a depth. An object already at that
// depth is removed. An empty name is refused.
bool MovieView::CreateEmptyFromScript(DisplayObject& parent, const std::string& name, std::int32_t depth, Value* out)
{
    if (name.empty()) {
        return false;
    }
    auto owned = std::make_shared<DisplayDefinition>();
    owned->name = name;
    owned->depth = depth;
    const DisplayDefinition& definition = *owned;
    const std::shared_ptr<DisplayObject> clip = Instantiate(definition, std::move(owned), &parent);
    *out = ValueOf(*clip);
    return true;
}

void MovieView::LogFromScript(const std::string& message)
{
    if (m_states.log) {
        m_states.log(message);
    }
}

// Errors are kept in m_scriptErrors as well as logged, warnings are just logged. Without a log
// function both go to stderr.
void MovieView::ReportScriptError(const std::string& message)
{
    const std::string text = "Error: movie '" + m_definition->fileName + "': " + message;
    if (m_scriptErrors.size() < MaxScriptErrorsKept) {
        m_scriptErrors.push_back(text);
    }
    if (m_states.log) {
        m_states.log(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void MovieView::ReportWarning(const std::string& message)
{
    const std::string text = "Warning: movie '" + m_definition->fileName + "': " + message;
    if (m_states.log) {
        m_states.log(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void MovieView::FSCommandFromScript(const std::string& command, const std::string& arguments)
{
    // The local copy keeps the handler alive if its callback replaces m_fsCommand.
    if (const std::shared_ptr<FSCommandHandler> handler = m_fsCommand) {
        handler->Callback(this, command.c_str(), arguments.c_str());
    }
}

// The handler answers by calling SetExternalInterfaceRetVal during its callback. The stored value
// is cleared first, so a handler that gives no answer does not return an older one, and cleared
// again so that it is not held on to.
void MovieView::ExternalCallFromScript(const std::string& method, const std::vector<Value>& args, Value* answer)
{
    m_externalReturn = Value();
    if (const std::shared_ptr<ExternalInterface> handler = m_externalInterface) {
        handler->Callback(this, method.c_str(), args.data(), static_cast<std::uint32_t>(args.size()));
    }
    *answer = m_externalReturn;
    m_externalReturn = Value();
}

void MovieView::SetExternalInterfaceRetVal(const Value& value)
{
    // Has an effect just during an external callback, as the next external call clears it before
    // its handler runs.
    m_externalReturn = value;
}

// Finds the owning pointer for a plain one by searching the parent's children, or by comparing
// with the root. Returns null for an object that is null, removed or no longer in the tree.
std::shared_ptr<DisplayObject> MovieView::FindShared(DisplayObject* object) const
{
    if (!object || object->removed) {
        return nullptr;
    }
    if (!object->parent) {
        return object == m_root.get() ? m_root : nullptr;
    }
    for (const auto& sibling : object->parent->children) {
        if (sibling.get() == object) {
            return sibling;
        }
    }
    return nullptr;
}

void MovieView::SetFocus(const std::shared_ptr<DisplayObject>& object)
{
    const std::shared_ptr<DisplayObject> old = m_focus.lock();
    // Setting the focus where it already is fires no handlers.
    if (old == object) {
        return;
    }
    // Changed before the handlers run, so script that asks during onKillFocus sees the new focus.
    // Each handler may remove either object, which is why removed is tested again at each step.
    m_focus = object;
    if (old && !old->removed) {
        m_script->CallHandler(*old, "onKillFocus");
    }
    if (object && !object->removed) {
        m_script->CallHandler(*object, "onSetFocus");
    }
    m_script->DispatchFocusChange(old && !old->removed ? old.get() : nullptr,
                                  object && !object->removed ? object.get() : nullptr);
}

bool MovieView::SetFocusFromScript(DisplayObject* object)
{
    const std::shared_ptr<DisplayObject> shared = FindShared(object);
    // A null object is allowed and clears the focus; one that is no longer in the tree is refused.
    if (object && !shared) {
        return false;
    }
    SetFocus(shared);
    return true;
}

// Searches children from last to first, the reverse of the drawing order, so the topmost object
// wins. Alpha is not considered: a fully transparent object can still be hit, a hidden one cannot.
std::shared_ptr<DisplayObject> MovieView::FindHit(const std::shared_ptr<DisplayObject>& object,
                                                  const Matrix2D& parentMatrix, float stageX, float stageY)
{
    if (!object->visible) {
        return nullptr;
    }
    const Matrix2D matrix = parentMatrix * object->GetLocalMatrix();
    for (auto it = object->children.rbegin(); it != object->children.rend(); ++it) {
        if (std::shared_ptr<DisplayObject> hit = FindHit(*it, matrix, stageX, stageY)) {
            return hit;
        }
    }
    // Clips are hit through their children and have no area of their own here.
    if (object->HoldsChildren() || object->width <= 0.0f || object->height <= 0.0f) {
        return nullptr;
    }
    Matrix2D inverse;
    // A matrix without an inverse, for example one scaled to zero, leaves no area to hit.
    if (!matrix.Invert(inverse)) {
        return nullptr;
    }
    float lx = 0.0f;
    float ly = 0.0f;
    // The point is taken into the object's own space, so a rotated object is tested by its real
    // outline. The right and bottom edges lie outside: with width 100, x = 100 misses.
    inverse.Transform(stageX, stageY, lx, ly);
    return RectF{0.0f, 0.0f, object->width, object->height}.Contains(lx, ly) ? object : nullptr;
}

std::shared_ptr<DisplayObject> MovieView::FindMouseTarget(float clientX, float clientY)
{
    Matrix2D inverse;
    if (!GetViewMatrix().Invert(inverse)) {
        return nullptr;
    }
    float stageX = 0.0f;
    float stageY = 0.0f;
    // Undoes the view matrix: with scale 1.5 and an offset of 200, client x 500 is stage x (500 -
    // 200) / 1.5 = 200.
    inverse.Transform(clientX, clientY, stageX, stageY);
    std::shared_ptr<DisplayObject> hit = FindHit(m_root, Matrix2D{}, stageX, stageY);
    // The target is the innermost object under the pointer that answers the mouse (or is a button or input field).
    for (DisplayObject* at = hit.get(); at; at = at->parent) {
        // The root is never a target, even when it has mouse handlers.
        if (at == m_root.get()) {
            break;
        }
        if (at->kind == DisplayKind::Button || (at->kind == DisplayKind::Text && at->input) ||
            m_script->HasFunction(*at, "onPress") || m_script->HasFunction(*at, "onRelease") ||
            m_script->HasFunction(*at, "onRollOver") || m_script->HasFunction(*at, "onRollOut")) {
            return FindShared(at);
        }
    }
    return nullptr;
}

// Returns whether the movie used the event. Mouse events go to the object under the pointer or the
// one pressed, keys to the script's listeners and the focused object.
bool MovieView::HandleEvent(const InputEvent& event)
{
    switch (event.type) {
    case InputEvent::Type::MouseMove: {
        const std::shared_ptr<DisplayObject> target = FindMouseTarget(event.x, event.y);
        const std::shared_ptr<DisplayObject> hover = m_hover.lock();
        // Handlers are called just when the pointer moves to another target, not on every move.
        if (target != hover) {
            if (hover && !hover->removed) {
                m_script->CallHandler(*hover, "onRollOut");
            }
            m_hover = target;
            if (target) {
                m_script->CallHandler(*target, "onRollOver");
            }
        }
        return target != nullptr;
    }
    case InputEvent::Type::MouseDown: {
        const std::shared_ptr<DisplayObject> target = FindMouseTarget(event.x, event.y);
        // Stored even when null, so a press outside any target forgets an earlier one.
        m_press = target;
        if (!target) {
            return false;
        }
        // The focus goes to the innermost object from the target up that does not refuse it; when all refuse,
        // it stays where it is.
        std::shared_ptr<DisplayObject> focus = target;
        while (focus && focus != m_root && m_script->RefusesFocus(*focus)) {
            focus = FindShared(focus->parent);
        }
        if (focus && focus != m_root) {
            SetFocus(focus);
        }
        // The focus handlers have run by now and may have removed the target.
        if (!target->removed) {
            m_script->CallHandler(*target, "onPress");
        }
        return true;
    }
    case InputEvent::Type::MouseUp: {
        const std::shared_ptr<DisplayObject> pressed = m_press.lock();
        m_press.reset();
        if (!pressed || pressed->removed) {
            return false;
        }
        const std::shared_ptr<DisplayObject> target = FindMouseTarget(event.x, event.y);
        // The release goes to the object that was pressed, wherever the pointer is now; the target
        // under the pointer just decides which handler it gets.
        m_script->CallHandler(*pressed, target == pressed ? "onRelease" : "onReleaseOutside");
        return true;
    }
    case InputEvent::Type::KeyDown:
    case InputEvent::Type::KeyUp: {
        const bool down = event.type == InputEvent::Type::KeyDown;
        bool handled = m_script->DispatchKey(down, event.keyCode, event.charCode);
        // Read after DispatchKey, so a listener that moves the focus also decides which object
        // gets this key.
        const std::shared_ptr<DisplayObject> focus = m_focus.lock();
        if (focus && !focus->removed) {
            if (down && focus->kind == DisplayKind::Text && focus->input && event.keyCode == KeyCode::Backspace &&
                !focus->text.empty()) {
                // Steps back over continuation bytes to remove a whole character: for C3 A9 at the
                // end, cut moves from A9 to C3 and both bytes go.
                std::size_t cut = focus->text.size() - 1;
                while (cut > 0 && (static_cast<unsigned char>(focus->text[cut]) & 0xC0u) == 0x80u) {
                    --cut;
                }
                focus->text.erase(cut);
                m_script->CallHandler(*focus, "onChanged");
                handled = true;
            }
            // The handler call stands on the left of the || so that it runs even when the key has
            // already been handled.
            handled = m_script->CallHandler(*focus, down ? "onKeyDown" : "onKeyUp") || handled;
        }
        return handled;
    }
    case InputEvent::Type::Char: {
        const std::shared_ptr<DisplayObject> focus = m_focus.lock();
        // Codes below 32 and 127 are control characters and are not typed into the field;
        // Backspace takes effect through KeyDown.
        if (!focus || focus->removed || focus->kind != DisplayKind::Text || !focus->input || event.charCode < 32 ||
            event.charCode == 127) {
            return false;
        }
        AppendUtf8(focus->text, event.charCode);
        m_script->CallHandler(*focus, "onChanged");
        return true;
    }
    case InputEvent::Type::SetFocus: return true;
    case InputEvent::Type::KillFocus:
        // The release of a key held at this moment may go to another window, so the key state is
        // cleared rather than left as pressed.
        m_script->ResetKeys();
        return true;
    case InputEvent::Type::MouseWheel: {
        // The wheel goes to the object found by the last mouse move; the event's own position is
        // not looked at.
        const std::shared_ptr<DisplayObject> hover = m_hover.lock();
        if (!hover || hover->removed) {
            return false;
        }
        const Value delta = Value::MakeNumber(event.wheelDelta);
        return m_script->CallHandler(*hover, "onMouseWheel", &delta, 1);
    }
    }
    return false;
}

} // namespace Kestrum::Movie
