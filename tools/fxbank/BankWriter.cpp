/*
 * Turns a parsed bank description into one flat byte image and saves it. Check goes first and
 * vouches for the names, ids and value shapes that Write then looks up without testing. Write lays
 * the parts down front to back: strings first, then the records that point at them, so most
 * offsets are already known when a word is appended. Places that precede the data they describe,
 * the header and the Fx definitions, are reserved as zeros and patched afterwards. Offsets count
 * from the start of the image, and the image, string map and error text are shared by the steps
 * through ImageWriter's members.
 */
#include "tools/fxbank/BankWriter.h"
#include "tools/common/AtomicFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace Kestrum::FxBank {

namespace {

// The last header word sits at 0x5C, so the header ends at 0x60, which is 96. The string pool
// starts right behind it.
constexpr std::uint32_t HeaderSize = 96;
// Goes into the definition's word at 0x0C when an Fx has no level table, where another Fx has the
// table's offset.
constexpr std::uint32_t NoLevelTable = 0xFFFFFFFFu;

// For these types the 32-bit word is the value itself; WriteScalar gives an offset for the others.
bool IsWordType(std::int32_t type)
{
    return type == 0 || type == 4;
}

// Three-way compare that folds only the letters A to Z, so the result doesn't depend on the
// locale. Bytes compare as unsigned, which puts those above 0x7F after ASCII. When one name is a
// prefix of the other, the shorter comes first: "Fire" against "fire2" matches for four characters
// and gives -1. Check and the by-name table both use this order, so names that pass Check can't
// tie in the sort.
int CompareNoCase(const std::string& a, const std::string& b)
{
    const std::size_t length = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Builds one image for one bank. It holds references to the description and the output vector, so
// both must outlive it, and the description must not change while it runs because the Find methods
// return pointers into it.
class ImageWriter {
public:
    ImageWriter(const BankDescription& bank, std::vector<std::uint8_t>& image, std::vector<ImageBoundary>* boundaries)
        : m_bank(bank), m_image(image), m_boundaries(boundaries)
    {
    }

    // The short circuit matters: Write dereferences lookups that only Check has proved to succeed.
    // The caller's error string is touched only on failure. When Check fails nothing has been
    // written, but a failure in Write leaves a partial image behind, so use the image only after
    // true.
    bool Run(std::string& error)
    {
        const bool written = Check() && Write();
        if (!written)
            error = m_error;
        return written;
    }

private:
    // Keeps the first message and returns false, so that a caller can report and leave in one
    // statement.
    bool Fail(const std::string& message)
    {
        if (m_error.empty())
            m_error = message;
        return false;
    }

    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_image.size()); }

    // Records the current end of the image, so it has to be called just before the part it names
    // is appended. Does nothing when the caller asked for no boundaries.
    void Mark(const std::string& what)
    {
        if (m_boundaries != nullptr)
            m_boundaries->push_back({what, Size()});
    }

    // Adds a word low byte first, whatever the host's byte order, and returns the offset where it
    // begins: 0x12345678 becomes 78 56 34 12. Callers keep that offset as the address of the
    // record whose first word this is.
    std::uint32_t Append(std::uint32_t word)
    {
        const std::uint32_t at = Size();
        for (int shift = 0; shift < 32; shift += 8)
            m_image.push_back(static_cast<std::uint8_t>(word >> shift));
        return at;
    }

    // Overwrites four bytes that already exist and never grows the image, so the place must have
    // been reserved before.
    void Put(std::uint32_t at, std::uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            m_image[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }

    void Align()
    {
        while (m_image.size() % 4 != 0)
            m_image.push_back(0);
    }

    // Packs up to four characters with the first in the low byte, so they appear in reading order
    // once stored: "FxBk" gives 0x6B427846 and is stored as F, x, B, k. Shorter text leaves the
    // upper bytes zero, and characters past the fourth are ignored.
    std::uint32_t FourCC(const std::string& text) const
    {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 4 && i < text.size(); ++i)
            word |= std::uint32_t(static_cast<std::uint8_t>(text[i])) << (8 * i);
        return word;
    }

    // Proves what Write relies on: unique names and ids, known component types, properties and
    // inputs, and overrides with the right number of levels. It changes nothing in the image and
    // stops at the first problem.
    bool Check()
    {
        // Uses the comparison of the by-name table, so "Spark" and "spark" count as the same name
        // here as they do there.
        std::set<std::string, bool (*)(const std::string&, const std::string&)> names(
            [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
        std::set<std::uint32_t> ids;
        for (const FxDescription& fx : m_bank.fx) {
            if (!names.insert(fx.name).second)
                return Fail("fx \"" + fx.name + "\" is described twice (names ignore case)");
            if (!ids.insert(fx.id).second)
                return Fail("fx id " + std::to_string(fx.id) + " is used twice");
            // Thresholds bound the levels, so three thresholds make two levels and a single one
            // would make none.
            const std::size_t levels = fx.levelTable ? fx.levelTable->thresholds.size() : 0;
            if (fx.levelTable && levels < 2)
                return Fail("the level table of fx \"" + fx.name + "\" needs at least two thresholds");
            for (const ComponentDescription& component : fx.components) {
                const ComponentTypeDescription* type = FindType(component.type);
                if (type == nullptr)
                    return Fail("fx \"" + fx.name + "\" uses the undescribed component type \"" + component.type + "\"");
                for (const OverrideDescription& override : component.overrides) {
                    const PropertyDescription* property = FindProperty(*type, override.property);
                    if (property == nullptr)
                        return Fail("component type \"" + type->name + "\" has no property \"" + override.property + "\"");
                    // Both sides must agree: a property marked per level takes one value per level
                    // only in an Fx that has a level table. In an Fx without one, the same
                    // property takes a single plain value.
                    const bool perLevel = property->perLevel && fx.levelTable;
                    if (override.value.perLevel != perLevel)
                        return Fail("property \"" + override.property + "\" of fx \"" + fx.name +
                                    (perLevel ? "\" needs one value per level" : "\" takes no per-level values"));
                    if (perLevel && override.value.levels.size() != levels - 1)
                        return Fail("property \"" + override.property + "\" of fx \"" + fx.name + "\" needs " +
                                    std::to_string(levels - 1) + " level values");
                }
                for (const BindingDescription& binding : component.bindings) {
                    const PropertyDescription* property = FindProperty(*type, binding.property);
                    if (property == nullptr)
                        return Fail("component type \"" + type->name + "\" has no property \"" + binding.property + "\"");
                    const auto input = std::find_if(fx.inputs.begin(), fx.inputs.end(),
                                                    [&](const InputDescription& i) { return i.name == binding.input; });
                    if (input == fx.inputs.end())
                        return Fail("fx \"" + fx.name + "\" has no input \"" + binding.input + "\"");
                    // The property reads the input's value as a value of its own type.
                    if (input->type != property->type)
                        return Fail("property \"" + binding.property + "\" of type " + GetTypeName(property->type) +
                                    " cannot be bound to input \"" + binding.input + "\" of type " +
                                    GetTypeName(input->type) + " in fx \"" + fx.name + "\"");
                }
            }
        }
        return true;
    }

    // Exact, case-sensitive match, unlike Fx names. Returns null for an unknown name; Check tests
    // for that, and later callers depend on Check having done so.
    const ComponentTypeDescription* FindType(const std::string& name) const
    {
        for (const ComponentTypeDescription& type : m_bank.types) {
            if (type.name == name)
                return &type;
        }
        return nullptr;
    }

    // Returns a pointer into type.properties itself, not to a copy, because Write subtracts the
    // start of that array from it to get the property's index.
    static const PropertyDescription* FindProperty(const ComponentTypeDescription& type, const std::string& name)
    {
        for (const PropertyDescription& property : type.properties) {
            if (property.name == name)
                return &property;
        }
        return nullptr;
    }

    // Stores each distinct text once and remembers the order of first use. The offset stays 0
    // until WriteStringPool places the text.
    void AddString(const std::string& text)
    {
        if (m_strings.count(text) == 0) {
            m_strings[text] = 0;
            m_stringOrder.push_back(text);
        }
    }

    // Collects the texts WriteScalar will look up for this value. The single text counts only for
    // type 8, so other types don't put it in the pool; list entries are added as they come.
    void AddValueStrings(std::int32_t type, const PropertyValue& value)
    {
        for (const std::vector<ScalarValue>& level : value.levels) {
            for (const ScalarValue& scalar : level) {
                if (type == 8)
                    AddString(scalar.text);
                for (const std::string& text : scalar.texts)
                    AddString(text);
            }
        }
    }

    // Works in two passes: first it gathers the texts, then it writes them zero-terminated and
    // fills in their offsets. It must run before any record is written, because m_strings.at
    // throws for a text that was not added and would return 0 for one not yet placed. A new kind
    // of string lookup in Write therefore needs its text added here as well.
    void WriteStringPool()
    {
        // Added first, so the bank's name lies at offset 96, directly after the header.
        AddString(m_bank.name);
        for (const ComponentTypeDescription& type : m_bank.types) {
            AddString(type.name);
            for (const PropertyDescription& property : type.properties) {
                AddString(property.name);
                AddValueStrings(property.type, property.defaultValue);
            }
        }
        for (const FxDescription& fx : m_bank.fx) {
            AddString(fx.name);
            if (fx.levelTable)
                AddString(fx.levelTable->name);
            for (const InputDescription& input : fx.inputs) {
                AddString(input.name);
                if (input.type == 8)
                    AddString(input.defaultValue.text);
            }
            for (const PhaseDescription& phase : fx.phases)
                AddString(phase.name);
            for (const ComponentDescription& component : fx.components) {
                const ComponentTypeDescription* type = FindType(component.type);
                for (const OverrideDescription& override : component.overrides)
                    AddValueStrings(FindProperty(*type, override.property)->type, override.value);
            }
        }
        Mark("string pool");
        for (const std::string& text : m_stringOrder) {
            m_strings[text] = Size();
            m_image.insert(m_image.end(), text.begin(), text.end());
            m_image.push_back(0);
        }
        // Strings can end at any byte, for example 101, which is padded to 104. Later parts grow
        // only by multiples of four bytes, so this one call keeps the records behind the pool
        // aligned.
        Align();
    }

    // The word that stands for one scalar: the value itself, or the offset of its record.
    std::uint32_t WriteScalar(std::int32_t type, const ScalarValue& value)
    {
        // Nothing is appended for word types, nor for type 8 below, which reuses the pooled text.
        // The other types append a record and return where it starts.
        if (IsWordType(type))
            return value.word;
        if (type == 8)
            return m_strings.at(value.text);
        const std::uint32_t at = Size();
        // A string list begins with its count, followed by one pool offset per text.
        if (type == 9) {
            Append(static_cast<std::uint32_t>(value.texts.size()));
            for (const std::string& text : value.texts)
                Append(m_strings.at(text));
        }
        for (const std::uint32_t word : value.record)
            Append(word);
        return at;
    }

    // For an array, the elements' records are written first and their words gathered, so that the
    // words then lie side by side. With two elements whose records take 12 bytes each, starting at
    // 200, the records lie at 200 and 212 and the returned array at 224. Appending words while
    // writing records would mix the two. Without asArray only the first value is used.
    std::uint32_t WriteArray(std::int32_t type, const std::vector<ScalarValue>& values, bool asArray)
    {
        if (!asArray)
            return WriteScalar(type, values.front());
        std::vector<std::uint32_t> words;
        for (const ScalarValue& value : values)
            words.push_back(WriteScalar(type, value));
        const std::uint32_t at = Size();
        for (const std::uint32_t word : words)
            Append(word);
        return at;
    }

    // Adds the level dimension with the same method as WriteArray: the values of each level go
    // first, then a table with one word per level, whose offset is returned. For an array property
    // those words are offsets of arrays. A value that isn't per level skips the table.
    std::uint32_t WriteValue(const PropertyDescription& property, const PropertyValue& value)
    {
        const bool asArray = property.highestIndex > 0;
        if (!value.perLevel)
            return WriteArray(property.type, value.levels.front(), asArray);
        std::vector<std::uint32_t> words;
        for (const std::vector<ScalarValue>& level : value.levels)
            words.push_back(WriteArray(property.type, level, asArray));
        const std::uint32_t at = Size();
        for (const std::uint32_t word : words)
            Append(word);
        return at;
    }

    // The order of the steps is the file layout, and each step uses offsets saved by earlier ones.
    // Moving a block changes both the image and which offsets are available.
    bool Write()
    {
        // Reserves the header as zeros. Its offsets and the total size are known only at the end,
        // when Put fills them in; words not filled stay zero.
        m_image.assign(HeaderSize, 0);
        WriteStringPool();
        // Taken after the padding, so it's also where section 1 starts; the header stores it at
        // 0x40.
        const std::uint32_t poolEnd = Size();

        // Section 1: value records of defaults and overrides.
        Mark("section 1");
        std::vector<std::vector<std::uint32_t>> defaults(m_bank.types.size());
        for (std::size_t t = 0; t < m_bank.types.size(); ++t) {
            for (const PropertyDescription& property : m_bank.types[t].properties)
                defaults[t].push_back(WriteValue(property, property.defaultValue));
        }
        std::vector<std::vector<std::vector<std::uint32_t>>> overrides(m_bank.fx.size());
        for (std::size_t f = 0; f < m_bank.fx.size(); ++f) {
            for (const ComponentDescription& component : m_bank.fx[f].components) {
                const ComponentTypeDescription& type = *FindType(component.type);
                // Added even for a component without overrides, so that the index c in
                // overrides[f][c][o] matches the component's position.
                overrides[f].emplace_back();
                for (const OverrideDescription& override : component.overrides)
                    overrides[f].back().push_back(WriteValue(*FindProperty(type, override.property), override.value));
            }
        }

        // Section 2: level tables, inputs and their defaults.
        const std::uint32_t section2 = Size();
        Mark("section 2");
        std::vector<std::uint32_t> levelTables(m_bank.fx.size(), NoLevelTable);
        std::vector<std::vector<std::uint32_t>> inputs(m_bank.fx.size());
        std::vector<std::uint32_t> bufferSizes(m_bank.fx.size(), 0);
        for (std::size_t f = 0; f < m_bank.fx.size(); ++f) {
            const FxDescription& fx = m_bank.fx[f];
            if (fx.levelTable) {
                levelTables[f] = Append(m_strings.at(fx.levelTable->name));
                // Stores the number of levels, one less than the number of thresholds that follow:
                // three thresholds give a 2 and then three floats.
                Append(static_cast<std::uint32_t>(fx.levelTable->thresholds.size() - 1));
                for (const float threshold : fx.levelTable->thresholds)
                    Append(std::bit_cast<std::uint32_t>(threshold));
            }
            std::vector<std::uint32_t> defaultWords;
            // Defaults go first because some append records of their own. The 12-byte input
            // records written by the next loop then stay together.
            for (const InputDescription& input : fx.inputs) {
                defaultWords.push_back(WriteScalar(input.type, input.defaultValue));
                // The value buffer as the bank counts it: a 4-byte text address per String input.
                bufferSizes[f] += input.type == 8 ? 4 : input.type == 10 ? 12 : input.type == 14 ? 16 : 0;
            }
            for (std::size_t i = 0; i < fx.inputs.size(); ++i) {
                inputs[f].push_back(Append(m_strings.at(fx.inputs[i].name)));
                Append(static_cast<std::uint32_t>(fx.inputs[i].type));
                Append(defaultWords[i]);
            }
        }

        // Section 3: component type records.
        const std::uint32_t section3 = Size();
        Mark("section 3");
        std::map<std::string, std::uint32_t> typeRecords;
        std::map<std::string, std::vector<std::uint32_t>> propertyRecords;
        std::uint32_t propertyCount = 0;
        for (std::size_t t = 0; t < m_bank.types.size(); ++t) {
            const ComponentTypeDescription& type = m_bank.types[t];
            typeRecords[type.name] = Append(m_strings.at(type.name));
            Append(static_cast<std::uint32_t>(type.properties.size()));
            for (std::size_t p = 0; p < type.properties.size(); ++p) {
                const PropertyDescription& property = type.properties[p];
                // Offsets are saved in property order, so a property's index in its type also
                // finds its record. Each record takes 16 bytes behind the type's 8-byte head.
                propertyRecords[type.name].push_back(Append(m_strings.at(property.name)));
                Append(static_cast<std::uint32_t>(property.type));
                // One word carries both facts: the highest index, with bit 0x80 added when the
                // property is per level.
                Append(property.highestIndex | (property.perLevel ? 0x80u : 0u));
                Append(defaults[t][p]);
                ++propertyCount;
            }
        }

        // The Fx tables and definitions.
        const std::uint32_t count = static_cast<std::uint32_t>(m_bank.fx.size());
        // These addresses are computed ahead of the data, since both tables point at definitions
        // that come after them. With three Fx and byName at 1000, byId is 1024, the first
        // definition 1048, and the third 1048 + 2 * 44 = 1136. The entry sizes 8 and 44 must match
        // what is appended below.
        const std::uint32_t byName = Size();
        const std::uint32_t byId = byName + 8 * count;
        const std::uint32_t firstDefinition = byId + 8 * count;
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i)
            order[i] = i;
        std::vector<std::size_t> nameOrder = order;
        std::sort(nameOrder.begin(), nameOrder.end(),
                  [&](std::size_t a, std::size_t b) { return CompareNoCase(m_bank.fx[a].name, m_bank.fx[b].name) < 0; });
        std::vector<std::size_t> idOrder = order;
        std::sort(idOrder.begin(), idOrder.end(), [&](std::size_t a, std::size_t b) { return m_bank.fx[a].id < m_bank.fx[b].id; });
        Mark("fx-by-name table");
        for (const std::size_t f : nameOrder) {
            Append(m_strings.at(m_bank.fx[f].name));
            // Here f is the position in the description, not in the sorted table. Only the tables
            // are sorted; definitions keep the description's order.
            Append(firstDefinition + 44 * static_cast<std::uint32_t>(f));
        }
        Mark("fx-by-id table");
        for (const std::size_t f : idOrder) {
            Append(m_bank.fx[f].id);
            Append(firstDefinition + 44 * static_cast<std::uint32_t>(f));
        }
        Mark("fx definitions");
        // Reserves the definitions in one run, because the lists they point to are written behind
        // them. The loop fills each one in with Put once its lists are in place.
        m_image.resize(m_image.size() + std::size_t(44) * count, 0);

        for (std::size_t f = 0; f < count; ++f) {
            const FxDescription& fx = m_bank.fx[f];
            const std::uint32_t definition = firstDefinition + 44 * static_cast<std::uint32_t>(f);
            Mark("fx \"" + fx.name + "\" inputs, phases and components");
            const std::uint32_t inputList = Size();
            for (const std::uint32_t input : inputs[f])
                Append(input);
            const std::uint32_t phaseTable = Size();
            for (const PhaseDescription& phase : fx.phases) {
                Append(m_strings.at(phase.name));
                Append(std::bit_cast<std::uint32_t>(phase.duration));
                Append(static_cast<std::uint32_t>(phase.repeatCount));
            }
            const std::uint32_t firstComponent = Size();
            for (std::size_t c = 0; c < fx.components.size(); ++c) {
                const ComponentDescription& component = fx.components[c];
                const ComponentTypeDescription& type = *FindType(component.type);
                const auto propertyOffset = [&](const std::string& name) {
                    // The distance from the start of the array is the property's index, which
                    // selects the record offset saved in section 3.
                    const std::size_t index = static_cast<std::size_t>(FindProperty(type, name) - type.properties.data());
                    return propertyRecords.at(type.name)[index];
                };
                const std::uint32_t head = Size();
                // The head is ten words, 40 bytes, and its tables follow at once. With a head at
                // 2000, two overrides and one binding, the overrides start at 2040, the bindings
                // at 2056 and the trailing entries at 2064. Adding a head word means changing the
                // 40 too.
                const std::uint32_t overrideTable = head + 40;
                const std::uint32_t bindingTable = overrideTable + 8 * static_cast<std::uint32_t>(component.overrides.size());
                Append(typeRecords.at(type.name));
                Append(std::bit_cast<std::uint32_t>(component.start));
                Append(std::bit_cast<std::uint32_t>(component.end));
                Append(component.tag);
                Append(static_cast<std::uint32_t>(component.overrides.size()));
                Append(overrideTable);
                Append(static_cast<std::uint32_t>(component.bindings.size()));
                Append(bindingTable);
                Append(component.trailingEntries);
                Append(0);
                for (std::size_t o = 0; o < component.overrides.size(); ++o) {
                    Append(propertyOffset(component.overrides[o].property));
                    Append(overrides[f][c][o]);
                }
                for (const BindingDescription& binding : component.bindings) {
                    // Check has already found this input by the same search, so the result is
                    // valid and its position selects the record written in section 2.
                    const auto input = std::find_if(fx.inputs.begin(), fx.inputs.end(),
                                                    [&](const InputDescription& i) { return i.name == binding.input; });
                    Append(propertyOffset(binding.property));
                    Append(inputs[f][static_cast<std::size_t>(input - fx.inputs.begin())]);
                }
                // Reserves 12 zero bytes per trailing entry, so the next component starts directly
                // behind them.
                m_image.resize(m_image.size() + std::size_t(12) * component.trailingEntries, 0);
            }
            Put(definition + 0x00, m_strings.at(fx.name));
            Put(definition + 0x04, fx.id);
            Put(definition + 0x08, std::bit_cast<std::uint32_t>(fx.duration));
            Put(definition + 0x0C, levelTables[f]);
            Put(definition + 0x10, static_cast<std::uint32_t>(fx.inputs.size()));
            Put(definition + 0x14, inputList);
            Put(definition + 0x18, bufferSizes[f]);
            Put(definition + 0x1C, static_cast<std::uint32_t>(fx.phases.size()));
            Put(definition + 0x20, phaseTable);
            Put(definition + 0x24, static_cast<std::uint32_t>(fx.components.size()));
            Put(definition + 0x28, firstComponent);
            if (m_image.size() > 0xFFFFFFFFu)
                return Fail("the bank image would exceed 4 GiB");
        }

        Put(0x00, FourCC("FxBk"));
        Put(0x04, m_bank.version);
        Put(0x08, FourCC(m_bank.platform));
        // Nothing is appended after this point, so this is the final size of the image.
        Put(0x0C, Size());
        Put(0x10, m_strings.at(m_bank.name));
        Put(0x14, HeaderSize);
        Put(0x3C, static_cast<std::uint32_t>(m_bank.types.size()));
        Put(0x40, poolEnd);
        Put(0x44, propertyCount);
        Put(0x48, section2);
        Put(0x4C, section3);
        Put(0x50, byName);
        Put(0x54, byId);
        Put(0x58, count);
        Put(0x5C, firstDefinition);
        return true;
    }

    const BankDescription& m_bank;
    std::vector<std::uint8_t>& m_image;
    std::vector<ImageBoundary>* m_boundaries;
    // Maps each pooled text to its offset, which is valid only once WriteStringPool has finished.
    std::map<std::string, std::uint32_t> m_strings;
    // The map sorts its keys, so this list keeps the order in which the texts are laid out.
    std::vector<std::string> m_stringOrder;
    std::string m_error;
};

} // namespace

// Clears both outputs first, so vectors can be reused between calls and hold nothing from an
// earlier bank.
bool WriteBankImage(const BankDescription& bank, std::vector<std::uint8_t>& image, std::string& error,
                    std::vector<ImageBoundary>* boundaries)
{
    image.clear();
    if (boundaries != nullptr)
        boundaries->clear();
    return ImageWriter(bank, image, boundaries).Run(error);
}

// Reading, parsing and building finish before the output path is touched, so an error in the
// description leaves an existing output file as it was. Errors from parsing and building get the
// description's path in front.
bool WriteBankFile(const std::string& descriptionPath, const std::string& outputPath, std::string& error)
{
    std::ifstream input(descriptionPath, std::ios::binary);
    if (!input) {
        error = "cannot read \"" + descriptionPath + "\"";
        return false;
    }
    std::ostringstream text;
    text << input.rdbuf();
    BankDescription bank;
    if (!ParseBankDescription(text.str(), bank, error)) {
        error = descriptionPath + ": " + error;
        return false;
    }
    std::vector<std::uint8_t> image;
    if (!WriteBankImage(bank, image, error)) {
        error = descriptionPath + ": " + error;
        return false;
    }
    return Tools::WriteFileAtomically(outputPath, image, error);
}

} // namespace Kestrum::FxBank
