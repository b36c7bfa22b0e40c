#pragma once

#include "core/text/String.h"
#include "core/files/FilePath.h"

namespace Kestrum {

// Where the game's folders are: the executable's folder, the base (install) folder, the folders under
// the base, the user's data folder and the game's folder inside it; and the content paths of the
// engine's configuration files. One process-wide instance, from the first step of core start-up to the
// last step of core shutdown. Every folder text ends in "\\" once set.
class GamePaths {
public:
    // The executable's sub-folder that the base folder is found above.
    static constexpr const char* BinariesFolderName = "Binaries";
    static constexpr const char* BinariesFolderNameLower = "binaries";
    static constexpr const char* ConfigFolder = "Data\\Config\\";
    static constexpr const char* ContentFolder = "Data\\Content\\";
    static constexpr const char* SourceFolder = "Source\\";
    static constexpr const char* LogFolder = "Data\\Log\\";
    // The game's folder inside the user's data folder.
    static constexpr const char* UserFolderName = "GFL\\";
    // The user's own settings file, in the user folder.
    static constexpr const char* UserConfigFileName = "gflconfig.ini";

    // Each makes the instance and initialises it; false (with a message on stderr, and no instance)
    // when the user's data folder cannot be found or created, or when one already exists.
    // From the running executable, whose folder becomes the current directory.
    static bool Create();
    // With the given executable path; the current directory is left alone.
    static bool Create(const String& executablePath);
    // With the running executable, but with the base folder given (made absolute against the current
    // directory when relative); the current directory is left alone.
    static bool CreateWithBaseDir(const String& baseDir);
    static void Destroy();
    static GamePaths* GetInstance();

    GamePaths();
    GamePaths(const GamePaths&) = delete;
    GamePaths& operator=(const GamePaths&) = delete;
    ~GamePaths();

    // Fills every field from the executable path: the base folder is the text before the last
    // "Binaries" in the executable's folder, else before its first "binaries", else that folder
    // itself; a non-empty baseDirOverride is taken as the base instead. The user's data folder is
    // $XDG_DATA_HOME (an absolute path), else $HOME/.local/share, created when missing; the user folder
    // is "GFL\\" inside it and is not created here. False, with a message on stderr, when the user's data
    // folder cannot be found or created.
    bool Initialize(const String& executablePath, const String& baseDirOverride = String());
    bool IsInitialized() const { return m_initialized; }

    const String& GetExecutableDir() const { return m_executableDir; }
    const String& GetBaseDir() const { return m_baseDir; }
    const String& GetConfigDir() const { return m_configDir; }
    const String& GetContentDir() const { return m_contentDir; }
    const String& GetAlternateContentDir() const { return m_alternateContentDir; }
    const String& GetUserDir() const { return m_userDir; }
    const String& GetSourceDir() const { return m_sourceDir; }
    const String& GetLocalAppDataDir() const { return m_localAppDataDir; }
    const String& GetLogDir() const { return m_logDir; }

    // Each stores the simplified text (CombineAndSimplify with an empty base); a text that cannot be
    // simplified leaves the folder unchanged.
    void SetBaseDir(const String& folder);
    void SetConfigDir(const String& folder);
    void SetContentDir(const String& folder);
    void SetAlternateContentDir(const String& folder);
    void SetUserDir(const String& folder);
    void SetSourceDir(const String& folder);
    void SetLocalAppDataDir(const String& folder);
    void SetLogDir(const String& folder);

    FilePath GetAchievementsIniFilePath() const { return m_achievementsIni; }
    FilePath GetApplicationIniFilePath() const { return m_applicationIni; }
    FilePath GetAudioIniFilePath() const { return m_audioIni; }
    FilePath GetGlobalsIniFilePath() const { return m_globalsIni; }
    FilePath GetGuiIniFilePath() const { return m_guiIni; }
    FilePath GetInputIniFilePath() const { return m_inputIni; }
    FilePath GetOnlineIniFilePath() const { return m_onlineIni; }
    FilePath GetCombosIniFilePath() const { return m_combosIni; }

private:
    static bool CreateInstance(const String& executablePath, const String& baseDirOverride);
    void SetExecutableDir(const String& executablePath);
    void SetBaseDirFromExecutableDir();
    void SetFoldersUnderBase();
    void SetConfigFilePaths();
    bool SetUserFolders();
    static void StoreSimplified(String& field, const String& folder);

    bool m_initialized = false;
    String m_executableDir;
    String m_baseDir;
    String m_configDir;
    String m_contentDir;
    String m_alternateContentDir;
    String m_userDir;
    String m_sourceDir;
    String m_localAppDataDir;
    String m_logDir;
    FilePath m_achievementsIni;
    FilePath m_applicationIni;
    FilePath m_audioIni;
    FilePath m_globalsIni;
    FilePath m_guiIni;
    FilePath m_inputIni;
    FilePath m_logIni;
    FilePath m_onlineIni;
    FilePath m_playerIni;
    FilePath m_combosIni;
};

} // namespace Kestrum
