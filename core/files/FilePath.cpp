#include "core/files/FilePath.h"

#include "core/containers/Hash.h"
#include "core/text/String.h"
#include "core/files/Path.h"

namespace Kestrum {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The part of a normalised full path below the kind's folder, without leading separators; false when
// the path does not start with the folder.
bool CutToFolder(const String& fullPath, GameDirectory::Type kind, String& belowFolder)
{
    const String& folder = GameDirectory::GetPath(kind);
    if (folder.IsEmpty() || !fullPath.StartsWith(folder))
        return false;
    std::uint32_t start = folder.GetSize();
    while (start < fullPath.GetSize() && IsSeparator(fullPath[start]))
        ++start;
    belowFolder = fullPath.Substring(start);
    return true;
}

// True when the last segment of a name without extension could not be written back: nothing, "." or "..".
bool HasUnnamedLastSegment(const String& stem)
{
    const String last = Path::GetFileName(stem);
    return last.IsEmpty() || last == "." || last == "..";
}

} // namespace

// Every spelling of one file gives one FilePath: the path is normalised and its "." and ".." segments
// resolved before it is split into name and extension and its file name is measured.
FilePath FilePath::CreateFromPath(GameDirectory::Type kind, const String& path)
{
    if (path.IsEmpty() || !path.IsASCII())
        return FilePath();

    // A plain relative name, the usual case, is already in the form that resolving would give.
    String resolved;
    if (Path::IsSimplifiedRelativePath(path)) {
        resolved = path;
    } else {
        String belowFolder = Path::Normalize(path);
        if (Path::IsRooted(belowFolder) && !CutToFolder(belowFolder, kind, belowFolder))
            return FilePath();
        // A name whose "." and ".." segments do not resolve inside the folder would reach other files.
        if (!Path::CombineAndSimplify(String(), belowFolder, resolved))
            return FilePath();
        if (resolved.IsEmpty() || IsSeparator(resolved[0]) || IsSeparator(resolved[resolved.GetSize() - 1]))
            return FilePath();
    }
    const char* const text = resolved.CStr();
    std::uint32_t nameStart = resolved.GetSize();
    while (nameStart > 0 && !IsSeparator(text[nameStart - 1]))
        --nameStart;
    if (resolved.GetSize() - nameStart > MaxFileNameLength)
        return FilePath();

    const String lowered = resolved.ToLowerASCII();
    const FileType::Type type = FileType::FromExtension(Path::GetExtension(lowered));
    const String stem = Path::GetPathWithoutExtension(lowered);
    if (HasUnnamedLastSegment(stem))
        return FilePath();
    return FilePath(kind, type, HString(stem));
}

FilePath FilePath::CreateConfigFilePath(const String& path) { return CreateFromPath(GameDirectory::Config, path); }

FilePath FilePath::CreateContentFilePath(const String& path) { return CreateFromPath(GameDirectory::Content, path); }

FilePath FilePath::CreateLogFilePath(const String& path) { return CreateFromPath(GameDirectory::Log, path); }

FilePath FilePath::CreateAlternateContentFilePath(const String& path)
{
    return CreateFromPath(GameDirectory::AlternateContent, path);
}

FilePath FilePath::CreateSourceFilePath(const String& path) { return CreateFromPath(GameDirectory::Source, path); }

FilePath FilePath::CreateLocalAppDataFilePath(const String& path)
{
    return CreateFromPath(GameDirectory::LocalAppData, path);
}

String FilePath::GetRelativePath() const { return String(m_name); }

String FilePath::GetAbsoluteFilename() const
{
    return GameDirectory::GetPath(GetGameDirectory()) + m_name.CStr() + FileType::GetExtension(GetFileType());
}

std::uint32_t FilePath::GetHash() const
{
    std::uint32_t hash = 0;
    IncrementalHash(hash, Kestrum::GetHash(static_cast<std::uint32_t>(m_directory + m_fileType * 256u)));
    IncrementalHash(hash, m_name.GetHash());
    return hash;
}

std::uint32_t GetHash(const FilePath& path) { return path.GetHash(); }

} // namespace Kestrum
