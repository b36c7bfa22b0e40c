#include "platform/sound/ProjectDescription.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace Kestrum::Audio {

namespace {

enum class Section { None, Project, Category, Event, Music };

std::string Trim(const std::string& text)
{
    const char* const spaces = " \t\r\n";
    const std::size_t first = text.find_first_not_of(spaces);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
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

bool ParseFloat(const std::string& text, float& value)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string trimmed = Trim(text);
    if (trimmed.empty())
        return false;
    char* end = nullptr;
    const double parsed = strtod_l(trimmed.c_str(), &end, cLocale);
    if (*end != '\0' || !std::isfinite(parsed))
        return false;
    value = static_cast<float>(parsed);
    return true;
}

bool ParseUnsigned(const std::string& text, std::uint32_t& value)
{
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != std::string::npos || trimmed.size() > 9)
        return false;
    value = static_cast<std::uint32_t>(std::strtoul(trimmed.c_str(), nullptr, 10));
    return true;
}

std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        fields.push_back(Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

bool ParseParameter(const std::string& text, ParameterDescription& parameter)
{
    const std::vector<std::string> fields = SplitAtCommas(text);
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

class Parser {
public:
    Parser(ProjectDescription& project, std::string& error)
        : m_project(project), m_error(error)
    {
    }

    bool ParseLine(const std::string& rawLine)
    {
        ++m_lineNumber;
        const std::string line = Trim(rawLine);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            return true;
        if (line[0] == '[')
            return ParseSectionHeader(line);
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            return Fail("a line that is neither a section nor key=value");
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key.empty())
            return Fail("an empty key");
        return ParseKey(key, value);
    }

    bool Finish()
    {
        if (m_project.name.empty())
            return Fail("no [Project] Name");
        for (const EventDescription& event : m_project.events) {
            if (event.waves.empty())
                return Fail("the event " + event.name + " has no Wave");
            if (!FindCategory(event.category))
                return Fail("the event " + event.name + " names an unknown category " + event.category);
            if (event.minDistance > event.maxDistance)
                return Fail("the event " + event.name + " has MinDistance above MaxDistance");
        }
        for (const CategoryDescription& category : m_project.categories) {
            if (category.name != "master" && !FindCategory(category.parent))
                return Fail("the category " + category.name + " names an unknown parent " + category.parent);
        }
        if (m_project.hasMusic && !FindCategory(m_project.musicCategory))
            return Fail("the music names an unknown category " + m_project.musicCategory);
        return true;
    }

private:
    bool Fail(const std::string& reason)
    {
        m_error = "line " + std::to_string(m_lineNumber) + ": " + reason;
        return false;
    }

    bool FindCategory(const std::string& name) const
    {
        for (const CategoryDescription& category : m_project.categories) {
            if (category.name == name)
                return true;
        }
        return false;
    }

    bool ParseSectionHeader(const std::string& line)
    {
        if (line.back() != ']')
            return Fail("a section header without \"]\"");
        const std::string inside = Trim(line.substr(1, line.size() - 2));
        const std::size_t space = inside.find_first_of(" \t");
        const std::string kind = inside.substr(0, space);
        const std::string name = space == std::string::npos ? std::string() : Trim(inside.substr(space + 1));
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
        return Fail("an unknown section [" + inside + "]");
    }

    bool BeginCategory(const std::string& name)
    {
        if (name == "master")
            return Fail("the category master is built in");
        if (FindCategory(name))
            return Fail("a second category " + name);
        CategoryDescription category;
        category.name = name;
        category.parent = "master";
        m_project.categories.push_back(category);
        m_section = Section::Category;
        return true;
    }

    bool BeginEvent(const std::string& name)
    {
        if (name.front() == '/' || name.back() == '/')
            return Fail("an event name with an empty part");
        for (const EventDescription& event : m_project.events) {
            if (event.name == name)
                return Fail("a second event " + name);
        }
        EventDescription event;
        event.name = name;
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            event.group = name.substr(0, slash);
        m_project.events.push_back(event);
        m_section = Section::Event;
        return true;
    }

    bool ParseKey(const std::string& key, const std::string& value)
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
        return Fail("an unknown key or bad value: " + key);
    }

    bool ParseCategoryKey(CategoryDescription& category, const std::string& key, const std::string& value)
    {
        if (EqualsIgnoringCase(key, "Parent") && !value.empty() && value != category.name) {
            category.parent = value;
            return true;
        }
        if (EqualsIgnoringCase(key, "Volume") && ParseFloat(value, category.volume) && IsUnitInterval(category.volume))
            return true;
        return Fail("an unknown key or bad value: " + key);
    }

    bool ParseEventKey(EventDescription& event, const std::string& key, const std::string& value)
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
            for (const ParameterDescription& existing : event.parameters)
                ok = ok && existing.name != parameter.name;
            if (ok)
                event.parameters.push_back(parameter);
        }
        return ok || Fail("an unknown key or bad value: " + key);
    }

    bool ParseMusicKey(const std::string& key, const std::string& value)
    {
        bool ok = false;
        if (EqualsIgnoringCase(key, "Category")) {
            m_project.musicCategory = value;
            ok = !value.empty();
        } else if (EqualsIgnoringCase(key, "Cue")) {
            const std::vector<std::string> fields = SplitAtCommas(value);
            ok = fields.size() == 2 && !fields[0].empty() && !fields[1].empty();
            for (const MusicCueDescription& existing : m_project.cues)
                ok = ok && existing.name != fields[0];
            if (ok)
                m_project.cues.push_back(MusicCueDescription{fields[0], fields[1]});
        } else if (EqualsIgnoringCase(key, "Parameter")) {
            ParameterDescription parameter;
            ok = ParseParameter(value, parameter);
            for (const ParameterDescription& existing : m_project.musicParameters)
                ok = ok && existing.name != parameter.name;
            if (ok)
                m_project.musicParameters.push_back(parameter);
        }
        return ok || Fail("an unknown key or bad value: " + key);
    }

    ProjectDescription& m_project;
    std::string& m_error;
    Section m_section = Section::None;
    std::uint32_t m_lineNumber = 0;
};

} // namespace

Result ParseProjectDescription(const char* const text, const std::size_t size, ProjectDescription& project,
                               std::string& error)
{
    project = ProjectDescription();
    project.categories.push_back(CategoryDescription{"master", std::string(), 1.0f});
    if (!text) {
        error = "no text";
        return Result::ProjectFormat;
    }
    Parser parser(project, error);
    std::size_t start = 0;
    while (start < size) {
        const void* const found = std::memchr(text + start, '\n', size - start);
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
        if (!parser.ParseLine(std::string(text + start, end - start)))
            return Result::ProjectFormat;
        start = end + 1;
    }
    return parser.Finish() ? Result::Ok : Result::ProjectFormat;
}

} // namespace Kestrum::Audio
