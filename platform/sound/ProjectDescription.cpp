/*
 * Turns a project text into a ProjectDescription in one pass over its lines, followed by a check
 * of the references between entries. ParseProjectDescription seeds the built-in category, cuts the
 * text at newlines and feeds each line to a Parser, which remembers the current section and adds
 * keys to the entry opened last. Because a name may be used before its own line appears, most
 * references stay as text until Finish looks them up and stores parameter indexes. Finish must
 * therefore run once, after the last line. The first failure stops everything and leaves its
 * reason in the caller's error string.
 */
#include "platform/sound/ProjectDescription.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace Kestrum::Audio {

namespace {

// Selects which key parser handles a line. Category and Event also imply that the matching vector
// in the project is not empty, since its last element receives the keys.
enum class Section { None, Project, Category, Event, Music };

using Text = PoolString;

// Strips blanks at both ends and keeps those inside: " a b " has first 1 and last 3, so three
// characters remain, "a b". The carriage return is in the set so that lines ending in CR LF parse
// like those ending in LF.
Text Trim(const Text& text)
{
    const char* const spaces = " \t\r\n";
    const std::size_t first = text.find_first_not_of(spaces);
    // Text made only of blanks has no first character to keep, and npos must not reach substr as a
    // start position.
    if (first == Text::npos)
        return Text();
    const std::size_t last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

// Folds only A to Z, so the outcome doesn't depend on the process locale. It serves section kinds,
// keys and keyword values; names of events, categories, cues and parameters are compared exactly
// with ==.
bool EqualsIgnoringCase(const Text& a, const char* b)
{
    // Equal lengths are what make indexing b with a's positions valid in the loop below.
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char ca = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char cb = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (ca != cb)
            return false;
    }
    return true;
}

// Accepts a number only if it fills the whole trimmed text, and leaves value untouched on failure,
// so a default set beforehand survives until the caller gives up.
bool ParseFloat(const Text& text, float& value)
{
    // Created on the first call and kept for the life of the process. With it "0.5" parses the
    // same even where the process locale uses a decimal comma, which would also clash with the
    // comma that separates fields.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const Text trimmed = Trim(text);
    if (trimmed.empty())
        return false;
    char* end = nullptr;
    const double parsed = strtod_l(trimmed.c_str(), &end, cLocale);
    // For "1.5x" end stops at the x, so the text is refused. The finite test is needed because
    // strtod also accepts words such as "inf" and "nan".
    if (*end != '\0' || !std::isfinite(parsed))
        return false;
    value = static_cast<float>(parsed);
    return true;
}

bool ParseUnsigned(const Text& text, std::uint32_t& value)
{
    const Text trimmed = Trim(text);
    // Digits only, so a sign is refused, where strtoul would accept "-1" and wrap it. Nine digits
    // reach at most 999999999, which fits 32 bits, so the conversion below cannot overflow.
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != Text::npos || trimmed.size() > 9)
        return false;
    value = static_cast<std::uint32_t>(std::strtoul(trimmed.c_str(), nullptr, 10));
    return true;
}

// Returns at least one field, even for empty text, so callers may read fields[0] without a size
// check. Empty fields are kept: "a,,b" gives "a", "" and "b", and "a," gives "a" and "". This lets
// callers reject a missing part by position.
PoolVector<Text> SplitAtCommas(const Text& text)
{
    PoolVector<Text> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        fields.push_back(Trim(text.substr(start, comma == Text::npos ? Text::npos : comma - start)));
        if (comma == Text::npos)
            return fields;
        start = comma + 1;
    }
}

// "speed,0,100" gives an initial value of 0, the minimum, and "speed,0,100,50" gives 50. A minimum
// equal to the maximum is allowed. The parameter may be partly filled when this fails, so callers
// store it only on success.
bool ParseParameter(const Text& text, ParameterDescription& parameter)
{
    const PoolVector<Text> fields = SplitAtCommas(text);
    if (fields.size() < 3 || fields.size() > 4 || fields[0].empty())
        return false;
    parameter.name = fields[0];
    if (!ParseFloat(fields[1], parameter.minimum) || !ParseFloat(fields[2], parameter.maximum))
        return false;
    parameter.initial = parameter.minimum;
    if (fields.size() == 4 && !ParseFloat(fields[3], parameter.initial))
        return false;
    return parameter.minimum <= parameter.maximum && parameter.initial >= parameter.minimum &&
           parameter.initial <= parameter.maximum;
}

bool IsUnitInterval(const float value)
{
    return value >= 0.0f && value <= 1.0f;
}

// "<parameter>,<from>,<to>" from the fields at first.
bool ParseRange(const PoolVector<Text>& fields, const std::size_t first, ParameterRange& range)
{
    // No fields left means no condition: the parameter name stays empty, which counts as always
    // holding. Anything else must be exactly three fields; a layer passes first as 1 and a segment
    // as 2.
    if (fields.size() == first)
        return true;
    if (fields.size() != first + 3 || fields[first].empty())
        return false;
    range.parameter = fields[first];
    return ParseFloat(fields[first + 1], range.from) && ParseFloat(fields[first + 2], range.to) && range.from <= range.to;
}

// "speed,Pitch,0:1,100:2" gives two points, (0, 1) and (100, 2). The minimum of three fields
// guarantees at least one point. The parameter is kept by name here and gets its index in Finish.
bool ParseCurve(const Text& text, CurveDescription& curve)
{
    const PoolVector<Text> fields = SplitAtCommas(text);
    if (fields.size() < 3 || fields[0].empty())
        return false;
    curve.parameter = fields[0];
    if (EqualsIgnoringCase(fields[1], "Volume"))
        curve.target = CurveTarget::Volume;
    else if (EqualsIgnoringCase(fields[1], "Pitch"))
        curve.target = CurveTarget::Pitch;
    else
        return false;
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const std::size_t colon = fields[i].find(':');
        CurvePoint point;
        // The colon test comes first because substr would throw when colon is npos and the halves
        // were taken from it. A second colon, as in "0:1:2", leaves "1:2" for y, which ParseFloat
        // refuses.
        if (colon == Text::npos || !ParseFloat(fields[i].substr(0, colon), point.x) ||
            !ParseFloat(fields[i].substr(colon + 1), point.y))
            return false;
        // Volume factors are not negative; pitch factors are positive and within ten octaves' reach.
        const bool valid = curve.target == CurveTarget::Volume ? point.y >= 0.0f && point.y <= 16.0f
                                                               : point.y > 0.0f && point.y <= 16.0f;
        // Each x must be strictly above the one before, so two points can't share an x and
        // interpolation between neighbours never divides by a zero width.
        if (!valid || (!curve.points.empty() && point.x <= curve.points.back().x))
            return false;
        curve.points.push_back(point);
    }
    return true;
}

// The index is a position in the given list, so it stays right only while that list keeps its
// order. Names are unique within a list because the key parsers refuse duplicates.
std::int32_t FindParameter(const PoolVector<ParameterDescription>& parameters, const Text& name)
{
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == name)
            return static_cast<std::int32_t>(i);
    }
    return NoParameter;
}

// Resolves the range's parameter; false when it names one the list lacks.
bool ResolveRange(const PoolVector<ParameterDescription>& parameters, ParameterRange& range)
{
    // An unconditional range is a success and keeps NoParameter as its index, so that value after
    // parsing means "no condition", not "not found".
    if (range.parameter.empty())
        return true;
    range.parameterIndex = FindParameter(parameters, range.parameter);
    return range.parameterIndex != NoParameter;
}

// Messages are built as std::string while parsed text is PoolString, so the characters are copied
// across by length.
std::string ToStd(const Text& text)
{
    return std::string(text.data(), text.size());
}

// Holds the state that lasts from line to line. It keeps references to the caller's project and
// error, so both must outlive it. Once a call has returned false the project may be half filled
// and parsing should not go on.
class Parser {
public:
    Parser(ProjectDescription& project, std::string& error)
        : m_project(project), m_error(error)
    {
    }

    bool ParseLine(const Text& rawLine)
    {
        // Counted before anything can return, so blank and comment lines are included and the
        // first line is 1.
        ++m_lineNumber;
        const Text line = Trim(rawLine);
        // A comment mark counts only at the start of a line. In "Wave=a.wav ; loud" the value is
        // "a.wav ; loud".
        if (line.empty() || line[0] == ';' || line[0] == '#')
            return true;
        if (line[0] == '[')
            return ParseSectionHeader(line);
        // Splits at the first equals sign, so a value may contain more of them.
        const std::size_t equals = line.find('=');
        if (equals == Text::npos)
            return Fail("a line that is neither a section nor key=value");
        const Text key = Trim(line.substr(0, equals));
        const Text value = Trim(line.substr(equals + 1));
        if (key.empty())
            return Fail("an empty key");
        return ParseKey(key, value);
    }

    // Runs the checks that need the whole text: keys may come in any order, and a curve may stand
    // above its parameter or an event above its category. Errors raised here carry the number of
    // the last line read, not the line at fault, which is why most messages name the entry.
    bool Finish()
    {
        if (m_project.name.empty())
            return Fail("no [Project] Name");
        for (EventDescription& event : m_project.events) {
            const std::string name = ToStd(event.name);
            if (event.waves.empty())
                return Fail("the event " + name + " has no Wave");
            if (!FindCategory(event.category))
                return Fail("the event " + name + " names an unknown category " + ToStd(event.category));
            // Compared only now because either distance may be set first or left at its default.
            // MinDistance=20000 alone fails, since the default maximum is 10000.
            if (event.minDistance > event.maxDistance)
                return Fail("the event " + name + " has MinDistance above MaxDistance");
            for (CurveDescription& curve : event.curves) {
                curve.parameterIndex = FindParameter(event.parameters, curve.parameter);
                if (curve.parameterIndex == NoParameter)
                    return Fail("the event " + name + " has a curve over an unknown parameter " + ToStd(curve.parameter));
            }
            for (LayerDescription& layer : event.layers) {
                if (!ResolveRange(event.parameters, layer.condition))
                    return Fail("the event " + name + " has a layer on an unknown parameter " +
                                ToStd(layer.condition.parameter));
            }
            if (!event.sustainParameter.empty()) {
                event.sustainParameterIndex = FindParameter(event.parameters, event.sustainParameter);
                if (event.sustainParameterIndex == NoParameter)
                    return Fail("the event " + name + " sustains on an unknown parameter " +
                                ToStd(event.sustainParameter));
            }
            // The two keys may come in either order, so the clash can be seen only once the event
            // is complete.
            if (event.hasSustain && event.loop)
                return Fail("the event " + name + " both loops and sustains");
        }
        for (const CategoryDescription& category : m_project.categories) {
            // The built-in category is the root and has an empty parent, which FindCategory would
            // not find, so it is exempt.
            if (category.name != "master" && !FindCategory(category.parent))
                return Fail("the category " + ToStd(category.name) + " names an unknown parent " + ToStd(category.parent));
        }
        if (m_project.hasMusic && !FindCategory(m_project.musicCategory))
            return Fail("the music names an unknown category " + ToStd(m_project.musicCategory));
        for (MusicCueDescription& cue : m_project.cues) {
            // A cue declared by name alone starts without segments and depends on later Segment
            // lines to supply one.
            if (cue.segments.empty())
                return Fail("the cue " + ToStd(cue.name) + " has no segment");
            for (MusicSegmentDescription& segment : cue.segments) {
                if (!ResolveRange(m_project.musicParameters, segment.condition))
                    return Fail("the cue " + ToStd(cue.name) + " has a segment on an unknown parameter " +
                                ToStd(segment.condition.parameter));
            }
        }
        return true;
    }

private:
    // Always returns false, so a caller can record the reason and leave in one statement.
    bool Fail(const std::string& reason)
    {
        m_error = "line " + std::to_string(m_lineNumber) + ": " + reason;
        return false;
    }

    bool FindCategory(const Text& name) const
    {
        for (const CategoryDescription& category : m_project.categories) {
            if (category.name == name)
                return true;
        }
        return false;
    }

    bool ParseSectionHeader(const Text& line)
    {
        // Also catches a lone "[", whose last character is the bracket itself. Past this point the
        // line has at least two characters, so size() - 2 below cannot wrap.
        if (line.back() != ']')
            return Fail("a section header without \"]\"");
        const Text inside = Trim(line.substr(1, line.size() - 2));
        // The kind ends at the first blank and the rest is the name, so names may contain blanks:
        // "[Event Cars/Big Engine]" gives "Event" and "Cars/Big Engine". Without a blank, space is
        // npos and the kind takes all of the text.
        const std::size_t space = inside.find_first_of(" \t");
        const Text kind = inside.substr(0, space);
        const Text name = space == Text::npos ? Text() : Trim(inside.substr(space + 1));
        // Project may be opened more than once, and a later Name replaces the earlier one. A name
        // after Project or Music, or none after Category or Event, falls through to the unknown
        // section error.
        if (EqualsIgnoringCase(kind, "Project") && name.empty()) {
            m_section = Section::Project;
            return true;
        }
        if (EqualsIgnoringCase(kind, "Music") && name.empty()) {
            if (m_project.hasMusic)
                return Fail("a second [Music] section");
            m_project.hasMusic = true;
            m_section = Section::Music;
            return true;
        }
        if (EqualsIgnoringCase(kind, "Category") && !name.empty())
            return BeginCategory(name);
        if (EqualsIgnoringCase(kind, "Event") && !name.empty())
            return BeginEvent(name);
        return Fail("an unknown section [" + ToStd(inside) + "]");
    }

    bool BeginCategory(const Text& name)
    {
        if (name == "master")
            return Fail("the category master is built in");
        if (FindCategory(name))
            return Fail("a second category " + ToStd(name));
        CategoryDescription category;
        category.name = name;
        category.parent = Text("master");
        // The new category must be last in the vector when the section changes, because ParseKey
        // hands the following keys to back(). BeginEvent relies on the same order.
        m_project.categories.push_back(category);
        m_section = Section::Category;
        return true;
    }

    bool BeginEvent(const Text& name)
    {
        if (name.front() == '/' || name.back() == '/')
            return Fail("an event name with an empty part");
        for (const EventDescription& event : m_project.events) {
            if (event.name == name)
                return Fail("a second event " + ToStd(name));
        }
        EventDescription event;
        event.name = name;
        // The last slash separates the group, so "Cars/Engine/Idle" has the group "Cars/Engine".
        // The name keeps the full path, and duplicates are judged by that full path.
        const std::size_t slash = name.rfind('/');
        if (slash != Text::npos)
            event.group = name.substr(0, slash);
        m_project.events.push_back(event);
        m_section = Section::Event;
        return true;
    }

    // Sends the key to the parser of the open section. Only the Project case breaks out to the
    // error at the end; the other cases return directly.
    bool ParseKey(const Text& key, const Text& value)
    {
        switch (m_section) {
        case Section::Project:
            if (EqualsIgnoringCase(key, "Name") && !value.empty()) {
                m_project.name = value;
                return true;
            }
            break;
        case Section::Category:
            return ParseCategoryKey(m_project.categories.back(), key, value);
        case Section::Event:
            return ParseEventKey(m_project.events.back(), key, value);
        case Section::Music:
            return ParseMusicKey(key, value);
        case Section::None:
            return Fail("a key outside any section");
        }
        return Fail("an unknown key or bad value: " + ToStd(key));
    }

    bool ParseCategoryKey(CategoryDescription& category, const Text& key, const Text& value)
    {
        // A category may not be its own parent. Whether the parent exists is left to Finish, so a
        // parent may be declared further down.
        if (EqualsIgnoringCase(key, "Parent") && !value.empty() && value != category.name) {
            category.parent = value;
            return true;
        }
        // The volume is written before its range is tested. A bad value can stay in the
        // description, which is acceptable because the whole parse then fails.
        if (EqualsIgnoringCase(key, "Volume") && ParseFloat(value, category.volume) && IsUnitInterval(category.volume))
            return true;
        return Fail("an unknown key or bad value: " + ToStd(key));
    }

    // Wave, Parameter, Curve and Layer add an entry each time they appear, Sustain may appear
    // once, and for the other keys the last line wins. ok starts false, so an unknown key ends in
    // the same error as a bad value.
    bool ParseEventKey(EventDescription& event, const Text& key, const Text& value)
    {
        bool ok = false;
        if (EqualsIgnoringCase(key, "Category")) {
            event.category = value;
            ok = !value.empty();
        } else if (EqualsIgnoringCase(key, "Wave")) {
            event.waves.push_back(value);
            ok = !value.empty();
        } else if (EqualsIgnoringCase(key, "Volume")) {
            ok = ParseFloat(value, event.volume) && IsUnitInterval(event.volume);
        } else if (EqualsIgnoringCase(key, "Mode")) {
            event.is2D = EqualsIgnoringCase(value, "2D");
            // is2D is already false for any value other than 2D, so this only has to tell "3D"
            // from a misspelling.
            ok = event.is2D || EqualsIgnoringCase(value, "3D");
        } else if (EqualsIgnoringCase(key, "MinDistance")) {
            ok = ParseFloat(value, event.minDistance) && event.minDistance > 0.0f;
        } else if (EqualsIgnoringCase(key, "MaxDistance")) {
            ok = ParseFloat(value, event.maxDistance) && event.maxDistance > 0.0f;
        } else if (EqualsIgnoringCase(key, "RollOff")) {
            if (EqualsIgnoringCase(value, "Linear")) {
                event.rollOff = RollOff::Linear;
                ok = true;
            } else if (EqualsIgnoringCase(value, "Inverse")) {
                event.rollOff = RollOff::Inverse;
                ok = true;
            }
        } else if (EqualsIgnoringCase(key, "Loop")) {
            event.loop = value == "1";
            ok = value == "0" || value == "1";
        } else if (EqualsIgnoringCase(key, "MaxPlaybacks")) {
            ok = ParseUnsigned(value, event.maxPlaybacks) && event.maxPlaybacks > 0;
        } else if (EqualsIgnoringCase(key, "Parameter")) {
            ParameterDescription parameter;
            ok = ParseParameter(value, parameter);
            // Joining with ok keeps an earlier failure, so neither a malformed parameter nor a
            // duplicate name is stored. Unique names keep the lookup in Finish unambiguous.
            for (const ParameterDescription& existing : event.parameters)
                ok = ok && existing.name != parameter.name;
            if (ok)
                event.parameters.push_back(parameter);
        } else if (EqualsIgnoringCase(key, "Curve")) {
            CurveDescription curve;
            ok = ParseCurve(value, curve);
            if (ok)
                event.curves.push_back(curve);
        } else if (EqualsIgnoringCase(key, "Layer")) {
            const PoolVector<Text> fields = SplitAtCommas(value);
            LayerDescription layer;
            layer.wave = fields[0];
            ok = !layer.wave.empty() && ParseRange(fields, 1, layer.condition);
            if (ok)
                event.layers.push_back(layer);
        } else if (EqualsIgnoringCase(key, "Sustain")) {
            const PoolVector<Text> fields = SplitAtCommas(value);
            // "0.5,2.5" sustains from 0.5 to 2.5 seconds and a third field names the parameter.
            // The size tests come before the field reads, which would otherwise run past the
            // vector. An end equal to the start is refused, so the section always has a length.
            ok = !event.hasSustain && (fields.size() == 2 || (fields.size() == 3 && !fields[2].empty())) &&
                 ParseFloat(fields[0], event.sustainStart) && ParseFloat(fields[1], event.sustainEnd) &&
                 event.sustainStart >= 0.0f && event.sustainEnd > event.sustainStart;
            if (ok && fields.size() == 3)
                event.sustainParameter = fields[2];
            event.hasSustain = ok;
        } else if (EqualsIgnoringCase(key, "FadeOut")) {
            ok = ParseFloat(value, event.fadeOut) && event.fadeOut >= 0.0f && event.fadeOut <= 60.0f;
        } else if (EqualsIgnoringCase(key, "Steal")) {
            ok = true;
            if (EqualsIgnoringCase(value, "None"))
                event.steal = StealMode::None;
            else if (EqualsIgnoringCase(value, "Oldest"))
                event.steal = StealMode::Oldest;
            else if (EqualsIgnoringCase(value, "Quietest"))
                event.steal = StealMode::Quietest;
            else
                ok = false;
        }
        return ok || Fail("an unknown key or bad value: " + ToStd(key));
    }

    bool ParseMusicKey(const Text& key, const Text& value)
    {
        bool ok = false;
        if (EqualsIgnoringCase(key, "Category")) {
            m_project.musicCategory = value;
            ok = !value.empty();
        } else if (EqualsIgnoringCase(key, "Cue")) {
            // "Theme" makes a cue to be filled by Segment lines, while "Theme,a.wav" starts it
            // with one unconditional segment. A cue of the second form can still be given more
            // segments.
            const PoolVector<Text> fields = SplitAtCommas(value);
            ok = (fields.size() == 1 || (fields.size() == 2 && !fields[1].empty())) && !fields[0].empty() &&
                 !FindCue(fields[0]);
            if (ok) {
                MusicCueDescription cue;
                cue.name = fields[0];
                if (fields.size() == 2)
                    cue.segments.push_back(MusicSegmentDescription{fields[1], ParameterRange()});
                m_project.cues.push_back(cue);
            }
        } else if (EqualsIgnoringCase(key, "Segment")) {
            const PoolVector<Text> fields = SplitAtCommas(value);
            // The cue is looked up at once, so its Cue line must come before its Segment lines,
            // unlike parameters, which wait for Finish. A non-null cue also proves there are at
            // least two fields, which the read of fields[1] below depends on.
            MusicCueDescription* const cue = fields.size() >= 2 ? FindCue(fields[0]) : nullptr;
            MusicSegmentDescription segment;
            ok = cue && !fields[1].empty() && ParseRange(fields, 2, segment.condition);
            if (ok) {
                segment.wave = fields[1];
                cue->segments.push_back(segment);
            }
        } else if (EqualsIgnoringCase(key, "Parameter")) {
            ParameterDescription parameter;
            ok = ParseParameter(value, parameter);
            for (const ParameterDescription& existing : m_project.musicParameters)
                ok = ok && existing.name != parameter.name;
            if (ok)
                m_project.musicParameters.push_back(parameter);
        }
        return ok || Fail("an unknown key or bad value: " + ToStd(key));
    }

    // The pointer refers to an element of the cues vector, so it is good only until another cue is
    // added. The Segment branch uses it at once and adds to the cue's own segments, which doesn't
    // move the cue.
    MusicCueDescription* FindCue(const Text& name)
    {
        for (MusicCueDescription& cue : m_project.cues) {
            if (cue.name == name)
                return &cue;
        }
        return nullptr;
    }

    ProjectDescription& m_project;
    std::string& m_error;
    // Starts at None so that keys above the first section header are refused.
    Section m_section = Section::None;
    std::uint32_t m_lineNumber = 0;
};

} // namespace

Result ParseProjectDescription(const char* const text, const std::size_t size, ProjectDescription& project,
                               std::string& error)
{
    // Clears whatever the caller's object held, so it can be reused for another text.
    project = ProjectDescription();
    // Added before any line is read, so it is first in the list, a category declared in the text
    // can't take its place, and lookups of the default category and parent succeed.
    project.categories.push_back(CategoryDescription{Text("master"), Text(), 1.0f});
    if (!text) {
        error = "no text";
        return Result::ProjectFormat;
    }
    Parser parser(project, error);
    std::size_t start = 0;
    while (start < size) {
        // The search is bounded by size, so the text needs no terminating zero. With "a=1\nb=2",
        // size 7, the lines are [0, 3) and [4, 7); start then becomes 8 and the loop ends. A
        // newline at the very end adds no extra line.
        const void* const found = std::memchr(text + start, '\n', size - start);
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
        if (!parser.ParseLine(Text(text + start, end - start)))
            return Result::ProjectFormat;
        start = end + 1;
    }
    return parser.Finish() ? Result::Ok : Result::ProjectFormat;
}

} // namespace Kestrum::Audio
