#pragma once

#include "core/containers/HashTable.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "core/files/FilePath.h"
#include "core/settings/IniParseResult.h"
#include "core/settings/IniSection.h"
#include "core/settings/SettingsFileCache.h"

#include <cstdint>

namespace Kestrum {

class SyncFile;

// Settings text parsed into named sections of key/value texts.
//
// Syntax, line by line: a line starting with "#" is a comment; a line of nothing but blanks is skipped;
// "[name]" starts a section (the name runs to the last "]" and is not trimmed); any other line is a key
// line "key = value", split at the first "=" and trimmed (see DecodeIniValue for quotes and escapes).
// Key lines before any header go into "DefaultSection", a name no header may use. Section names and
// keys are compared byte for byte.
//
// With includes on, every line holding #include "path" first merges the named file, looked up next to
// the including file (relative paths) and never outside the including file's game folder; all includes
// are merged before the file's own lines. An include cycle, or a nesting deeper than MaxIncludeDepth,
// fails the parse. Within one load each included file is read and parsed once: including it again merges
// the same result again, so repeated includes cost a merge, not another expansion of its own includes.
//
// Sections a parse creates are numbered (GetOrderIndex) from the count the file held when the parse
// began, before its includes were merged.
//
// Parsing adds to what the file holds; a failed parse keeps what it added before the failing line.
class IniFile {
public:
    using SectionTable = HashTable<String, IniSection*, MemoryBudgets::Ini>;

    static constexpr std::uint32_t MaxIncludeDepth = 16;

    IniFile() = default;
    ~IniFile();
    IniFile(const IniFile&) = delete;
    // Clear, then Merge(other, false).
    IniFile& operator=(const IniFile& other);

    // Parses the file's lines, taken from the settings file cache when it holds them, else read through
    // the file manager and then cached. False when the file cannot be opened (the file is unchanged) or
    // the parse fails (the reason is written to stderr).
    bool Load(FilePath filePath, bool allowDuplicates, bool processIncludes);
    // The same for a file named by its full path, read without the cache. Such a file lies in no game
    // folder, so an include in it fails the parse.
    bool LoadFile(const String& fullPath, bool allowDuplicates, bool processIncludes);
    // Parses text split at every "\n", includes off. The name is not used.
    bool ParseText(const String& text, const String& name, bool allowDuplicates);
    // Parses lines; includingFile is the file the lines come from (relative includes are found next to it).
    IniParseResult Parse(const IniLines& lines, bool allowDuplicates, bool processIncludes, FilePath includingFile);

    IniSection* GetSection(const String& name);
    const IniSection* GetSection(const String& name) const;
    const SectionTable& GetSections() const { return m_sections; }
    std::uint32_t GetSectionCount() const { return m_sections.GetSize(); }

    // Puts a new empty "DefaultSection" in place of any existing one.
    void AddDefaultSection();
    // Deletes every section.
    void Clear();
    // Adds the other file's sections. A section this file lacks is created (with the other's order index);
    // with overwrite, every key of every section is copied, replacing values; without, only sections this
    // file lacked are filled and the existing ones are left untouched.
    void Merge(const IniFile& other, bool overwrite);

    // Drops the file's cached lines so that the next Load reads it again; for a file just rewritten.
    static void InvalidateCachedFile(FilePath filePath);

private:
    class Parser;

    IniSection* AddSection(const String& name, std::int32_t orderIndex);
    static void ReadLines(SyncFile& file, IniLines& lines);
    static bool ReadFileLines(FilePath filePath, IniLines& lines);
    static void ReportFailure(const String& source, const IniParseResult& result);

    SectionTable m_sections;
};

} // namespace Kestrum
