/*
 * Reads sections of key=value lines into an IniFile, with other files pulled in by include
 * directives. Load, LoadFile and Parse run a Parser over a list of lines: it first merges the
 * expanded includes into the target, when asked to, and then parses the lines themselves.
 * ParseText has no include step. Parsing writes straight into the IniFile without clearing it, so
 * repeated loads add up and a failed parse leaves what it had stored up to then.
 */
#include "core/settings/IniFile.h"

#include "core/containers/SafeDelete.h"
#include "core/containers/ScopedPtr.h"
#include "core/files/FileManager.h"
#include "core/files/Path.h"
#include "core/files/SyncFile.h"
#include "core/settings/IniValueText.h"
#include "core/text/StringUtils.h"

#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

const char* const IncludeDirective = "#include";

// The files whose parse is under way, innermost first: an include of one of them is a cycle.
struct IncludeChain {
    FilePath file;
    // Each link lies in the stack frame of the call that parses its file, so it lasts as long as
    // that parse and owns nothing. Null ends the chain.
    const IncludeChain* outer;
};

// The files one load has already expanded (read, parsed and their own includes merged), with how deep
// their own includes nest. Including such a file again merges its expansion instead of reading and
// parsing it again, so every file is read at most once per load, however often it is included.
class IncludeMemo {
public:
    struct Entry {
        FilePath file;
        IniFile* expanded;
        std::uint32_t height;
    };

    IncludeMemo() = default;
    IncludeMemo(const IncludeMemo&) = delete;
    IncludeMemo& operator=(const IncludeMemo&) = delete;
    ~IncludeMemo()
    {
        for (Entry& entry : m_entries)
            SafeDelete(entry.expanded);
    }

    // Null also for a file whose parse is still under way, since Add comes after it.
    const Entry* Find(FilePath file) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.file == file)
                return &entry;
        }
        return nullptr;
    }

    // Takes ownership of expanded.
    void Add(FilePath file, IniFile* expanded, std::uint32_t height) { m_entries.PushBack(Entry{file, expanded, height}); }

private:
    Vector<Entry, MemoryBudgets::Ini> m_entries;
};

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlankLine(const char* line, std::uint32_t size)
{
    for (std::uint32_t index = 0; index < size; ++index) {
        if (!IsLineBlank(line[index]))
            return false;
    }
    return true;
}

const char* FindLastOf(const char* begin, const char* end, char c)
{
    for (const char* cursor = end; cursor > begin; --cursor) {
        if (cursor[-1] == c)
            return cursor - 1;
    }
    return nullptr;
}

// The path between the first two double quotes after "#include" in the line; false when the line holds
// no such directive.
bool FindIncludePath(const String& line, String& path)
{
    // The directive may stand anywhere in the line. A line that starts with it is a comment to
    // ParseLine, so it is expanded here and skipped there.
    const char* const directive = std::strstr(line.CStr(), IncludeDirective);
    if (!directive)
        return false;
    const char* const open = std::strchr(directive + std::strlen(IncludeDirective), '"');
    if (!open)
        return false;
    const char* const close = std::strchr(open + 1, '"');
    if (!close)
        return false;
    path = String(open + 1, static_cast<std::uint32_t>(close - open - 1));
    return true;
}

// The file an include names, in the including file's game folder: a relative path is looked up next to
// the including file. Invalid when the path leads outside that folder.
FilePath ResolveIncludePath(const String& path, FilePath includingFile)
{
    const GameDirectory::Type kind = includingFile.GetGameDirectory();
    if (!Path::IsRooted(path)) {
        const String folder = Path::GetDirectoryName(includingFile.GetAbsoluteFilename());
        String joined;
        if (Path::CombineAndSimplify(folder, path, joined))
            return FilePath::CreateFromPath(kind, joined);
    }
    return FilePath::CreateFromPath(kind, path);
}

} // namespace

// One parse of lines into a file. Sections it creates are numbered from the count the file held when
// the parse began, before its includes were merged.
class IniFile::Parser {
public:
    Parser(IniFile& file, bool allowDuplicates, FilePath includingFile, const IncludeChain* chain, std::uint32_t depth,
           IncludeMemo* memo)
        : m_file(file)
        , m_allowDuplicates(allowDuplicates)
        , m_includingFile(includingFile)
        , m_chain(chain)
        , m_depth(depth)
        , m_memo(memo)
    {
    }

    // How deep the includes of this parse nested below it: 0 without includes.
    std::uint32_t GetIncludeHeight() const { return m_includeHeight; }

    // Includes go in before the first own line. With duplicates allowed, the file's own keys
    // therefore replace included ones; without, a header for a section that an include brought in
    // fails as a duplicate. Line numbers count from 1, blank lines included.
    IniParseResult ParseLines(const IniLines& lines, bool processIncludes)
    {
        IniParseResult result;
        BeginParse();
        if (processIncludes && !ProcessIncludes(lines, result))
            return result;
        m_current = nullptr;
        std::int32_t lineNumber = 0;
        for (const String& line : lines) {
            ++lineNumber;
            if (!ParseLine(line.CStr(), line.GetSize(), lineNumber, result))
                break;
        }
        return result;
    }

    // The text's pieces between line feeds, the piece after the last one included.
    IniParseResult ParseText(const char* text, std::uint32_t size)
    {
        IniParseResult result;
        BeginParse();
        const char* const end = text + size;
        const char* lineStart = text;
        std::int32_t lineNumber = 0;
        while (true) {
            // The last piece has no line feed and stops at end. For "a=1\n" that is an empty
            // second line, which ParseLine skips; empty text gives one empty line.
            const char* lineEnd = static_cast<const char*>(std::memchr(lineStart, '\n', end - lineStart));
            if (!lineEnd)
                lineEnd = end;
            ++lineNumber;
            if (!ParseLine(lineStart, static_cast<std::uint32_t>(lineEnd - lineStart), lineNumber, result))
                break;
            if (lineEnd == end)
                break;
            lineStart = lineEnd + 1;
        }
        return result;
    }

private:
    void BeginParse()
    {
        // Taken before includes are merged. In a file that was empty, an include's [A] and [B]
        // bring 0 and 1, and the including file's first new section gets 0 again, so order indices
        // can repeat.
        m_firstOrderIndex = static_cast<std::int32_t>(m_file.m_sections.GetSize());
        m_createdCount = 0;
        m_current = nullptr;
    }

    bool ProcessIncludes(const IniLines& lines, IniParseResult& result)
    {
        std::int32_t lineNumber = 0;
        String path;
        // Directives are expanded in line order. When two includes hold the same section, the
        // later one overwrites its keys if duplicates are allowed; if not, the later section is
        // dropped without an error.
        for (const String& line : lines) {
            ++lineNumber;
            if (FindIncludePath(line, path) && !ProcessIncludeDirective(path, lineNumber, result))
                return false;
        }
        return true;
    }

    bool ProcessIncludeDirective(const String& path, std::int32_t lineNumber, IniParseResult& result)
    {
        const FilePath target = ResolveIncludePath(path, m_includingFile);
        if (!target.IsValid())
            return Fail(result, "Include directive \"" + path + "\" names no file inside the game folders.", lineNumber);
        const String fullPath = target.GetAbsoluteFilename();
        // Has to come before the file is read: a cycle would otherwise recurse until the depth
        // limit stops it.
        if (IsBeingParsed(target))
            return Fail(result, "Include directive \"" + fullPath + "\" makes a cycle of includes.", lineNumber);
        const IncludeMemo::Entry* const expanded = m_memo ? m_memo->Find(target) : nullptr;
        // The included file sits at m_depth + 1 and a known expansion reaches height levels
        // further, so reusing one meets the same limit as a fresh parse: m_depth 1 with height 2
        // gives 4. For a file not yet expanded, its nested parser checks the deeper levels.
        if (m_depth + 1 + (expanded ? expanded->height : 0) > MaxIncludeDepth)
            return Fail(result, "Include directive \"" + fullPath + "\" nests includes too deeply.", lineNumber);
        if (expanded) {
            m_file.Merge(*expanded->expanded, m_allowDuplicates);
            NoteIncludeHeight(expanded->height);
            return true;
        }
        IniLines includedLines;
        if (!ReadFileLines(target, includedLines))
            return Fail(result, "Failed loading include directive \"" + fullPath + "\".", lineNumber);
        // Parsed into a file of its own, so that a failure merges nothing from it and the finished
        // expansion can be kept for later includes.
        ScopedPtr<IniFile> included(new (MemoryBudgets::Ini) IniFile());
        const IncludeChain link{target, m_chain};
        Parser nested(*included, m_allowDuplicates, target, &link, m_depth + 1, m_memo);
        const IniParseResult includedResult = nested.ParseLines(includedLines, true);
        if (includedResult.failed) {
            String message;
            message.Printf("Failed loading include directive \"%s\". Its line %d: %s", fullPath.CStr(),
                           includedResult.line, includedResult.message.CStr());
            return Fail(result, message, lineNumber);
        }
        // The merge has to precede Detach, after which included holds nothing. Without a memo the
        // ScopedPtr deletes the expansion on return.
        m_file.Merge(*included, m_allowDuplicates);
        NoteIncludeHeight(nested.GetIncludeHeight());
        if (m_memo)
            m_memo->Add(target, included.Detach(), nested.GetIncludeHeight());
        return true;
    }

    void NoteIncludeHeight(std::uint32_t includedHeight)
    {
        // Keeps the maximum: includes of heights 0 and 2 make this height 3.
        if (includedHeight + 1 > m_includeHeight)
            m_includeHeight = includedHeight + 1;
    }

    bool IsBeingParsed(FilePath file) const
    {
        for (const IncludeChain* link = m_chain; link; link = link->outer) {
            if (link->file == file)
                return true;
        }
        return false;
    }

    // True means carry on with the next line. Only the first character marks a header or a
    // comment, so a '[' or '#' after a space makes a key line.
    bool ParseLine(const char* line, std::uint32_t size, std::int32_t lineNumber, IniParseResult& result)
    {
        if (size == 0 || line[0] == '#' || IsBlankLine(line, size))
            return true;
        if (line[0] == '[')
            return ParseSectionHeader(line, size, lineNumber, result);
        return ParseKeyLine(line, size, lineNumber, result);
    }

    bool ParseSectionHeader(const char* line, std::uint32_t size, std::int32_t lineNumber, IniParseResult& result)
    {
        const char* const end = line + size;
        // The last ']' closes the name, so "[a]b] x" names "a]b"; without one the name runs to the
        // end of the line.
        const char* const close = FindLastOf(line + 1, end, ']');
        const String name(line + 1, static_cast<std::uint32_t>((close ? close : end) - (line + 1)));
        if (name.CompareASCIICaseInsensitive(IniSection::DefaultSectionName) == 0)
            return Fail(result, String("Illegally Named Section: [") + IniSection::DefaultSectionName + "]", lineNumber);
        // Also finds sections from includes and from before this parse. A reopened section keeps
        // its order index and uses up no new number.
        IniSection* const existing = m_file.GetSection(name);
        if (existing) {
            if (!m_allowDuplicates)
                return Fail(result, "Illegal Duplicate Section: [" + name + "]", lineNumber);
            m_current = existing;
            return true;
        }
        m_current = m_file.AddSection(name, m_firstOrderIndex + m_createdCount);
        ++m_createdCount;
        return true;
    }

    bool ParseKeyLine(const char* line, std::uint32_t size, std::int32_t lineNumber, IniParseResult& result)
    {
        // Done before the '=' is looked for, so even a line without one creates the default
        // section when no header came before it.
        if (!m_current)
            m_current = FindOrAddDefaultSection();
        const char* const end = line + size;
        // The first '=' splits the line, so "a=b=c" has the key "a" and the value text "b=c".
        // Lines without '=' or with an empty key are ignored.
        const char* const equals = static_cast<const char*>(std::memchr(line, '=', size));
        if (!equals)
            return true;
        const String key = TrimWhiteSpace(line, equals);
        if (key.IsEmpty())
            return true;
        const String value = DecodeIniValue(TrimWhiteSpace(equals + 1, end));
        IniSection::KeyTable& keys = m_current->m_keys;
        // Insert changes nothing when the key exists and gives its position, so one lookup serves
        // both the duplicate check and the overwrite, by which the last value wins.
        const IniSection::KeyTable::InsertResult inserted = keys.Insert(key, value);
        if (inserted.isNew)
            return true;
        if (!m_allowDuplicates)
            return Fail(result, "Illegal Duplicate Key: " + key + " In Section: [" + m_current->GetName() + "]", lineNumber);
        inserted.position->value = value;
        return true;
    }

    IniSection* FindOrAddDefaultSection()
    {
        const String name(IniSection::DefaultSectionName);
        IniSection* const existing = m_file.GetSection(name);
        // -1 lies below the numbers ParseSectionHeader hands out, as those start from a section
        // count.
        return existing ? existing : m_file.AddSection(name, -1);
    }

    static bool Fail(IniParseResult& result, const String& message, std::int32_t lineNumber)
    {
        result.failed = true;
        result.message = message;
        result.line = lineNumber;
        return false;
    }

    IniFile& m_file;
    const bool m_allowDuplicates;
    const FilePath m_includingFile;
    const IncludeChain* const m_chain;
    const std::uint32_t m_depth;
    IncludeMemo* const m_memo;
    std::uint32_t m_includeHeight = 0;
    IniSection* m_current = nullptr;
    std::int32_t m_firstOrderIndex = 0;
    std::int32_t m_createdCount = 0;
};

IniFile::~IniFile() { Clear(); }

// Clear would empty the source on self-assignment, hence the test. Merging into the emptied file
// then creates new sections, so the two files share none.
IniFile& IniFile::operator=(const IniFile& other)
{
    if (this != &other) {
        Clear();
        Merge(other, false);
    }
    return *this;
}

bool IniFile::Load(FilePath filePath, bool allowDuplicates, bool processIncludes)
{
    IniLines lines;
    if (!ReadFileLines(filePath, lines))
        return false;
    const IncludeChain top{filePath, nullptr};
    IncludeMemo memo;
    Parser parser(*this, allowDuplicates, filePath, &top, 0, &memo);
    const IniParseResult result = parser.ParseLines(lines, processIncludes);
    if (result.failed)
        ReportFailure(filePath.GetAbsoluteFilename(), result);
    return !result.failed;
}

bool IniFile::LoadFile(const String& fullPath, bool allowDuplicates, bool processIncludes)
{
    const FileManager* const fileManager = FileManager::GetInstance();
    ScopedPtr<SyncFile> file;
    if (!fileManager || !fileManager->OpenFile(fullPath, OpenMode::Read, file))
        return false;
    IniLines lines;
    ReadLines(*file, lines);
    const IniParseResult result = Parse(lines, allowDuplicates, processIncludes, FilePath());
    if (result.failed)
        ReportFailure(fullPath, result);
    return !result.failed;
}

// Include directives are not expanded here, and a failure shows only in the return value, not on
// stderr.
bool IniFile::ParseText(const String& text, const String& /*name*/, bool allowDuplicates)
{
    Parser parser(*this, allowDuplicates, FilePath(), nullptr, 0, nullptr);
    const IniParseResult result = parser.ParseText(text.CStr(), text.GetSize());
    return !result.failed;
}

IniParseResult IniFile::Parse(const IniLines& lines, bool allowDuplicates, bool processIncludes, FilePath includingFile)
{
    const IncludeChain top{includingFile, nullptr};
    IncludeMemo memo;
    // An invalid includingFile names no file that an include could lead back to, so the chain then
    // starts empty.
    Parser parser(*this, allowDuplicates, includingFile, includingFile.IsValid() ? &top : nullptr, 0, &memo);
    return parser.ParseLines(lines, processIncludes);
}

IniSection* IniFile::GetSection(const String& name)
{
    IniSection* section = nullptr;
    m_sections.GetValue(name, section);
    return section;
}

const IniSection* IniFile::GetSection(const String& name) const
{
    IniSection* section = nullptr;
    m_sections.GetValue(name, section);
    return section;
}

void IniFile::AddDefaultSection()
{
    const String name(IniSection::DefaultSectionName);
    const SectionTable::Iterator existing = m_sections.Find(name);
    if (existing != m_sections.End()) {
        // Fetched before Erase ends the iterator. The old section is deleted with its keys, so
        // pointers to it from GetSection must not be used afterwards.
        IniSection* section = existing->value;
        m_sections.Erase(existing);
        SafeDelete(section);
    }
    AddSection(name, -1);
}

void IniFile::Clear() { SafeDeleteTable(m_sections); }

// Without overwrite an existing section stays exactly as it is, even where it lacks keys. Merging
// [A] x=2, y=3 into [A] x=1 leaves x=1; with overwrite it gives x=2, y=3. Sections new to this
// file take the order index they had in other.
void IniFile::Merge(const IniFile& other, bool overwrite)
{
    for (const SectionTable::Node& node : other.m_sections) {
        const IniSection& source = *node.value;
        IniSection* target = GetSection(node.key);
        if (target && !overwrite)
            continue;
        if (!target)
            target = AddSection(node.key, source.GetOrderIndex());
        for (const IniSection::KeyTable::Node& key : source.m_keys) {
            const IniSection::KeyTable::InsertResult inserted = target->m_keys.Insert(key.key, key.value);
            if (!inserted.isNew && overwrite)
                inserted.position->value = key.value;
        }
    }
}

// ReadFileLines takes cached lines before it looks at the file, so call this when the file has
// changed.
void IniFile::InvalidateCachedFile(FilePath filePath)
{
    SettingsFileCache* const cache = SettingsFileCache::GetInstance();
    if (cache)
        cache->Remove(filePath);
}

// The name must be absent from m_sections: Insert keeps an existing entry, and the new section
// would then belong to no table.
IniSection* IniFile::AddSection(const String& name, std::int32_t orderIndex)
{
    IniSection* const section = new (MemoryBudgets::Ini) IniSection(name);
    section->SetOrderIndex(orderIndex);
    m_sections.Insert(name, section);
    return section;
}

void IniFile::ReadLines(SyncFile& file, IniLines& lines)
{
    String line;
    while (file.ReadLine(line))
        lines.PushBack(line);
}

bool IniFile::ReadFileLines(FilePath filePath, IniLines& lines)
{
    SettingsFileCache* const cache = SettingsFileCache::GetInstance();
    // An empty cached list does not count as a hit, so an empty file is opened again on each load.
    if (cache && cache->Find(filePath, lines) && !lines.IsEmpty())
        return true;
    lines.Clear();
    const FileManager* const fileManager = FileManager::GetInstance();
    ScopedPtr<SyncFile> file;
    if (!fileManager || !fileManager->Open(filePath, OpenMode::Read, file))
        return false;
    ReadLines(*file, lines);
    // Caches the raw lines, before any include is expanded, so includes are still resolved anew by
    // each load.
    if (cache)
        cache->Insert(filePath, lines);
    return true;
}

void IniFile::ReportFailure(const String& source, const IniParseResult& result)
{
    // For a failure inside an include, the line is that of the directive in source, and the
    // message tells the line within the included file.
    std::fprintf(stderr, "IniFile: %s, line %d: %s\n", source.CStr(), result.line, result.message.CStr());
}

} // namespace Kestrum
