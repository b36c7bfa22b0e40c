/*
 * Turns the text of a bank description into a filled BankDescription in two passes: Tokenize cuts
 * the text into tokens with line numbers, then Parser walks them by recursive descent with one
 * token of lookahead. Parser's methods share the position, the bank being filled and the first
 * error; each returns false on failure, and its callers pass that straight up. Component types
 * must be complete before an fx uses them, because a property's type and highest index decide how
 * an override's value is read. Values end up as 32-bit words, floats by their bit pattern.
 */
#include "tools/fxbank/BankDescription.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <map>

namespace Kestrum::FxBank {

namespace {

// The position in this table is the type code, so the order is fixed: the case numbers in Scalar
// depend on it. "Float" is at index 4 and is read by case 4, "Vector4" at index 14 by case 14.
constexpr const char* TypeNames[] = {
    "Integer", "IntegerRange", "IntegerArray", "IntegerKeyFrame", "Float",         "FloatRange",
    "FloatArray", "FloatKeyFrame", "String", "StringArray",  "Vector3", "Vector3Range",
    "Vector3Array", "FixedFunction", "Vector4",
};

// Kind separates a quoted text from a bare word with the same characters: a quoted "}" is Text, so
// it cannot close a block, and a quoted "bank" is not taken for the keyword.
struct Token {
    enum Kind { Word, Text, Punctuation, End } kind = End;
    std::string text;
    int line = 0;
};

// Cuts the source into tokens and ends the list with an End token, which Parser relies on to stop.
// On failure the list is left incomplete and the error names the line.
bool Tokenize(const std::string& source, std::vector<Token>& tokens, std::string& error)
{
    int line = 1;
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            // Stops at the newline without consuming it, so that the branch above still counts the
            // line.
            while (i < source.size() && source[i] != '\n')
                ++i;
        } else if (c == '{' || c == '}' || c == '[' || c == ']') {
            tokens.push_back({Token::Punctuation, std::string(1, c), line});
            ++i;
        } else if (c == '"') {
            // Keeps the line of the opening quote for the error message. A text cannot run over a
            // line end, so a forgotten quote is reported where it began instead of swallowing the
            // lines after it.
            Token token{Token::Text, "", line};
            ++i;
            for (;;) {
                if (i >= source.size() || source[i] == '\n') {
                    error = "line " + std::to_string(token.line) + ": text without its closing quote";
                    return false;
                }
                if (source[i] == '"') {
                    ++i;
                    break;
                }
                if (source[i] == '\\' && i + 1 < source.size() && (source[i + 1] == '"' || source[i + 1] == '\\'))
                    ++i;
                token.text += source[i++];
            }
            tokens.push_back(token);
        } else {
            // Numbers are Words too: -1.5 or 0xFF comes out as one token, and only Integer or
            // Number decides later whether it converts.
            Token token{Token::Word, "", line};
            while (i < source.size() && std::strchr(" \t\r\n#{}[]\"", source[i]) == nullptr)
                token.text += source[i++];
            tokens.push_back(token);
        }
    }
    tokens.push_back({Token::End, "", line});
    return true;
}

// Reads the tokens by recursive descent and fills the bank it was given by reference. The token
// list must not be empty and must end in End, since Peek indexes it without a check.
class Parser {
public:
    Parser(std::vector<Token> tokens, BankDescription& bank) : m_tokens(std::move(tokens)), m_bank(bank) {}

    bool Run(std::string& error)
    {
        const bool parsed = ParseStatements();
        if (!parsed)
            error = m_error;
        return parsed;
    }

private:
    const Token& Peek() const { return m_tokens[m_position]; }
    // Returns the current token and moves on, but never past End, so Peek stays valid however
    // often this is called at the end of the input.
    const Token& Next() { return m_tokens[m_position < m_tokens.size() - 1 ? m_position++ : m_position]; }

    // Keeps the first message only and returns false so that callers can write "return Fail(...)".
    // The line is that of the next unread token, which is why TypeName and ParseComponent step
    // back onto a bad name before they fail.
    bool Fail(const std::string& message)
    {
        if (m_error.empty())
            m_error = "line " + std::to_string(Peek().line) + ": " + message;
        return false;
    }

    bool IsPunctuation(const char* text) const { return Peek().kind == Token::Punctuation && Peek().text == text; }
    // Keywords have no token kind of their own; a Word counts as one only where the grammar asks
    // for it. Name therefore accepts them as well: "bank type" names the bank "type".
    bool IsKeyword(const char* text) const { return Peek().kind == Token::Word && Peek().text == text; }

    bool Expect(const char* punctuation)
    {
        if (!IsPunctuation(punctuation))
            return Fail(std::string("expected '") + punctuation + "'");
        Next();
        return true;
    }

    bool ExpectKeyword(const char* keyword)
    {
        if (!IsKeyword(keyword))
            return Fail(std::string("expected \"") + keyword + "\"");
        Next();
        return true;
    }

    // Takes a bare word or a quoted text, so quotes are needed only for names with spaces,
    // brackets, braces, quotes or '#'.
    bool Name(std::string& name)
    {
        if (Peek().kind != Token::Word && Peek().kind != Token::Text)
            return Fail("expected a name");
        name = Next().text;
        return true;
    }

    // Reads a signed or unsigned 32-bit integer into one word, with negative numbers in two's
    // complement: -1 becomes 0xFFFFFFFF. The value is set and the token consumed only on success.
    bool Integer(std::uint32_t& value)
    {
        if (Peek().kind != Token::Word)
            return Fail("expected an integer");
        const std::string text = Peek().text;
        const char* first = text.data();
        const char* last = first + text.size();
        bool negative = false;
        if (first != last && *first == '-') {
            negative = true;
            ++first;
        }
        int base = 10;
        // std::from_chars does not accept a "0x" prefix, so it is cut off here. A bare "0x" is too
        // short for this test, is read as decimal, stops at the 'x' and is refused.
        if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
            base = 16;
            first += 2;
        }
        std::uint64_t magnitude = 0;
        const auto result = std::from_chars(first, last, magnitude, base);
        // The whole token must be used up, so "12ab" fails. The 64-bit magnitude lets the range be
        // checked before narrowing: up to 4294967295 without a sign, down to -2147483648 with one.
        if (result.ec != std::errc() || result.ptr != last || magnitude > (negative ? 0x80000000ull : 0xFFFFFFFFull))
            return Fail("\"" + text + "\" is not a 32-bit integer");
        value = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
        Next();
        return true;
    }

    // Reinterprets the word from Integer as signed, so -1 comes back as -1, while 0xFFFFFFFF gives
    // -1 as well.
    bool SignedInteger(std::int32_t& value)
    {
        std::uint32_t word = 0;
        if (!Integer(word))
            return false;
        value = static_cast<std::int32_t>(word);
        return true;
    }

    // std::from_chars ignores the locale, so the decimal separator is a point on every machine. It
    // takes no leading '+', and a hex number such as 0x10 is refused because reading stops at the
    // 'x'.
    bool Number(float& value)
    {
        if (Peek().kind != Token::Word)
            return Fail("expected a number");
        const std::string& text = Peek().text;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size())
            return Fail("\"" + text + "\" is not a number");
        Next();
        return true;
    }

    // Stores the float's bit pattern, not its rounded value: 1 and 1.0 both give 0x3F800000.
    bool NumberWord(std::uint32_t& word)
    {
        float value = 0.0f;
        if (!Number(value))
            return false;
        word = std::bit_cast<std::uint32_t>(value);
        return true;
    }

    // Turns a type name into its code, the index in TypeNames. Codes obtained here therefore lie
    // within the table, which Scalar's default case counts on.
    bool TypeName(std::int32_t& type)
    {
        std::string name;
        if (!Name(name))
            return false;
        for (std::int32_t code = 0; code < static_cast<std::int32_t>(std::size(TypeNames)); ++code) {
            if (name == TypeNames[code]) {
                type = code;
                return true;
            }
        }
        // Name has already consumed the token; stepping back makes Fail report the line of the
        // unknown name.
        --m_position;
        return Fail("unknown property type \"" + name + "\"");
    }

    // Numbers until the closing brace, as words: integers or floats.
    bool NumberList(bool asFloats, std::vector<std::uint32_t>& words)
    {
        if (!Expect("{"))
            return false;
        while (!IsPunctuation("}")) {
            // Without this test the end of the text would be reported as a missing number instead
            // of a missing brace.
            if (Peek().kind == Token::End)
                return Fail("expected '}'");
            std::uint32_t word = 0;
            if (!(asFloats ? NumberWord(word) : Integer(word)))
                return false;
            words.push_back(word);
        }
        Next();
        return true;
    }

    // Reads one value in the form its type code asks for. Integer and Float fill the word, String
    // the text and StringArray the texts; the other types append words to the record, which must
    // be empty on entry. The layouts are set case by case below.
    bool Scalar(std::int32_t type, ScalarValue& value)
    {
        const auto numbers = [&](int count) {
            for (int i = 0; i < count; ++i) {
                std::uint32_t word = 0;
                if (!NumberWord(word))
                    return false;
                value.record.push_back(word);
            }
            return true;
        };
        switch (type) {
        case 0:
            return Integer(value.word);
        case 4:
            return NumberWord(value.word);
        case 8:
            return Name(value.text);
        case 1:
            // Integer writes straight into the elements, so both must exist first. The && keeps
            // the order: first number, then second.
            value.record.resize(2);
            return Integer(value.record[0]) && Integer(value.record[1]);
        case 5:
            return numbers(2);
        case 10:
            return numbers(3);
        case 14:
            return numbers(4);
        case 13: {
            std::uint32_t kind = 0;
            if (IsKeyword("linear") || IsKeyword("quadratic") || IsKeyword("sine")) {
                // The keyword has to be turned into its number before Next(), because IsKeyword
                // looks at the current token.
                kind = IsKeyword("linear") ? 0 : IsKeyword("quadratic") ? 1 : 2;
                Next();
            } else if (!Integer(kind)) {
                return false;
            }
            // The record is five words: the kind, then four floats as bit patterns.
            value.record.push_back(kind);
            return numbers(4);
        }
        case 3: {
            std::vector<std::uint32_t> words;
            if (!NumberListPairs(words))
                return false;
            // The record starts with the number of keys, not of words. { 0 0xFFFFFFFF 1 0x00FFFFFF
            // } gives 4 words, so the record is 2, 0x00000000, 0xFFFFFFFF, 0x3F800000, 0x00FFFFFF.
            value.record.push_back(static_cast<std::uint32_t>(words.size() / 2));
            value.record.insert(value.record.end(), words.begin(), words.end());
            return true;
        }
        case 7: {
            std::uint32_t kind = 0;
            if (IsKeyword("linear") || IsKeyword("cubic")) {
                kind = IsKeyword("linear") ? 0 : 1;
                Next();
            } else if (!Integer(kind)) {
                return false;
            }
            std::vector<std::uint32_t> words;
            if (!NumberList(true, words))
                return false;
            // A linear key is a time and a value, a cubic key a time and four numbers. For other
            // kinds the key size is not known here, so each number counts as one. Ten numbers make
            // two cubic keys; seven are refused, as 7 % 5 leaves 2.
            const std::size_t perKey = kind == 0 ? 2 : kind == 1 ? 5 : 1;
            if (words.size() % perKey != 0)
                return Fail("key frames need " + std::to_string(perKey) + " numbers per key");
            // The record is the kind, the number of keys, then the keys' floats.
            value.record.push_back(kind);
            value.record.push_back(static_cast<std::uint32_t>(words.size() / perKey));
            value.record.insert(value.record.end(), words.begin(), words.end());
            return true;
        }
        case 9: {
            if (!Expect("{"))
                return false;
            while (!IsPunctuation("}")) {
                std::string text;
                if (!Name(text))
                    return false;
                value.texts.push_back(text);
            }
            Next();
            return true;
        }
        // Takes the remaining codes 2, 6, 11 and 12. Only IntegerArray (2) holds integers, the
        // others floats. The leading count is of words: a Vector3Array of { 1 2 3 } starts with 3.
        default: {
            std::vector<std::uint32_t> words;
            if (!NumberList(type != 2, words))
                return false;
            value.record.push_back(static_cast<std::uint32_t>(words.size()));
            value.record.insert(value.record.end(), words.begin(), words.end());
            return true;
        }
        }
    }

    // { time colour time colour ... }
    bool NumberListPairs(std::vector<std::uint32_t>& words)
    {
        if (!Expect("{"))
            return false;
        while (!IsPunctuation("}")) {
            std::uint32_t time = 0;
            std::uint32_t colour = 0;
            if (!NumberWord(time) || !Integer(colour))
                return false;
            words.push_back(time);
            words.push_back(colour);
        }
        Next();
        return true;
    }

    // One value of a property: a scalar, or [ H + 1 scalars ] for an array property.
    bool ArrayValue(std::int32_t type, std::uint32_t highestIndex, std::vector<ScalarValue>& values)
    {
        // Highest index 0 means a plain property, whose value is written without brackets.
        if (highestIndex == 0) {
            values.resize(1);
            return Scalar(type, values[0]);
        }
        if (!Expect("["))
            return false;
        while (!IsPunctuation("]")) {
            if (Peek().kind == Token::End)
                return Fail("expected ']'");
            values.emplace_back();
            if (!Scalar(type, values.back()))
                return false;
        }
        Next();
        // The count must match exactly: "array 3" needs four values, for indices 0 to 3. ParseType
        // caps the index at 127, so adding 1 cannot overflow.
        if (values.size() != highestIndex + 1)
            return Fail("an array with highest index " + std::to_string(highestIndex) + " needs " +
                        std::to_string(highestIndex + 1) + " values");
        return true;
    }

    // Dispatches on the first word of each statement until End. Statements may come in any order,
    // except that a type must precede the fx using it; a repeated bank, version or platform
    // overwrites the earlier one. Only the bank name is required.
    bool ParseStatements()
    {
        while (Peek().kind != Token::End) {
            bool parsed = false;
            if (IsKeyword("bank")) {
                Next();
                parsed = Name(m_bank.name);
            } else if (IsKeyword("version")) {
                Next();
                parsed = Integer(m_bank.version);
            } else if (IsKeyword("platform")) {
                Next();
                parsed = Name(m_bank.platform) && (m_bank.platform.size() == 4 || Fail("a platform has four characters"));
            } else if (IsKeyword("type")) {
                Next();
                parsed = ParseType();
            } else if (IsKeyword("fx")) {
                Next();
                parsed = ParseFx();
            } else {
                return Fail("unexpected \"" + Peek().text + "\"");
            }
            if (!parsed)
                return false;
        }
        if (m_bank.name.empty())
            return Fail("the description names no bank");
        return true;
    }

    // Reads a type block and registers it once its closing brace is reached. A second type of the
    // same name is an error, as components refer to types by name.
    bool ParseType()
    {
        ComponentTypeDescription type;
        if (!Name(type.name))
            return false;
        if (m_types.count(type.name) != 0)
            return Fail("component type \"" + type.name + "\" is described twice");
        if (!Expect("{"))
            return false;
        while (!IsPunctuation("}")) {
            PropertyDescription property;
            if (!ExpectKeyword("property") || !Name(property.name) || !TypeName(property.type))
                return false;
            if (IsKeyword("array")) {
                Next();
                if (!Integer(property.highestIndex))
                    return false;
                if (property.highestIndex > 0x7F)
                    return Fail("the highest array index is at most 127");
            }
            if (IsKeyword("perlevel")) {
                Next();
                property.perLevel = true;
            }
            // A default is stored as a single level, even for a property marked perlevel.
            property.defaultValue.levels.resize(1);
            if (!ExpectKeyword("default") ||
                !ArrayValue(property.type, property.highestIndex, property.defaultValue.levels[0]))
                return false;
            type.properties.push_back(std::move(property));
        }
        Next();
        // Takes the index before push_back, when the size is still the new entry's position, and
        // reads the name before the move empties it.
        m_types[type.name] = m_bank.types.size();
        m_bank.types.push_back(std::move(type));
        return true;
    }

    // Reads the header in fixed order, then the block's statements in any order. The fx joins the
    // bank only when its block is complete.
    bool ParseFx()
    {
        FxDescription fx;
        if (!Name(fx.name) || !ExpectKeyword("id") || !Integer(fx.id) || !ExpectKeyword("duration") ||
            !Number(fx.duration) || !Expect("{"))
            return false;
        while (!IsPunctuation("}")) {
            bool parsed = false;
            if (IsKeyword("levels")) {
                Next();
                LevelTableDescription table;
                parsed = Name(table.name) && Expect("[");
                // No test for End is needed: Number fails on it, which ends the loop and the
                // parse.
                while (parsed && !IsPunctuation("]")) {
                    float threshold = 0.0f;
                    parsed = Number(threshold);
                    table.thresholds.push_back(threshold);
                }
                if (parsed) {
                    Next();
                    // An fx has one level table, so a later "levels" statement replaces an earlier
                    // one.
                    fx.levelTable = std::move(table);
                }
            } else if (IsKeyword("input")) {
                Next();
                InputDescription input;
                // The value can only be read once the type is known; the && chain guarantees that
                // order and stops at the first failure.
                parsed = Name(input.name) && TypeName(input.type) && Scalar(input.type, input.defaultValue);
                fx.inputs.push_back(std::move(input));
            } else if (IsKeyword("phase")) {
                Next();
                PhaseDescription phase;
                parsed = Name(phase.name) && Number(phase.duration);
                if (parsed && IsKeyword("repeat")) {
                    Next();
                    parsed = SignedInteger(phase.repeatCount);
                }
                fx.phases.push_back(std::move(phase));
            } else if (IsKeyword("component")) {
                Next();
                parsed = ParseComponent(fx);
            } else {
                return Fail("unexpected \"" + Peek().text + "\" in fx \"" + fx.name + "\"");
            }
            if (!parsed)
                return false;
        }
        Next();
        m_bank.fx.push_back(std::move(fx));
        return true;
    }

    // Reads one component and appends it to the fx. "tag" and "trailing" are optional but must
    // come in that order, and the block in braces may be left out altogether.
    bool ParseComponent(FxDescription& fx)
    {
        ComponentDescription component;
        if (!Name(component.type))
            return false;
        const auto type = m_types.find(component.type);
        if (type == m_types.end()) {
            --m_position;
            return Fail("component type \"" + component.type + "\" is not described before its use");
        }
        // This reference stays valid for the whole method, since only ParseType adds to the types
        // and it does not run inside an fx.
        const ComponentTypeDescription& typeDescription = m_bank.types[type->second];
        if (!ExpectKeyword("start") || !Number(component.start) || !ExpectKeyword("end") || !Number(component.end))
            return false;
        if (IsKeyword("tag")) {
            Next();
            if (!Integer(component.tag))
                return false;
        }
        if (IsKeyword("trailing")) {
            Next();
            if (!Integer(component.trailingEntries))
                return false;
        }
        if (IsPunctuation("{")) {
            Next();
            while (!IsPunctuation("}")) {
                if (IsKeyword("bind")) {
                    Next();
                    BindingDescription binding;
                    if (!Name(binding.property) || !Name(binding.input))
                        return false;
                    component.bindings.push_back(std::move(binding));
                    continue;
                }
                // "override" is special in C++ only after a member function's declarator, so it
                // can serve as a variable name here.
                OverrideDescription override;
                if (!ExpectKeyword("override") || !Name(override.property))
                    return false;
                // The property's type and highest index tell ArrayValue how to read what follows,
                // so an unknown property stops the parse.
                const PropertyDescription* property = nullptr;
                for (const PropertyDescription& candidate : typeDescription.properties) {
                    if (candidate.name == override.property)
                        property = &candidate;
                }
                if (property == nullptr)
                    return Fail("component type \"" + typeDescription.name + "\" has no property \"" +
                                override.property + "\"");
                if (IsKeyword("levels")) {
                    Next();
                    override.value.perLevel = true;
                    if (!Expect("["))
                        return false;
                    while (!IsPunctuation("]")) {
                        if (Peek().kind == Token::End)
                            return Fail("expected ']'");
                        override.value.levels.emplace_back();
                        // With levels, each entry is a whole property value: for an array property
                        // with highest index 1, two levels are written [ [ a b ] [ c d ] ].
                        if (!ArrayValue(property->type, property->highestIndex, override.value.levels.back()))
                            return false;
                    }
                    Next();
                } else {
                    override.value.levels.resize(1);
                    if (!ArrayValue(property->type, property->highestIndex, override.value.levels[0]))
                        return false;
                }
                component.overrides.push_back(std::move(override));
            }
            Next();
        }
        fx.components.push_back(std::move(component));
        return true;
    }

    std::vector<Token> m_tokens;
    std::size_t m_position = 0;
    BankDescription& m_bank;
    // Maps type names to indices in the bank's types rather than pointers, which would dangle when
    // that vector grows.
    std::map<std::string, std::size_t> m_types;
    std::string m_error;
};

} // namespace

// Replaces whatever the bank held before. On a syntax error found by Parser, the bank keeps the
// parts read up to that point, so use it only when true is returned. The error text is written
// only on failure.
bool ParseBankDescription(const std::string& text, BankDescription& bank, std::string& error)
{
    bank = BankDescription();
    std::vector<Token> tokens;
    if (!Tokenize(text, tokens, error))
        return false;
    return Parser(std::move(tokens), bank).Run(error);
}

// The range test covers negative codes too, so any integer can be passed, for instance when
// printing a message.
const char* GetTypeName(std::int32_t type)
{
    return type >= 0 && type < static_cast<std::int32_t>(std::size(TypeNames)) ? TypeNames[type] : "?";
}

} // namespace Kestrum::FxBank
