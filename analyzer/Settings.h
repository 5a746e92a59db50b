#pragma once
// The per-user settings file: where it lives, the options read and written key by key, and
// the remembered connections read and written as a whole file.

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"

// The file holds passwords: files it creates are private to the user.
constexpr unsigned kSettingsFileMode = 0600;

// The folder an XDG base-directory variable names; "" when it is unset or relative (the XDG
// rules say to ignore a relative one).
String XdgBaseFolder(const char* variable);
// Makes the folder and every missing parent private to the user (mode 0700, whatever the
// umask), as the settings and databases they hold are; false (errno telling why) when one
// cannot be made.
bool ForcePrivateFolders(const String& folder);

// The per-user application data folder ($XDG_CONFIG_HOME, else ~/.config); "" when there is none.
String GetAppDataFolder();
// The running program's file name.
String GetProgramFileName();

// The settings file's path. Creates its folder (raising "Could not create folder ..." when that
// fails) and, on first use, copies a file named after the program with ".ini" from beside the
// program (never overwriting). Without an application data folder, that file beside the
// program is the settings file. A path that is there but is no regular file (a FIFO, a folder)
// raises an Exception saying so.
String GetSettingsFileName(const String& appDataFolder, const String& programFileName);
String GetSettingsFileName();

// The settings file opened for key-by-key access (each write reaches the file at once), or
// read whole into memory (written back by UpdateFile); a file either creates has mode 0600,
// whatever the umask. A file that is there but cannot be read raises an Exception saying so
// (SettingsUnreadableText), from LoadSettingsFile, ReadOptions, WriteOptions and the remembered
// connections' whole-file forms; such a file is never written over.
std::unique_ptr<TIniFile> OpenSettingsFile(const String& fileName);
std::unique_ptr<TMemIniFile> LoadSettingsFile(const String& fileName);
// Reads the file whole, hands it to `change` and writes it back when `change` answers true, all
// under the file's lock: a save of another program waits, and neither loses the other's keys. A file that cannot be read
// raises as LoadSettingsFile; one that cannot be written (read-only, say), or whose lock another
// program holds beyond IniFileLockWaitMs, raises an Exception saying why and that the settings
// were not saved (SettingsNotSavedText), leaving the file as it was and nothing beside it.
void ChangeSettingsFile(const String& fileName, const std::function<bool(TMemIniFile&)>& change);

// Follows the reason a settings file could not be read.
inline constexpr const char* SettingsUnreadableText =
    "InterBase Vantorelle cannot read its settings file: it leaves the file as it is and saves no settings there "
    "until the file can be read.";

// Follows the reason a settings file could not be written.
inline constexpr const char* SettingsNotSavedText =
    "InterBase Vantorelle leaves the settings file as it is: these settings were not saved.";

struct TAnalyzerOptions {
  bool WarnIfHigh = true;
  std::int32_t WarningThreshold = 2;
  std::int32_t ErrorThreshold = 100;
  bool IncludeSystemTables = true;
  bool EnableQueryCancellation = true;
  std::int32_t PacketRecordsForFetching = 200;
  std::int32_t MaximumParserRecursionDepth = 200;
};

// A missing or unreadable value gives its default.
TAnalyzerOptions ReadOptions(TCustomIniFile& ini);
TAnalyzerOptions ReadOptions(const String& fileName);
// Written key by key, in the options dialog's order; to a file in one rewrite of it, under its
// lock. Given the options `shown` (as read when a dialog opened), only those that differ from
// them (and those the file lacks) are written, each by its own key, into the file as it is then:
// what another program saved meanwhile stays, a threshold included. When the thresholds would
// then be out of order (the error threshold not above the warning threshold), nothing is written
// and EOptionsOutOfOrder is raised.
void WriteOptions(TCustomIniFile& ini, const TAnalyzerOptions& options);
void WriteOptions(const String& fileName, const TAnalyzerOptions& options, const TAnalyzerOptions* shown = nullptr);

// The text when the error threshold is not above the warning threshold.
inline constexpr const char* ThresholdOrderText =
    "The selectivity error threshold must be higher than the selectivity warning threshold.";
// After it, when the threshold that is not saved now was saved by another program meanwhile.
inline String ThresholdSavedMeanwhileText(const String& name, std::int32_t value) {
  return "  Another InterBase Vantorelle saved the selectivity " + name + " threshold " + std::to_string(value) +
         " meanwhile.";
}

// A save whose thresholds, with the one another program saved meanwhile, would be out of order.
// Held: the options as the file holds them.
class EOptionsOutOfOrder : public Exception {
public:
  EOptionsOutOfOrder(const String& message, const TAnalyzerOptions& held) : Exception(message), Held(held) {}
  const char* ClassName() const override { return "EOptionsOutOfOrder"; }
  TAnalyzerOptions Held;
};

struct TRememberedConnection {
  String DatabaseName;
  String UserName;
  String Password;
  String Role;
  String CharacterSet = "NONE";
};

// Up to 10 remembered connections, newest first, and the connect dialog's two check boxes.
class TRememberedConnections {
public:
  static constexpr int MaxRemembered = 10;

  // Entries 1 to 10 up to the first without a database name.
  void Load(TCustomIniFile& ini);
  // Entries 1 to the count (at most 10), then the two check boxes. Passwords are kept only
  // while both boxes are on (the user agreed to keep them); otherwise every password in the
  // file goes (entries are written with empty ones), and the second box, greyed without the
  // first, is written off.
  void Save(TCustomIniFile& ini) const;
  // Whole-file forms: the file is read into memory and written back in one piece, so the
  // options and any other keys in it are kept. A save reads the list again under the file's
  // lock and makes this list's changes since it was loaded there (each Remember, in order, and
  // the boxes this list turned): what another program remembered meanwhile stays.
  void LoadFromFile(const String& fileName);
  void SaveToFile(const String& fileName) const;

  int Count() const { return static_cast<int>(fItems.size()); }
  const TRememberedConnection& Items(int index) const { return fItems.at(static_cast<std::size_t>(index)); }
  // The entry with this database name, letter case ignored; -1 when none.
  int FindIndex(const String& databaseName) const;
  // Remembers a connection as the newest entry. index is the entry the user picked or
  // FindIndex's answer: that entry moves to the front and takes the character set, and the user
  // name, password and role when rememberUsername is set (else empty texts). With -1 a
  // connection with a database name is added at the front (an eleventh drops the oldest); an
  // empty name changes nothing.
  void Remember(int index, const TRememberedConnection& connection, bool rememberUsername);

  bool RememberDatabase = false;
  bool RememberUsername = false;

private:
  // This list's changes made to another (the list in the file as a save finds it).
  void ApplyChangesTo(TRememberedConnections& other) const;
  // The plain step of Remember, on this list alone.
  void MoveToFront(int index, const TRememberedConnection& connection, bool rememberUsername);
  // The entry of this name: the one spelt alike first, else one differing in letter case.
  int IndexOfName(const String& databaseName) const;

  struct TChange {
    TRememberedConnection Connection;  // its database name is that of the entry remembered
    bool RememberUsername;
  };
  std::vector<TRememberedConnection> fItems;
  std::vector<TChange> fChanges;
  // The boxes as loaded: a save writes only those this list turned.
  bool fLoadedRememberDatabase = false;
  bool fLoadedRememberUsername = false;
};
