/*
 * Turns the bytes of a movie file into a definition tree, and text back into the compressed form.
 * Decompress comes first and yields plain text either way; Parse then hands it to a Parser, which
 * walks it once, line by line, and writes straight into the caller's MovieDefinition. Open clips
 * sit on a stack whose top receives children, labels and actions, while the lines of scripts and
 * actions bypass the tokenizer. The first error stops the parse with its line number. No files are
 * opened here: images and libraries are recorded as paths for the loader to fetch.
 */
#include "platform/flash/MovieDefinition.h"

#include <zlib.h>

#include <charconv>
#include <cstring>

namespace Kestrum::Movie {

namespace {

constexpr char CompressedMagic[4] = {'K', 'M', 'Z', '1'};
// Counts the root as well: 63 clips or buttons can be open inside one another, and a 64th fails.
constexpr std::size_t MaxNesting = 64;

// Also strips the carriage return of a CRLF line end, since lines are cut at \n alone.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits a line into words; a double-quoted part belongs to the word it is in. Inside quotes \", \\, \n and
// \t are escapes and any other backslash stands for itself; outside quotes every character does.
bool Tokenize(std::string_view line, std::vector<std::string>& tokens)
{
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        // Quotes can open and close anywhere in a word, so text="Hello world" becomes the single
        // token text=Hello world, and "" on its own yields an empty token.
        std::string token;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            if (line[i] != '"') {
                token += line[i++];
                continue;
            }
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash that ends the line is added as itself; the quote is then still open,
                // so the line is rejected.
                if (c == '\\' && i < line.size() &&
                    (line[i] == '"' || line[i] == '\\' || line[i] == 'n' || line[i] == 't')) {
                    const char e = line[i++];
                    token += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    token += c;
                }
            }
            if (!closed) {
                return false;
            }
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// from_chars takes no leading plus, so one is dropped first. The number must fill the whole text:
// "12px" returns false, though out already holds 12 by then, so out must not be used after a
// failure.
bool ParseFloat(std::string_view text, float& out)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseInt(std::string_view text, std::int64_t& out)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseBool(std::string_view text, bool& out)
{
    if (text == "1" || text == "true") {
        out = true;
        return true;
    }
    if (text == "0" || text == "false") {
        out = false;
        return true;
    }
    return false;
}

bool ParseColor(std::string_view text, Rgba& out)
{
    if (text.empty() || text.front() != '#' || (text.size() != 7 && text.size() != 9)) {
        return false;
    }
    std::uint32_t value = 0;
    const auto result = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return false;
    }
    // Six digits carry no alpha, so they move up a byte and become opaque: #ff8000 is read as
    // 0xff8000, turns into 0xff8000ff and splits into 255, 128, 0, 255.
    if (text.size() == 7) {
        value = (value << 8) | 0xFFu;
    }
    out = Rgba{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
               static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return true;
}

// Keeps references to the caller's definition and error string, so both must outlive it. One
// object serves one Run, because m_line is not reset.
class Parser {
public:
    Parser(MovieDefinition& movie, std::string& error) : m_movie(movie), m_error(error) {}

    bool Run(std::string_view text)
    {
        // Pointers into the tree being built. They stay valid because a vector of children grows
        // only while its owner is on top of the stack, when none of its elements is open.
        std::vector<DisplayDefinition*> stack{&m_movie.root};
        m_movie.root.name = "_root";
        std::string* block = nullptr; // lines of a script or an action go here until its end word
        std::string_view blockEnd;
        bool sawHeader = false;
        std::size_t start = 0;
        std::vector<std::string> tokens;
        // Empty text, or text ending in a newline, gets a last pass with an empty line. Without a
        // further newline, stop is the text's size and start moves past it, which ends the loop.
        while (start <= text.size()) {
            std::size_t stop = text.find('\n', start);
            if (stop == std::string_view::npos) {
                stop = text.size();
            }
            const std::string_view raw = text.substr(start, stop - start);
            start = stop + 1;
            ++m_line;
            const std::string_view line = Trim(raw);
            // Block lines are taken before the comment test and the tokenizer, so blank lines, #
            // lines and unbalanced quotes in a script survive. The raw line is stored with its
            // indentation; the end word is matched on the trimmed one, so it may be indented but
            // must stand alone.
            if (block) {
                if (line == blockEnd) {
                    block = nullptr;
                } else {
                    block->append(raw);
                    block->push_back('\n');
                }
                continue;
            }
            // What passes this test has a character that is not blank, so Tokenize gives at least
            // one word and tokens[0] exists.
            if (line.empty() || line.front() == '#' || line.substr(0, 2) == "//") {
                continue;
            }
            if (!Tokenize(line, tokens)) {
                return Fail("unclosed quote");
            }
            const std::string& word = tokens[0];
            if (!sawHeader) {
                if (tokens.size() != 2 || word != "kmovie" || tokens[1] != "1") {
                    return Fail("not a movie (expected \"kmovie 1\")");
                }
                sawHeader = true;
                continue;
            }
            // The innermost open clip or button, or the root. stage, rate, background and script
            // write to the movie whatever is open here.
            DisplayDefinition& current = *stack.back();
            if (word == "stage") {
                if (tokens.size() != 3 || !ParseFloat(tokens[1], m_movie.stageWidth) ||
                    !ParseFloat(tokens[2], m_movie.stageHeight) || m_movie.stageWidth <= 0.0f ||
                    m_movie.stageHeight <= 0.0f) {
                    return Fail("stage needs a width and a height above 0");
                }
            } else if (word == "rate") {
                if (tokens.size() != 2 || !ParseFloat(tokens[1], m_movie.frameRate) || m_movie.frameRate <= 0.0f ||
                    m_movie.frameRate > 1000.0f) {
                    return Fail("rate needs a frame rate in (0, 1000]");
                }
            } else if (word == "background") {
                if (tokens.size() != 2 || !ParseColor(tokens[1], m_movie.background)) {
                    return Fail("background needs a colour #rrggbb or #rrggbbaa");
                }
            } else if (word == "uses") {
                std::string why;
                if (stack.size() != 1) {
                    return Fail("uses belongs to the movie, not to a clip");
                }
                if (tokens.size() != 2) {
                    return Fail("uses needs one library path");
                }
                if (!MovieFormat::CheckLibraryPath(tokens[1], &why)) {
                    return Fail("uses \"" + tokens[1] + "\": " + why);
                }
                m_movie.uses.push_back(LibraryUse{tokens[1], m_line});
            } else if (word == "script") {
                block = &m_movie.script;
                blockEnd = "endscript";
            } else if (word == "frames") {
                // Labels and actions are checked against the count as it stands when they are
                // read, so frames has to come before them. A clip without a frames line has one
                // frame and accepts only frame 1.
                std::int64_t count = 0;
                if (tokens.size() != 2 || !ParseInt(tokens[1], count) || count < 1 || count > 100000) {
                    return Fail("frames needs a count from 1 to 100000");
                }
                current.frameCount = static_cast<std::uint32_t>(count);
            } else if (word == "label") {
                std::int64_t frame = 0;
                if (tokens.size() != 3 || !ParseInt(tokens[1], frame) || frame < 1 ||
                    frame > static_cast<std::int64_t>(current.frameCount)) {
                    return Fail("label needs a frame of the clip and a name");
                }
                current.labels.emplace_back(tokens[2], static_cast<std::uint32_t>(frame));
            } else if (word == "action") {
                std::int64_t frame = 0;
                if (tokens.size() != 2 || !ParseInt(tokens[1], frame) || frame < 1 ||
                    frame > static_cast<std::int64_t>(current.frameCount)) {
                    return Fail("action needs a frame of the clip");
                }
                // An action on a frame that already has one becomes a separate entry. The block
                // pointer taken next stays valid because no other action can be added before
                // endaction.
                current.actions.emplace_back(static_cast<std::uint32_t>(frame), std::string());
                block = &current.actions.back().second;
                blockEnd = "endaction";
            } else if (word == "clip" || word == "button" || word == "shape" || word == "text" || word == "image") {
                if (current.kind != DisplayKind::Clip && current.kind != DisplayKind::Button) {
                    return Fail("only clips and buttons hold children");
                }
                DisplayDefinition child;
                child.kind = word == "clip"     ? DisplayKind::Clip
                             : word == "button" ? DisplayKind::Button
                             : word == "shape"  ? DisplayKind::Shape
                             : word == "text"   ? DisplayKind::Text
                                                : DisplayKind::Image;
                // The default is one above the sibling declared just before, not above the
                // highest: after depths 10 and 3 the next child gets 4. A depth= attribute
                // replaces it.
                child.depth = current.children.empty() ? 0 : current.children.back().depth + 1;
                // An = in the second word means the name was left out and an attribute stands in
                // its place, as in shape x=10.
                if (tokens.size() < 2 || tokens[1].find('=') != std::string::npos || tokens[1].empty()) {
                    return Fail(word + " needs a name");
                }
                child.name = tokens[1];
                for (std::size_t t = 2; t < tokens.size(); ++t) {
                    if (!ApplyAttribute(child, tokens[t])) {
                        return false;
                    }
                }
                if (child.kind == DisplayKind::Image && child.bitmapIndex < 0) {
                    return Fail("image needs src=");
                }
                // The child enters the tree with its attributes set but before its own children
                // are read. The test below uses word because child has been moved from.
                current.children.push_back(std::move(child));
                if (word == "clip" || word == "button") {
                    if (stack.size() >= MaxNesting) {
                        return Fail("clips nested too deeply");
                    }
                    stack.push_back(&current.children.back());
                }
            } else if (word == "end") {
                if (stack.size() == 1) {
                    return Fail("end without a clip");
                }
                stack.pop_back();
            } else {
                return Fail("unknown word \"" + word + "\"");
            }
        }
        if (!sawHeader) {
            return Fail("not a movie (expected \"kmovie 1\")");
        }
        // Tested before the open clips, since an unclosed block also swallows the end lines that
        // follow it.
        if (block) {
            return Fail("missing " + std::string(blockEnd));
        }
        if (stack.size() != 1) {
            return Fail("missing end of clip \"" + stack.back()->name + "\"");
        }
        return true;
    }

private:
    // Returns false so that a failing branch can report and leave in one statement. For an error
    // found after the loop, the line number is that of the end of the text.
    bool Fail(const std::string& message)
    {
        m_error = "line " + std::to_string(m_line) + ": " + message;
        return false;
    }

    // Applies one key=value word to a child that is not in the tree yet. Words are handled left to
    // right, so a repeated key keeps its last value. On failure def may hold a rejected value, but
    // Run stops and drops the child.
    bool ApplyAttribute(DisplayDefinition& def, const std::string& token)
    {
        const std::size_t eq = token.find('=');
        if (eq == std::string::npos) {
            return Fail("expected key=value, found \"" + token + "\"");
        }
        // The split is at the first =, so the value may hold more of them: text=a=b sets the text
        // to a=b.
        const std::string key = token.substr(0, eq);
        const std::string value = token.substr(eq + 1);
        bool ok = true;
        std::int64_t integer = 0;
        if (key == "x") {
            ok = ParseFloat(value, def.x);
        } else if (key == "y") {
            ok = ParseFloat(value, def.y);
        } else if (key == "xscale") {
            ok = ParseFloat(value, def.xScale);
        } else if (key == "yscale") {
            ok = ParseFloat(value, def.yScale);
        } else if (key == "rotation") {
            ok = ParseFloat(value, def.rotation);
        } else if (key == "alpha") {
            ok = ParseFloat(value, def.alpha);
        } else if (key == "visible") {
            ok = ParseBool(value, def.visible);
        } else if (key == "depth") {
            ok = ParseInt(value, integer) && integer >= -16384 && integer <= 1048575;
            def.depth = static_cast<std::int32_t>(integer);
        } else if (key == "width") {
            ok = ParseFloat(value, def.width) && def.width >= 0.0f;
        } else if (key == "height") {
            ok = ParseFloat(value, def.height) && def.height >= 0.0f;
        } else if (key == "color") {
            ok = ParseColor(value, def.color);
        } else if (key == "text" && def.kind == DisplayKind::Text) {
            def.text = value;
        } else if (key == "html" && def.kind == DisplayKind::Text) {
            ok = ParseBool(value, def.html);
        } else if (key == "size" && def.kind == DisplayKind::Text) {
            ok = ParseFloat(value, def.fontSize) && def.fontSize > 0.0f && def.fontSize <= 512.0f;
        } else if (key == "align" && def.kind == DisplayKind::Text) {
            ok = value == "left" || value == "center" || value == "right";
            def.align = value == "center" ? TextAlign::Center : value == "right" ? TextAlign::Right : TextAlign::Left;
        } else if (key == "multiline" && def.kind == DisplayKind::Text) {
            ok = ParseBool(value, def.multiline);
        } else if (key == "wordwrap" && def.kind == DisplayKind::Text) {
            ok = ParseBool(value, def.wordWrap);
        } else if (key == "input" && def.kind == DisplayKind::Text) {
            ok = ParseBool(value, def.input);
        } else if (key == "src" && def.kind == DisplayKind::Image) {
            ok = !value.empty();
            // The index is taken before the push, so it names the entry added next: the first
            // image gets 0. Two images with the same path get two entries.
            def.bitmapIndex = static_cast<std::int32_t>(m_movie.bitmapSources.size());
            m_movie.bitmapSources.push_back(value);
        } else {
            // Also reached by a known key on the wrong kind, such as size= on a shape, because the
            // kind is part of those tests.
            return Fail("unknown attribute \"" + key + "\"");
        }
        if (!ok) {
            return Fail("bad value for \"" + key + "\": \"" + value + "\"");
        }
        return true;
    }

    MovieDefinition& m_movie;
    std::string& m_error;
    std::size_t m_line = 0;
};

} // namespace

namespace MovieFormat {

bool Decompress(const std::vector<std::uint8_t>& bytes, std::string* text, std::string* error)
{
    if (bytes.size() < 4 || std::memcmp(bytes.data(), CompressedMagic, 4) != 0) {
        text->assign(bytes.begin(), bytes.end());
        return true;
    }
    if (bytes.size() < 8) {
        *error = "compressed movie cut short";
        return false;
    }
    // Built byte by byte, so the result does not depend on the host's byte order: 00 01 00 00
    // gives 256.
    const std::uint32_t size = static_cast<std::uint32_t>(bytes[4]) | (static_cast<std::uint32_t>(bytes[5]) << 8) |
                               (static_cast<std::uint32_t>(bytes[6]) << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
    // Checked before the buffer is allocated, as the header could otherwise ask for almost 4 GiB.
    if (size > MaxInflatedSize) {
        *error = "compressed movie claims " + std::to_string(size) + " bytes (more than the limit)";
        return false;
    }
    text->assign(size, '\0');
    // Goes in as the room in text and comes back as the bytes written. A stream longer than the
    // header says fails for lack of room and a shorter one leaves outSize below size, so both
    // count as damaged.
    uLongf outSize = size;
    const int result = uncompress(reinterpret_cast<Bytef*>(text->data()), &outSize, bytes.data() + 8,
                                  static_cast<uLong>(bytes.size() - 8));
    if (result != Z_OK || outSize != size) {
        *error = "compressed movie is damaged";
        text->clear();
        return false;
    }
    return true;
}

bool CheckLibraryPath(std::string_view path, std::string* error)
{
    if (path.empty()) {
        *error = "empty path";
        return false;
    }
    if (path.front() == '/' || path.front() == '\\') {
        *error = "the path must be relative to the data folders";
        return false;
    }
    if (path.find(':') != std::string_view::npos) {
        *error = "a drive or scheme is not allowed";
        return false;
    }
    std::size_t start = 0;
    // With <=, a trailing slash gives one last empty segment. So a/ and a//b are both refused,
    // while a..b passes because a whole segment must equal ".." to be rejected.
    while (start <= path.size()) {
        std::size_t stop = path.find_first_of("/\\", start);
        if (stop == std::string_view::npos) {
            stop = path.size();
        }
        const std::string_view segment = path.substr(start, stop - start);
        if (segment == "..") {
            *error = "\"..\" is not allowed";
            return false;
        }
        if (segment.empty() || segment == ".") {
            *error = "empty or \".\" part in the path";
            return false;
        }
        start = stop + 1;
    }
    return true;
}

std::string NormalizeLibraryPath(std::string_view path)
{
    std::string key(path);
    for (char& c : key) {
        if (c == '\\') {
            c = '/';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

// Fills out as it goes without clearing it first, so pass a fresh definition and discard it when
// this returns false.
bool Parse(std::string_view text, MovieDefinition* out, std::string* error)
{
    Parser parser(*out, *error);
    return parser.Run(text);
}

std::vector<std::uint8_t> Compress(std::string_view text)
{
    // The worst-case size for this input, so the buffer has room for the stream. compress2
    // replaces bound with the real length, and the resize cuts off the rest.
    uLongf bound = compressBound(static_cast<uLong>(text.size()));
    std::vector<std::uint8_t> bytes(8 + bound);
    std::memcpy(bytes.data(), CompressedMagic, 4);
    const auto size = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    compress2(bytes.data() + 8, &bound, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    bytes.resize(8 + bound);
    return bytes;
}

} // namespace MovieFormat

} // namespace Kestrum::Movie
