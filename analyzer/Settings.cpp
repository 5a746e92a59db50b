#include "analyzer/Settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* const kSelectivity = "SelectivityOptions";
const char* const kStatistics = "Statistics";
const char* const kQuery = "QueryOptions";
const char* const kAdvanced = "AdvancedOptions";
const char* const kConnectDialog = "ConnectDialogOptions";

struct TRememberedKey {
  const char* Section;
  const char* Key;
  String TRememberedConnection::*Field;
};
const TRememberedKey kRememberedKeys[] = {
    {"DatabaseNames", "Database", &TRememberedConnection::DatabaseName},
    {"UserNames", "UserName", &TRememberedConnection::UserName},
    {"Passwords", "Password", &TRememberedConnection::Password},
    {"Roles", "Role", &TRememberedConnection::Role},
    {"CharacterSets", "CharacterSet", &TRememberedConnection::CharacterSet},
};

void MakePrivate(const String& fileName) {
  std::error_code ec;
  fs::permissions(fileName, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
}

}  // namespace

String XdgBaseFolder(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0] == '/' ? String(value) : String();
}

bool ForcePrivateFolders(const String& folder) {
  std::error_code ec;
  fs::path made;
  for (const fs::path& part : fs::path(folder)) {
    made /= part;
    if (part.empty() || fs::is_directory(made, ec)) continue;
    if (::mkdir(made.c_str(), 0700) != 0) {
      const int error = errno;
      if (error == EEXIST && fs::is_directory(made, ec)) continue;
      errno = error;
      return false;
    }
    // The umask may take more away; the owner keeps what the folder is for.
    fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  return fs::is_directory(folder, ec);
}

String GetAppDataFolder() {
  const String config = XdgBaseFolder("XDG_CONFIG_HOME");
  if (!config.empty()) return config;
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return IncludeTrailingPathDelimiter(home) + ".config";
  return String();
}

String GetProgramFileName() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? String() : exe.string();
}

namespace {
// Reading a FIFO or a device would wait for a writer that never comes: only a regular file (or
// none yet) is the settings file.
const String& RegularOrMissing(const String& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw Exception("The settings file \"" + fileName +
                    "\" is not a regular file.  InterBase Vantorelle does not read or save its settings there.");
  return fileName;
}
}  // namespace

String GetSettingsFileName(const String& appDataFolder, const String& programFileName) {
  const String programIni = ChangeFileExt(programFileName, ".ini");
  if (appDataFolder.empty()) return RegularOrMissing(programIni);
  const String folder = IncludeTrailingPathDelimiter(appDataFolder) + "Kestrum/InterBase Vantorelle/";
  if (!DirectoryExists(folder) && !ForcePrivateFolders(folder))
    throw Exception("Could not create folder \"" + folder +
                    "\".  InterBase Vantorelle will use this folder to store your personal settings.");
  const String fileName = folder + "InterBase Vantorelle settings.ini";
  if (!FileExists(fileName) && !programFileName.empty() && FileExists(programIni)) {
    std::error_code ec;
    if (fs::copy_file(programIni, fileName, fs::copy_options::none, ec)) MakePrivate(fileName);
  }
  return RegularOrMissing(fileName);
}

String GetSettingsFileName() { return GetSettingsFileName(GetAppDataFolder(), GetProgramFileName()); }

namespace {
// A settings file that cannot be read is said to be so, in words that tell what follows.
template <class F>
auto ReadingSettings(F work) -> decltype(work()) {
  try {
    return work();
  } catch (const EIniFileReadError& e) {
    throw Exception(e.Message() + "\r\n\r\n" + SettingsUnreadableText);
  }
}
}  // namespace

std::unique_ptr<TIniFile> OpenSettingsFile(const String& fileName) {
  return std::make_unique<TIniFile>(fileName, kSettingsFileMode);
}

std::unique_ptr<TMemIniFile> LoadSettingsFile(const String& fileName) {
  return ReadingSettings([&] { return std::make_unique<TMemIniFile>(fileName, kSettingsFileMode); });
}

void ChangeSettingsFile(const String& fileName, const std::function<bool(TMemIniFile&)>& change) {
  try {
    TIniFileLock lock(fileName);
    auto ini = LoadSettingsFile(fileName);
    if (change(*ini)) ini->UpdateFile();
  } catch (const EIniFileReadError&) {
    throw;
  } catch (const EIniFileException& e) {
    throw Exception(e.Message() + "\r\n\r\n" + SettingsNotSavedText);
  }
}

TAnalyzerOptions ReadOptions(TCustomIniFile& ini) {
  TAnalyzerOptions o;
  o.WarnIfHigh = ini.ReadBool(kSelectivity, "WarnIfHigh", o.WarnIfHigh);
  o.WarningThreshold = ini.ReadInteger(kSelectivity, "WarningThreshold", o.WarningThreshold);
  o.ErrorThreshold = ini.ReadInteger(kSelectivity, "ErrorThreshold", o.ErrorThreshold);
  o.IncludeSystemTables = ini.ReadBool(kStatistics, "IncludeSystemTables", o.IncludeSystemTables);
  o.EnableQueryCancellation = ini.ReadBool(kQuery, "EnableQueryCancellation", o.EnableQueryCancellation);
  o.PacketRecordsForFetching = ini.ReadInteger(kAdvanced, "PacketRecordsForFetching", o.PacketRecordsForFetching);
  o.MaximumParserRecursionDepth =
      ini.ReadInteger(kAdvanced, "MaximumParserRecursionDepth", o.MaximumParserRecursionDepth);
  return o;
}

TAnalyzerOptions ReadOptions(const String& fileName) {
  // Read whole: one reading of the file for all of them, and one answer when it cannot be read.
  return ReadOptions(*LoadSettingsFile(fileName));
}

void WriteOptions(TCustomIniFile& ini, const TAnalyzerOptions& o) {
  ini.WriteBool(kSelectivity, "WarnIfHigh", o.WarnIfHigh);
  ini.WriteInteger(kSelectivity, "WarningThreshold", o.WarningThreshold);
  ini.WriteInteger(kSelectivity, "ErrorThreshold", o.ErrorThreshold);
  ini.WriteBool(kStatistics, "IncludeSystemTables", o.IncludeSystemTables);
  ini.WriteBool(kQuery, "EnableQueryCancellation", o.EnableQueryCancellation);
  ini.WriteInteger(kAdvanced, "PacketRecordsForFetching", o.PacketRecordsForFetching);
  ini.WriteInteger(kAdvanced, "MaximumParserRecursionDepth", o.MaximumParserRecursionDepth);
}

void WriteOptions(const String& fileName, const TAnalyzerOptions& options) {
  // One rewrite of the file for all of them: an end at any moment leaves one save whole.
  ChangeSettingsFile(fileName, [&](TMemIniFile& ini) {
    WriteOptions(ini, options);
    return true;
  });
}

void TRememberedConnections::Load(TCustomIniFile& ini) {
  fItems.clear();
  for (int n = 1; n <= MaxRemembered; ++n) {
    const String number = std::to_string(n);
    TRememberedConnection entry;
    for (const auto& k : kRememberedKeys) entry.*k.Field = ini.ReadString(k.Section, k.Key + number, entry.*k.Field);
    if (entry.DatabaseName.empty()) break;
    fItems.push_back(std::move(entry));
  }
  RememberDatabase = ini.ReadBool(kConnectDialog, "RememberDatabase", false);
  RememberUsername = ini.ReadBool(kConnectDialog, "RememberUsername", false);
}

void TRememberedConnections::Save(TCustomIniFile& ini) const {
  const bool keepPasswords = RememberDatabase && RememberUsername;
  // Also the passwords of entries this list does not hold (beyond a gap, or beyond ten).
  if (!keepPasswords) ini.EraseSection("Passwords");
  const int n = std::min(Count(), MaxRemembered);
  for (int i = 0; i < n; ++i) {
    const String number = std::to_string(i + 1);
    for (const auto& k : kRememberedKeys)
      ini.WriteString(k.Section, k.Key + number,
                      keepPasswords || k.Field != &TRememberedConnection::Password ? fItems[i].*k.Field : String());
  }
  ini.WriteBool(kConnectDialog, "RememberDatabase", RememberDatabase);
  ini.WriteBool(kConnectDialog, "RememberUsername", keepPasswords);
}

void TRememberedConnections::LoadFromFile(const String& fileName) { Load(*LoadSettingsFile(fileName)); }

void TRememberedConnections::SaveToFile(const String& fileName) const {
  ChangeSettingsFile(fileName, [this](TMemIniFile& ini) {
    Save(ini);
    return true;
  });
}

int TRememberedConnections::FindIndex(const String& databaseName) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(fItems[i].DatabaseName, databaseName)) return i;
  return -1;
}

void TRememberedConnections::Remember(int index, const TRememberedConnection& connection, bool rememberUsername) {
  if (index < 0 || index >= Count()) {
    if (connection.DatabaseName.empty()) return;
    fItems.insert(fItems.begin(), TRememberedConnection{connection.DatabaseName, String(), String(), String(),
                                                        connection.CharacterSet});
    if (Count() > MaxRemembered) fItems.pop_back();  // an eleventh drops the oldest
  } else {
    std::rotate(fItems.begin(), fItems.begin() + index, fItems.begin() + index + 1);
  }
  TRememberedConnection& front = fItems.front();
  front.CharacterSet = connection.CharacterSet;
  front.UserName = rememberUsername ? connection.UserName : String();
  front.Password = rememberUsername ? connection.Password : String();
  front.Role = rememberUsername ? connection.Role : String();
}
