/*
 * Turns a small subset of HTML into plain text plus colour runs in a single walk from left to
 * right. ParseHtmlText splits the input into tags, entities and stretches of plain text;
 * everything shown goes through HtmlTextBuilder::Append, which colours it with the top of a stack
 * that <font> tags push and </font> tags pop. Run positions are byte offsets into the output, not
 * the input. Finish trims trailing line breaks and fits the runs to the shortened text.
 */
#include "platform/flash/HtmlText.h"

#include <cctype>
#include <optional>

namespace Kestrum::Movie {

namespace {

char HtmlLower(char c)
{
    // tolower is defined only for unsigned char values and EOF, so a byte above 127 must not reach
    // it as a negative char.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool HtmlIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool HtmlEqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (HtmlLower(a[i]) != HtmlLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Gives 0 to 15, or -1 for anything that is not a hex digit; callers test for the negative value.
int HtmlHexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = HtmlLower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// "#rrggbb", either case.
std::optional<Rgba> HtmlParseColor(std::string_view value)
{
    // The short form "#fff" is refused here as well, since just seven characters pass.
    if (value.size() != 7 || value[0] != '#') {
        return std::nullopt;
    }
    std::uint8_t channels[3] = {};
    for (int c = 0; c < 3; ++c) {
        // Channel c has its digits at 1 + 2c and 2 + 2c; "1a" gives 1 * 16 + 10 = 26.
        const int high = HtmlHexDigit(value[1 + c * 2]);
        const int low = HtmlHexDigit(value[2 + c * 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        channels[c] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Rgba{channels[0], channels[1], channels[2], 255};
}

// The end of the tag opened at 'from' (the index of its '>'), skipping quoted attribute values; npos when
// nothing closes it.
std::size_t HtmlFindTagEnd(std::string_view html, std::size_t from)
{
    char quote = 0;
    for (std::size_t i = from + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '>') {
            return i;
        } else if (c == '<') {
            // A second '<' outside quotes means the first opened no tag: in "a < b <br>" the first
            // is shown as text and <br> still works.
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// The value of the attribute of that name in a tag's inside ("font color='#fff' size=3"), or none.
std::optional<std::string_view> HtmlFindAttribute(std::string_view tag, std::string_view wanted)
{
    std::size_t i = 0;
    // The tag's own name is skipped so that it cannot match as an attribute.
    while (i < tag.size() && !HtmlIsSpace(tag[i])) {
        ++i; // the tag's name
    }
    while (i < tag.size()) {
        while (i < tag.size() && (HtmlIsSpace(tag[i]) || tag[i] == '/')) {
            ++i;
        }
        // Each round reads one name and its value, if it has one, even when the name is not
        // wanted, so words inside a quoted value are not mistaken for attributes. The first match
        // wins.
        const std::size_t nameStart = i;
        while (i < tag.size() && !HtmlIsSpace(tag[i]) && tag[i] != '=' && tag[i] != '/') {
            ++i;
        }
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && HtmlIsSpace(tag[i])) {
            ++i;
        }
        std::string_view value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && HtmlIsSpace(tag[i])) {
                ++i;
            }
            if (i < tag.size() && (tag[i] == '\'' || tag[i] == '"')) {
                const char quote = tag[i++];
                const std::size_t close = tag.find(quote, i);
                // Without a closing quote the value runs to the end of the tag.
                const std::size_t end = close == std::string_view::npos ? tag.size() : close;
                value = tag.substr(i, end - i);
                i = close == std::string_view::npos ? tag.size() : close + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < tag.size() && !HtmlIsSpace(tag[i])) {
                    ++i;
                }
                value = tag.substr(valueStart, i - valueStart);
            }
        }
        if (!name.empty() && HtmlEqualsNoCase(name, wanted)) {
            // An attribute without '=' gives an empty value, which differs from nullopt for an
            // absent one.
            return value;
        }
        if (name.empty() && i < tag.size()) {
            ++i; // a stray '=' or quote: step over it
        }
    }
    return std::nullopt;
}


// The entity at the start of 'at' ("&amp;", "&#38;", "&#x26;") decoded into out; its length, 0 when it is none.
std::size_t HtmlDecodeEntity(std::string_view at, std::string& out)
{
    static constexpr std::pair<std::string_view, char> named[] = {{"&lt;", '<'},    {"&gt;", '>'},   {"&amp;", '&'},
                                                                  {"&quot;", '"'},  {"&apos;", '\''}, {"&nbsp;", ' '}};
    for (const auto& [name, c] : named) {
        if (at.substr(0, name.size()) == name) {
            out += c;
            return name.size();
        }
    }
    // The shortest numeric form, such as "&#1;", has four characters; this check also makes at[2]
    // valid to read.
    if (at.size() < 4 || at[1] != '#') {
        return 0;
    }
    const bool hex = at[2] == 'x' || at[2] == 'X';
    std::size_t i = hex ? 3 : 2;
    std::uint32_t cp = 0;
    const std::size_t digitsStart = i;
    // At most eight digits are read, so cp cannot overflow: eight hex digits just fill 32 bits. A
    // longer number fails below, as a digit stands where ';' must be.
    for (; i < at.size() && i < digitsStart + 8; ++i) {
        const int digit = hex ? HtmlHexDigit(at[i]) : (at[i] >= '0' && at[i] <= '9' ? at[i] - '0' : -1);
        if (digit < 0) {
            break;
        }
        cp = cp * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    }
    // Zero, values past U+10FFFF and the surrogates D800 to DFFF are no characters to show, so the
    // entity stays as typed. For "&#x26;" cp is 2 * 16 + 6 = 38, i stops at 5 and the length is 6.
    if (i == digitsStart || i >= at.size() || at[i] != ';' || cp == 0 || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    AppendUtf8(out, cp);
    return i + 1;
}

// Holds the output and the stack of open font spans. An empty stack, or an empty colour on top,
// means the field's own colour, for which no run is stored.
class HtmlTextBuilder {
public:
    // Appends what 'emit' adds to the text in the current colour.
    template <typename Emit>
    void Append(Emit&& emit)
    {
        const auto begin = static_cast<std::uint32_t>(m_result.text.size());
        emit(m_result.text);
        const auto end = static_cast<std::uint32_t>(m_result.text.size());
        if (end == begin || m_colors.empty() || !m_colors.back()) {
            return;
        }
        const Rgba color = *m_colors.back();
        std::vector<TextColorRun>& runs = m_result.runs;
        const Rgba& last = runs.empty() ? color : runs.back().color;
        // Text arrives in pieces, so a piece that touches the last run in the same colour extends
        // it. A red "a&amp;b" comes in three calls and ends as the one run 0 to 3.
        if (!runs.empty() && runs.back().end == begin && last.r == color.r && last.g == color.g && last.b == color.b) {
            runs.back().end = end;
        } else {
            runs.push_back(TextColorRun{begin, end, color});
        }
    }
    void OpenSpan(std::optional<Rgba> color)
    {
        // A span without a usable colour keeps the one around it.
        if (!color && !m_colors.empty()) {
            color = m_colors.back();
        }
        // Pushed even when there is no colour, so that the matching </font> takes away this entry
        // and not the one around it.
        m_colors.push_back(color);
    }
    void CloseSpan()
    {
        // A </font> with nothing open is ignored.
        if (!m_colors.empty()) {
            m_colors.pop_back();
        }
    }
    HtmlText Finish()
    {
        std::string& text = m_result.text;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        const auto size = static_cast<std::uint32_t>(text.size());
        std::vector<TextColorRun>& runs = m_result.runs;
        // Runs are in order, so only the last ones can reach past the trimmed text. With "ab\n\n"
        // cut to size 2, a run from 3 to 4 is dropped and one from 0 to 4 ends at 2.
        while (!runs.empty() && runs.back().begin >= size) {
            runs.pop_back();
        }
        if (!runs.empty() && runs.back().end > size) {
            runs.back().end = size;
        }
        // Moves the result out, so the builder is spent after this call.
        return std::move(m_result);
    }

private:
    HtmlText m_result;
    std::vector<std::optional<Rgba>> m_colors;
};

} // namespace

HtmlText ParseHtmlText(std::string_view html)
{
    HtmlTextBuilder builder;
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            const std::size_t close = HtmlFindTagEnd(html, i);
            if (close == std::string_view::npos) {
                builder.Append([](std::string& out) { out += '<'; });
                ++i;
                continue;
            }
            std::string_view tag = html.substr(i + 1, close - i - 1);
            // i moves past the tag before it is examined, so unknown tags vanish without further
            // work.
            i = close + 1;
            while (!tag.empty() && HtmlIsSpace(tag.front())) {
                tag.remove_prefix(1);
            }
            while (!tag.empty() && HtmlIsSpace(tag.back())) {
                tag.remove_suffix(1);
            }
            const bool closing = !tag.empty() && tag.front() == '/';
            const bool selfClosing = !tag.empty() && tag.back() == '/';
            std::string_view name = closing ? tag.substr(1) : tag;
            std::size_t nameEnd = 0;
            while (nameEnd < name.size() && !HtmlIsSpace(name[nameEnd]) && name[nameEnd] != '/') {
                ++nameEnd;
            }
            name = name.substr(0, nameEnd);
            // A break comes from <br>, <br/> and </br> alike, but a paragraph gives one only at
            // its end.
            if (HtmlEqualsNoCase(name, "br") || (closing && HtmlEqualsNoCase(name, "p"))) {
                builder.Append([](std::string& out) { out += '\n'; });
            } else if (HtmlEqualsNoCase(name, "font")) {
                if (closing) {
                    // A self-closing <font/> opens no span, as no end tag would come to close it.
                    builder.CloseSpan();
                } else if (!selfClosing) {
                    const std::optional<std::string_view> value = HtmlFindAttribute(tag, "color");
                    builder.OpenSpan(value ? HtmlParseColor(*value) : std::nullopt);
                }
            }
        } else if (c == '&') {
            std::size_t length = 0;
            // Decoding runs inside Append so that the character takes the current colour. When it
            // is no entity nothing is added and length stays 0; the '&' is then shown and the scan
            // moves on by one.
            builder.Append([&](std::string& out) { length = HtmlDecodeEntity(html.substr(i), out); });
            if (length == 0) {
                builder.Append([](std::string& out) { out += '&'; });
                length = 1;
            }
            i += length;
        } else {
            // html[i] is already known to be plain, so the search starts one further and each
            // round moves ahead.
            std::size_t end = i + 1;
            while (end < html.size() && html[end] != '<' && html[end] != '&') {
                ++end;
            }
            builder.Append([&](std::string& out) { out.append(html.substr(i, end - i)); });
            i = end;
        }
    }
    return builder.Finish();
}

// Picks one to four bytes by the size of cp, with six bits in each byte after the first: U+20AC
// becomes E2 82 AC. Surrogates are not filtered here; HtmlDecodeEntity refuses them before
// calling.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace Kestrum::Movie
