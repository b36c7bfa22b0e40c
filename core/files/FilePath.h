#pragma once

#include "core/text/HString.h"
#include "core/files/FileType.h"
#include "core/files/GameDirectory.h"

#include <cstdint>

namespace Kestrum {

class String;

// A content file by name: the game folder it lies in, its file type and its path below that folder as
// an interned name (ASCII lower case, "\\" separators, no extension, no "." or ".." segments). Four
// bytes; the same file reached by a full path, by a relative path in other letter case or with other
// separators, or by its package entry name gives the same FilePath. The default is the invalid path.
class FilePath {
public:
    // A file name longer than this many bytes makes the invalid path.
    static constexpr std::uint32_t MaxFileNameLength = 43;

    FilePath() = default;

    // The path of a file of the given kind, from a path relative to the kind's folder or a full path
    // that starts with that folder (spelt letter for letter as the game paths spell it). The path is
    // normalised and its "." and ".." segments resolved before the extension is cut and the file name
    // measured. Invalid for an empty or non-ASCII path, a full path outside the kind's folder, a path
    // whose "." and ".." segments cannot be resolved without leaving the folder, a path that names a
    // folder rather than a file, a file name over 43 bytes, and a file whose name without extension is
    // empty, "." or "..".
    static FilePath CreateFromPath(GameDirectory::Type kind, const String& path);
    static FilePath CreateConfigFilePath(const String& path);
    static FilePath CreateContentFilePath(const String& path);
    static FilePath CreateLogFilePath(const String& path);
    static FilePath CreateAlternateContentFilePath(const String& path);
    static FilePath CreateSourceFilePath(const String& path);
    static FilePath CreateLocalAppDataFilePath(const String& path);

    // A known kind and a non-empty name; the type may be Unknown.
    bool IsValid() const { return m_directory != GameDirectory::Unknown && !m_name.IsEmpty(); }

    bool operator==(const FilePath& other) const
    {
        return m_directory == other.m_directory && m_fileType == other.m_fileType && m_name == other.m_name;
    }

    GameDirectory::Type GetGameDirectory() const { return static_cast<GameDirectory::Type>(m_directory); }
    FileType::Type GetFileType() const { return static_cast<FileType::Type>(m_fileType); }
    HString GetName() const { return m_name; }
    // The path below the kind's folder, without extension.
    String GetRelativePath() const;
    const char* GetPathCStr() const { return m_name.CStr(); }
    // The kind's folder, the relative path and the type's extension, joined as they are.
    String GetAbsoluteFilename() const;

    // IncrementalHash from 0 over GetHash(UInt32) of (kind + type x 256) and the name's stored hash.
    std::uint32_t GetHash() const;

private:
    FilePath(GameDirectory::Type kind, FileType::Type type, HString name)
        : m_directory(static_cast<std::uint8_t>(kind))
        , m_fileType(static_cast<std::uint8_t>(type))
        , m_name(name)
    {
    }

    std::uint8_t m_directory = 0;
    std::uint8_t m_fileType = 0;
    HString m_name;
};

std::uint32_t GetHash(const FilePath& path);

} // namespace Kestrum
