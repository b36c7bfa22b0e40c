/*
 * Turns effect text, a mix of parameter declarations, shared GLSL and techniques made of passes,
 * into linked OpenGL programs and drives them while drawing. CompileEffectSource expands includes,
 * prepends macros and checks that the result parses; its output is that expanded text, which
 * Create parses again to build one program per pass, from a stored binary or from GLSL. Setters
 * only change values held in memory, and Upload later sends them to the current program. The call
 * order is an optional SetTechnique, then Begin, BeginPass, setters followed by CommitChanges,
 * EndPass and End, with a state manager set before BeginPass. Parameter and technique handles are
 * an index plus one, so 0 means none.
 */
#include "platform/gfx/GfxEffect.h"

#include "platform/gfx/GLApi.h"
#include "platform/gfx/GfxDevice.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Kestrum::Gfx {

// One declared parameter and its current value. Numbers of each type, bool and int included, are
// held as floats in values and converted on upload; a texture parameter uses the texture pointer
// instead, on which SetTexture takes a reference.
struct Effect::Parameter {
    ParameterDesc desc;
    std::vector<float> values;
    Texture* texture = nullptr;
    // Read by CommitChanges through Upload(false) to skip unchanged uniforms; BeginPass ignores it
    // and sends everything.
    bool dirty = true;

    // Depends on the enum's order: the texture types must stay at or after Texture and the numeric
    // types before it.
    bool IsTexture() const { return desc.type >= ParameterType::Texture; }
    // Counts floats, with a non-array (elements 0) counted as one element: float3x4 x[2] gives 3 *
    // 4 * 2 = 24.
    std::uint32_t GetValueCount() const { return desc.rows * desc.columns * std::max(desc.elements, 1u); }
};

namespace {

// Ties a GLSL sampler uniform to a texture parameter and a texture stage. The parameter is held by
// index into the effect's parameter list, so that list must keep its order after parsing.
struct SamplerBinding {
    std::string name;
    std::uint32_t parameter = 0; // index
    std::uint32_t stage = 0;
    // Pairs of state number and value, passed unchanged to the state manager's SetSamplerState by
    // BeginPass.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> states;
};

struct PassDefinition {
    std::string name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> states;
    std::vector<SamplerBinding> samplers;
    std::string vertex;
    std::string fragment;
    std::string shared; // the shared GLSL blocks seen before the technique
};

} // namespace

// A technique with what was built from it. programs and locations run parallel to passes: a pass
// that failed to build still gets a null program and a row of -1, so one pass index works for the
// three lists.
struct Effect::Technique {
    std::string name;
    std::vector<PassDefinition> passes;
    std::vector<Program*> programs;
    std::vector<std::vector<std::int32_t>> locations; // per pass, per parameter
    // Gathers the compile and link messages of the technique's passes; GetTechniqueLog hands it
    // out.
    std::string log;
    // False as soon as one pass has no program. The technique's other passes can still be begun.
    bool valid = false;
};

namespace {

// Bounds the recursion of ExpandIncludes, which is what stops a file that includes itself.
constexpr std::uint32_t MaxIncludeDepth = 32;

struct NamedValue {
    const char* name;
    std::uint32_t value;
};

// The numbers follow Direct3D 9's render state numbering and reach the state manager as they are,
// so they must agree with what it expects.
const NamedValue RenderStateNames[] = {
    {"ZEnable", 7}, {"FillMode", 8}, {"ShadeMode", 9}, {"ZWriteEnable", 14}, {"AlphaTestEnable", 15},
    {"LastPixel", 16}, {"SrcBlend", 19}, {"DestBlend", 20}, {"CullMode", 22}, {"ZFunc", 23}, {"AlphaRef", 24},
    {"AlphaFunc", 25}, {"DitherEnable", 26}, {"AlphaBlendEnable", 27}, {"FogEnable", 28}, {"SpecularEnable", 29},
    {"StencilEnable", 52}, {"StencilFail", 53}, {"StencilZFail", 54}, {"StencilPass", 55}, {"StencilFunc", 56},
    {"StencilRef", 57}, {"StencilMask", 58}, {"StencilWriteMask", 59}, {"TextureFactor", 60}, {"Lighting", 137},
    {"PointSize", 154}, {"PointSpriteEnable", 156}, {"MultisampleAntialias", 161}, {"ColorWriteEnable", 168},
    {"BlendOp", 171}, {"ScissorTestEnable", 174}, {"SlopeScaleDepthBias", 175}, {"TwoSidedStencilMode", 185},
    {"CcwStencilFail", 186}, {"CcwStencilZFail", 187}, {"CcwStencilPass", 188}, {"CcwStencilFunc", 189},
    {"ColorWriteEnable1", 190}, {"ColorWriteEnable2", 191}, {"ColorWriteEnable3", 192}, {"BlendFactor", 193},
    {"SrgbWriteEnable", 194}, {"DepthBias", 195}, {"SeparateAlphaBlendEnable", 206}, {"SrcBlendAlpha", 207},
    {"DestBlendAlpha", 208}, {"BlendOpAlpha", 209},
};

// Direct3D 9's sampler state numbers, kept apart from the render states because the two ranges
// overlap: 7 is MipFilter here and ZEnable in the table above.
const NamedValue SamplerStateNames[] = {
    {"AddressU", 1}, {"AddressV", 2}, {"AddressW", 3}, {"BorderColor", 4}, {"MagFilter", 5}, {"MinFilter", 6},
    {"MipFilter", 7}, {"MipMapLodBias", 8}, {"MaxMipLevel", 9}, {"MaxAnisotropy", 10}, {"SrgbTexture", 11},
};

// Value names; the same word means the same number wherever it is valid.
const NamedValue ValueNames[] = {
    {"False", 0}, {"True", 1}, {"Zero", Blend::Zero}, {"One", Blend::One}, {"SrcColor", Blend::SrcColor},
    {"InvSrcColor", Blend::InvSrcColor}, {"SrcAlpha", Blend::SrcAlpha}, {"InvSrcAlpha", Blend::InvSrcAlpha},
    {"DestAlpha", Blend::DestAlpha}, {"InvDestAlpha", Blend::InvDestAlpha}, {"DestColor", Blend::DestColor},
    {"InvDestColor", Blend::InvDestColor}, {"SrcAlphaSat", Blend::SrcAlphaSat}, {"BlendFactor", Blend::BlendFactor},
    {"InvBlendFactor", Blend::InvBlendFactor}, {"Add", BlendOp::Add}, {"Subtract", BlendOp::Subtract},
    {"RevSubtract", BlendOp::RevSubtract}, {"Min", BlendOp::Min}, {"Max", BlendOp::Max}, {"None", Cull::None},
    {"CW", Cull::CW}, {"CCW", Cull::CCW}, {"Never", Compare::Never}, {"Less", Compare::Less},
    {"Equal", Compare::Equal}, {"LessEqual", Compare::LessEqual}, {"Greater", Compare::Greater},
    {"NotEqual", Compare::NotEqual}, {"GreaterEqual", Compare::GreaterEqual}, {"Always", Compare::Always},
    {"Keep", StencilOp::Keep}, {"Replace", StencilOp::Replace}, {"IncrSat", StencilOp::IncrSat},
    {"DecrSat", StencilOp::DecrSat}, {"Invert", StencilOp::Invert}, {"Incr", StencilOp::Incr},
    {"Decr", StencilOp::Decr}, {"Solid", Fill::Solid}, {"Wireframe", Fill::Wireframe}, {"Wrap", TextureAddress::Wrap},
    {"Mirror", TextureAddress::Mirror}, {"Clamp", TextureAddress::Clamp}, {"Border", TextureAddress::Border},
    {"MirrorOnce", TextureAddress::MirrorOnce}, {"Point", TextureFilter::Point}, {"Linear", TextureFilter::Linear},
    {"Anisotropic", TextureFilter::Anisotropic},
};

// Linear search that ignores case, so "zenable" finds "ZEnable". The first match wins, and value
// is left untouched when nothing matches.
bool FindNamed(const NamedValue* table, std::size_t count, const std::string& name, std::uint32_t& value)
{
    for (std::size_t index = 0; index < count; ++index) {
        if (strcasecmp(table[index].name, name.c_str()) == 0) {
            value = table[index].value;
            return true;
        }
    }
    return false;
}

// Takes the entry count from the array's type, so a table can grow without a separate count to
// update.
template <std::size_t N>
bool FindNamed(const NamedValue (&table)[N], const std::string& name, std::uint32_t& value)
{
    return FindNamed(table, N, name, value);
}

std::string TrimLeft(const std::string& line)
{
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    return line.substr(start);
}

// Copies text line by line into out, replacing each #include line with the expanded content of the
// named file. It works on raw lines before any tokenizing, so includes inside GLSL blocks are
// expanded too. On failure it returns false with a message in errors, and out keeps what was added
// so far.
bool ExpandIncludes(const char* text, std::uint32_t size, const void* parentData, EffectIncludeHandler* includes,
                    std::uint32_t depth, std::string& out, std::string& errors)
{
    std::uint32_t position = 0;
    while (position < size) {
        std::uint32_t end = position;
        while (end < size && text[end] != '\n')
            ++end;
        std::string line(text + position, end - position);
        // Drops the carriage return of CRLF files, so the output has plain newlines whatever the
        // source used.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Steps over the newline; a last line without one ends the loop at size, yet still gets a
        // newline in out. That keeps the last line of an included file from merging with the line
        // after the #include.
        position = end < size ? end + 1 : end;
        const std::string trimmed = TrimLeft(line);
        if (trimmed.compare(0, 8, "#include") != 0) {
            out += line;
            out += '\n';
            continue;
        }
        // The search starts at 8, just past "#include". For #include "a.fxh" open is 9 and close
        // is 15, so the name is the 5 characters from 10.
        const std::size_t open = trimmed.find_first_of("\"<", 8);
        const std::size_t close = open == std::string::npos ? std::string::npos : trimmed.find_first_of("\">", open + 1);
        if (close == std::string::npos) {
            errors += "malformed #include line: " + trimmed + "\n";
            return false;
        }
        const std::string name = trimmed.substr(open + 1, close - open - 1);
        // The main source has depth 0 and each nested file adds one, so files can nest 32 deep
        // before the next #include is refused.
        if (depth >= MaxIncludeDepth) {
            errors += "includes nested too deeply at \"" + name + "\"\n";
            return false;
        }
        const void* data = nullptr;
        std::uint32_t dataSize = 0;
        if (!includes || !includes->Open(name.c_str(), parentData, data, dataSize)) {
            errors += "cannot open include file \"" + name + "\"\n";
            return false;
        }
        // The opened data is passed as the parent of the includes inside it, which lets the
        // handler resolve names relative to that file; the main source passes null as its parent.
        const bool expanded =
            ExpandIncludes(static_cast<const char*>(data), dataSize, data, includes, depth + 1, out, errors);
        // Closes the data before the result is looked at, so each successful Open is matched by a
        // Close on the failing path as well. Nested files are already closed by then.
        includes->Close(data);
        if (!expanded)
            return false;
    }
    return true;
}

// Tokens of the declarative part; GLSL between "{{" and "}}" is one token.
class Tokenizer {
public:
    // Keeps a reference to the text, not a copy, so the string must outlive the tokenizer.
    explicit Tokenizer(const std::string& text) : m_text(text) {}

    enum class Kind { End, Word, Number, String, Symbol, Code, Directive };
    struct Token {
        Kind kind = Kind::End;
        std::string text;
    };

    // Reads the token at the current position and moves past it. The first character picks the
    // kind, and at the end of the text it returns kind End with empty text, however often it is
    // called.
    Token Next()
    {
        SkipSpaceAndComments();
        Token token;
        if (m_position >= m_text.size())
            return token;
        const char c = m_text[m_position];
        // A preprocessor line is taken whole, without its newline, so the parser can hand it on to
        // the GLSL compiler unread.
        if (c == '#') {
            const std::size_t end = m_text.find('\n', m_position);
            token.kind = Kind::Directive;
            token.text = m_text.substr(m_position, end == std::string::npos ? std::string::npos : end - m_position);
            m_position = end == std::string::npos ? m_text.size() : end;
            return token;
        }
        // Must be tested before the single-symbol case, which would split "{{" into two braces.
        // The block ends at the first "}}", so closing braces inside the GLSL need a space or
        // newline between them.
        if (c == '{' && m_position + 1 < m_text.size() && m_text[m_position + 1] == '{') {
            const std::size_t end = m_text.find("}}", m_position + 2);
            token.kind = Kind::Code;
            token.text = m_text.substr(m_position + 2, end == std::string::npos ? std::string::npos : end - m_position - 2);
            // Without a closing "}}" the rest of the text is consumed and the error is kept in
            // m_error, where Parser::Parse picks it up.
            m_position = end == std::string::npos ? m_text.size() : end + 2;
            if (end == std::string::npos)
                m_error = "a GLSL block has no closing }}";
            return token;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const std::size_t start = m_position;
            while (m_position < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[m_position])) || m_text[m_position] == '_'))
                ++m_position;
            token.kind = Kind::Word;
            token.text = m_text.substr(start, m_position - start);
            return token;
        }
        // The sign belongs to the number, and letters are accepted after the first character so
        // that 0xFF and 1.0f stay whole. A later sign only continues the number after an e: "1e-3"
        // is one token, while "1-2" gives "1" and "-2".
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
            const std::size_t start = m_position++;
            while (m_position < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[m_position])) || m_text[m_position] == '.' ||
                    ((m_text[m_position] == '-' || m_text[m_position] == '+') &&
                     (m_text[m_position - 1] == 'e' || m_text[m_position - 1] == 'E'))))
                ++m_position;
            token.kind = Kind::Number;
            token.text = m_text.substr(start, m_position - start);
            return token;
        }
        // The quotes are not part of the token text, and there are no escape sequences. An
        // unclosed string runs to the end of the text.
        if (c == '"') {
            const std::size_t end = m_text.find('"', m_position + 1);
            token.kind = Kind::String;
            token.text = m_text.substr(m_position + 1, end == std::string::npos ? std::string::npos : end - m_position - 1);
            m_position = end == std::string::npos ? m_text.size() : end + 1;
            return token;
        }
        token.kind = Kind::Symbol;
        token.text = std::string(1, c);
        ++m_position;
        return token;
    }

    // Reads a token and then puts the position back. Only the position is restored, so an error
    // found while peeking stays recorded.
    Token Peek()
    {
        const std::size_t saved = m_position;
        const Token token = Next();
        m_position = saved;
        return token;
    }

    std::uint32_t GetLine() const
    {
        std::uint32_t line = 1;
        for (std::size_t index = 0; index < m_position && index < m_text.size(); ++index)
            line += m_text[index] == '\n';
        return line;
    }

    const std::string& GetError() const { return m_error; }

private:
    // Loops because spaces and comments can alternate. A line comment stops before its newline,
    // which the next turn skips as space; an unclosed block comment consumes the rest of the text.
    void SkipSpaceAndComments()
    {
        while (m_position < m_text.size()) {
            const char c = m_text[m_position];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_position;
            } else if (m_text.compare(m_position, 2, "//") == 0) {
                const std::size_t end = m_text.find('\n', m_position);
                m_position = end == std::string::npos ? m_text.size() : end;
            } else if (m_text.compare(m_position, 2, "/*") == 0) {
                const std::size_t end = m_text.find("*/", m_position + 2);
                m_position = end == std::string::npos ? m_text.size() : end + 2;
            } else {
                break;
            }
        }
    }

    const std::string& m_text;
    std::size_t m_position = 0;
    std::string m_error;
};

// Holds what the parser produces and owns it until Effect::Create swaps the vectors out. A failed
// parse, or a parse done only as a check, is cleaned up by the destructor.
struct ParsedEffect {
    std::string prelude;
    std::vector<Effect::Parameter*> parameters;
    std::vector<Effect::Technique*> techniques;

    // Plain deletes are enough because parsing sets no texture and links no program. After
    // Create's swap both vectors are empty and nothing is deleted.
    ~ParsedEffect()
    {
        for (Effect::Parameter* parameter : parameters)
            delete parameter;
        for (Effect::Technique* technique : techniques)
            delete technique;
    }
};

// Fills in type, rows and columns, and returns false for a word that names no type. Scalars and
// textures keep the 1 by 1 set first.
bool ParseType(const std::string& word, Effect::Parameter& parameter)
{
    ParameterDesc& desc = parameter.desc;
    desc.rows = desc.columns = 1;
    if (word == "bool") {
        desc.type = ParameterType::Bool;
    } else if (word == "int") {
        desc.type = ParameterType::Int;
    } else if (word == "float") {
        desc.type = ParameterType::Float;
    } else if (word == "float2" || word == "float3" || word == "float4") {
        desc.type = ParameterType::Float;
        // The digit is the sixth character: "float3" gives '3' - '0' = 3 columns. For "float3x4"
        // below the same position holds the row count.
        desc.columns = static_cast<std::uint32_t>(word[5] - '0');
    } else if (word == "float3x4" || word == "float4x4") {
        desc.type = ParameterType::Float;
        desc.rows = static_cast<std::uint32_t>(word[5] - '0');
        desc.columns = 4;
    } else if (word == "texture") {
        desc.type = ParameterType::Texture;
    } else if (word == "texture2D") {
        desc.type = ParameterType::Texture2D;
    } else if (word == "texture3D") {
        desc.type = ParameterType::Texture3D;
    } else if (word == "textureCUBE") {
        desc.type = ParameterType::TextureCube;
    } else {
        return false;
    }
    return true;
}

// Turns a state's value into the 32-bit number that the state manager takes: a known name, an
// integer, or the bits of a float. ok tells a real 0 from an unknown value.
std::uint32_t ParseStateValue(const Tokenizer::Token& token, bool& ok)
{
    ok = true;
    std::uint32_t value = 0;
    if (token.kind == Tokenizer::Kind::Word && FindNamed(ValueNames, token.text, value))
        return value;
    if (token.kind == Tokenizer::Kind::Number) {
        // A number with a point or exponent is stored as its bit pattern, as Direct3D 9 does for
        // float states: 0.5 becomes 0x3F000000. Hex is excluded because a digit E, as in 0xFE,
        // would look like an exponent.
        if (token.text.find_first_of(".eE") != std::string::npos && token.text.compare(0, 2, "0x") != 0) {
            const float number = std::strtof(token.text.c_str(), nullptr);
            std::memcpy(&value, &number, sizeof(value));
            return value;
        }
        // The 64-bit parse leaves room for unsigned values such as 0xFF000000, and -1 becomes
        // 0xFFFFFFFF. Base 0 reads a leading 0x as hex and a leading 0 as octal.
        return static_cast<std::uint32_t>(std::strtoll(token.text.c_str(), nullptr, 0));
    }
    ok = false;
    return 0;
}

// Recursive descent parser that fills a ParsedEffect. Each Parse... method returns false with the
// reason in m_error, and Parse adds the line number and ends at the first error.
class Parser {
public:
    Parser(const std::string& text, ParsedEffect& out) : m_tokens(text), m_out(out) {}

    // Handles one top-level statement per turn. Directives collect in a prelude that reaches the
    // GLSL of every pass, even of techniques above them, while glsl blocks reach only the
    // techniques that follow.
    bool Parse(std::string& errors)
    {
        for (;;) {
            const Tokenizer::Token token = m_tokens.Next();
            if (token.kind == Tokenizer::Kind::End)
                break;
            bool ok = false;
            if (token.kind == Tokenizer::Kind::Directive) {
                m_out.prelude += token.text + "\n";
                ok = true;
            } else if (token.kind == Tokenizer::Kind::Word && token.text == "parameter") {
                ok = ParseParameter();
            } else if (token.kind == Tokenizer::Kind::Word && token.text == "glsl") {
                const Tokenizer::Token code = m_tokens.Next();
                ok = code.kind == Tokenizer::Kind::Code;
                m_shared += code.text + "\n";
                if (!ok)
                    m_error = "glsl needs a {{ ... }} block";
            } else if (token.kind == Tokenizer::Kind::Word && token.text == "technique") {
                ok = ParseTechnique();
            } else {
                m_error = "unexpected \"" + token.text + "\"";
            }
            // The tokenizer's error replaces the parser's: an unclosed GLSL block swallows the
            // rest of the text, so the message that follows from it would point at the wrong
            // cause.
            if (!m_tokens.GetError().empty()) {
                m_error = m_tokens.GetError();
                ok = false;
            }
            if (!ok) {
                errors += "line " + std::to_string(m_tokens.GetLine()) + ": " + m_error + "\n";
                return false;
            }
        }
        return true;
    }

private:
    // Consumes one token whether or not it matches. The kind is checked as well, so a quoted ";"
    // does not pass for the symbol.
    bool Expect(const char* symbol)
    {
        const Tokenizer::Token token = m_tokens.Next();
        if (token.text == symbol && token.kind == Tokenizer::Kind::Symbol)
            return true;
        m_error = std::string("expected \"") + symbol + "\" before \"" + token.text + "\"";
        return false;
    }

    // Reads: type name [count] : semantic <annotations> = values ; where the parts between the
    // name and the final semicolon are optional but must come in this order.
    bool ParseParameter()
    {
        Effect::Parameter* const parameter = new Effect::Parameter();
        // Stored before it is filled in, so that m_out owns it and frees it on each early return
        // below. The duplicate check must skip the new entry for the same reason.
        m_out.parameters.push_back(parameter);
        const Tokenizer::Token type = m_tokens.Next();
        if (!ParseType(type.text, *parameter)) {
            m_error = "unknown parameter type \"" + type.text + "\"";
            return false;
        }
        const Tokenizer::Token name = m_tokens.Next();
        if (name.kind != Tokenizer::Kind::Word) {
            m_error = "a parameter needs a name";
            return false;
        }
        parameter->desc.name = name.text;
        for (const Effect::Parameter* other : m_out.parameters) {
            if (other != parameter && other->desc.name == name.text) {
                m_error = "parameter \"" + name.text + "\" is declared twice";
                return false;
            }
        }
        Tokenizer::Token token = m_tokens.Next();
        if (token.text == "[") {
            const Tokenizer::Token count = m_tokens.Next();
            parameter->desc.elements = static_cast<std::uint32_t>(std::strtoul(count.text.c_str(), nullptr, 10));
            // A count that does not parse as a number gives 0 and is refused along with an
            // explicit 0, so a declared array has at least one element.
            if (count.kind != Tokenizer::Kind::Number || parameter->desc.elements == 0 || !Expect("]")) {
                m_error = "a parameter array needs a positive count";
                return false;
            }
            token = m_tokens.Next();
        }
        if (token.text == ":") {
            const Tokenizer::Token semantic = m_tokens.Next();
            if (semantic.kind != Tokenizer::Kind::Word) {
                m_error = "a semantic must be a name";
                return false;
            }
            parameter->desc.semantic = semantic.text;
            token = m_tokens.Next();
        }
        if (token.text == "<") {
            for (;;) {
                // This token is the annotation's type, which is read and not kept; values are
                // stored as plain text.
                Tokenizer::Token item = m_tokens.Next();
                if (item.text == ">")
                    break;
                if (item.kind == Tokenizer::Kind::End) {
                    m_error = "annotations have no closing >";
                    return false;
                }
                // <type> <name> = <value> ;
                const Tokenizer::Token annotationName = m_tokens.Next();
                if (!Expect("="))
                    return false;
                std::string value;
                for (Tokenizer::Token part = m_tokens.Next(); part.text != ";"; part = m_tokens.Next()) {
                    if (part.kind == Tokenizer::Kind::End) {
                        m_error = "an annotation has no closing ;";
                        return false;
                    }
                    // Joins the value's tokens with single spaces, so 0,1 is stored as "0 , 1". A
                    // quoted string arrives without its quotes.
                    value += (value.empty() ? "" : " ") + part.text;
                }
                parameter->desc.annotations.push_back({annotationName.text, value});
            }
            token = m_tokens.Next();
        }
        // Sized only here, once rows, columns and elements are known, and zero-filled so that a
        // short or absent initialiser leaves zeros.
        parameter->values.assign(parameter->GetValueCount(), 0.0f);
        if (token.text == "=") {
            std::uint32_t index = 0;
            // Braces and commas are skipped and carry no meaning, so values simply fill in order:
            // a float4 with = { 1, 0.5 } becomes 1, 0.5, 0, 0. Values beyond the declared size are
            // parsed and dropped. Leaving the loop normally means token is the ";" that the check
            // below wants.
            for (token = m_tokens.Next(); token.text != ";"; token = m_tokens.Next()) {
                if (token.kind == Tokenizer::Kind::End) {
                    m_error = "a parameter has no closing ;";
                    return false;
                }
                if (token.kind == Tokenizer::Kind::Word && (token.text == "true" || token.text == "false")) {
                    if (index < parameter->values.size())
                        parameter->values[index++] = token.text == "true" ? 1.0f : 0.0f;
                } else if (token.kind == Tokenizer::Kind::Number) {
                    if (index < parameter->values.size())
                        parameter->values[index++] = std::strtof(token.text.c_str(), nullptr);
                } else if (token.text != "," && token.text != "{" && token.text != "}") {
                    m_error = "unexpected \"" + token.text + "\" in a parameter value";
                    return false;
                }
            }
        }
        if (token.text != ";") {
            m_error = "a parameter ends with ;";
            return false;
        }
        return true;
    }

    // Stores the technique in m_out first, for the same ownership reason as in ParseParameter,
    // then reads passes until the closing brace. At the end of the text the token is empty and
    // fails the "pass" test, which ends the loop.
    bool ParseTechnique()
    {
        Effect::Technique* const technique = new Effect::Technique();
        m_out.techniques.push_back(technique);
        const Tokenizer::Token name = m_tokens.Next();
        if (name.kind != Tokenizer::Kind::Word) {
            m_error = "a technique needs a name";
            return false;
        }
        technique->name = name.text;
        if (!Expect("{"))
            return false;
        for (Tokenizer::Token token = m_tokens.Next(); token.text != "}"; token = m_tokens.Next()) {
            if (token.text != "pass") {
                m_error = "a technique holds passes, not \"" + token.text + "\"";
                return false;
            }
            PassDefinition pass;
            // Each pass gets a copy of the glsl blocks read so far; blocks after this technique do
            // not reach it.
            pass.shared = m_shared;
            if (!ParsePass(pass))
                return false;
            technique->passes.push_back(std::move(pass));
        }
        if (technique->passes.empty()) {
            m_error = "technique \"" + technique->name + "\" has no pass";
            return false;
        }
        return true;
    }

    // Sees only the parameters parsed so far, so a texture must be declared above the technique
    // that samples it. Returns -1 when the name is unknown.
    std::int32_t FindParameter(const std::string& name) const
    {
        for (std::size_t index = 0; index < m_out.parameters.size(); ++index) {
            if (m_out.parameters[index]->desc.name == name)
                return static_cast<std::int32_t>(index);
        }
        return -1;
    }

    // Reads the rest of "name = value ;" after the caller has consumed the name. Render states and
    // sampler states share it and differ only in the table passed.
    bool ParseStates(const NamedValue* table, std::size_t count, const std::string& first,
                     std::vector<std::pair<std::uint32_t, std::uint32_t>>& states)
    {
        std::uint32_t state = 0;
        if (!FindNamed(table, count, first, state)) {
            m_error = "unknown state \"" + first + "\"";
            return false;
        }
        if (!Expect("="))
            return false;
        bool ok = false;
        const std::uint32_t value = ParseStateValue(m_tokens.Next(), ok);
        if (!ok) {
            m_error = "unknown value for state \"" + first + "\"";
            return false;
        }
        states.emplace_back(state, value);
        return Expect(";");
    }

    // Reads vertex and fragment blocks, samplers and render states in whatever order they come. A
    // word that is none of the first three is taken as a render state name, and a repeated stage
    // block replaces the earlier one.
    bool ParsePass(PassDefinition& pass)
    {
        const Tokenizer::Token name = m_tokens.Next();
        pass.name = name.text;
        if (name.kind != Tokenizer::Kind::Word || !Expect("{"))
            return false;
        for (Tokenizer::Token token = m_tokens.Next(); token.text != "}"; token = m_tokens.Next()) {
            if (token.kind == Tokenizer::Kind::End) {
                m_error = "pass \"" + pass.name + "\" has no closing }";
                return false;
            }
            if (token.text == "vertex" || token.text == "fragment") {
                const Tokenizer::Token code = m_tokens.Next();
                if (code.kind != Tokenizer::Kind::Code) {
                    m_error = token.text + " needs a {{ ... }} block";
                    return false;
                }
                (token.text == "vertex" ? pass.vertex : pass.fragment) = code.text;
            } else if (token.text == "sampler") {
                SamplerBinding sampler;
                sampler.name = m_tokens.Next().text;
                if (!Expect("="))
                    return false;
                const std::string parameterName = m_tokens.Next().text;
                const std::int32_t parameter = FindParameter(parameterName);
                if (parameter < 0 || !m_out.parameters[parameter]->IsTexture()) {
                    m_error = "sampler \"" + sampler.name + "\" names no texture parameter";
                    return false;
                }
                sampler.parameter = static_cast<std::uint32_t>(parameter);
                // Stages follow the order of declaration: the first sampler of a pass is stage 0,
                // the next is stage 1. The check below runs before the push, so a stored stage
                // stays under MaxStages.
                sampler.stage = static_cast<std::uint32_t>(pass.samplers.size());
                if (sampler.stage >= MaxStages) {
                    m_error = "a pass has more than 16 samplers";
                    return false;
                }
                // Peeks because both forms are valid: a block of states in braces, with no
                // semicolon after it, or a bare ";" that Expect still has to read.
                if (m_tokens.Peek().text == "{") {
                    m_tokens.Next();
                    for (Tokenizer::Token state = m_tokens.Next(); state.text != "}"; state = m_tokens.Next()) {
                        if (state.kind == Tokenizer::Kind::End ||
                            !ParseStates(SamplerStateNames, std::size(SamplerStateNames), state.text, sampler.states))
                            return false;
                    }
                } else if (!Expect(";")) {
                    return false;
                }
                pass.samplers.push_back(std::move(sampler));
            } else if (!ParseStates(RenderStateNames, std::size(RenderStateNames), token.text, pass.states)) {
                return false;
            }
        }
        // An empty {{}} block counts as missing too, as only the text is tested.
        if (pass.vertex.empty() || pass.fragment.empty()) {
            m_error = "pass \"" + pass.name + "\" needs a vertex and a fragment stage";
            return false;
        }
        return true;
    }

    Tokenizer m_tokens;
    ParsedEffect& m_out;
    std::string m_shared;
    std::string m_error;
};

// The GLSL type of one element; array sizes are added by BuildStage. Rows are tested before
// columns because both matrix types also have four columns and would otherwise come out as vec4.
const char* GlslType(const ParameterDesc& desc)
{
    if (desc.type == ParameterType::Bool)
        return "bool";
    if (desc.type == ParameterType::Int)
        return "int";
    if (desc.rows == 4)
        return "mat4";
    if (desc.rows == 3)
        return "vec4"; // a 3x4 matrix is three rows of four
    switch (desc.columns) {
    case 2: return "vec2";
    case 3: return "vec3";
    case 4: return "vec4";
    default: return "float";
    }
}

// A parameter declared as plain "texture" has no known shape and is sampled as 2D.
const char* SamplerType(ParameterType type)
{
    switch (type) {
    case ParameterType::Texture3D: return "sampler3D";
    case ParameterType::TextureCube: return "samplerCube";
    default: return "sampler2D";
    }
}

bool IsIdentifierChar(const char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The word that starts at position, or "" when none does.
std::string WordAt(const std::string& code, std::size_t position)
{
    std::size_t end = position;
    while (end < code.size() && IsIdentifierChar(code[end]))
        ++end;
    return code.substr(position, end - position);
}

std::size_t SkipSpace(const std::string& code, std::size_t position)
{
    while (position < code.size() && std::isspace(static_cast<unsigned char>(code[position])))
        ++position;
    return position;
}

// The name of the fragment stage's colour output 0: the "out vec4" declared at location 0, else the first
// one declared. "" when the stage declares none.
std::string FindColourOutput(const std::string& code)
{
    std::string first;
    for (std::size_t position = code.find("out"); position != std::string::npos; position = code.find("out", position + 3)) {
        // Both ends are checked so that only the whole word counts: "layout" and "inout" fail on
        // the character before, "output" on the word's length.
        if ((position > 0 && IsIdentifierChar(code[position - 1])) || WordAt(code, position) != "out")
            continue;
        // A function's out parameter is no stage output.
        const std::size_t before = code.find_last_not_of(" \t\r\n", position == 0 ? 0 : position - 1);
        if (position > 0 && before != std::string::npos && (code[before] == '(' || code[before] == ','))
            continue;
        std::size_t next = SkipSpace(code, position + 3);
        std::string word = WordAt(code, next);
        // An optional precision qualifier may stand between "out" and the type.
        if (word == "highp" || word == "mediump" || word == "lowp") {
            next = SkipSpace(code, next + word.size());
            word = WordAt(code, next);
        }
        if (word != "vec4")
            continue;
        next = SkipSpace(code, next + 4);
        const std::string name = WordAt(code, next);
        if (name.empty())
            continue;
        // A layout qualifier sits between the previous declaration's end and this one.
        const std::size_t start = code.find_last_of(";}", position);
        // This is the text from the last ";" or "}" up to "out", for instance "layout(location =
        // 1) ".
        const std::string qualifiers = code.substr(start == std::string::npos ? 0 : start + 1,
                                                   position - (start == std::string::npos ? 0 : start + 1));
        const std::size_t location = qualifiers.find("location");
        if (location != std::string::npos) {
            const std::size_t equals = qualifiers.find('=', location);
            // Location 0 settles the search at once. An output with another location is skipped
            // and never becomes the fallback, which is only for outputs without a location.
            if (equals != std::string::npos && std::atoi(qualifiers.c_str() + equals + 1) == 0)
                return name;
            continue;
        }
        if (first.empty())
            first = name;
    }
    return first;
}

// Assembles the full GLSL of one stage: version, macros, prelude, uniforms, shared blocks, the
// pass's own code and a generated main around it. The #version line has to stay first, as GLSL
// allows only comments and blank space before it.
std::string BuildStage(bool vertex, const std::string& prelude, const std::vector<Effect::Parameter*>& parameters,
                       const PassDefinition& pass)
{
    std::string source = "#version 330 core\n";
    // Shared blocks go into both stages, so this macro lets them hold code for one stage under
    // #ifdef.
    source += vertex ? "#define KESTRUM_VERTEX_SHADER 1\n" : "#define KESTRUM_FRAGMENT_SHADER 1\n";
    // Vertex attribute locations for use in layout qualifiers. With the texture coordinates below,
    // 8 to 15, they fill the 16 locations that OpenGL guarantees.
    source += "#define KESTRUM_POSITION 0\n#define KESTRUM_BLENDWEIGHT 1\n#define KESTRUM_BLENDINDICES 2\n"
              "#define KESTRUM_NORMAL 3\n#define KESTRUM_COLOR0 4\n#define KESTRUM_COLOR1 5\n#define KESTRUM_TANGENT 6\n"
              "#define KESTRUM_BINORMAL 7\n";
    for (int index = 0; index < 8; ++index)
        source += "#define KESTRUM_TEXCOORD" + std::to_string(index) + " " + std::to_string(8 + index) + "\n";
    source += prelude;
    for (const Effect::Parameter* parameter : parameters) {
        if (parameter->IsTexture())
            continue;
        const ParameterDesc& desc = parameter->desc;
        // A 3x4 matrix takes three vec4 per element, so float3x4 bones[2] is declared as vec4
        // bones[6]. Upload sends the same elements * 3, and the two must stay in step.
        std::uint32_t count = std::max(desc.elements, 1u) * (desc.rows == 3 ? 3 : 1);
        source += std::string("uniform ") + GlslType(desc) + " " + desc.name;
        // An array declared with one element is still written as [1], so its GLSL code can index
        // it.
        if (desc.elements > 0 || desc.rows == 3)
            source += "[" + std::to_string(count) + "]";
        source += ";\n";
    }
    for (const SamplerBinding& sampler : pass.samplers)
        source += std::string("uniform ") + SamplerType(parameters[sampler.parameter]->desc.type) + " " + sampler.name + ";\n";
    if (!vertex) {
        // x: the alpha test's comparison (Always while it is off), y: its reference, z: point sprites on.
        source += "uniform ivec4 kestrum_PassStates;\n"
                  "vec2 kestrum_PointCoord(vec2 coord) { return kestrum_PassStates.z != 0 ? gl_PointCoord : coord; }\n";
        source += pass.shared;
        // The pass's own output comes first, and shared blocks are searched only if it has none.
        // Without a colour output there is no alpha to test, so the code is used as it is, with
        // its own main.
        std::string output = FindColourOutput(pass.fragment);
        if (output.empty())
            output = FindColourOutput(pass.shared);
        if (output.empty())
            return source + "#line 1\n" + pass.fragment + "\n";
        // The macro renames the pass's main, and the generated main calls it and then applies the
        // alpha test, so an early return in the pass cannot skip the test. #line makes compiler
        // messages count within the pass's own text. Alpha is compared as a rounded byte: 0.5 *
        // 255 + 0.5 = 128, so against reference 128 case 7 keeps the pixel and case 5 discards it.
        source += "#define main kestrum_PassMain\n#line 1\n" + pass.fragment +
                  "\n#undef main\n"
                  "bool kestrum_AlphaTestPasses(float alpha)\n{\n"
                  "    int value = int(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);\n"
                  "    int reference = kestrum_PassStates.y;\n"
                  "    switch (kestrum_PassStates.x) {\n"
                  "    case 1: return false;\n"
                  "    case 2: return value < reference;\n"
                  "    case 3: return value == reference;\n"
                  "    case 4: return value <= reference;\n"
                  "    case 5: return value > reference;\n"
                  "    case 6: return value != reference;\n"
                  "    case 7: return value >= reference;\n"
                  "    default: return true;\n"
                  "    }\n}\n"
                  "void main()\n{\n    kestrum_PassMain();\n"
                  "    if (!kestrum_AlphaTestPasses(" + output + ".a))\n        discard;\n}\n";
        return source;
    }
    // The generated vertex main sets the point size before calling the pass, so the pass can
    // overwrite it, and corrects the position afterwards. The pixel offset is multiplied by w
    // because the later division by w would otherwise scale it with distance. For depth, z = 0
    // gives -w and z = w gives w, which divide to -1 and 1.
    source += pass.shared;
    // x, y: half a pixel of the viewport in clip units; z: the point size.
    source += "uniform vec4 kestrum_ViewportFixup;\n#define main kestrum_PassMain\n#line 1\n" + pass.vertex +
              "\n#undef main\n"
              "void main()\n{\n    gl_PointSize = kestrum_ViewportFixup.z;\n    kestrum_PassMain();\n"
              // Surfaces keep their top row first; depth 0..1 becomes -1..1; Direct3D 9's pixel centres, on
              // whole coordinates, move half a pixel right and down onto OpenGL's.
              "    gl_Position.y = -gl_Position.y;\n"
              "    gl_Position.xy += kestrum_ViewportFixup.xy * gl_Position.w;\n"
              "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n}\n";
    return source;
}

// Returns the shader name, which the caller must delete, or 0 after appending the compiler's
// message to log. The buffer is zeroed and one byte is held back, so the text is terminated even
// when cut off.
GLuint CompileStage(GLenum kind, const std::string& source, std::string& log)
{
    const GLuint shader = GL::CreateShader(kind);
    const char* text = source.c_str();
    GL::ShaderSource(shader, 1, &text, nullptr);
    GL::CompileShader(shader);
    GLint ok = GL_FALSE;
    GL::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        GL::GetShaderInfoLog(shader, sizeof(buffer) - 1, nullptr, buffer);
        log += std::string(kind == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + buffer;
        GL::DeleteShader(shader);
        return 0;
    }
    return shader;
}

// The pass's program compiled and linked from its GLSL; null with the reasons in log.
Program* LinkPass(const std::string& prelude, const std::vector<Effect::Parameter*>& parameters,
                  const PassDefinition& pass, std::string& log)
{
    // Both stages are compiled even if the first fails, so the log shows the errors of both at
    // once.
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, BuildStage(true, prelude, parameters, pass), log);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, BuildStage(false, prelude, parameters, pass), log);
    Program* program = nullptr;
    if (vertex && fragment) {
        const GLuint name = GL::CreateProgram();
        // The function pointer is tested because program binaries are not part of core OpenGL 3.3.
        // The hint only takes effect when set before linking.
        if (GL::ProgramParameteri)
            GL::ProgramParameteri(name, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
        GL::AttachShader(name, vertex);
        GL::AttachShader(name, fragment);
        GL::LinkProgram(name);
        GLint linked = GL_FALSE;
        GL::GetProgramiv(name, GL_LINK_STATUS, &linked);
        if (linked) {
            // Adopt receives the GL name, and this function does not delete it after that; a
            // program that fails to link is deleted here.
            program = Program::Adopt(name);
        } else {
            char buffer[2048] = {};
            GL::GetProgramInfoLog(name, sizeof(buffer) - 1, nullptr, buffer);
            log += std::string("link: ") + buffer;
            GL::DeleteProgram(name);
        }
    }
    // The shader objects are not needed once linking is done. OpenGL keeps a deleted shader alive
    // while it is attached, so a linked program is not affected.
    if (vertex)
        GL::DeleteShader(vertex);
    if (fragment)
        GL::DeleteShader(fragment);
    return program;
}

} // namespace

const char* GetEffectProgramVersion()
{
    return "2";
}

// Needs no device, because the parse here only checks the effect syntax; GLSL errors first show up
// in Create. compiled is emptied at the start and stays empty on failure, and messages are
// appended to errors.
bool CompileEffectSource(const void* const source, const std::uint32_t size, const std::vector<EffectMacro>& macros,
                         EffectIncludeHandler* const includes, std::vector<std::uint8_t>& compiled, std::string& errors)
{
    compiled.clear();
    if (!source) {
        errors += "no source\n";
        return false;
    }
    std::string text;
    // Macros become #define lines ahead of the source. The parser treats them like other
    // directives, so it is the GLSL compiler that expands them, and they have no effect on the
    // declarations outside GLSL blocks.
    for (const EffectMacro& macro : macros)
        text += "#define " + macro.name + " " + macro.value + "\n";
    if (!ExpandIncludes(static_cast<const char*>(source), size, nullptr, includes, 0, text, errors))
        return false;
    ParsedEffect parsed;
    if (!Parser(text, parsed).Parse(errors))
        return false;
    // The stored form is the expanded text itself, so Create needs neither the include handler nor
    // the macros.
    compiled.assign(text.begin(), text.end());
    return true;
}

Effect* Effect::Create(Device& device, const void* const data, const std::uint32_t size, std::string& errors)
{
    return Create(device, data, size, nullptr, errors);
}

// binaries, when given, holds one entry per pass in the order that GetProgramBinaries writes. Null
// is returned only for missing data, a device that is not created or a parse error: passes that
// fail to build still give an effect, and ValidateTechnique reports them.
Effect* Effect::Create(Device& device, const void* const data, const std::uint32_t size,
                       const std::vector<ProgramBinary>* const binaries, std::string& errors)
{
    if (!data || !device.IsCreated()) {
        errors += "no compiled data or no device\n";
        return nullptr;
    }
    const std::string text(static_cast<const char*>(data), size);
    ParsedEffect parsed;
    if (!Parser(text, parsed).Parse(errors))
        return nullptr;
    Effect* const effect = new Effect();
    effect->m_device = &device;
    // Swapping with the new effect's empty vectors moves ownership, and leaves parsed with nothing
    // to delete.
    effect->m_parameters.swap(parsed.parameters);
    effect->m_techniques.swap(parsed.techniques);
    // Runs on across techniques, because the binaries form one flat list.
    std::size_t passIndex = 0;
    for (Technique* technique : effect->m_techniques) {
        technique->valid = true;
        for (const PassDefinition& pass : technique->passes) {
            Program* program = nullptr;
            // An entry that is absent, empty or refused by the device falls through to LinkPass,
            // so stale binaries cost time but not the effect.
            if (binaries && passIndex < binaries->size() && !(*binaries)[passIndex].bytes.empty()) {
                const ProgramBinary& binary = (*binaries)[passIndex];
                program = device.CreateProgramFromBinary(binary.format, binary.bytes.data(),
                                                         static_cast<std::uint32_t>(binary.bytes.size()));
                if (program)
                    ++effect->m_programsFromBinaries;
            }
            // Advanced for each pass, with or without a binary, or the later entries would go to
            // the wrong passes.
            ++passIndex;
            if (!program)
                program = LinkPass(parsed.prelude, effect->m_parameters, pass, technique->log);
            // Stays -1 for textures, for uniforms the linker removed as unused, and for a pass
            // without a program; Upload skips these.
            std::vector<std::int32_t> locations(effect->m_parameters.size(), -1);
            if (program) {
                const GLuint name = program->m_name;
                // These two uniforms come from BuildStage and are no effect parameters, so Upload
                // does not write them; their locations are kept on the Program.
                program->m_viewportFixup = GL::GetUniformLocation(name, "kestrum_ViewportFixup");
                program->m_passStates = GL::GetUniformLocation(name, "kestrum_PassStates");
                GL::UseProgram(name);
                // A sampler's stage is fixed for the effect's life, so it is set once here.
                // Programs loaded from a binary need it too, since loading resets uniforms to
                // their initial values.
                for (const SamplerBinding& sampler : pass.samplers) {
                    const GLint location = GL::GetUniformLocation(name, sampler.name.c_str());
                    if (location >= 0)
                        GL::Uniform1i(location, static_cast<GLint>(sampler.stage));
                }
                for (std::size_t index = 0; index < effect->m_parameters.size(); ++index) {
                    if (!effect->m_parameters[index]->IsTexture())
                        locations[index] = GL::GetUniformLocation(name, effect->m_parameters[index]->desc.name.c_str());
                }
                // UseProgram above changed the GL binding without going through the device, hence
                // this call once the uniforms are set.
                device.RebindProgram();
            } else {
                technique->valid = false;
            }
            // Pushed even when null, to keep the lists parallel to passes.
            technique->programs.push_back(program);
            technique->locations.push_back(std::move(locations));
        }
    }
    return effect;
}

// Writes one entry per pass, technique by technique, in the order Create reads them.
void Effect::GetProgramBinaries(std::vector<ProgramBinary>& binaries) const
{
    binaries.clear();
    for (const Technique* technique : m_techniques) {
        for (const Program* program : technique->programs) {
            ProgramBinary binary;
            // A missing program or a failed read gives an empty entry that holds the pass's place;
            // Create then links that pass from source. The reset clears whatever a failed
            // GetBinary may have written.
            if (program && !program->GetBinary(binary.format, binary.bytes))
                binary = ProgramBinary();
            binaries.push_back(std::move(binary));
        }
    }
}

// Gives up the references held on the state manager, textures and programs before the records are
// deleted.
Effect::~Effect()
{
    SafeRelease(m_stateManager);
    for (Parameter* parameter : m_parameters) {
        SafeRelease(parameter->texture);
        delete parameter;
    }
    for (Technique* technique : m_techniques) {
        for (Program*& program : technique->programs)
            SafeRelease(program);
        delete technique;
    }
}

// The handle is the index plus one, so the first parameter is 1; an unknown or null name gives 0.
EffectHandle Effect::GetParameterByName(const char* const name) const
{
    for (std::size_t index = 0; index < m_parameters.size(); ++index) {
        if (name && m_parameters[index]->desc.name == name)
            return static_cast<EffectHandle>(index + 1);
    }
    return 0;
}

bool Effect::GetParameterDesc(const EffectHandle parameter, ParameterDesc& desc) const
{
    if (parameter == 0 || parameter > m_parameters.size())
        return false;
    desc = m_parameters[parameter - 1]->desc;
    return true;
}

// The pointer belongs to the effect and is valid as long as the effect lives. An unknown handle
// gives null.
const char* Effect::GetTechniqueName(const EffectHandle technique) const
{
    return technique == 0 || technique > m_techniques.size() ? nullptr : m_techniques[technique - 1]->name.c_str();
}

// InvalidCall means that the handle is wrong, Fail that at least one pass has no program; the
// reasons are in GetTechniqueLog.
std::uint32_t Effect::ValidateTechnique(const EffectHandle technique) const
{
    if (technique == 0 || technique > m_techniques.size())
        return Result::InvalidCall;
    return m_techniques[technique - 1]->valid ? Result::Ok : Result::Fail;
}

const std::string& Effect::GetTechniqueLog(const EffectHandle technique) const
{
    // Gives an unknown handle something lasting to refer to, since the method returns a reference.
    static const std::string none;
    return technique == 0 || technique > m_techniques.size() ? none : m_techniques[technique - 1]->log;
}

void Effect::SetStateManager(EffectStateManager* const manager)
{
    // The new reference is taken before the old one is dropped, so setting the same manager again
    // cannot destroy it. Null is accepted and leaves the effect without one, after which BeginPass
    // refuses to run.
    if (manager)
        manager->AddRef();
    SafeRelease(m_stateManager);
    m_stateManager = manager;
}

// Adds a reference for the caller, who has to release it.
EffectStateManager* Effect::GetStateManager() const
{
    if (m_stateManager)
        m_stateManager->AddRef();
    return m_stateManager;
}

// Choose the technique outside a pass, because Upload looks up the open pass through m_technique.
std::uint32_t Effect::SetTechnique(const EffectHandle technique)
{
    if (technique == 0 || technique > m_techniques.size())
        return Result::InvalidCall;
    m_technique = technique;
    return Result::Ok;
}

std::uint32_t Effect::Begin(std::uint32_t& passCount)
{
    passCount = 0;
    // Without a SetTechnique call the first technique is used, and it stays selected afterwards.
    if (m_technique == 0 && !m_techniques.empty())
        m_technique = 1;
    if (m_technique == 0)
        return Result::InvalidCall;
    passCount = static_cast<std::uint32_t>(m_techniques[m_technique - 1]->passes.size());
    return Result::Ok;
}

// Opens a pass: binds its program, applies its states and sends every parameter. A pass whose
// program failed to build is refused with InvalidCall before anything changes.
std::uint32_t Effect::BeginPass(const std::uint32_t pass)
{
    if (m_technique == 0 || !m_stateManager)
        return Result::InvalidCall;
    Technique& technique = *m_techniques[m_technique - 1];
    if (pass >= technique.passes.size() || !technique.programs[pass])
        return Result::InvalidCall;
    m_pass = static_cast<std::int32_t>(pass);
    const PassDefinition& definition = technique.passes[pass];
    // The program goes first because Upload's uniform calls act on the program that is current.
    m_stateManager->SetProgram(technique.programs[pass]);
    for (const auto& [state, value] : definition.states)
        m_stateManager->SetRenderState(state, value);
    for (const SamplerBinding& sampler : definition.samplers) {
        for (const auto& [state, value] : sampler.states)
            m_stateManager->SetSamplerState(sampler.stage, state, value);
    }
    // Everything is sent, not just the dirty parameters, since uniforms belong to a program and
    // this one may have missed changes made during other passes.
    Upload(true);
    return Result::Ok;
}

// Values set while a pass is open reach OpenGL only through this call, or through the next
// BeginPass.
std::uint32_t Effect::CommitChanges()
{
    if (m_pass < 0)
        return Result::InvalidCall;
    Upload(false);
    return Result::Ok;
}

// Needs an open pass and its program current. Numeric parameters are sent if all is true or they
// are dirty, while the pass's textures are set on each call.
void Effect::Upload(const bool all)
{
    Technique& technique = *m_techniques[m_technique - 1];
    const std::vector<std::int32_t>& locations = technique.locations[m_pass];
    for (std::size_t index = 0; index < m_parameters.size(); ++index) {
        Parameter& parameter = *m_parameters[index];
        if (!all && !parameter.dirty)
            continue;
        // Cleared even when this program does not use the parameter. Other programs lose nothing
        // by that, because BeginPass sends all.
        parameter.dirty = false;
        const GLint location = locations[index];
        if (parameter.IsTexture() || location < 0)
            continue;
        const ParameterDesc& desc = parameter.desc;
        const GLsizei elements = static_cast<GLsizei>(std::max(desc.elements, 1u));
        const float* const values = parameter.values.data();
        if (desc.type != ParameterType::Float) {
            // Bool and int values are stored as floats and turned back into integers here; OpenGL
            // accepts Uniform1iv for bool uniforms too.
            std::vector<GLint> ints(parameter.values.begin(), parameter.values.end());
            GL::Uniform1iv(location, elements, ints.data());
        } else if (desc.rows == 4) {
            // No transposing: each run of four stored floats becomes one column of the mat4, so
            // the first four are column 0.
            GL::UniformMatrix4fv(location, elements, GL_FALSE, values);
        } else if (desc.rows == 3) {
            // Matches the vec4 array that BuildStage declares for 3x4 matrices: three vectors per
            // element, each one stored row.
            GL::Uniform4fv(location, elements * 3, values);
        } else if (desc.columns == 4) {
            GL::Uniform4fv(location, elements, values);
        } else if (desc.columns == 3) {
            GL::Uniform3fv(location, elements, values);
        } else if (desc.columns == 2) {
            GL::Uniform2fv(location, elements, values);
        } else {
            GL::Uniform1fv(location, elements, values);
        }
    }
    for (const SamplerBinding& sampler : technique.passes[m_pass].samplers)
        m_stateManager->SetTexture(sampler.stage, m_parameters[sampler.parameter]->texture);
}

// Only closes the pass. The program and the states it set stay as they are; nothing is put back.
std::uint32_t Effect::EndPass()
{
    if (m_pass < 0)
        return Result::InvalidCall;
    m_pass = -1;
    return Result::Ok;
}

// Also closes a pass left open, and succeeds even if none was begun.
std::uint32_t Effect::End()
{
    m_pass = -1;
    return Result::Ok;
}

// The numeric setters all end here. It copies the smaller of count and the parameter's size, so
// SetVector on a float3 drops the fourth value, and SetFloat on a float4 changes only the first.
// The change stays in memory until the next upload.
std::uint32_t Effect::SetValues(const EffectHandle parameter, const float* const values, const std::uint32_t count)
{
    if (parameter == 0 || parameter > m_parameters.size() || !values)
        return Result::InvalidCall;
    Parameter& target = *m_parameters[parameter - 1];
    if (target.IsTexture())
        return Result::InvalidCall;
    const std::size_t copied = std::min<std::size_t>(count, target.values.size());
    std::memcpy(target.values.data(), values, copied * sizeof(float));
    target.dirty = true;
    return Result::Ok;
}

std::uint32_t Effect::SetBool(const EffectHandle parameter, const bool value)
{
    const float number = value ? 1.0f : 0.0f;
    return SetValues(parameter, &number, 1);
}

std::uint32_t Effect::SetInt(const EffectHandle parameter, const std::int32_t value)
{
    // Floats hold whole numbers exactly up to 16777216; larger ones may be rounded.
    const float number = static_cast<float>(value);
    return SetValues(parameter, &number, 1);
}

std::uint32_t Effect::SetIntArray(const EffectHandle parameter, const std::int32_t* const values,
                                  const std::uint32_t count)
{
    // Checked before the vector is built, because its constructor reads through the pointer.
    if (!values)
        return Result::InvalidCall;
    std::vector<float> numbers(values, values + count);
    return SetValues(parameter, numbers.data(), count);
}

std::uint32_t Effect::SetFloat(const EffectHandle parameter, const float value)
{
    return SetValues(parameter, &value, 1);
}

std::uint32_t Effect::SetFloatArray(const EffectHandle parameter, const float* const values, const std::uint32_t count)
{
    return SetValues(parameter, values, count);
}

std::uint32_t Effect::SetVector(const EffectHandle parameter, const float values[4])
{
    return SetValues(parameter, values, 4);
}

// count is in vectors of four floats: 3 vectors copy up to 12 floats.
std::uint32_t Effect::SetVectorArray(const EffectHandle parameter, const float* const values, const std::uint32_t count)
{
    return SetValues(parameter, values, count * 4);
}

// On a float3x4 parameter only the first 12 floats are kept, that is its three rows.
std::uint32_t Effect::SetMatrix(const EffectHandle parameter, const float values[16])
{
    return SetValues(parameter, values, 16);
}

std::uint32_t Effect::SetTexture(const EffectHandle parameter, Texture* const texture)
{
    if (parameter == 0 || parameter > m_parameters.size() || !m_parameters[parameter - 1]->IsTexture())
        return Result::InvalidCall;
    Parameter& target = *m_parameters[parameter - 1];
    // The reference is taken before the old one is released, so setting the texture already held
    // is harmless. Null clears the parameter.
    if (texture)
        texture->AddRef();
    SafeRelease(target.texture);
    target.texture = texture;
    target.dirty = true;
    return Result::Ok;
}

// Copies at most the stored number of floats and still returns true when count asks for more; the
// rest of values is left untouched. It reads the value last set, uploaded or not.
bool Effect::GetFloatArray(const EffectHandle parameter, float* const values, const std::uint32_t count) const
{
    if (parameter == 0 || parameter > m_parameters.size() || !values)
        return false;
    const Parameter& source = *m_parameters[parameter - 1];
    const std::size_t copied = std::min<std::size_t>(count, source.values.size());
    std::memcpy(values, source.values.data(), copied * sizeof(float));
    return true;
}

// Returns the pointer without adding a reference, unlike GetStateManager, so the caller must not
// release it.
Texture* Effect::GetTexture(const EffectHandle parameter) const
{
    return parameter == 0 || parameter > m_parameters.size() ? nullptr : m_parameters[parameter - 1]->texture;
}

} // namespace Kestrum::Gfx
