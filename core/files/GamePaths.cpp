/*
 * Builds the single set of game folders from the executable's path or a given base folder, and
 * keeps it until Destroy. The Create functions differ in where these two inputs come from and meet
 * in CreateInstance, which publishes the object only after Initialize succeeds. Initialize works
 * in dependency order: the executable folder gives the base, the base gives the folders below it,
 * and the user's folders come last from the operating system. The public folder setters share
 * StoreSimplified, so what they store is in simplified form.
 */
#include "core/files/GamePaths.h"

#include "core/memory/MemoryManager.h"
#include "core/files/DiskFileUtil.h"
#include "core/files/Path.h"
#include "platform/os/OsFile.h"

#include <cstdio>
#include <string>

namespace Kestrum {

namespace {

// Owned by CreateInstance and Destroy; stays null while Initialize runs under CreateInstance.
GamePaths* s_instance = nullptr;

const char* const InitialFolder = ".\\";

String ToString(const std::string& text) { return String(text.data(), static_cast<std::uint32_t>(text.size())); }

// An empty folder stays empty; adding a separator would turn it into the root "\\".
String WithTrailingSeparator(const String& folder)
{
    if (folder.IsEmpty() || folder.EndsWith(Path::GetDirectorySeparator()))
        return folder;
    return folder + Path::GetDirectorySeparator();
}

// Empty when the system cannot name the executable. SetExecutableDir then finds no separator and
// keeps the initial folder.
String GetRunningExecutablePath()
{
    std::string executable;
    return OS::GetExecutablePath(executable) ? Path::Normalize(ToString(executable)) : String();
}

// A rooted folder comes back as given, and so does a relative one when the current directory
// cannot be read. The current directory is joined as the system spells it; Initialize normalises
// the joined text.
String MakeAbsolute(const String& folder)
{
    std::string current;
    if (Path::IsRooted(folder) || !OS::GetCurrentDirectory(current))
        return folder;
    return Path::Combine(ToString(current), folder);
}

} // namespace

bool GamePaths::Create()
{
    // The directory change comes before CreateInstance and stays in effect even when no instance
    // results.
    const String executable = GetRunningExecutablePath();
    const String executableDir = Path::GetDirectoryName(executable);
    if (!executableDir.IsEmpty())
        OS::SetCurrentDirectory(executableDir.CStr());
    return CreateInstance(executable, String());
}

bool GamePaths::Create(const String& executablePath) { return CreateInstance(executablePath, String()); }

bool GamePaths::CreateWithBaseDir(const String& baseDir)
{
    return CreateInstance(GetRunningExecutablePath(), MakeAbsolute(Path::Normalize(baseDir)));
}

bool GamePaths::CreateInstance(const String& executablePath, const String& baseDirOverride)
{
    if (s_instance) {
        std::fprintf(stderr, "GamePaths: the game paths already exist\n");
        return false;
    }
    GamePaths* const paths = new (MemoryBudgets::TBD) GamePaths();
    if (!paths->Initialize(executablePath, baseDirOverride)) {
        delete paths;
        return false;
    }
    s_instance = paths;
    return true;
}

void GamePaths::Destroy()
{
    GamePaths* const paths = s_instance;
    if (!paths)
        return;
    paths->m_initialized = false;
    // Cleared before the delete, so GetInstance gives null while the object is torn down.
    s_instance = nullptr;
    delete paths;
}

GamePaths* GamePaths::GetInstance() { return s_instance; }

GamePaths::GamePaths()
    : m_executableDir(InitialFolder)
    , m_baseDir(InitialFolder)
    , m_configDir(InitialFolder)
    , m_contentDir(InitialFolder)
    , m_alternateContentDir(InitialFolder)
    , m_userDir(InitialFolder)
    , m_sourceDir(InitialFolder)
    , m_localAppDataDir(InitialFolder)
    , m_logDir(InitialFolder)
{
}

GamePaths::~GamePaths() = default;

bool GamePaths::Initialize(const String& executablePath, const String& baseDirOverride)
{
    SetExecutableDir(executablePath);
    if (baseDirOverride.IsEmpty())
        SetBaseDirFromExecutableDir();
    else
        SetBaseDir(WithTrailingSeparator(Path::Normalize(baseDirOverride)));
    SetFoldersUnderBase();
    SetConfigFilePaths();
    // The only step that can fail. The object is then partly filled with m_initialized still
    // false, and CreateInstance deletes it.
    if (!SetUserFolders())
        return false;
    m_initialized = true;
    return true;
}

void GamePaths::SetExecutableDir(const String& executablePath)
{
    const String normalized = Path::Normalize(executablePath);
    // The cut keeps the separator: "\opt\game\Binaries\run" gives "\opt\game\Binaries\". Without a
    // separator the field keeps its initial ".\".
    const std::uint32_t lastSeparator = normalized.FindLast('\\');
    if (lastSeparator == String::NotFound)
        return;
    m_executableDir = normalized.Substring(0, lastSeparator + 1);
}

void GamePaths::SetBaseDirFromExecutableDir()
{
    // "\opt\game\Binaries\" is cut at index 10, leaving "\opt\game\" with its separator. The
    // lower-case search runs only when the capitalised name is not there.
    std::uint32_t cut = m_executableDir.FindLast(String(BinariesFolderName));
    if (cut == String::NotFound)
        cut = m_executableDir.Find(String(BinariesFolderNameLower));
    SetBaseDir(cut == String::NotFound ? m_executableDir : m_executableDir.Substring(0, cut));
}

void GamePaths::SetFoldersUnderBase()
{
    SetConfigDir(Path::Combine(m_baseDir, ConfigFolder));
    SetContentDir(Path::Combine(m_baseDir, ContentFolder));
    SetAlternateContentDir(Path::Combine(m_baseDir, ContentFolder));
    SetSourceDir(Path::Combine(m_baseDir, SourceFolder));
    SetLogDir(Path::Combine(m_baseDir, LogFolder));
}

void GamePaths::SetConfigFilePaths()
{
    // The names are given relative to the config folder. GameDirectory::GetPath still gives the
    // empty text here under CreateInstance, which sets s_instance only after Initialize returns.
    m_achievementsIni = FilePath::CreateConfigFilePath("achievements.ini");
    m_applicationIni = FilePath::CreateConfigFilePath("application.ini");
    m_audioIni = FilePath::CreateConfigFilePath("audio.ini");
    m_globalsIni = FilePath::CreateConfigFilePath("globals.ini");
    m_guiIni = FilePath::CreateConfigFilePath("gui.ini");
    m_inputIni = FilePath::CreateConfigFilePath("input.ini");
    m_logIni = FilePath::CreateConfigFilePath("log.ini");
    m_onlineIni = FilePath::CreateConfigFilePath("online.ini");
    m_playerIni = FilePath::CreateConfigFilePath("player.ini");
    m_combosIni = FilePath::CreateConfigFilePath("combos.ini");
}

bool GamePaths::SetUserFolders()
{
    std::string dataFolder;
    if (!OS::GetUserDataFolder(dataFolder)) {
        std::fprintf(stderr, "GamePaths: cannot find the user's data folder: neither XDG_DATA_HOME nor HOME "
                             "is set to an absolute path\n");
        return false;
    }
    const String localAppData = WithTrailingSeparator(Path::Normalize(ToString(dataFolder)));
    if (!CreateDirectoryPath(localAppData)) {
        std::fprintf(stderr, "GamePaths: cannot create the user's data folder \"%s\"\n", dataFolder.c_str());
        return false;
    }
    // Has to come before SetUserDir, whose argument is built from the stored m_localAppDataDir.
    SetLocalAppDataDir(localAppData);
    SetUserDir(Path::Combine(m_localAppDataDir, UserFolderName));
    return true;
}

void GamePaths::StoreSimplified(String& field, const String& folder)
{
    // The result goes to a local first, so the field is written only on success.
    String simplified;
    if (Path::CombineAndSimplify(String(), folder, simplified))
        field = simplified;
}

void GamePaths::SetBaseDir(const String& folder) { StoreSimplified(m_baseDir, folder); }
void GamePaths::SetConfigDir(const String& folder) { StoreSimplified(m_configDir, folder); }
void GamePaths::SetContentDir(const String& folder) { StoreSimplified(m_contentDir, folder); }
void GamePaths::SetAlternateContentDir(const String& folder) { StoreSimplified(m_alternateContentDir, folder); }
void GamePaths::SetUserDir(const String& folder) { StoreSimplified(m_userDir, folder); }
void GamePaths::SetSourceDir(const String& folder) { StoreSimplified(m_sourceDir, folder); }
void GamePaths::SetLocalAppDataDir(const String& folder) { StoreSimplified(m_localAppDataDir, folder); }
void GamePaths::SetLogDir(const String& folder) { StoreSimplified(m_logDir, folder); }

} // namespace Kestrum
