#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kestrum::FxBank {

// One value of a property or input type: a number held in the value word itself (Integer, Float), a text
// (String), or the words of the value record the value word points at (ranges, vectors, key frames, fixed
// functions and the record kinds the runtime never reads). StringArray values keep their texts.
struct ScalarValue {
    std::uint32_t word = 0;
    std::string text;
    std::vector<std::uint32_t> record;
    std::vector<std::string> texts;
};

// A property value: one scalar, or H + 1 of them for an array property; per level, one such entry per level.
struct PropertyValue {
    std::vector<std::vector<ScalarValue>> levels;
    bool perLevel = false;
};

struct PropertyDescription {
    std::string name;
    std::int32_t type = 0;
    std::uint32_t highestIndex = 0;
    bool perLevel = false;
    PropertyValue defaultValue;
};

struct ComponentTypeDescription {
    std::string name;
    std::vector<PropertyDescription> properties;
};

struct OverrideDescription {
    std::string property;
    PropertyValue value;
};

struct BindingDescription {
    std::string property;
    std::string input;
};

struct ComponentDescription {
    std::string type;
    float start = 0.0f;
    float end = 0.0f;
    std::uint32_t tag = 0;
    std::uint32_t trailingEntries = 0;
    std::vector<OverrideDescription> overrides;
    std::vector<BindingDescription> bindings;
};

struct InputDescription {
    std::string name;
    std::int32_t type = 0;
    ScalarValue defaultValue;
};

struct PhaseDescription {
    std::string name;
    float duration = 0.0f;
    std::int32_t repeatCount = 1;
};

struct LevelTableDescription {
    std::string name;
    std::vector<float> thresholds;
};

struct FxDescription {
    std::string name;
    std::uint32_t id = 0;
    float duration = 0.0f;
    std::optional<LevelTableDescription> levelTable;
    std::vector<InputDescription> inputs;
    std::vector<PhaseDescription> phases;
    std::vector<ComponentDescription> components;
};

// Everything one bank holds, as its text description states it.
struct BankDescription {
    std::string name;
    std::uint32_t version = 7;
    std::string platform = "Wn32";
    std::vector<ComponentTypeDescription> types;
    std::vector<FxDescription> fx;
};

// Reads a bank description. The text is a sequence of statements; '#' starts a comment; names and texts
// may be quoted ("...", with \" and \\ escapes):
//
//   bank <name>
//   version <number>                  (optional, 7 by default)
//   platform <four characters>        (optional, "Wn32" by default)
//   type <name> {
//       property <name> <type> [array <highest index>] [perlevel] default <value>
//   }
//   fx <name> id <number> duration <seconds> {
//       levels <name> [ <t0> <t1> ... ]
//       input <name> <type> <value>
//       phase <name> <seconds> [repeat <count>]
//       component <type name> start <seconds> end <seconds> [tag <word>] [trailing <count>] {
//           override <property> <value>            (an array property takes [ <value> ... ])
//           override <property> levels [ <value> ... ]
//           bind <property> <input>
//       }
//   }
//
// Types are named as the runtime prints them ("Integer", "FloatKeyFrame", ...). Values by type: Integer an
// integer (decimal or 0x hex); Float a number; String a text; IntegerRange and FloatRange two numbers;
// Vector3 three, Vector4 four; FixedFunction a kind (linear, quadratic, sine or a number) and four numbers;
// IntegerKeyFrame { <time> <A8R8G8B8> ... }; FloatKeyFrame linear { <time> <value> ... } or
// cubic { <time> <a> <b> <c> <d> ... }; IntegerArray, FloatArray, Vector3Range and Vector3Array
// { <number> ... }; StringArray { <text> ... }.
bool ParseBankDescription(const std::string& text, BankDescription& bank, std::string& error);

// A value type's name as descriptions write it ("Integer", "FloatKeyFrame", ...); "?" for an unknown code.
const char* GetTypeName(std::int32_t type);

} // namespace Kestrum::FxBank
