#include "core/files/FilePath.h"

#include "core/containers/Hash.h"
#include "core/text/String.h"
#include "core/files/Path.h"

namespace Kestrum {

namespace {

// The part of a full path below the kind's folder; false when the folder is not in it or nothing
// follows it.
bool CutToFolder(const String& fullPath, GameDirectory::Type kind, String& belowFolder)
{
    const String& folder = GameDirectory::GetPath(kind);
    if (folder.IsEmpty())
        return false;
    const std::uint32_t position = fullPath.Find(folder);
    if (position == String::NotFound)
        return false;
    const std::uint32_t end = position + folder.GetSize();
    if (end >= fullPath.GetSize())
        return false;
    belowFolder = fullPath.Substring(end);
    return true;
}

} // namespace

FilePath FilePath::CreateFromPath(GameDirectory::Type kind, const String& path)
{
    if (Path::GetFileName(path).GetSize() > MaxFileNameLength)
        return FilePath();
    if (path.IsEmpty() || !path.IsASCII())
        return FilePath();

    const String normalized = Path::Normalize(path);
    const FileType::Type type = FileType::FromExtension(Path::GetExtension(normalized).ToLowerASCII());
    String name = Path::GetPathWithoutExtension(normalized);
    if (Path::IsRooted(name) && !CutToFolder(name, kind, name))
        return FilePath();

    // A name whose "." and ".." segments do not resolve inside the folder would reach other files.
    String simplified;
    if (!Path::CombineAndSimplify(String(), name, simplified))
        return FilePath();
    return FilePath(kind, type, HString(simplified.ToLowerASCII()));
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
