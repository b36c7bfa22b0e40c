#include "MovieTestSupport.h"

#include "platform/flash/HtmlText.h"
#include "platform/flash/PixelBufferRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace Kestrum::Movie {

void PrintTo(const TextColorRun& run, std::ostream* out)
{
    char color[8];
    std::snprintf(color, sizeof(color), "#%02x%02x%02x", run.color.r, run.color.g, run.color.b);
    *out << "[" << run.begin << ", " << run.end << ") " << color;
}

namespace {

constexpr Rgba HtmlOrange{255, 153, 51, 255};
constexpr Rgba HtmlRed{255, 0, 0, 255};
constexpr Rgba HtmlGreen{0, 255, 0, 255};
constexpr Rgba HtmlBlue{0, 0, 255, 255};

TEST(HtmlTextTest, MarkupGivesTheShownTextAndItsColourRuns)
{
    struct Case {
        const char* html;
        const char* text;
        std::vector<TextColorRun> runs;
    };
    const Case cases[] = {
        {"<font color='#ff9933'>Header</font> body", "Header body", {{0, 6, HtmlOrange}}},
        {"<FONT COLOR=\"#FF9933\">A</FONT>b", "Ab", {{0, 1, HtmlOrange}}},
        {"<font face='x' color=#ff9933 size='3'>A</font>", "A", {{0, 1, HtmlOrange}}},
        // Nested spans give the outer colour back at their end.
        {"<font color='#ff0000'>a<font color='#00ff00'>b</font>c</font>d",
         "abcd",
         {{0, 1, HtmlRed}, {1, 2, HtmlGreen}, {2, 3, HtmlRed}}},
        // An unclosed span runs to the end; a stray end tag changes nothing.
        {"x<font color='#0000ff'>yz", "xyz", {{1, 3, HtmlBlue}}},
        {"a</font>b<font color='#ff0000'>c", "abc", {{2, 3, HtmlRed}}},
        // A colour that is not #rrggbb keeps the colour around the span.
        {"<font color='#ff99'>a</font>b", "ab", {}},
        {"<font color='orange'>a</font>", "a", {}},
        {"<font color='#gg0000'>a</font>", "a", {}},
        {"<font color='ff9933'>a</font>", "a", {}},
        {"<font face='Arial'>a</font>", "a", {}},
        {"<font color='#ff0000'>a<font color='bad'>b</font>c</font>d", "abcd", {{0, 3, HtmlRed}}},
        // Other tags are dropped, links show their text only, <br> and </p> break lines, trailing breaks go.
        {"<p><b>bold</b> <i>it</i></p><br>next<br/>", "bold it\n\nnext", {}},
        {"<a href='event:quit'>Click</a> <A HREF=\"http://x\">here</A>", "Click here", {}},
        {"<font color='#ff0000'>a<br></font>", "a", {{0, 1, HtmlRed}}},
        // Entities are decoded inside a span; escaped markup is text.
        {"<font color='#ff9933'>a &amp; b&#33;&#x3c;</font>", "a & b!<", {{0, 7, HtmlOrange}}},
        {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>", {}},
        {"a &bogus; &#0; &#xD800; b", "a &bogus; &#0; &#xD800; b", {}},
        // A '<' that nothing closes is text, so is a tag broken by another '<'.
        {"1 < 2", "1 < 2", {}},
        {"<font color='#ff9933'Header</font> body", "<font color='#ff9933'Header body", {}},
        // A '>' inside a quoted value does not end the tag.
        {"<font face='a>b' color='#ff0000'>x</font>", "x", {{0, 1, HtmlRed}}},
        // Runs count bytes: a two-byte character spans two.
        {"<font color='#ff0000'>\xC3\xA9</font>x", "\xC3\xA9x", {{0, 2, HtmlRed}}},
        {"", "", {}},
    };
    for (const Case& test : cases) {
        const HtmlText parsed = ParseHtmlText(test.html);
        EXPECT_EQ(parsed.text, test.text) << test.html;
        EXPECT_EQ(parsed.runs, test.runs) << test.html;
    }
}

class HtmlTextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_opener = std::make_shared<Movie::Test::MemoryOpener>();
        m_opener->Add("html.gfx", "kmovie 1\nstage 200 40\nrate 10\n"
                                  "text label x=0 y=0 width=200 height=40 size=24 color=#ffffff text=\"\"\n");
        m_opener->Add("font.ttf", Movie::Test::ReadSystemFont());
        m_loader.SetFileOpener(m_opener);
        ASSERT_TRUE(m_loader.LoadFont("font.ttf"));
        const std::shared_ptr<MovieDef> def = m_loader.CreateMovie("html.gfx");
        ASSERT_TRUE(def);
        m_view = def->CreateInstance();
        ASSERT_TRUE(m_view);
        m_view->SetViewport(200, 40, 0, 0, 200, 40);
        ASSERT_TRUE(m_view->GetVariable(&m_label, "_root.label"));
    }

    const DisplayObject& Label() const { return *m_view->GetRootObject()->FindChild("label"); }

    std::shared_ptr<Movie::Test::MemoryOpener> m_opener;
    MovieLoader m_loader;
    std::unique_ptr<MovieView> m_view;
    Value m_label;
};

// The pixel buffer shows the span orange and the rest in the field's white, the orange wholly left of the white.
TEST_F(HtmlTextFieldTest, ASpanDrawsInItsColourAndTheRestInTheFieldsColour)
{
    ASSERT_TRUE(m_label.SetTextHTML("<font color='#ff9933'>Header</font> body"));
    PixelBufferRenderer target(200, 40);
    target.Clear(Rgba{0, 0, 0, 255});
    m_view->Display(target);
    int orange = 0;
    int white = 0;
    std::uint32_t orangeRight = 0;
    std::uint32_t whiteLeft = 200;
    for (std::uint32_t y = 0; y < 40; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
            const Rgba p = target.GetPixel(x, y);
            if (p.r == 255 && p.g == 153 && p.b == 51) {
                ++orange;
                orangeRight = std::max(orangeRight, x);
            } else if (p.r == 255 && p.g == 255 && p.b == 255) {
                ++white;
                whiteLeft = std::min(whiteLeft, x);
            } else if (p.r > 0 || p.g > 0 || p.b > 0) {
                // Glyph edges blend the glyph's own colour over black.
                const bool orangeEdge = p.r >= p.g && p.g >= p.b && p.r > p.b;
                const bool whiteEdge = p.r == p.g && p.g == p.b;
                EXPECT_TRUE(orangeEdge || whiteEdge) << x << "," << y;
            }
        }
    }
    EXPECT_GT(orange, 30);
    EXPECT_GT(white, 30);
    EXPECT_LT(orangeRight, whiteLeft);

    // The same text set plain draws all white: the spans of the HTML are gone with it.
    ASSERT_TRUE(m_label.SetText("Header body"));
    EXPECT_TRUE(Label().textRuns.empty());
    target.Clear(Rgba{0, 0, 0, 255});
    m_view->Display(target);
    for (std::uint32_t y = 0; y < 40; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
            const Rgba p = target.GetPixel(x, y);
            ASSERT_TRUE(p.r == p.g && p.g == p.b) << x << "," << y;
        }
    }
}

TEST_F(HtmlTextFieldTest, TextAndHtmlTextReadBackAsSet)
{
    const std::string html = "<font color='#FF9933'>&lt;b&gt;</font> <a href='event:x'>go</a>";
    ASSERT_TRUE(m_label.SetTextHTML(html));
    std::string text;
    ASSERT_TRUE(m_label.GetText(&text));
    EXPECT_EQ(text, "<b> go");
    Value read;
    ASSERT_TRUE(m_view->GetVariable(&read, "_root.label.htmlText"));
    EXPECT_EQ(read.GetString(), html);
    ASSERT_EQ(Label().textRuns.size(), 1u);
    EXPECT_EQ(Label().textRuns[0].end, 3u);

    // Set from the movie's own script, the same way.
    Value source = Value::MakeString("_root.label.htmlText = \"<font color='#00ff00'>ok</font>\"; "
                                     "_root.seen = _root.label.text;");
    ASSERT_TRUE(m_view->Invoke("_global.eval", nullptr, &source, 1));
    ASSERT_TRUE(m_view->GetVariable(&read, "_root.seen"));
    EXPECT_EQ(read.GetString(), "ok");
    ASSERT_EQ(Label().textRuns.size(), 1u);
    EXPECT_EQ(Label().textRuns[0].color.g, 255);
}

// Replaces "@jump@" markers with a key name, and localises texts that start with '$'.
class MarkerTranslator final : public Translator {
public:
    bool Translate(const std::string&, const std::string& text, std::string* result) override
    {
        if (text.rfind("$", 0) == 0) {
            *result = "Hello";
            return true;
        }
        const std::size_t marker = text.find("@jump@");
        if (marker == std::string::npos) {
            return false;
        }
        *result = text.substr(0, marker) + "[Space]" + text.substr(marker + 6);
        return true;
    }
};

TEST(HtmlTextTranslationTest, TheTranslatorSeesTheHtmlSoItsSpansSurvive)
{
    auto opener = std::make_shared<Movie::Test::MemoryOpener>();
    opener->Add("html.gfx", "kmovie 1\ntext label width=200 height=40 text=\"\"\n");
    MovieLoader loader;
    loader.SetFileOpener(opener);
    loader.SetTranslator(std::make_shared<MarkerTranslator>());
    const std::shared_ptr<MovieDef> def = loader.CreateMovie("html.gfx");
    ASSERT_TRUE(def);
    const std::unique_ptr<MovieView> view = def->CreateInstance();
    ASSERT_TRUE(view);
    Value label;
    ASSERT_TRUE(view->GetVariable(&label, "_root.label"));
    const DisplayObject& field = *view->GetRootObject()->FindChild("label");

    ASSERT_TRUE(label.SetTextHTML("<font color='#ff9933'>Jump</font> press @jump@"));
    EXPECT_EQ(field.text, "Jump press [Space]");
    EXPECT_EQ(field.textRuns, (std::vector<TextColorRun>{{0, 4, HtmlOrange}}));
    // A key that is the shown text alone is translated without its spans.
    ASSERT_TRUE(label.SetTextHTML("<font color='#ff9933'>$greeting</font>"));
    EXPECT_EQ(field.text, "Hello");
    EXPECT_TRUE(field.textRuns.empty());
}

} // namespace
} // namespace Kestrum::Movie
